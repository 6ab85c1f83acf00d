#include "drive.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "keys.h"
#include "load.h"
#include "main.h"
#include "sim.h"
#include "tap.h"

namespace emu
{
namespace
{

const char kSettingsFile[] = "/ProgramFiles/Settings/kesmor.ini";
const char kUptime[] = "5400.00 10000.00"; // the receiver has been on for an hour and a half
const uint32_t kIdleRate = 10;             // ticks between the host's idle events
const uint32_t kSelectedText = 0xff181818u;

struct KeyName {
    const char *name;
    uint32_t code;
};
const KeyName kKeys[] = {
    {"Left", KEY_LEFT},           {"Right", KEY_RIGHT},          {"Up", KEY_UP},
    {"Down", KEY_DOWN},           {"undo", KEY_UNDO_A},          {"stop", KEY_STOP},
    {"close", KEY_CLOSE},         {"settings", KEY_SETTINGS},    {"window", KEY_WINDOW},
    {"handover", KEY_HANDOVER_A}, {"handover2", KEY_HANDOVER_B},
};
const char *const kColours[4] = {"Red", "Green", "Yellow", "Blue"};
const uint32_t kColourCodes[2][4] = {
    {0x10047, 0x10048, 0x10049, 0x1004a}, // 71XX
    {0x1003f, 0x10024, 0x10025, 0x10026}, // 24XX
};
const char *const kRemotes[2] = {"71XX", "24XX"};

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    return w;
}

bool fail(std::string *error, const std::string &why)
{
    *error = why;
    return false;
}

// A whole unsigned number, decimal or 0x hex, that fits 32 bits.
bool number(const std::string &s, uint32_t *v)
{
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(s.c_str(), &end, 0);
    if (errno || *end || n > 0xffffffffull)
        return false;
    *v = uint32_t(n);
    return true;
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, v);
    return text;
}

int library_named_libtap(struct dl_phdr_info *info, size_t, void *data)
{
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    size_t slash = name.rfind('/');
    if (name.substr(slash == std::string::npos ? 0 : slash + 1) != "libtap.so")
        return 0;
    *static_cast<std::string *>(data) = name;
    return 1;
}

// The file of the host library this process runs with.
std::string host_library()
{
    std::string name;
    dl_iterate_phdr(library_named_libtap, &name);
    char real[PATH_MAX];
    return !name.empty() && realpath(name.c_str(), real) ? real : name;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string describe(const Shown &s)
{
    switch (s.kind) {
    case Shown::Nothing:
        return "nothing shown";
    case Shown::Window: {
        std::string text = "window";
        for (const Row &r : s.rows)
            text += " " + r.label + " " + trim(r.value);
        return text;
    }
    case Shown::Menu:
        for (const Row &r : s.rows)
            if (r.selected)
                return "menu, cursor on \"" + r.label + "\" " + trim(r.value);
        return "menu";
    default:
        return "a region";
    }
}

// The jump window's rows as an "expect window" step wants them.
std::string expect_line(const Shown &s)
{
    if (s.kind != Shown::Window || s.rows.size() < 3)
        return "expect window none";
    return "expect window " + trim(s.rows[0].value) + " " + trim(s.rows[1].value) + " " +
           trim(s.rows[2].value);
}

// The text's lines as the words of a settings step: key=value lines
// without blanks, quotes or comments. False when a line is not one.
bool settings_lines(const std::string &text, std::string *words)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.empty())
            continue;
        if (l.find('=') == std::string::npos || l.find_first_of(" \t\"#") != std::string::npos)
            return false;
        *words += " " + l;
    }
    return true;
}

} // namespace

Drive::~Drive()
{
    if (handle_)
        dlclose(handle_);
}

Shown Drive::shown()
{
    Shown s;
    std::vector<sim::Region> regions = sim::regions();
    if (regions.empty())
        return s;
    std::map<int, Row> rows;
    for (const sim::Text &t : sim::texts(regions.back().handle)) {
        Row &row = rows[t.y];
        if (t.x == 6) {
            row.label = t.text;
        } else {
            row.value = t.text;
            row.selected = t.fg == kSelectedText;
        }
    }
    for (const auto &r : rows)
        s.rows.push_back(r.second);
    bool window = !s.rows.empty() && s.rows[0].label == "last:";
    s.kind = window ? Shown::Window : s.rows.size() > 3 ? Shown::Menu : Shown::Other;
    return s;
}

bool Drive::load(std::string *error)
{
    std::string lib = host_library();
    if (lib.empty())
        return fail(error, "cannot find the host library");
    handle_ = runner::load_like_receiver(module_, lib, work_, error);
    if (!handle_)
        return false;
    typedef int (*InitFn)(void **table);
    InitFn init = reinterpret_cast<InitFn>(dlsym(handle_, "__TAP_Init_"));
    void *table[2] = {nullptr, nullptr};
    if (!init || init(table) != 0 || !table[0] || !table[1])
        return fail(error, "the module does not fill its entry table");
    entries_.main = reinterpret_cast<int (*)(void)>(table[0]);
    entries_.event = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t, uint32_t)>(table[1]);
    int result = entries_.main();
    trace("[t=" + std::to_string(sim::tick()) + "] start: TAP_Main -> " + std::to_string(result) +
          " | " + describe(shown()));
    return true;
}

