// The scenario interpreter: one step per line, '#' starts a comment, words
// are separated by blanks and a text with blanks is written in double
// quotes. The whole file is read and checked before the first step runs,
// so a bad line never leaves a half-run scenario behind.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner.h"
#include "sim.h"

namespace runner
{
namespace
{

const char kSettingsFile[] = "/ProgramFiles/Settings/kesmor.ini";
const uint32_t kIdleRate = 10;              // ticks between the host's idle events
const uint32_t kSelectedText = 0xff181818u; // a selected value is drawn inverted

struct KeyName {
    const char *name;
    uint32_t code;
};
// Searched from the top both ways: parse_key accepts these names in any letter case, and key_name
// prints them as spelled here.
const KeyName kKeys[] = {
    {"Left", 0x1000f},   {"Right", 0x10015},    {"Up", 0x10012},    {"Down", 0x1001d},
    {"undo", 0x1000b},   {"stop", 0x10010},     {"close", 0x10017}, {"settings", 0x1001c},
    {"window", 0x1001e}, {"handover", 0x10038},
};
const char *const kColourNames[4] = {"Red", "Green", "Yellow", "Blue"};
// The row is chosen by Run::remote and the column by the colour's place in kColourNames, so the
// orders of these tables and of kRemotes must stay in step.
const uint32_t kColourCodes[2][4] = {
    {0x10047, 0x10048, 0x10049, 0x1004a}, // 71XX
    {0x1003f, 0x10024, 0x10025, 0x10026}, // 24XX
};
const char *const kRemotes[2] = {"71XX", "24XX"};

// The state of one run.
struct Run {
    Entries entries;
    std::string out_dir;
    // Owned by the caller of run_scenario and must outlive the run; the screenshot step appends to
    // it.
    std::vector<std::string> *written;
    int remote = 0;   // the viewer's remote control: index into kRemotes
    uint32_t bps = 0; // blocks per second of what is played; 0 unknown
    // False until an event reaches the module, and again after one is withheld because the module
    // has stopped. The answer counts only while this is true.
    bool answered = false;
    uint32_t answer = 0;
    std::vector<std::string> messages; // shown during the last event or start
};

// A step; false when an expectation failed, with what was seen in *seen.
using Action = std::function<bool(Run &, std::string *seen)>;
using Words = std::vector<std::string>;

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, v);
    return text;
}

// Strips blanks only, not tabs. A string of nothing but blanks finds no first position and becomes
// empty.
std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool iequal(const std::string &a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together, otherwise "Up" would match any longer word that begins with it.
    return i == a.size() && !b[i];
}

