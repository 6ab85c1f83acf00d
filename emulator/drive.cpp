#include "drive.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app.h"
#include "screen.h"
#include "sim.h"
#include "words.h"

namespace emu
{
namespace
{

const char kUptime[] = "uptime 5400.00 10000.00"; // on for an hour and a half

// The words of a step as the scenario language reads them (quotes and
// comments included).
std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> w;
    std::string ignored;
    runner::split_line(line, &w, &ignored);
    return w;
}

bool fail(std::string *error, const std::string &why)
{
    *error = why;
    return false;
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// The text's lines as the words of a settings step: key=value lines
// without blanks, quotes or comments. False when a line is not one.
bool settings_words(const std::string &text, std::string *out)
{
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.empty())
            continue;
        if (l.find('=') == std::string::npos || l.find_first_of(" \t\"#") != std::string::npos)
            return false;
        *out += " " + l;
    }
    return true;
}

// Consecutive waits of the export as one.
std::string coalesce_waits(const std::string &text)
{
    std::istringstream in(text);
    std::string out;
    unsigned long long waiting = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 5, "wait ") == 0) {
            waiting += std::strtoull(line.c_str() + 5, nullptr, 10);
            if (waiting < 0xffffffffull)
                continue;
        }
        if (waiting)
            out += "wait " + std::to_string(waiting) + "\n";
        waiting = 0;
        if (line.compare(0, 5, "wait ") != 0)
            out += line + "\n";
    }
    if (waiting)
        out += "wait " + std::to_string(waiting) + "\n";
    return out;
}

} // namespace

Shown Drive::shown()
{
    Shown s;
    sim::Region r;
    bool window = runner::find_jump_window(&r);
    if (!window && !runner::find_menu(&r)) {
        s.kind = sim::regions().empty() ? Shown::Nothing : Shown::Other;
        return s;
    }
    s.kind = window ? Shown::Window : Shown::Menu;
    for (const auto &row : runner::rows_of(r.handle))
        s.rows.push_back(Row{row.second.label, row.second.value, row.second.selected});
    return s;
}

bool Drive::start(const std::string &module, std::string *error)
{
    session_.set_trace([this](const std::string &line) {
        bool own_wait = clock_running_ && line.find("] wait ") != std::string::npos;
        if (!own_wait)
            trace_.push_back(line);
    });
    return session_.load(module, error) && run(kUptime, error) && run("start", error);
}

// The host's call log and the texts painted over are let go before every
// step: a step reads only the calls it made and the texts on show, and both
// would otherwise grow with every press.
bool Drive::run(const std::string &line, std::string *error)
{
    sim::calls_clear();
    sim::texts_compact();
    runner::Outcome o = session_.step(line);
    return o.code == runner::RUN_OK || fail(error, o.message);
}

bool Drive::pass_time(uint32_t ticks, std::string *error)
{
    clock_running_ = true;
    bool ok = step("wait " + std::to_string(ticks), error);
    clock_running_ = false;
    return ok;
}

std::vector<std::string> Drive::take_trace()
{
    std::vector<std::string> lines;
    lines.swap(trace_);
    return lines;
}

std::string Drive::file() const
{
    std::string path = session_.playing().file;
    return path.substr(path.rfind('/') + 1);
}

bool Drive::stopped() const
{
    return sim::exited();
}

// What the emulator keeps of a step that held: what a restart must set up
// again (what plays is the session's to report).
void Drive::note(const std::vector<std::string> &w, const std::string &line)
{
    if (w[0] == "play")
        play_line_ = line;
    if (w[0] == "pause")
        paused_ = w[1] == "on";
    if (w[0] == "osd")
        host_display_ = w[1] != "clear" && w[1] != "absent";
    if (w[0] == "pause" || w[0] == "osd" || w[0] == "state")
        setup_.push_back(line);
}

bool Drive::step(const std::string &line, std::string *error)
{
    std::vector<std::string> w = words(line);
    if (w.empty())
        return fail(error, "an empty step");
    if (w[0] == "restart" && w.size() == 1)
        return restart(error);
    // The second hand-over key has no name in the scenario language: its
    // code has.
    if (w[0] == "key" && w.size() == 2 && w[1] == "handover2") {
        char code[16];
        std::snprintf(code, sizeof code, "key 0x%x", app::kKeyHandover2);
        return step(code, error);
    }
    if (!run(line, error))
        return false;
    note(w, line);
    return true;
}

// The module unloaded and loaded again. The receiver comes back at power-on
// with its disk; what it played (from where it was), the host's displays and
// the viewer's remote are set up again before the module starts.
bool Drive::restart(std::string *error)
{
    sim::PlayTime t = sim::play_time();
    uint32_t block = sim::current_block();
    bool was_growing = growing();
    std::vector<std::string> play = words(play_line_);
    if (!run("restart", error) || !run(kUptime, error))
        return false;
    std::vector<std::string> again;
    if (t.playing && play.size() >= 3 && play[1] == "file") {
        char at[32];
        std::snprintf(at, sizeof at, " at %u:%02u", t.position / 60, t.position % 60);
        again.push_back("play " + play[1] + " " + runner::scenario_word(play[2]) + at +
                        (play.size() >= 5 ? " " + play[3] + " " + play[4] : ""));
    } else if (t.playing && !play.empty()) {
        play.back() = std::to_string(block);
        if (was_growing)
            play[4] = std::to_string(t.length);
        std::string line;
        for (const std::string &word : play)
            line += (line.empty() ? "" : " ") + word;
        again.push_back(line);
    } else if (!play.empty()) {
        again.push_back("play nothing");
    }
    again.insert(again.end(), setup_.begin(), setup_.end());
    again.push_back(std::string("remote ") + app::kRemoteNames[remote()]);
    again.push_back("start");
    setup_.clear();
    for (const std::string &line : again)
        if (!step(line, error))
            return false;
    return true;
}

std::string Drive::settings_text() const
{
    std::string text;
    sim::read_file(app::kSettingsFile, &text);
    return text;
}

bool Drive::save_settings(const std::string &text, std::string *error)
{
    std::string lines;
    if (!settings_words(text, &lines)) {
        // Kept exactly as given; a scenario cannot say it.
        if (!sim::write_file(app::kSettingsFile, text))
            return fail(error, "the settings file could not be written");
        settings_unwritable_ = true;
        return true;
    }
    return run(lines.empty() ? "settings none" : "settings" + lines, error);
}

std::string Drive::scenario() const
{
    std::string text = "# Exported from the receiver emulator: each wait is the time that passed\n"
                       "# between two actions on the page.\n";
    if (settings_unwritable_)
        text += "# It saved settings text that a scenario cannot write; the replay may differ.\n";
    text += coalesce_waits(session_.export_scenario());
    text += "# Where the session stood when it was written out:\n";
    if (sim::exited())
        return text + "expect stopped\n";
    text += "expect running\n";
    if (sim::play_time().playing)
        text += "expect block " + std::to_string(sim::current_block()) + "\n";
    Shown s = shown();
    if (s.kind == Shown::Window && s.rows.size() >= 3)
        text += "expect window " + quoted(s.rows[0].value) + " " + quoted(s.rows[1].value) + " " +
                quoted(s.rows[2].value) + "\n";
    else if (s.kind == Shown::Menu)
        text += "expect menu open\n";
    else
        text += "expect window none\n";
    std::string lines;
    std::string now = settings_text();
    if (!sim::exists(app::kSettingsFile))
        text += "expect settings none\n";
    else if (settings_words(now, &lines) && !lines.empty())
        text += "expect settings contains" + lines + "\n";
    return text;
}

} // namespace emu
