// The steps that set up the receiver around the module: what it plays,
// its files, its state, its displays and its faults.
#include <cstdio>

#include "app.h"
#include "script.h"
#include "sim.h"

namespace runner
{
namespace
{

// The words from i on, joined by blanks.
std::string rest_of(const Words &w, size_t i)
{
    std::string text;
    // The separator depends on what is gathered so far, so there is no leading blank, and an i
    // past the last word gives an empty text.
    for (; i < w.size(); i++)
        text += (text.empty() ? "" : " ") + w[i];
    return text;
}

// Shared by steps of the form "<step> on|off". *on is written only on success; index 0 in the list
// is "on", so the order of the two words matters.
bool read_switch(Parser &p, bool *on)
{
    size_t picked = 0;
    if (!p.count(2) || !p.choice(1, {"on", "off"}, "switch", &picked))
        return false;
    *on = picked == 0;
    return true;
}

} // namespace

bool read_uptime(Parser &p, Action *a)
{
    if (p.w.size() < 2)
        return p.fail("the text of /proc/uptime is missing");
    // "missing" and "empty" are special only as the sole word; followed by others they are
    // ordinary text.
    if (p.w.size() == 2 && p.w[1] == "missing") {
        *a = always([](Run &) { sim::set_uptime_missing(); });
        return true;
    }
    // "uptime 12.5 40" gives "12.5 40" and a line end, while "empty" gives a text of no bytes,
    // without even the line end.
    std::string text = p.w.size() == 2 && p.w[1] == "empty" ? "" : rest_of(p.w, 1) + "\n";
    *a = always([text](Run &) { sim::set_uptime_text(text); });
    return true;
}

// Three forms: "none" removes the file, "bytes <hex>" writes it raw, and otherwise each word
// becomes one line. The whole content is built while reading, so the action only has to write it.
bool read_settings(Parser &p, Action *a)
{
    if (p.w.size() < 2)
        return p.fail("the lines of the file are missing");
    if (p.w.size() == 2 && p.w[1] == "none") {
        *a = always([](Run &) { sim::remove_tree(app::kSettingsFile); });
        return true;
    }
    std::string text;
    // The file's bytes as two hex digits each: any file, NUL, other line
    // ends and bytes that are no UTF-8 included.
    if (p.w.size() == 3 && p.w[1] == "bytes") {
        const std::string &hex = p.w[2];
        // Both checks come before the loop: they ensure that each pair is two hex digits, so
        // std::stoi cannot throw. "0D0A" becomes the two bytes 13 and 10.
        if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return p.fail(quoted(hex) + " is no even number of hex digits");
        for (size_t i = 0; i < hex.size(); i += 2)
            text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        *a = [text](Run &, std::string *seen) {
            // Writing can fail when the step runs, so this action is not wrapped in always().
            // Session::step puts "expected " before *seen, which is why the text is worded that
            // way.
            if (sim::write_file(app::kSettingsFile, text))
                return true;
            *seen = "the settings file written, but it could not be";
            return false;
        };
        return true;
    }
    for (size_t i = 1; i < p.w.size(); i++) {
        // "settings a=1 b=2" writes two lines, each ended by CR LF. A lone "bytes" without its hex
        // word also lands here and is refused for lacking "=".
        if (p.w[i].find('=') == std::string::npos)
            return p.fail(quoted(p.w[i]) + " is no key=value line");
        text += p.w[i] + "\r\n";
    }
    *a = [text](Run &, std::string *seen) {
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
        // Taken out as a value because the action runs after reading is over and must not refer to
        // the parser.
        bool absent = p.w[1] == "absent";
        *a = always([absent](Run &) {
            if (absent)
                sim::plane0_set_present(false);
            else
                sim::plane0_clear();
        });
        return true;
    }
    // The fifth number may be left out; the fill then gets 0xffffffff.
    uint32_t v[5] = {0, 0, 0, 0, 0xffffffffu};
    // Both valid words were handled above, so choice() can only refuse here, and no index is
    // needed. A lone number goes on to the count below, which names the missing place.
    if (p.w.size() == 2 && !parse_u32(p.w[1], &v[0]))
        return p.choice(1, {"clear", "absent"}, "word here", nullptr);
    if (p.w.size() != 6 && !p.count(5))
        return false;
    for (size_t i = 1; i < p.w.size(); i++)
        if (!p.number(i, &v[i - 1]))
            return false;
    *a = always([v](Run &) {
        // A fill brings the plane back after an earlier "osd absent".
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
    // The trailing %c catches leftovers: "90:00" converts two items, "90:00x" three and is
    // refused. Minutes must fit 16 bits, and 0:00 is refused because the length is the divisor
    // below.
    if (std::sscanf(p.w[2].c_str(), "%u:%u%c", &minutes, &seconds, &rest) != 2 || minutes > 65535 ||
        seconds > 59 || minutes + seconds == 0)
        return p.fail(quoted(p.w[2]) + " is no length <minutes>:<seconds> above 0:00");
    if (!p.number(3, &total) || !p.number(5, &current))
        return false;
    *a = always([=](Run &run) {
        sim::play_recording(static_cast<uint16_t>(minutes), static_cast<uint8_t>(seconds), total,
                            current);
        // Whole blocks per second: 540000 blocks over 90:00 give 540000 / 5400 = 100. A total
        // below the number of seconds gives 0, which Run treats as unknown.
        run.bps = total / (minutes * 60 + seconds);
        run.growing = false;
        // Clears the name left by an earlier "play file", since Session::playing reports it.
        run.file.clear();
    });
    return true;
}

bool read_growing(Parser &p, Action *a)
{
    uint32_t v[5];
    // Word positions of the five numbers; word 6 is the literal "at" and is skipped.
    const size_t at[5] = {2, 3, 4, 5, 7};
    if (!p.count(8) || !p.choice(6, {"at"}, "word here", nullptr))
        return false;
    for (int i = 0; i < 5; i++)
        if (!p.number(at[i], &v[i]))
            return false;
    // This limit and the one on the id keep the narrowing casts in the action from losing bits.
    if (v[0] > 4)
        return p.fail("slot " + p.w[2] + " is not one of 0 to 4");
    if (v[1] > 65535)
        return p.fail("id " + p.w[3] + " is above 65535");
    *a = always([v](Run &run) {
        sim::play_in_progress(static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]), v[2], v[3],
                              v[4]);
        // The rate is given in the step itself here, not worked out from a length.
        run.bps = v[3];
        // Session passes this flag to app::reach and app::end_margin, so each other kind of
        // playback read here must reset it.
        run.growing = true;
        run.file.clear();
    });
    return true;
}

} // namespace