bool parse_number(const std::string &s, long long *v)
{
    // strtoll would take an empty string as 0 and leave end at the terminator, which would pass
    // the test below.
    if (s.empty())
        return false;
    char *end = nullptr;
    // Cleared beforehand because strtoll sets errno on overflow but does not reset it on success.
    // Base 0 lets the prefix choose: "16" and "0x10" are both 16, and "010" is 8.
    errno = 0;
    *v = std::strtoll(s.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

bool parse_u32(const std::string &s, uint32_t *v)
{
    long long n = 0;
    // The range is tested in the wider type, so -1 and 0x100000000 are refused and do not wrap
    // round, while 0xffffffff is accepted.
    if (!parse_number(s, &n) || n < 0 || n > 0xffffffffLL)
        return false;
    *v = static_cast<uint32_t>(n);
    return true;
}

std::string key_name(const Run &run, uint32_t code)
{
    for (const KeyName &k : kKeys)
        if (k.code == code)
            return k.name;
    // Both remotes' codes are searched, whichever one is set, so 0x10047 is named "Red/71XX" in
    // any run. An unknown code gives an empty name.
    for (int m = 0; m < 2; m++)
        for (int i = 0; i < 4; i++)
            if (kColourCodes[m][i] == code)
                return std::string(kColourNames[i]) + "/" + kRemotes[m];
    return "";
}

// A key by its name (colour keys of the viewer's remote control, known only
// when the step runs) or by its code.
bool parse_key(const std::string &word, std::function<uint32_t(const Run &)> *key)
{
    for (const KeyName &k : kKeys)
        if (iequal(word, k.name)) {
            uint32_t code = k.code;
            *key = [code](const Run &) { return code; };
            return true;
        }
    for (int i = 0; i < 4; i++)
        if (iequal(word, kColourNames[i])) {
            *key = [i](const Run &run) { return kColourCodes[run.remote][i]; };
            return true;
        }
    uint32_t code = 0;
    // A code must carry the 0x prefix; a plain decimal such as "5" is no key.
    if (word.compare(0, 2, "0x") != 0 || !parse_u32(word, &code))
        return false;
    *key = [code](const Run &) { return code; };
    return true;
}

// ---- what the screen shows ------------------------------------------------

struct Row {
    std::string label, value;
    bool selected = false;
};

// The rows of a region by text position, each as last drawn.
std::map<int, Row> rows_of(uint16_t region)
{
    std::map<int, Row> rows;
    for (const sim::Text &t : sim::texts(region)) {
        Row &row = rows[t.y];
        // A text at x 6 is the row's label and one at any other x its value. A later text at the
        // same place overwrites the earlier one, and selected follows the colour of the last
        // value, so a row with a label alone counts as not selected.
        if (t.x == 6) {
            row.label = t.text;
        } else {
            row.value = t.text;
            row.selected = t.fg == kSelectedText;
        }
    }
    return rows;
}

// The jump window and the menu share one region; which of the two it shows
// is told by the label last drawn in its first row.
enum class Shows { Window, Menu, Other };

Shows shows(const sim::Region &r)
{
    std::map<int, Row> rows = rows_of(r.handle);
    // The first row is the one at y 6. Its label is tested before the rows are counted, because a
    // window drawn over a menu leaves the menu's lower rows in the list and the count alone would
    // call it a menu.
    auto first = rows.find(6);
    if (first != rows.end() && first->second.label == "last:")
        return Shows::Window;
    // The jump window has three rows, so more than three without its label make a menu.
    return rows.size() > 3 ? Shows::Menu : Shows::Other;
}

// Gives the first region that shows what is asked for. When there is none, *found is left as it
// was, so callers must look at the result first.
bool find_shown(Shows what, sim::Region *found)
{
    for (const sim::Region &r : sim::regions())
        if (shows(r) == what) {
            *found = r;
            return true;
        }
    return false;
}

bool find_jump_window(sim::Region *r)
{
    return find_shown(Shows::Window, r);
}

bool find_menu(sim::Region *r)
{
    return find_shown(Shows::Menu, r);
}

// The three rows of the jump window; over a menu, its other rows stay.
std::string describe_jump_window(const sim::Region &r)
{
    std::string text = "window";
    std::map<int, Row> rows = rows_of(r.handle);
    // Visits y 6, 26 and 46. Indexing the map adds an empty row where nothing was drawn, so an
    // incomplete window still gets a description, one that does not match a full one.
    for (int y = 6; y <= 46; y += 20)
        text += " " + rows[y].label + " " + trim(rows[y].value);
    return text;
}

std::string describe_menu(const sim::Region &r)
{
    // Names the first selected row; with none selected only "menu" is returned.
    for (const auto &row : rows_of(r.handle))
        if (row.second.selected)
            return "menu, cursor on \"" + row.second.label + "\" " + trim(row.second.value);
    return "menu";
}

// Regions are described in the order the host lists them and joined by "; ". The expectations use
// this text for what was seen, and deliver compares it before and after a quiet event to tell
// whether the screen changed.
std::string describe_osd()
{
    std::string text;
    for (const sim::Region &r : sim::regions()) {
        if (!text.empty())
            text += "; ";
        Shows what = shows(r);
        if (what == Shows::Window)
            text += describe_jump_window(r);
        else if (what == Shows::Menu)
            text += describe_menu(r);
        else
            text += "region " + std::to_string(r.w) + "x" + std::to_string(r.h);
    }
    return text.empty() ? "nothing shown" : text;
}

// Texts drawn from call-log entry `from` on into regions that are gone by
// now: the message boxes that held the application while they showed.
std::vector<std::string> messages_since(size_t from)
{
    std::vector<std::string> found;
    const std::vector<std::string> &log = sim::calls();
    // Taken after the event has returned, so a box that was both opened and closed during it is
    // not in this list. That is what tells a message from a text still on screen.
    std::vector<sim::Region> live = sim::regions();
    for (size_t i = from; i < log.size(); i++) {
        const std::string &call = log[i];
        const std::string head = "TAP_Osd_PutS(";
        if (call.compare(0, head.size(), head) != 0)
            continue;
        // The region handle is the call's first argument; strtol stops at the character after its
        // digits.
        long handle = std::strtol(call.c_str() + head.size(), nullptr, 10);
        bool alive = false;
        for (const sim::Region &r : live)
            alive = alive || r.handle == handle;
        // The text lies between the first two double quotes of the entry. If there is no opening
        // quote, close takes the same "not found" value and the entry is passed over.
        size_t open = call.find('"');
        size_t close = open == std::string::npos ? open : call.find('"', open + 1);
        if (!alive && close != std::string::npos)
            found.push_back(call.substr(open + 1, close - open - 1));
    }
    return found;
}

std::string position(const Run &run, uint32_t block)
{
    std::string text = "block " + std::to_string(block);
    // At 100 blocks per second, block 250 reads "block 250 (2 s)". With an unknown rate the
    // seconds are left out, which also avoids a division by zero.
    if (run.bps)
        text += " (" + std::to_string(block / run.bps) + " s)";
    return text;
}

// ---- events -----------------------------------------------------------------

std::string answer_text(const Run &run, uint32_t answer)
{
    // Zero is written bare; other answers are in hex with the key's name when there is one, for
    // instance "0x10047 Red/71XX".
    if (answer == 0)
        return "0";
    std::string name = key_name(run, answer);
    return hex(answer) + (name.empty() ? "" : " " + name);
}

// Hands one event to the module and prints the trace line; quiet events
// print only when the screen changed.
void deliver(Run &run, uint16_t event, uint32_t param1, const std::string &what, bool quiet)
{
    // A stopped module is not called again. Clearing answered makes a following "expect answer"
    // fail and keeps the previous event's answer from being used.
    if (sim::exited()) {
        run.answered = false;
        if (!quiet)
            std::printf("[t=%" PRIu32 "] %s: not delivered, the module has stopped\n", sim::tick(),
                        what.c_str());
        return;
    }
    // The log length, block, screen and tick are noted before the call, since the event may change
    // them. The trace line then carries the time of delivery and can show the block before and
    // after.
    size_t from = sim::calls().size();
    uint32_t before = sim::current_block();
    std::string osd_before = quiet ? describe_osd() : std::string();
    uint32_t tick = sim::tick();
    run.answer = run.entries.event(event, param1, 0);
    run.answered = true;
    run.messages = messages_since(from);
    uint32_t after = sim::current_block();
    std::string osd = describe_osd();
    // Only the printing is skipped: the answer and messages are stored already, so expectations
    // after a wait see those of its last idle event. A quiet event that merely moved the block
    // prints nothing.
    if (quiet && osd == osd_before && run.messages.empty())
        return;
    std::printf("[t=%" PRIu32 "] %s -> %s | %s", tick, what.c_str(),
                answer_text(run, run.answer).c_str(), position(run, before).c_str());
    if (after != before)
        std::printf(" -> %s", position(run, after).c_str());
    for (const std::string &m : run.messages)
        std::printf(" | message \"%s\"", m.c_str());
    std::printf(" | %s%s\n", osd.c_str(), sim::exited() ? " | module stopped" : "");
}

// ---- the steps ----------------------------------------------------------------

struct Parser {
    // A reference to the words of the line being read, which are gone once the line is done.
    // Actions run later and must therefore capture copies, never the Parser.
    const Words &w;
    std::string *error;
    // Shared by all lines of a scenario, so it tells whether a "start" line stands above this one.
    bool *started;

    // Returns false so that a parser can report and leave at once. A later call replaces the text,
    // which is why a parser may call count first and then fail with a fuller form.
    bool fail(const std::string &expected)
    {
        *error = "expected " + expected;
        return false;
    }
    bool count(size_t n, const char *form)
    {
        return w.size() == n || fail(form);
    }
    // Checked while reading, not while running: the order of lines in the scenario decides.
    bool needs_start()
    {
        return *started || fail("'start' before the first event");
    }
};

// On failure *seen gets the wording that run_scenario prints after "expected", so the text must
// begin with what was wanted.
bool check(bool ok, std::string *seen, const std::string &what)
{
    if (!ok)
        *seen = what;
    return ok;
}

bool parse_uptime(Parser &p, Action *a)
{
    if (p.w.size() < 2)
        return p.fail("uptime missing | empty | <text of /proc/uptime>");
    if (p.w.size() == 2 && p.w[1] == "missing") {
        *a = [](Run &, std::string *) {
            sim::set_uptime_missing();
            return true;
        };
        return true;
    }
    std::string text;
    // "uptime empty" leaves the text without even a line end. Otherwise the words are joined again
    // with single blanks, so "uptime 12.5 3.0" becomes "12.5 3.0" and a newline. A text that needs
    // wider gaps has to be quoted.
    if (!(p.w.size() == 2 && p.w[1] == "empty")) {
        for (size_t i = 1; i < p.w.size(); i++)
            text += (i > 1 ? " " : "") + p.w[i];
        text += "\n";
    }
    *a = [text](Run &, std::string *) {
        sim::set_uptime_text(text);
        return true;
    };
    return true;
}

bool parse_settings(Parser &p, Action *a)
{
    if (p.w.size() == 2 && p.w[1] == "none") {
        *a = [](Run &, std::string *) {
            sim::remove_tree(kSettingsFile);
            return true;
        };
        return true;
    }
    std::string text;
    for (size_t i = 1; i < p.w.size(); i++) {
        // Each word must contain '=' and becomes a line of its own: "settings a=1 b=2" writes
        // "a=1\r\nb=2\r\n". A value with blanks has to be quoted to stay one word.
        if (p.w[i].find('=') == std::string::npos)
            return p.fail("settings none | key=value ...");
        text += p.w[i] + "\r\n";
    }
    // Reached with no text only when nothing follows "settings", since each accepted word adds at
    // least a line end.
    if (text.empty())
        return p.fail("settings none | key=value ...");
    *a = [text](Run &, std::string *seen) {
        return check(sim::write_file(kSettingsFile, text), seen, "the settings file not written");
    };
    return true;
}

bool parse_state(Parser &p, Action *a)
{
    uint32_t state = 0, sub = 0;
    if (!p.count(3, "state <state> <sub-state>") || !parse_u32(p.w[1], &state) ||
        !parse_u32(p.w[2], &sub))
        return p.fail("state <state> <sub-state>");
    *a = [state, sub](Run &, std::string *) {
        sim::set_state(state, sub);
        return true;
    };
    return true;
}

bool parse_osd(Parser &p, Action *a)
{
    const char *form = "osd clear | absent | <x> <y> <w> <h> [argb]";
    if (p.w.size() == 2 && (p.w[1] == "clear" || p.w[1] == "absent")) {
        bool absent = p.w[1] == "absent";
        *a = [absent](Run &, std::string *) {
            if (absent)
                sim::plane0_set_present(false);
            else
                sim::plane0_clear();
            return true;
        };
        return true;
    }
    // The last entry is the colour and keeps this default when only four numbers are given. Word i
    // goes into v[i - 1], as word 0 is the step's name.
    uint32_t v[5] = {0, 0, 0, 0, 0xffffffffu};
    if (p.w.size() != 5 && p.w.size() != 6)
        return p.fail(form);
    for (size_t i = 1; i < p.w.size(); i++)
        if (!parse_u32(p.w[i], &v[i - 1]))
            return p.fail(form);
    *a = [v](Run &, std::string *) {
        // Filling brings the plane back after an earlier "osd absent".
        sim::plane0_set_present(true);
        sim::plane0_fill(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                         static_cast<int>(v[3]), v[4]);
        return true;
    };
    return true;
}

bool parse_play(Parser &p, Action *a)
{
    const char *form = "play nothing | recording <min>:<sec> <blocks> at <block> | "
                       "growing <slot> <id> <seconds> <blocks/s> at <block>";
    if (p.w.size() == 2 && p.w[1] == "nothing") {
        *a = [](Run &run, std::string *) {
            sim::play_nothing();
            // Forgets the rate, so that "expect seconds" fails with a reason and does not use the
            // rate of what played before.
            run.bps = 0;
            return true;
        };
        return true;
    }
    if (p.w.size() == 6 && p.w[1] == "recording" && p.w[4] == "at") {
        unsigned minutes = 0, seconds = 0;
        char rest = 0;
        uint32_t total = 0, current = 0;
        // The extra %c catches trailing characters: "3:00" converts two items and "3:00x" three,
        // which is refused. A length of 0:00 is refused because the length is a divisor below, and
        // the limit on minutes lets them fit the 16-bit argument.
        if (std::sscanf(p.w[2].c_str(), "%u:%u%c", &minutes, &seconds, &rest) != 2 ||
            minutes > 65535 || seconds > 59 || minutes + seconds == 0 ||
            !parse_u32(p.w[3], &total) || !parse_u32(p.w[5], &current))
            return p.fail(form);
        *a = [=](Run &run, std::string *) {
            sim::play_recording(static_cast<uint16_t>(minutes), static_cast<uint8_t>(seconds),
                                total, current);
            // Rounded down: 18000 blocks in 3:00 give 18000 / 180 = 100 blocks per second. Fewer
            // blocks than seconds give 0, which the other steps treat as unknown.
            run.bps = total / (minutes * 60 + seconds);
            return true;
        };
        return true;
    }
    uint32_t v[5];
    if (p.w.size() != 8 || p.w[1] != "growing" || p.w[6] != "at")
        return p.fail(form);
    // The words that hold numbers; word 6 is the "at" between the rate and the current block.
    const size_t at[5] = {2, 3, 4, 5, 7};
    for (int i = 0; i < 5; i++)
        if (!parse_u32(p.w[at[i]], &v[i]))
            return p.fail(form);
    // Checked before the action narrows these two to 8 and 16 bits.
    if (v[0] > 4 || v[1] > 65535)
        return p.fail("a slot 0..4 and an id 0..65535");
    *a = [v](Run &run, std::string *) {
        sim::play_in_progress(static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]), v[2], v[3],
                              v[4]);
        run.bps = v[3];
        return true;
    };
    return true;
}

