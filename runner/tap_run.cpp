// tap_run: loads an application module into the replacement host the way
// the receiver does, and drives it from a scenario file, or from the
// built-in demo when no scenario is given. `tap_run --help` tells the rest.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "kesmor_version.h"
#include "runner.h"
#include "session.h"

#ifndef TAP_RUN_MODULE
#define TAP_RUN_MODULE ""
#endif
#ifndef TAP_RUN_MODULE_NAME
#define TAP_RUN_MODULE_NAME "kesmor.so"
#endif

namespace
{

struct Options {
    std::string module, out = "out", scenario, state;
    bool help = false;
};

bool is_file(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The module next to the runner, else the one of this build.
std::string default_module()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string dir(self);
        dir.erase(dir.rfind('/') + 1);
        if (is_file(dir + TAP_RUN_MODULE_NAME))
            return dir + TAP_RUN_MODULE_NAME;
    }
    return TAP_RUN_MODULE;
}

bool refuse(std::string *error, const std::string &text)
{
    *error = text;
    return false;
}

bool parse_options(int argc, char **argv, Options *o, std::string *error)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool valued = arg == "--module" || arg == "--out" || arg == "--state";
        if (arg == "--help" || arg == "-h")
            o->help = true;
        else if (valued && i + 1 < argc)
            (arg == "--module" ? o->module : arg == "--out" ? o->out : o->state) = argv[++i];
        else if (valued)
            return refuse(error, arg + " needs a value");
        else if (arg.size() > 1 && arg[0] == '-')
            return refuse(error, "unknown option " + arg +
                                     " (valid: --module, --out, --state, --help, -h)");
        else if (!o->scenario.empty())
            return refuse(error, "one scenario only, not also " + arg);
        else
            o->scenario = arg;
    }
    if (o->help)
        return true;
    if (o->module.empty())
        o->module = default_module();
    if (!is_file(o->module))
        return refuse(error, "no module file \"" + o->module + "\" (use --module FILE)");
    return true;
}

// The scenario file's whole text. Only a regular text file is read: the
// file is opened without waiting (a FIFO would block the open) and looked
// at before any byte is read; a device, a folder, a file above the size cap
// or one holding a NUL byte is refused with why.
bool read_scenario(const std::string &path, std::string *text, std::string *error)
{
    constexpr off_t kMaxBytes = 16 * 1024 * 1024;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(error, path + ": " + std::strerror(errno));
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(error, path + (ok && S_ISDIR(st.st_mode)
                                         ? ": a directory, not a scenario file"
                                         : ": not a regular file, so not a scenario file"));
    }
    if (st.st_size > kMaxBytes) {
        close(fd);
        return refuse(error, path + ": " + std::to_string(st.st_size) +
                                 " bytes; a scenario file holds at most 16 MiB");
    }
    text->clear();
    char buffer[65536];
    ssize_t n = 0;
    while (text->size() <= size_t(kMaxBytes) && (n = read(fd, buffer, sizeof buffer)) > 0)
        text->append(buffer, size_t(n));
    close(fd);
    if (n < 0 || text->size() > size_t(kMaxBytes))
        return refuse(error, path + ": cannot be read");
    if (text->find('\0') != std::string::npos)
        return refuse(error, path + ": holds a NUL byte, so it is no text file");
    return true;
}

// The state record where the run ended, as the pages get it.
bool write_state(const std::string &path, const std::string &json)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
    return std::fclose(f) == 0 && ok;
}

int fail(int code, const std::string &why)
{
    std::fprintf(stderr, "tap_run: %s\n", why.c_str());
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tap_run %s\n", KESMOR_VERSION);
        return runner::RUN_OK;
    }
    if (!parse_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "tap_run: %s\n(tap_run --help tells more)\n", error.c_str());
        return runner::RUN_BAD_INPUT;
    }
    if (options.help) {
        std::fputs(runner::help_text().c_str(), stdout);
        return runner::RUN_OK;
    }
    std::string name = options.scenario.empty() ? "demo" : options.scenario;
    std::string text = runner::kDemoScenario;
    if (!options.scenario.empty() && !read_scenario(options.scenario, &text, &error))
        return fail(runner::RUN_BAD_INPUT, error);

    app::Session session;
    session.set_out_dir(options.out);
    session.set_trace([](const std::string &line) { std::printf("%s\n", line.c_str()); });
    if (!session.load(options.module, &error))
        return fail(runner::RUN_FAILED, error);
    runner::Outcome outcome = session.run(name, text);
    if (!options.state.empty() && !write_state(options.state, app::to_json(session.state())))
        return fail(runner::RUN_FAILED, "cannot write the state record to " + options.state);
    if (outcome.code != runner::RUN_OK) {
        std::fflush(stdout); // the message after the trace that led to it
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
    }
    if (!session.runner()->screenshots().empty()) {
        std::printf("screenshots:\n");
        for (const std::string &path : session.runner()->screenshots())
            std::printf("  %s\n", path.c_str());
    }
    std::printf("%s: %s\n", name.c_str(),
                outcome.code == runner::RUN_OK       ? "passed"
                : outcome.code == runner::RUN_FAILED ? "FAILED"
                                                     : "bad scenario");
    return outcome.code;
}
