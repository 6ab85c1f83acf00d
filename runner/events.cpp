// The steps that pass time and hand the module its events, start it and
// restart it, and take screenshots.
#include <sys/stat.h>

#include <cerrno>

#include "app.h"
#include "screen.h"
#include "script.h"
#include "sim.h"

namespace runner
{
namespace
{

// The host hands the module an idle event every this many hundredths of a
// second.
const uint32_t kIdleRate = 10;

// mkdir -p
bool make_folders(const std::string &path)
{
    // Parents come before children, since mkdir makes one level at a time: "out/a/b" is tried as
    // "out", "out/a" and at last whole. The search starts at 1 so that the slash of an absolute
    // path gives no empty part.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // A name that exists already is no failure, so a second screenshot into the same folder
        // passes here. An empty path makes nothing and succeeds.
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

bool read_tick(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!p.count(2) || !p.number(1, &t))
        return false;
    *a = always([t](Run &) { sim::set_tick(t); });
    return true;
}

// No needs_start here: no event is delivered, so time may pass before the module is started.
bool read_advance(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!p.count(2) || !p.number(1, &t))
        return false;
    *a = always([t](Run &) { sim::advance(t); });
    return true;
}

bool read_wait(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!p.count(2) || !p.number(1, &t) || !p.needs_start())
        return false;
    *a = always([t](Run &run) {
        run.print("wait " + std::to_string(t) + " hundredths of a second");
        for (uint32_t left = t; left > 0;) {
            // The last step is cut to what is left: a wait of 25 passes 10, 10 and 5, with an idle
            // event after each; a wait of 0 delivers none.
            uint32_t step = left < kIdleRate ? left : kIdleRate;
            sim::advance(step);
            left -= step;
            deliver(run, EVT_IDLE, 0, "idle", true);
        }
    });
    return true;
}

bool read_idle(Parser &p, Action *a)
{
    uint32_t param = 0;
    if (p.w.size() != 1 && (!p.count(2) || !p.number(1, &param)))
        return false;
    if (!p.needs_start())
        return false;
    *a = always([param](Run &run) { deliver(run, EVT_IDLE, param, "idle", false); });
    return true;
}

// The key is kept as a function and turned into a code when the step runs, because the code of a
// colour key depends on the remote set by then.
bool read_key_step(Parser &p, Action *a)
{
    KeyOf key;
    if (!p.count(2) || !read_key(p, 1, &key) || !p.needs_start())
        return false;
    *a = always([key](Run &run) {
        uint32_t code = key(run);
        std::string name = app::key_name(code);
        deliver(run, EVT_KEY, code,
                "key " + (name.empty() ? "" : name + " ") + "(" + hex(code) + ")", false);
    });
    return true;
}

bool read_command(Parser &p, Action *a)
{
    uint32_t n = 0;
    if (!p.count(2) || !p.number(1, &n) || !p.needs_start())
        return false;
    *a = always(
        [n](Run &run) { deliver(run, EVT_TAP_COMMAND, n, "command " + std::to_string(n), false); });
    return true;
}

bool read_event(Parser &p, Action *a)
{
    uint32_t code = 0, param = 0;
    if (!p.count(3) || !p.number(1, &code) || !p.number(2, &param))
        return false;
    // Refused here because the cast to 16 bits below would drop the upper part: 0x10200 would be
    // delivered as 0x200.
    if (code > 0xffff)
        return p.fail("event code " + p.w[1] + " is above 0xffff");
    if (!p.needs_start())
        return false;
    *a = always([code, param](Run &run) {
        deliver(run, static_cast<uint16_t>(code), param, "event " + hex(code) + " " + hex(param),
                false);
    });
    return true;
}

bool read_screenshot(Parser &p, Action *a)
{
    if (!p.count(2))
        return false;
    if (p.w[1].empty() || p.w[1].find('/') != std::string::npos)
        return p.fail(quoted(p.w[1]) + " is no file name (no folders)");
    std::string name = p.w[1] + ".png";
    *a = [name](Run &run, std::string *seen) {
        std::string path = run.out_dir + "/" + name;
        if (!make_folders(run.out_dir) || !sim::save_png(path)) {
            *seen = "a screenshot written to " + path + ", but it could not be";
            return false;
        }
        run.print("screenshot " + path);
        run.written.push_back(path);
        return true;
    };
    return true;
}

bool read_start(Parser &p, Action *a)
{
    if (!p.count(1))
        return false;
    if (p.state->started)
        return p.fail("the module has been started already (a second start needs a restart)");
    // Set while reading, not when the step runs, so that the lines after this one pass needs_start
    // although nothing has run yet.
    p.state->started = true;
    *a = always([](Run &run) {
        // Marks the end of the host's call record before TAP_Main, so that only messages shown
        // during the start are collected; expect message looks at them later.
        size_t from = sim::calls().size();
        int result = run.entries.main();
        run.messages = app::messages_since(from);
        std::string line = "start: TAP_Main -> " + std::to_string(result);
        for (const std::string &m : run.messages)
            line += " | message " + quoted(m);
        run.print(line + " | " + app::describe_osd());
    });
    return true;
}

bool read_restart(Parser &p, Action *a)
{
    if (!p.count(1))
        return false;
    // Event steps read after this one are refused until another start is read.
    p.state->started = false;
    *a = [](Run &run, std::string *seen) {
        std::string why;
        if (!run.restart || !run.restart(&run.entries, &why)) {
            *seen = "the module restarted, but " + (why.empty() ? "it cannot be" : why);
            return false;
        }
        // Reached only once the module is loaded again. What played and the last answer are from
        // before the restart; expect answer would otherwise still compare the old answer.
        run.bps = 0;
        run.growing = false;
        run.file.clear();
        run.answered = false;
        run.messages.clear();
        return true;
    };
    return true;
}

} // namespace runner