bool read_play(Parser &p, Action *a)
{
    size_t what = 0;
    if (p.w.size() < 2)
        return p.fail("what is played is missing");
    // The index follows the order of this list, and the comparisons below rely on it.
    if (!p.choice(1, {"nothing", "recording", "growing", "file"}, "kind of playback", &what))
        return false;
    if (what == 3)
        return read_play_file(p, a);
    if (what == 1)
        return read_recording(p, a);
    if (what == 2)
        return read_growing(p, a);
    // Only "nothing" is left at this point, and it takes no further words.
    if (!p.count(2))
        return false;
    *a = always([](Run &run) {
        sim::play_nothing();
        run.bps = 0;
        run.growing = false;
        run.file.clear();
    });
    return true;
}

bool read_slot(Parser &p, Action *a)
{
    uint32_t v[4] = {0, 0, 0, 0};
    // With fewer than three words count(3) always refuses, and it words the message.
    if (p.w.size() < 3)
        return p.count(3);
    if (!p.number(1, &v[0]))
        return false;
    if (v[0] > 4)
        return p.fail("slot " + p.w[1] + " is not one of 0 to 4");
    // Tested before the full count, since the clearing form has three words and the filling form
    // five.
    if (p.w[2] == "clear") {
        if (!p.count(3))
            return false;
        *a = always([v](Run &) { sim::clear_slot(static_cast<uint8_t>(v[0])); });
        return true;
    }
    if (!p.count(5))
        return false;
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

bool read_remote(Parser &p, Action *a)
{
    size_t model = 0;
    // The names are in the order of the table, so the picked index is itself the value kept in
    // Run::remote.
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
    // With "from" the number moves from word 1 to word 2. A bare "memfail from" counts as the
    // short form and is refused because "from" is no number.
    bool from = p.w.size() == 3 && p.w[1] == "from";
    if (!p.count(from ? 3 : 2) || !p.number(from ? 2 : 1, &n))
        return false;
    // Allocations count from 1, so "memfail 1" means the very next one.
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

} // namespace runner
