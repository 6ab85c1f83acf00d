// The steps that set up the receiver, pass time and hand events to the
// module.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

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

// Wraps a change that cannot fail as an Action: it runs the change, answers true and leaves the
// string alone. Steps that can fail while running are written as lambdas of their own, which fill
// the string and answer false.
Action always(std::function<void(Run &)> change)
{
    return [change](Run &run, std::string *) {
        change(run);
        return true;
    };
}

// The words from i on, joined by blanks.
std::string rest_of(const Words &w, size_t i)
{
    std::string text;
    for (; i < w.size(); i++)
        text += (text.empty() ? "" : " ") + w[i];
    return text;
}

bool read_switch(Parser &p, bool *on)
{
    // choice gives the index in its list, so "on" is 0. The caller's flag is written only once
    // both checks have passed.
    size_t picked = 0;
    if (!p.count(2) || !p.choice(1, {"on", "off"}, "switch", &picked))
        return false;
    *on = picked == 0;
    return true;
}

// mkdir -p
bool make_folders(const std::string &path)
{
    // The search starts at 1 so that the slash of an absolute path is not taken for a folder of
    // its own. "out/a" makes "out" first, then "out/a" when no further slash is found.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // A folder that is there already counts as made, so the whole path can be walked again
        // before each screenshot.
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

// Like the other readers here, it only checks the words and stores an Action; the simulator is not
// touched until that Action runs. Word 0 is the step's name, so the arguments start at 1. Values
// are captured by copy, since the Action runs apart from the Parser.
bool read_uptime(Parser &p, Action *a)
{
    if (p.w.size() < 2)
        return p.fail("the text of /proc/uptime is missing");
    if (p.w.size() == 2 && p.w[1] == "missing") {
        *a = always([](Run &) { sim::set_uptime_missing(); });
        return true;
    }
    // "empty" is special only as the sole word and gives a text without even a line end. Otherwise
    // the words are joined and ended with a newline: 12.5 and 3 become "12.5 3\n".
    std::string text = p.w.size() == 2 && p.w[1] == "empty" ? "" : rest_of(p.w, 1) + "\n";
    *a = always([text](Run &) { sim::set_uptime_text(text); });
    return true;
}

bool read_settings(Parser &p, Action *a)
{
    if (p.w.size() < 2)
        return p.fail("the lines of the file are missing");
    if (p.w.size() == 2 && p.w[1] == "none") {
        *a = always([](Run &) { sim::remove_tree(app::kSettingsFile); });
        return true;
    }
    // The whole text is built while reading, so one bad word refuses the step before any file is
    // written. Each word becomes a line: a=1 b=2 gives "a=1\r\nb=2\r\n".
    std::string text;
    for (size_t i = 1; i < p.w.size(); i++) {
        if (p.w[i].find('=') == std::string::npos)
            return p.fail(quoted(p.w[i]) + " is no key=value line");
        text += p.w[i] + "\r\n";
    }
    *a = [text](Run &, std::string *seen) {
        // The failure text is worded as what should have been seen, followed by what happened
        // instead.
        if (sim::write_file(app::kSettingsFile, text))
            return true;
        *seen = "the settings file written, but it could not be";
        return false;
    };
    return true;
}

bool read_state(Parser &p, Action *a)
{
    uint32_t state = 0, sub = 0;
    if (!p.count(3) || !p.number(1, &state) || !p.number(2, &sub))
        return false;
    *a = always([state, sub](Run &) { sim::set_state(state, sub); });
    return true;
}

bool read_osd(Parser &p, Action *a)
{
    if (p.w.size() == 2 && (p.w[1] == "clear" || p.w[1] == "absent")) {
        bool absent = p.w[1] == "absent";
        *a = always([absent](Run &) {
            if (absent)
                sim::plane0_set_present(false);
            else
                sim::plane0_clear();
        });
        return true;
    }
    // The fifth value may be left out and then stays 0xffffffff; the first four must be given.
    uint32_t v[5] = {0, 0, 0, 0, 0xffffffffu};
    // A single word that is neither a number nor one of the two keywords gets a message naming the
    // keywords. A single number goes on and is held to the word count below.
    if (p.w.size() == 2 && !parse_u32(p.w[1], &v[0]))
        return p.choice(1, {"clear", "absent"}, "word here", nullptr);
    if (p.w.size() != 6 && !p.count(5))
        return false;
    for (size_t i = 1; i < p.w.size(); i++)
        if (!p.number(i, &v[i - 1]))
            return false;
    *a = always([v](Run &) {
        // The plane is made present before it is filled, so this form also ends an earlier
        // "absent".
        sim::plane0_set_present(true);
        sim::plane0_fill(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                         static_cast<int>(v[3]), v[4]);
    });
    return true;
}

namespace
{

bool read_recording(Parser &p, Action *a)
{
    unsigned minutes = 0, seconds = 0;
    char rest = 0;
    uint32_t total = 0, current = 0;
    if (!p.count(6) || !p.choice(4, {"at"}, "word here", nullptr))
        return false;
    // The %c catches trailing text: "60:00" converts two fields, "60:00x" three, which is refused.
    // The limits keep the casts to 16 and 8 bits lossless, and refusing 0:00 keeps the rate's
    // divisor above zero.
    if (std::sscanf(p.w[2].c_str(), "%u:%u%c", &minutes, &seconds, &rest) != 2 || minutes > 65535 ||
        seconds > 59 || minutes + seconds == 0)
        return p.fail(quoted(p.w[2]) + " is no length <minutes>:<seconds> above 0:00");
    if (!p.number(3, &total) || !p.number(5, &current))
        return false;
    *a = always([=](Run &run) {
        sim::play_recording(static_cast<uint16_t>(minutes), static_cast<uint8_t>(seconds), total,
                            current);
        // Whole blocks per second, the remainder dropped: 360000 blocks in 60:00 give 360000 /
        // 3600 = 100.
        run.bps = total / (minutes * 60 + seconds);
    });
    return true;
}

bool read_growing(Parser &p, Action *a)
{
    uint32_t v[5];
    // Word 6 is the fixed "at", so the last number is taken from word 7. "play growing 1 7 600 50
    // at 0" fills v with 1, 7, 600, 50 and 0.
    const size_t at[5] = {2, 3, 4, 5, 7};
    if (!p.count(8) || !p.choice(6, {"at"}, "word here", nullptr))
        return false;
    for (int i = 0; i < 5; i++)
        if (!p.number(at[i], &v[i]))
            return false;
    // This limit and the one on the id are checked before the casts below, which would otherwise
    // cut a large number down to a wrong one.
    if (v[0] > 4)
        return p.fail("slot " + p.w[2] + " is not one of 0 to 4");
    if (v[1] > 65535)
        return p.fail("id " + p.w[3] + " is above 65535");
    *a = always([v](Run &run) {
        sim::play_in_progress(static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]), v[2], v[3],
                              v[4]);
        // The rate is given in the step itself here, not worked out from a length as for a
        // recording.
        run.bps = v[3];
    });
    return true;
}

} // namespace