bool parse_slot(Parser &p, Action *a)
{
    const char *form = "slot <n> clear | slot <n> <id> <seconds> <blocks/s>";
    uint32_t v[4] = {0, 0, 0, 0};
    // Both forms begin with the slot number, so it is read and checked here once; the word count
    // then tells the forms apart.
    if ((p.w.size() != 3 && p.w.size() != 5) || !parse_u32(p.w[1], &v[0]) || v[0] > 4)
        return p.fail(form);
    if (p.w.size() == 3) {
        if (p.w[2] != "clear")
            return p.fail(form);
        *a = [v](Run &, std::string *) {
            sim::clear_slot(static_cast<uint8_t>(v[0]));
            return true;
        };
        return true;
    }
    // Words 2 to 4 are the id, the seconds and the rate, stored in v[1] to v[3] behind the slot.
    for (int i = 1; i < 4; i++)
        if (!parse_u32(p.w[i + 1], &v[i]))
            return p.fail(form);
    *a = [v](Run &, std::string *) {
        sim::set_slot(static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]), v[2], v[3]);
        return true;
    };
    return true;
}

bool parse_switch(Parser &p, bool *on, const char *form)
{
    // *on is written only when the step is well formed, so the caller's value stands after a
    // failure.
    if (!p.count(2, form) || (p.w[1] != "on" && p.w[1] != "off"))
        return p.fail(form);
    *on = p.w[1] == "on";
    return true;
}

