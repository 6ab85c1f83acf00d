// tap_run: loads an application module into the replacement host the way
// the receiver does, and drives it from a scenario file, or from the
// built-in demo when no scenario is given.
//
//   tap_run [--module FILE] [--out DIR] [SCENARIO.scn]
//
// The module is loaded from a private work folder whose tapapi/libtap.so is
// a link to the very library the runner runs with (see load.h), so the
// module and the runner see one simulated receiver.
#include <dlfcn.h>
#include <ftw.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "load.h"
#include "runner.h"
#include "sim.h"

#ifndef TAP_RUN_MODULE
#define TAP_RUN_MODULE ""
#endif
#ifndef TAP_RUN_MODULE_NAME
#define TAP_RUN_MODULE_NAME "kesmor.so"
#endif

namespace
{

bool refuse(std::string *why, const std::string &text)
{
    *why = text;
    return false;
}

void *refuse_handle(std::string *why, const std::string &text)
{
    *why = text;
    return nullptr;
}

struct Options {
    std::string module, out = "out", scenario;
};

int usage(const char *why)
{
    std::fprintf(stderr, "tap_run: %s\nusage: tap_run [--module FILE] [--out DIR] [SCENARIO.scn]\n",
                 why);
    return runner::RUN_BAD_INPUT;
}

std::string absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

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

bool parse_options(int argc, char **argv, Options *o, std::string *error)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if ((arg == "--module" || arg == "--out") && i + 1 < argc)
            (arg == "--module" ? o->module : o->out) = argv[++i];
        else if (arg.compare(0, 2, "--") == 0 || !o->scenario.empty())
            return refuse(error, "unexpected argument " + arg);
        else
            o->scenario = arg;
    }
    if (o->module.empty())
        o->module = default_module();
    if (!is_file(o->module))
        return refuse(error, "no module file \"" + o->module + "\" (use --module FILE)");
    o->module = absolute(o->module);
    o->out = absolute(o->out);
    return true;
}

// mkdir -p
bool make_folders(const std::string &path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// The private work folder; removed with everything in it when done.
class WorkFolder
{
  public:
    bool make(std::string *error)
    {
        char pattern[] = "/tmp/tap_run.XXXXXX";
        if (!mkdtemp(pattern))
            return refuse(error, "cannot make a work folder");
        path_ = pattern;
        return true;
    }
    ~WorkFolder()
    {
        if (!path_.empty())
            nftw(path_.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    }
    const std::string &path() const
    {
        return path_;
    }

  private:
    std::string path_;
};

// The file of the host library this process runs with: the loaded object
// named libtap.so. (Its exported variables may have been copied into the
// runner itself, so an address of one does not tell the library.)
int find_host_library(struct dl_phdr_info *info, size_t, void *data)
{
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    size_t slash = name.rfind('/');
    if (name.substr(slash == std::string::npos ? 0 : slash + 1) != "libtap.so")
        return 0;
    *static_cast<std::string *>(data) = name;
    return 1;
}

std::string host_library()
{
    std::string name;
    dl_iterate_phdr(find_host_library, &name);
    char real[PATH_MAX];
    return !name.empty() && realpath(name.c_str(), real) ? real : name;
}

void *load_module(const std::string &module, const std::string &work, std::string *error)
{
    std::string lib = host_library();
    if (lib.empty())
        return refuse_handle(error, "cannot find the host library");
    return runner::load_like_receiver(module, lib, work, error);
}

const char *entry_name(void *slot, void *symbol, const char *name)
{
    return !slot ? "empty" : slot == symbol ? name : "another function";
}

// Registers the module as the host does: __TAP_Init_ fills the two-slot
// entry table, which must name the module's start function and callback.
bool register_module(void *handle, runner::Entries *entries, std::string *error)
{
    typedef int (*InitFn)(void **table);
    InitFn init = reinterpret_cast<InitFn>(dlsym(handle, "__TAP_Init_"));
    if (!init)
        return refuse(error, "the module has no __TAP_Init_");
    void *table[2] = {nullptr, nullptr};
    int result = init(table);
    void *main_fn = dlsym(handle, "TAP_Main");
    void *event_fn = dlsym(handle, "TAP_EventHandler");
    std::printf("__TAP_Init_ -> %d, slot 0 %s, slot 1 %s\n", result,
                entry_name(table[0], main_fn, "TAP_Main"),
                entry_name(table[1], event_fn, "TAP_EventHandler"));
    // Where the module does not export its entry points by name, the slots
    // can only be checked for being filled with two different functions.
    bool named = main_fn && event_fn;
    bool filled = table[0] && table[1] && table[0] != table[1];
    if (result != 0 || !filled || (named && (table[0] != main_fn || table[1] != event_fn)))
        return refuse(error, "the entry table is not TAP_Main, TAP_EventHandler");
    entries->main = reinterpret_cast<int (*)(void)>(table[0]);
    entries->event = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t, uint32_t)>(table[1]);
    return true;
}

bool read_text(const std::string &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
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
    if (!parse_options(argc, argv, &options, &error))
        return usage(error.c_str());
    std::string name = options.scenario.empty() ? "demo" : options.scenario;
    std::string text = runner::kDemoScenario;
    if (!options.scenario.empty() && !read_text(options.scenario, &text))
        return fail(runner::RUN_BAD_INPUT, "cannot read " + options.scenario);

    runner::Identity id;
    if (!runner::read_identity(options.module, &id, &error))
        return fail(runner::RUN_FAILED, options.module + ": " + error);
    std::printf("module %s: \"%s\" by \"%s\", \"%s\", built \"%s\", id 0x%08" PRIx32 "\n",
                options.module.c_str(), id.program.c_str(), id.author.c_str(),
                id.description.c_str(), id.build.c_str(), id.id);

    WorkFolder work;
    if (!work.make(&error))
        return fail(runner::RUN_FAILED, error);
    sim::set_disk_root(work.path() + "/disk");
    sim::reset();
    void *handle = load_module(options.module, work.path(), &error);
    runner::Entries entries;
    if (!handle || !register_module(handle, &entries, &error))
        return fail(runner::RUN_FAILED, error);

    if (!make_folders(options.out))
        return fail(runner::RUN_FAILED, "cannot make the output folder " + options.out);
    std::vector<std::string> written;
    int code = runner::run_scenario(name, text, entries, options.out, &written);
    if (!written.empty()) {
        std::printf("screenshots:\n");
        for (const std::string &path : written)
            std::printf("  %s\n", path.c_str());
    }
    std::printf("%s: %s\n", name.c_str(),
                code == runner::RUN_OK       ? "passed"
                : code == runner::RUN_FAILED ? "FAILED"
                                             : "bad scenario");
    return code;
}