bool read_play(Parser &p, Action *a)
{
    size_t what = 0;
    if (p.w.size() < 2)
        return p.fail("what is played is missing");
    // The index follows the order of the list: 1 and 2 go on to readers that check their own word
    // counts, and 0 is handled here.
    if (!p.choice(1, {"nothing", "recording", "growing"}, "kind of playback", &what))
        return false;
    if (what == 1)
        return read_recording(p, a);
    if (what == 2)
        return read_growing(p, a);
    if (!p.count(2))
        return false;
    *a = always([](Run &run) {
        sim::play_nothing();
        run.bps = 0;
    });
    return true;
}

bool read_slot(Parser &p, Action *a)
{
    uint32_t v[4] = {0, 0, 0, 0};
    // Word 2 is looked at below, so a short line must leave here; count supplies the refusal.
    if (p.w.size() < 3)
        return p.count(3);
    if (!p.number(1, &v[0]))
        return false;
    if (v[0] > 4)
        return p.fail("slot " + p.w[1] + " is not one of 0 to 4");
    if (p.w[2] == "clear") {
        if (!p.count(3))
            return false;
        *a = always([v](Run &) { sim::clear_slot(static_cast<uint8_t>(v[0])); });
        return true;
    }
    if (!p.count(5))
        return false;
    // v[0] already holds the slot, so words 2 to 4 go to v[1] to v[3].
    for (size_t i = 1; i < 4; i++)
        if (!p.number(i + 1, &v[i]))
            return false;
    if (v[1] > 65535)
        return p.fail("id " + p.w[2] + " is above 65535");
    *a = always([v](Run &) {
        sim::set_slot(static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]), v[2], v[3]);
    });
    return true;
}

bool read_pause(Parser &p, Action *a)
{
    bool on = false;
    if (!read_switch(p, &on))
        return false;
    *a = always([on](Run &) { sim::set_paused(on); });
    return true;
}