bool parse_pause(Parser &p, Action *a)
{
    bool on = false;
    if (!parse_switch(p, &on, "pause on | off"))
        return false;
    *a = [on](Run &, std::string *) {
        sim::set_paused(on);
        return true;
    };
    return true;
}

// tick, advance, wait: one number of ticks.
bool parse_ticks(Parser &p, uint32_t *ticks)
{
    // Built from the step's own name, so that the message names tick, advance or wait, whichever
    // was written.
    std::string form = p.w[0] + " <ticks>";
    return (p.count(2, form.c_str()) && parse_u32(p.w[1], ticks)) || p.fail(form);
}

bool parse_tick(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!parse_ticks(p, &t))
        return false;
    *a = [t](Run &, std::string *) {
        // Sets the clock to this value, whereas advance adds to it. Neither step delivers events;
        // wait does.
        sim::set_tick(t);
        return true;
    };
    return true;
}

bool parse_advance(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!parse_ticks(p, &t))
        return false;
    *a = [t](Run &, std::string *) {
        sim::advance(t);
        return true;
    };
    return true;
}

// Time passing with the host's idle events at its usual rate.
bool parse_wait(Parser &p, Action *a)
{
    uint32_t t = 0;
    if (!parse_ticks(p, &t) || !p.needs_start())
        return false;
    *a = [t](Run &run, std::string *) {
        std::printf("[t=%" PRIu32 "] wait %" PRIu32 " ticks\n", sim::tick(), t);
        // Time moves on first and the idle event follows, in steps of at most kIdleRate: "wait 25"
        // advances by 10, 10 and 5 with an event after each. "wait 0" delivers none. If the module
        // stops midway, the remaining time still passes and deliver returns silently.
        for (uint32_t left = t; left > 0;) {
            uint32_t step = left < kIdleRate ? left : kIdleRate;
            sim::advance(step);
            left -= step;
            deliver(run, EVT_IDLE, 0, "idle", true);
        }
        return true;
    };
    return true;
}