bool Drive::start(const std::string &module, const std::string &work, std::string *error)
{
    module_ = module;
    work_ = work;
    sim::set_disk_root(work + "/disk");
    sim::reset();
    sim::read_file(kSettingsFile, &initial_settings_);
    sim::set_uptime_text(std::string(kUptime) + "\n");
    return load(error);
}

void Drive::trace(const std::string &line)
{
    trace_.push_back(line);
}

std::vector<std::string> Drive::take_trace()
{
    std::vector<std::string> lines;
    lines.swap(trace_);
    return lines;
}

void Drive::record(const std::string &line)
{
    // Time passing coalesces into one wait step.
    uint32_t before = 0, now = 0;
    if (!steps_.empty() && steps_.back().compare(0, 5, "wait ") == 0 &&
        line.compare(0, 5, "wait ") == 0 && number(steps_.back().substr(5), &before) &&
        number(line.substr(5), &now) && before + uint64_t(now) <= 0xffffffffu) {
        steps_.back() = "wait " + std::to_string(before + now);
        return;
    }
    steps_.push_back(line);
}

std::vector<int32_t> Drive::places() const
{
    std::vector<int32_t> offsets;
    PLACE **top = handle_ ? static_cast<PLACE **>(dlsym(handle_, "place")) : nullptr;
    for (PLACE *p = top ? *top : nullptr; p && offsets.size() < 10000; p = p->below)
        offsets.insert(offsets.begin(), p->offset);
    return offsets;
}

bool Drive::stopped() const
{
    return sim::exited();
}

void Drive::deliver(uint16_t event, uint32_t param, const std::string &what, bool quiet)
{
    if (sim::exited()) {
        if (!quiet)
            trace("[t=" + std::to_string(sim::tick()) + "] " + what +
                  ": not delivered, the module has stopped");
        return;
    }
    bool searching = !places().empty();
    std::string before = quiet ? describe(shown()) : "";
    uint32_t block = sim::current_block(), tick = sim::tick();
    uint32_t answer = entries_.event(event, param, 0);
    if (!searching && !places().empty())
        base_block_ = block;
    std::string osd = describe(shown());
    if (quiet && osd == before)
        return;
    auto at = [this](uint32_t b) {
        return bps_ ? std::to_string(b / bps_) + " s" : "block " + std::to_string(b);
    };
    std::string line = "[t=" + std::to_string(tick) + "] " + what + " -> " +
                       (answer ? hex(answer) : "0") + " | " + at(block);
    if (sim::current_block() != block)
        line += " -> " + at(sim::current_block());
    trace(line + " | " + osd + (sim::exited() ? " | module stopped" : ""));
}

bool Drive::play(const std::vector<std::string> &w, std::string *error)
{
    const char *form = "play recording <m>:<ss> <blocks> at <block> | play growing <slot> <id> "
                       "<seconds> <blocks/s> at <block>";
    if (w.size() == 6 && w[1] == "recording" && w[4] == "at") {
        unsigned m = 0, s = 0;
        char rest = 0;
        uint32_t total = 0, at = 0;
        if (std::sscanf(w[2].c_str(), "%u:%u%c", &m, &s, &rest) != 2 || m > 65535 || s > 59 ||
            m + s == 0 || !number(w[3], &total) || !number(w[5], &at) || at > total)
            return fail(error, form);
        sim::play_recording(uint16_t(m), uint8_t(s), total, at);
        bps_ = total / (m * 60 + s);
        growing_ = false;
        return true;
    }
    uint32_t v[5];
    const size_t index[5] = {2, 3, 4, 5, 7};
    if (w.size() != 8 || w[1] != "growing" || w[6] != "at")
        return fail(error, form);
    for (int i = 0; i < 5; i++)
        if (!number(w[index[i]], &v[i]))
            return fail(error, form);
    if (v[0] > 4 || v[1] > 65535 || v[3] == 0 || uint64_t(v[2]) * v[3] > 0xffffffffu ||
        v[4] > v[2] * v[3])
        return fail(error, form);
    sim::play_in_progress(uint8_t(v[0]), uint16_t(v[1]), v[2], v[3], v[4]);
    bps_ = v[3];
    growing_ = true;
    return true;
}

// The module unloaded and loaded again on a receiver that has kept its disk,
// its clock, what it plays and the host's displays.
bool Drive::restart(std::string *error)
{
    uint32_t tick = sim::tick();
    sim::PlayTime t = sim::play_time();
    uint32_t block = sim::current_block();
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    sim::reset();
    sim::set_uptime_text(std::string(kUptime) + "\n");
    sim::set_tick(tick);
    std::vector<std::string> w = words(play_line_);
    if (t.playing && !w.empty()) {
        // What plays goes on from where it was: a growing recording with what
        // it has recorded by now.
        w.back() = std::to_string(block);
        if (growing_)
            w[4] = std::to_string(t.length);
        std::string ignored;
        play(w, &ignored);
    }
    std::vector<std::string> setup;
    setup.swap(setup_);
    for (const std::string &line : setup) {
        std::string ignored;
        step(line, &ignored);
        steps_.pop_back();
    }
    base_block_ = 0;
    return load(error);
}