bool read_tick(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!p.count(2) || !p.number(1, &t))
        return false;
    *a = always([t](Run &) { sim::set_tick(t); });
    return true;
}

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
    // needs_start comes last, so a wrong count or number is reported before a missing start.
    if (!p.count(2) || !p.number(1, &t) || !p.needs_start())
        return false;
    *a = always([t](Run &run) {
        run.print("wait " + std::to_string(t) + " hundredths of a second");
        // Time passes in slices of at most kIdleRate, each followed by an idle event. A wait of 25
        // advances 10, 10 and 5 and delivers three events; a wait of 0 delivers none.
        for (uint32_t left = t; left > 0;) {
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
    // Without an argument the event's parameter stays 0.
    if (p.w.size() != 1 && (!p.count(2) || !p.number(1, &param)))
        return false;
    if (!p.needs_start())
        return false;
    *a = always([param](Run &run) { deliver(run, EVT_IDLE, param, "idle", false); });
    return true;
}

bool read_key_step(Parser &p, Action *a)
{
    KeyOf key;
    if (!p.count(2) || !read_key(p, 1, &key) || !p.needs_start())
        return false;
    *a = always([key](Run &run) {
        // The code is worked out from the Run when the step runs, not while reading, so it can
        // follow what earlier steps changed.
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
    // The code is cast to 16 bits on delivery, where 0x10001 would turn into 1. The parameter
    // keeps its full 32 bits.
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

bool read_remote(Parser &p, Action *a)
{
    size_t model = 0;
    // The names are offered in the order of kRemoteNames, so the chosen index is itself the number
    // stored in run.remote.
    std::vector<std::string> names(app::kRemoteNames, app::kRemoteNames + app::REMOTE_COUNT);
    if (!p.count(2) || !p.choice(1, names, "remote control", &model))
        return false;
    int m = static_cast<int>(model);
    *a = always([m](Run &run) { run.remote = m; });
    return true;
}

bool read_memfail(Parser &p, Action *a)
{
    uint32_t n = 0;
    if (p.w.size() == 2 && p.w[1] == "off") {
        *a = always([](Run &) { sim::mem_fail_off(); });
        return true;
    }
    // "from" moves the number from word 1 to word 2. "from" without a number counts as the
    // two-word form and is refused because it is not a number.
    bool from = p.w.size() == 3 && p.w[1] == "from";
    if (!p.count(from ? 3 : 2) || !p.number(from ? 2 : 1, &n))
        return false;
    if (n == 0)
        return p.fail("allocation 0 does not exist: the next one is 1");
    *a = always([from, n](Run &) {
        if (from)
            sim::mem_fail_from(n);
        else
            sim::mem_fail_nth(n);
    });
    return true;
}

bool read_screenshot(Parser &p, Action *a)
{
    if (!p.count(2))
        return false;
    // Without a slash in the name, the file lands directly in the output folder, the one folder
    // path made before saving.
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
        // Reached only after a successful save, so the list holds no path whose writing failed.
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
    // Set while reading, not when the module runs, so that the steps read after this one, and a
    // second start, are judged by their order in the script.
    p.state->started = true;
    *a = always([](Run &run) {
        // The number of calls before TAP_Main marks where its own begin, so messages from earlier
        // calls are not reported as its own.
        size_t from = sim::calls().size();
        int result = run.entries.main();
        run.messages = messages_since(from);
        std::string line = "start: TAP_Main -> " + std::to_string(result);
        for (const std::string &m : run.messages)
            line += " | message " + quoted(m);
        run.print(line + " | " + describe_osd());
    });
    return true;
}

bool read_restart(Parser &p, Action *a)
{
    if (!p.count(1))
        return false;
    // Cleared while reading as well: steps that need a started module are refused again until
    // another start is read.
    p.state->started = false;
    *a = [](Run &run, std::string *seen) {
        std::string why;
        // Covers both a Run without a restart function and a restart that fails. The first leaves
        // why empty, hence the stock words below.
        if (!run.restart || !run.restart(&run.entries, &why)) {
            *seen = "the module restarted, but " + (why.empty() ? "it cannot be" : why);
            return false;
        }
        // Forgets the playback rate, the answer and the messages of the previous module instance,
        // but only after a successful restart. The chosen remote and the list of screenshots are
        // not reset here.
        run.bps = 0;
        run.answered = false;
        run.messages.clear();
        return true;
    };
    return true;
}

} // namespace runner