bool parse_idle(Parser &p, Action *a)
{
    uint32_t param = 0;
    // The parameter is optional and stays 0 when left out.
    if ((p.w.size() != 1 && p.w.size() != 2) || (p.w.size() == 2 && !parse_u32(p.w[1], &param)))
        return p.fail("idle [param]");
    if (!p.needs_start())
        return false;
    *a = [param](Run &run, std::string *) {
        deliver(run, EVT_IDLE, param, "idle", false);
        return true;
    };
    return true;
}

bool parse_key_step(Parser &p, Action *a)
{
    std::function<uint32_t(const Run &)> key;
    if (!p.count(2, "key <name> | key 0x<code>") || !parse_key(p.w[1], &key))
        return p.fail("key Left|Right|Up|Down|undo|stop|close|settings|window|handover|"
                      "Red|Green|Yellow|Blue or key 0x<code>");
    if (!p.needs_start())
        return false;
    *a = [key](Run &run, std::string *) {
        // Worked out now because a colour key depends on the last remote step that ran. With the
        // 71XX set, "key Red" is traced as "key Red/71XX (0x10047)".
        uint32_t code = key(run);
        std::string name = key_name(run, code);
        deliver(run, EVT_KEY, code,
                "key " + (name.empty() ? "" : name + " ") + "(" + hex(code) + ")", false);
        return true;
    };
    return true;
}

bool parse_command(Parser &p, Action *a)
{
    uint32_t n = 0;
    if (!p.count(2, "command <number>") || !parse_u32(p.w[1], &n))
        return p.fail("command <number>");
    if (!p.needs_start())
        return false;
    *a = [n](Run &run, std::string *) {
        deliver(run, EVT_TAP_COMMAND, n, "command " + std::to_string(n), false);
        return true;
    };
    return true;
}

bool parse_event(Parser &p, Action *a)
{
    uint32_t code = 0, param = 0;
    // The code is limited to 16 bits because deliver takes it as one; the parameter may use all
    // 32.
    if (!p.count(3, "event <code> <param1>") || !parse_u32(p.w[1], &code) || code > 0xffff ||
        !parse_u32(p.w[2], &param))
        return p.fail("event <code 0..0xffff> <param1>");
    if (!p.needs_start())
        return false;
    *a = [code, param](Run &run, std::string *) {
        deliver(run, static_cast<uint16_t>(code), param, "event " + hex(code) + " " + hex(param),
                false);
        return true;
    };
    return true;
}

bool parse_remote(Parser &p, Action *a)
{
    if (!p.count(2, "remote 71XX | 24XX") || (p.w[1] != kRemotes[0] && p.w[1] != kRemotes[1]))
        return p.fail("remote 71XX | 24XX");
    // The comparison gives 0 or 1, which serves as the index into both kRemotes and kColourCodes.
    int model = p.w[1] == kRemotes[1];
    *a = [model](Run &run, std::string *) {
        run.remote = model;
        return true;
    };
    return true;
}