bool Drive::step(const std::string &line, std::string *error)
{
    std::vector<std::string> w = words(line);
    if (w.empty())
        return fail(error, "an empty step");
    const std::string &what = w[0];
    uint32_t n = 0;
    if (what == "key" && w.size() == 2) {
        uint32_t code = 0;
        for (const KeyName &k : kKeys)
            if (w[1] == k.name)
                code = k.code;
        for (int i = 0; i < 4; i++)
            if (w[1] == kColours[i])
                code = kColourCodes[remote_][i];
        if (!code)
            return fail(error, "no key \"" + w[1] + "\"");
        // The second hand-over key has no name in a scenario: its code does.
        record(code == KEY_HANDOVER_B ? "key " + hex(code) : line);
        deliver(EVT_KEY, code, "key " + w[1] + " (" + hex(code) + ")", false);
        return true;
    }
    if (what == "remote" && w.size() == 2 && (w[1] == kRemotes[0] || w[1] == kRemotes[1])) {
        remote_ = w[1] == kRemotes[1];
        record(line);
        return true;
    }
    if (what == "command" && w.size() == 2 && number(w[1], &n)) {
        record(line);
        deliver(EVT_TAP_COMMAND, n, "command " + w[1], false);
        return true;
    }
    if (what == "wait" && w.size() == 2 && number(w[1], &n)) {
        record(line);
        for (uint32_t left = n; left > 0;) {
            uint32_t ticks = left < kIdleRate ? left : kIdleRate;
            sim::advance(ticks);
            left -= ticks;
            deliver(EVT_IDLE, 0, "idle", true);
        }
        return true;
    }
    if (what == "pause" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        sim::set_paused(w[1] == "on");
        record(line);
        setup_.push_back(line);
        return true;
    }
    if (what == "play") {
        if (!play(w, error))
            return false;
        play_line_ = line;
        record(line);
        return true;
    }
    if (what == "osd" && w.size() == 2 && w[1] == "clear") {
        sim::plane0_clear();
        record(line);
        setup_.push_back(line);
        return true;
    }
    uint32_t v[5];
    if (what == "osd" && w.size() == 6) {
        for (int i = 0; i < 5; i++)
            if (!number(w[size_t(i) + 1], &v[i]))
                return fail(error, "osd <x> <y> <w> <h> <argb> | osd clear");
        if (v[0] >= 720 || v[1] >= 576 || v[2] > 720 - v[0] || v[3] > 576 - v[1])
            return fail(error, "an osd box inside the 720 x 576 screen");
        sim::plane0_set_present(true);
        sim::plane0_fill(int(v[0]), int(v[1]), int(v[2]), int(v[3]), v[4]);
        record(line);
        setup_.push_back(line);
        return true;
    }
    if (what == "state" && w.size() == 3 && number(w[1], &v[0]) && number(w[2], &v[1])) {
        sim::set_state(v[0], v[1]);
        record(line);
        setup_.push_back(line);
        return true;
    }
    if (what == "restart" && w.size() == 1) {
        record(line);
        return restart(error);
    }
    return fail(error, "not a step: \"" + line + "\"");
}

std::string Drive::settings_text() const
{
    std::string text;
    sim::read_file(kSettingsFile, &text);
    return text;
}

bool Drive::save_settings(const std::string &text, std::string *error)
{
    if (!sim::write_file(kSettingsFile, text))
        return fail(error, "the settings file could not be written");
    std::string lines;
    record(settings_lines(text, &lines)
               ? (lines.empty() ? "settings none" : "settings" + lines)
               : "# the settings text saved here has lines a scenario cannot write");
    return true;
}

std::string Drive::scenario() const
{
    std::string text = "# A session of the receiver emulator, replayed by tap_run.\n"
                       "uptime " +
                       std::string(kUptime) + "\n";
    std::string lines;
    if (initial_settings_.empty())
        text += "settings none\n";
    else if (settings_lines(initial_settings_, &lines) && !lines.empty())
        text += "settings" + lines + "\n";
    else
        text += "# the settings file at the start has lines a scenario cannot write\n";
    text += "start\n";
    for (const std::string &s : steps_)
        text += s + "\n";
    text += "# Where the session stood when it was written out:\n";
    if (sim::exited())
        return text + "expect stopped\n";
    if (bps_ && sim::play_time().playing)
        text += "expect block " + std::to_string(sim::current_block()) + "\n";
    Shown s = shown();
    text += s.kind == Shown::Menu ? "expect menu open\n" : expect_line(s) + "\n";
    lines.clear();
    std::string now = settings_text();
    if (!now.empty() && settings_lines(now, &lines) && !lines.empty())
        text += "expect settings" + lines + "\n";
    return text;
}

} // namespace emu