bool parse_memfail(Parser &p, Action *a)
{
    const char *form = "memfail <n> | from <n> | off";
    uint32_t n = 0;
    if (p.w.size() == 2 && p.w[1] == "off") {
        *a = [](Run &, std::string *) {
            sim::mem_fail_off();
            return true;
        };
        return true;
    }
    // The number is the last word in both forms, "memfail 3" and "memfail from 3", so one test
    // reads either. Counting starts at 1, hence the refusal of 0.
    bool from = p.w.size() == 3 && p.w[1] == "from";
    if ((!from && p.w.size() != 2) || !parse_u32(p.w.back(), &n) || n == 0)
        return p.fail(form);
    *a = [from, n](Run &, std::string *) {
        if (from)
            sim::mem_fail_from(n);
        else
            sim::mem_fail_nth(n);
        return true;
    };
    return true;
}

bool parse_screenshot(Parser &p, Action *a)
{
    // A slash is refused so that the name cannot lead into another folder; the file goes directly
    // into out_dir.
    if (!p.count(2, "screenshot <name>") || p.w[1].find('/') != std::string::npos)
        return p.fail("screenshot <name> (a file name without folders)");
    std::string name = p.w[1] + ".png";
    *a = [name](Run &run, std::string *seen) {
        std::string path = run.out_dir + "/" + name;
        if (!sim::save_png(path))
            return check(false, seen, "a screenshot written to " + path);
        std::printf("[t=%" PRIu32 "] screenshot %s\n", sim::tick(), path.c_str());
        // Added only after the file was saved, so the caller's list holds no picture whose saving
        // failed.
        run.written->push_back(path);
        return true;
    };
    return true;
}

bool parse_start(Parser &p, Action *a)
{
    if (!p.count(1, "start with nothing after it"))
        return false;
    // The flag is set while reading, so a second "start" is refused before any step runs, and the
    // event steps below this line pass needs_start.
    if (*p.started)
        return p.fail("one 'start' only");
    *p.started = true;
    *a = [](Run &run, std::string *) {
        // Noted before TAP_Main runs, so that boxes shown and closed during the start count as
        // this step's messages.
        size_t from = sim::calls().size();
        int result = run.entries.main();
        run.messages = messages_since(from);
        std::printf("[t=%" PRIu32 "] start: TAP_Main -> %d", sim::tick(), result);
        for (const std::string &m : run.messages)
            std::printf(" | message \"%s\"", m.c_str());
        std::printf(" | %s\n", describe_osd().c_str());
        return true;
    };
    return true;
}

// ---- expectations -----------------------------------------------------------

bool expect_answer(Parser &p, Action *a)
{
    std::function<uint32_t(const Run &)> key;
    uint32_t n = 0;
    if (!p.count(3, "expect answer <number | key name>"))
        return false;
    // Unlike in the key step, a plain number is accepted here and is tried first, so "expect
    // answer 0" works. It is wrapped as a function to give the action one way to get the wanted
    // code.
    if (parse_u32(p.w[2], &n))
        key = [n](const Run &) { return n; };
    else if (!parse_key(p.w[2], &key))
        return p.fail("expect answer <number | key name>");
    *a = [key](Run &run, std::string *seen) {
        uint32_t want = key(run);
        // Needed because run.answer starts at 0 and could otherwise satisfy "expect answer 0" with
        // no event delivered.
        if (!run.answered)
            return check(false, seen, "no answer (no event was delivered)");
        return check(run.answer == want, seen,
                     "answer " + answer_text(run, want) + ", saw " + answer_text(run, run.answer));
    };
    return true;
}

bool expect_position(Parser &p, Action *a)
{
    uint32_t n = 0;
    bool seconds = p.w[1] == "seconds";
    if (!p.count(3, "expect block <n> | expect seconds <n>") || !parse_u32(p.w[2], &n))
        return p.fail("expect block <n> | expect seconds <n>");
    *a = [n, seconds](Run &run, std::string *seen) {
        uint32_t block = sim::current_block();
        if (seconds && run.bps == 0)
            return check(false, seen, "seconds, but no play step gave blocks per second");
        // The rate was tested above, so this cannot divide by zero. Seconds round down: block 299
        // at 100 per second is second 2.
        uint32_t got = seconds ? block / run.bps : block;
        return check(got == n, seen,
                     std::string(seconds ? "second " : "block ") + std::to_string(n) + ", saw " +
                         position(run, block));
    };
    return true;
}

bool expect_window(Parser &p, Action *a)
{
    const char *form = "expect window none | expect window <last> <next> <place>";
    if (p.w.size() == 3 && p.w[2] == "none") {
        *a = [](Run &, std::string *seen) {
            sim::Region r;
            return check(!find_jump_window(&r), seen, "no window, saw " + describe_osd());
        };
        return true;
    }
    if (p.w.size() != 5)
        return p.fail(form);
    // Must have the layout of describe_jump_window, as the two are compared as whole strings. That
    // function trims the values it reads, so a wanted value written with outer blanks would not
    // match.
    std::string want = "window last: " + p.w[2] + " next: " + p.w[3] + " place: " + p.w[4];
    *a = [want](Run &, std::string *seen) {
        sim::Region r;
        std::string got = find_jump_window(&r) ? describe_jump_window(r) : describe_osd();
        return check(got == want, seen, want + ", saw " + got);
    };
    return true;
}

bool expect_menu(Parser &p, Action *a)
{
    const char *form = "expect menu none | open | cursor \"<label>\" | \"<label>\" <value>";
    if (p.w.size() == 3 && (p.w[2] == "none" || p.w[2] == "open")) {
        bool open = p.w[2] == "open";
        *a = [open](Run &, std::string *seen) {
            sim::Region r;
            return check(find_menu(&r) == open, seen,
                         std::string(open ? "the menu" : "no menu") + ", saw " + describe_osd());
        };
        return true;
    }
    if (p.w.size() < 4)
        return p.fail(form);
    // "cursor" is a keyword only when exactly one word follows it. With more words it is taken as
    // a row label and the rest as its value.
    bool cursor = p.w.size() == 4 && p.w[2] == "cursor";
    std::string label = cursor ? p.w[3] : p.w[2];
    std::string value;
    // The value's words are joined with single blanks, so a value of two words needs no quotes.
    for (size_t i = 3; !cursor && i < p.w.size(); i++)
        value += (i > 3 ? " " : "") + p.w[i];
    *a = [cursor, label, value](Run &, std::string *seen) {
        sim::Region r;
        if (!find_menu(&r))
            return check(false, seen, "the menu, saw " + describe_osd());
        for (const auto &row : rows_of(r.handle)) {
            if (row.second.label != label)
                continue;
            if (cursor)
                return check(row.second.selected, seen,
                             "the cursor on \"" + label + "\", saw " + describe_menu(r));
            // Outer blanks of the drawn value are dropped, so padding on the screen need not be
            // written in the scenario.
            std::string got = trim(row.second.value);
            return check(got == value, seen, "\"" + label + "\" " + value + ", saw " + got);
        }
        return check(false, seen, "a menu row \"" + label + "\"");
    };
    return true;
}

bool expect_message(Parser &p, Action *a)
{
    if (!p.count(3, "expect message none | expect message \"<text>\""))
        return false;
    std::string want = p.w[2];
    *a = [want](Run &run, std::string *seen) {
        std::string got;
        for (const std::string &m : run.messages)
            got += (got.empty() ? "\"" : ", \"") + m + "\"";
        if (got.empty())
            got = "none";
        // "none" asks for no message at all. Any other text must be the only message, so two boxes
        // in one step fail even when one of them matches.
        bool ok = want == "none" ? run.messages.empty()
                                 : run.messages.size() == 1 && run.messages[0] == want;
        return check(ok, seen, "message " + want + " in the last step, saw " + got);
    };
    return true;
}

bool expect_stopped(Parser &p, Action *a, bool stopped)
{
    if (!p.count(2, stopped ? "expect stopped" : "expect running"))
        return false;
    *a = [stopped](Run &, std::string *seen) {
        // A failed check means the state is the opposite of the wanted one, so the wording can be
        // chosen by what is seen alone.
        return check(sim::exited() == stopped, seen,
                     sim::exited() ? "running, saw the module stopped" : "stopped, saw it running");
    };
    return true;
}

// The settings file as lines without their line ends.
std::vector<std::string> file_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // CR and LF each end a line, and empty lines are dropped. In a CR LF pair the CR therefore
        // stores the line and the LF finds nothing to add; blank lines in the file vanish too.
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool expect_settings(Parser &p, Action *a)
{
    if (p.w.size() < 3)
        return p.fail("expect settings none | key=value ...");
    bool none = p.w.size() == 3 && p.w[2] == "none";
    Words want(p.w.begin() + 2, p.w.end());
    *a = [none, want](Run &, std::string *seen) {
        std::string text;
        bool present = sim::read_file(kSettingsFile, &text);
        // With none set, the file must be absent. With lines wanted, an absent file fails here,
        // before there is any text to search.
        if (none || !present)
            return check(none != present, seen,
                         none ? "no settings file, saw \"" + text + "\""
                              : "a settings file, saw none");
        std::vector<std::string> lines = file_lines(text);
        // Each wanted line must appear somewhere as a whole line. Order and additional lines in
        // the file do not matter, and the first one not found is named in the failure.
        for (const std::string &line : want) {
            bool found = false;
            for (const std::string &l : lines)
                found = found || l == line;
            if (!found)
                return check(false, seen,
                             "the line " + line + " in the settings file, saw \"" + text + "\"");
        }
        return true;
    };
    return true;
}

bool expect_memory(Parser &p, Action *a)
{
    uint32_t n = 0;
    if (!p.count(3, "expect memory <blocks in use>") || !parse_u32(p.w[2], &n))
        return p.fail("expect memory <blocks in use>");
    *a = [n](Run &, std::string *seen) {
        uint32_t got = sim::mem_stats().blocks;
        return check(got == n, seen,
                     std::to_string(n) + " blocks in use, saw " + std::to_string(got));
    };
    return true;
}

bool parse_expect(Parser &p, Action *a)
{
    const char *form =
        "expect answer|block|seconds|window|menu|message|stopped|running|settings|memory";
    if (p.w.size() < 2)
        return p.fail(form);
    const std::string &what = p.w[1];
    if (what == "answer")
        return expect_answer(p, a);
    if (what == "block" || what == "seconds")
        return expect_position(p, a);
    if (what == "window")
        return expect_window(p, a);
    if (what == "menu")
        return expect_menu(p, a);
    if (what == "message")
        return expect_message(p, a);
    if (what == "stopped" || what == "running")
        return expect_stopped(p, a, what == "stopped");
    if (what == "settings")
        return expect_settings(p, a);
    if (what == "memory")
        return expect_memory(p, a);
    return p.fail(form);
}

using StepParser = bool (*)(Parser &, Action *);
// The first word of a line selects its parser, matched with its case as written. A new step needs
// an entry here. The table is built on the first call and shared from then on.
const std::map<std::string, StepParser> &step_parsers()
{
    static const std::map<std::string, StepParser> parsers = {
        {"uptime", parse_uptime},
        {"settings", parse_settings},
        {"state", parse_state},
        {"osd", parse_osd},
        {"play", parse_play},
        {"slot", parse_slot},
        {"pause", parse_pause},
        {"tick", parse_tick},
        {"advance", parse_advance},
        {"wait", parse_wait},
        {"idle", parse_idle},
        {"key", parse_key_step},
        {"command", parse_command},
        {"event", parse_event},
        {"remote", parse_remote},
        {"memfail", parse_memfail},
        {"screenshot", parse_screenshot},
        {"start", parse_start},
        {"expect", parse_expect},
    };
    return parsers;
}

// Splits a line into words: blanks separate, "..." keeps blanks, '#'
// outside quotes ends the line.
bool split(const std::string &line, Words *words, std::string *error)
{
    std::string word;
    bool quoted = false, in_word = false;
    for (char c : line) {
        if (quoted) {
            // A closing quote ends only the quoting, not the word, so a"b c"d is the single word
            // "ab cd".
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            // Setting in_word as well lets "" count as a word of its own, although it adds no
            // characters.
            quoted = in_word = true;
        } else if (c == '#') {
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (in_word)
                words->push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) {
        *error = "expected a closing '\"'";
        return false;
    }
    // The last word has no blank after it to store it.
    if (in_word)
        words->push_back(word);
    return true;
}

// A line that was read successfully and waits for its turn; the number and text serve the messages
// at run time.
struct Step {
    int line;
    std::string text;
    Action action;
};

bool parse_all(const std::string &file, const std::string &text, std::vector<Step> *steps)
{
    bool started = false;
    int number = 0;
    size_t pos = 0;
    // With <= a text ending in a newline gets one more pass with an empty line, which yields no
    // words and is passed over. It ends there because pos is then one past the size.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so messages give the line's true
        // place in the file.
        number++;
        Words words;
        std::string error;
        bool ok = split(line, &words, &error);
        if (ok && words.empty())
            continue;
        if (ok) {
            auto parser = step_parsers().find(words[0]);
            // Lives for this one line. The words and the error are fresh each time, while started
            // carries over to the following lines.
            Parser p{words, &error, &started};
            Action action;
            ok = parser == step_parsers().end() ? p.fail("a step, not \"" + words[0] + "\"")
                                                : parser->second(p, &action);
            if (ok)
                steps->push_back(Step{number, trim(line.substr(0, line.find('#'))), action});
        }
        // Reading stops at the first bad line, and only that one is reported.
        if (!ok) {
            std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), number, error.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int run_scenario(const std::string &file, const std::string &text, const Entries &entries,
                 const std::string &out_dir, std::vector<std::string> *written)
{
    std::vector<Step> steps;
    // Nothing has been called in the module yet when this returns, since the actions are only
    // collected at this point.
    if (!parse_all(file, text, &steps))
        return RUN_BAD_INPUT;
    // One Run serves all steps, which is how the remote, the rate, the answer and the messages
    // pass from a step to those after it.
    Run run;
    run.entries = entries;
    run.out_dir = out_dir;
    run.written = written;
    for (const Step &step : steps) {
        std::string seen;
        // The first failure ends the run. It is told twice: on stdout among the trace lines with
        // the step's text, and in short on stderr.
        if (!step.action(run, &seen)) {
            std::printf("%s:%d: FAILED: %s\n  expected %s\n", file.c_str(), step.line,
                        step.text.c_str(), seen.c_str());
            std::fprintf(stderr, "%s:%d: expected %s\n", file.c_str(), step.line, seen.c_str());
            return RUN_FAILED;
        }
        // Only expectations are confirmed this way, recognised by how the step's text begins.
        if (step.text.compare(0, 6, "expect") == 0)
            std::printf("  ok: %s\n", step.text.c_str());
    }
    return RUN_OK;
}

} // namespace runner
