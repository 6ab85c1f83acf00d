#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "app.h"
#include "json_bytes.h"
#include "sim.h"
#include "words.h"

namespace app
{
namespace
{

const char kUptime[] = "uptime 5400.00 10000.00"; // on for an hour and a half
// The host's own menu over the screen: plane 0 drawn where the module
// looks for other displays.
const char kHostMenu[] = "osd 40 60 640 420 0xe0203048";
constexpr uint32_t kBlocksPerSecond = 100; // of a made-up recording
constexpr uint32_t kFirstAt = 605;         // 10:05, in the first advertisement break
const int kSpeeds[] = {0, 1, 10, 60};

// The lines of a text without their line feeds, as getline gives them (a
// last line without one too). No streams: the owner's page carries this
// code in its WebAssembly, and iostreams would add a sixth to its size.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A JSON text put together piece by piece.
struct Json {
    std::string text;
    Json &operator<<(const char *piece)
    {
        text += piece;
        return *this;
    }
    Json &operator<<(const std::string &piece)
    {
        text += piece;
        return *this;
    }
    template <typename N, typename = typename std::enable_if<std::is_integral<N>::value>::type>
    Json &operator<<(N number)
    {
        text += std::to_string(number);
        return *this;
    }
};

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

std::string minutes_seconds(uint32_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

// The text's lines as the words of a settings step: key=value lines
// without blanks, quotes, comments or other control bytes. False when a
// line is not one.
bool settings_words(const std::string &text, std::string *out)
{
    std::string lines;
    for (std::string l : lines_of(text)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.empty())
            continue;
        if (l.find('=') == std::string::npos ||
            l.find_first_of(std::string(" \t\"#\r\0", 6)) != std::string::npos)
            return false;
        lines += " " + l;
    }
    *out = lines;
    return true;
}

// The file the settings step writes of its words: each line ended by CR LF.
std::string settings_text_of(const std::string &words)
{
    std::string text;
    for (size_t at = words.find_first_not_of(' '); at != std::string::npos;) {
        size_t end = words.find(' ', at);
        end = end == std::string::npos ? words.size() : end;
        text += words.substr(at, end - at) + "\r\n";
        at = words.find_first_not_of(' ', end);
    }
    return text;
}

// Consecutive waits of the export as one.
std::string coalesce_waits(const std::string &text)
{
    std::string out;
    unsigned long long waiting = 0;
    for (const std::string &line : lines_of(text)) {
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

// The step that plays the record.
bool play_step(const Play &p, std::string *step, std::string *error)
{
    switch (p.kind) {
    case Play::Nothing:
        *step = "play nothing";
        return true;
    case Play::Finished:
    case Play::Growing:
        if (p.seconds == 0 || p.seconds > 24 * 3600 || p.at > p.seconds)
            return fail(error, "a made-up recording of " + std::to_string(p.seconds) + " s from " +
                                   std::to_string(p.at) +
                                   " s cannot be played: 1 s to 24 hours, from within it");
        if (p.kind == Play::Growing)
            *step = "play growing 0 7 " + std::to_string(p.seconds) + " " +
                    std::to_string(kBlocksPerSecond) + " at " +
                    std::to_string(p.at * kBlocksPerSecond);
        else
            *step = "play recording " + minutes_seconds(p.seconds) + " " +
                    std::to_string(p.seconds * kBlocksPerSecond) + " at " +
                    std::to_string(p.at * kBlocksPerSecond);
        return true;
    case Play::File:
        *step = "play file " + runner::scenario_word(p.file);
        if (p.at)
            *step += " at " + minutes_seconds(p.at);
        if (p.block_bytes)
            *step += " blocksize " + std::to_string(p.block_bytes);
        return true;
    }
    return fail(error, "no such kind of playback");
}

// The name the scenario language knows a key code by, with the viewer's
// remote control; its code as 0x... when it has none.
std::string key_word(uint32_t code, int remote)
{
    for (const KeyName &k : keys())
        if (k.colour < 0 ? k.code == code : colour_code(remote, k.colour) == code)
            return k.name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", code);
    return text;
}

} // namespace

Play Play::made_up(bool growing, uint32_t minutes)
{
    Play p;
    p.kind = growing ? Growing : Finished;
    p.seconds = minutes * 60;
    p.at = p.seconds > 11 * 60 ? kFirstAt : 0;
    return p;
}

Event Event::key(uint32_t code)
{
    return of(Key, code);
}

Event Event::of(Kind kind, uint32_t value)
{
    Event e;
    e.kind = kind;
    e.value = value;
    return e;
}

Event Event::switched(Kind kind, bool on)
{
    Event e;
    e.kind = kind;
    e.on = on;
    return e;
}

bool key_code(const std::string &name, int remote, uint32_t *code)
{
    for (const KeyName &k : keys())
        if (runner::same_name(name, k.name)) {
            *code = k.colour < 0 ? k.code : colour_code(remote, k.colour);
            return true;
        }
    return false;
}

std::string place_text(int32_t seconds)
{
    uint32_t size = seconds < 0 ? uint32_t(-int64_t(seconds)) : uint32_t(seconds);
    return std::string(seconds > 0 ? "+" : seconds < 0 ? "-" : " ") + minutes_seconds(size);
}

std::string to_json(const State &s)
{
    auto flag = [](bool b) { return b ? "true" : "false"; };
    Json j;
    j << "{\"loaded\":" << flag(s.loaded) << ",\"stopped\":" << flag(s.stopped)
      << ",\"tick\":" << s.tick << ",\"speed\":" << s.speed << ",\"remote\":\""
      << kRemoteNames[s.remote] << "\",\"host\":\"" << (s.host_menu ? "menu" : "keys")
      << "\",\"playing\":" << flag(s.playing) << ",\"growing\":" << flag(s.growing)
      << ",\"paused\":" << flag(s.paused) << ",\"file\":" << json_string(s.file)
      << ",\"position\":" << s.position << ",\"length\":" << s.length << ",\"reach\":" << s.reach
      << ",\"breaks\":[";
    for (size_t i = 0; i < s.breaks.size(); i++)
        j << (i ? "," : "") << "[" << s.breaks[i].start << "," << s.breaks[i].end << "]";
    j << "],\"base\":" << s.base << ",\"places\":[";
    for (size_t i = 0; i < s.places.size(); i++)
        j << (i ? "," : "") << s.places[i];
    j << "],\"place_texts\":[";
    for (size_t i = 0; i < s.places.size(); i++)
        j << (i ? "," : "") << json_string(place_text(s.places[i]));
    j << "],\"shown\":{\"kind\":\"" << kShownNames[s.shown.kind] << "\",\"rows\":[";
    for (size_t i = 0; i < s.shown.rows.size(); i++)
        j << (i ? "," : "") << "{\"label\":" << json_string(s.shown.rows[i].label)
          << ",\"value\":" << json_string(s.shown.rows[i].value)
          << ",\"selected\":" << flag(s.shown.rows[i].selected) << "}";
    j << "]},\"settings\":" << (s.settings_present ? json_string(s.settings) : "null")
      << ",\"recordings\":[";
    for (size_t i = 0; i < s.recordings.size(); i++)
        j << (i ? "," : "") << json_string(s.recordings[i]);
    j << "]}";
    return j.text;
}

Session::Session() = default;
Session::~Session() = default;

bool Session::load(const std::string &module, std::string *error)
{
    if (session_)
        return fail(error, "this session has loaded a module already");
    session_.reset(new runner::Session);
    if (!out_dir_.empty())
        session_->set_out_dir(out_dir_);
    session_->set_trace([this](const std::string &line) {
        if (clock_running_ && line.find("] wait ") != std::string::npos)
            return; // time passing on its own has no line of its own
        if (sink_)
            sink_(line);
        else
            trace_.push_back(line);
    });
    return session_->load(module, error);
}

bool Session::start(const std::string &module, std::string *error)
{
    Play first;
    first.at = kFirstAt;
    std::string play;
    return load(module, error) && run_step(kUptime, error) && run_step("start", error) &&
           play_step(first, &play, error) && act(play, error);
}

// The host's call log and the texts painted over are let go before every
// step: a step reads only the calls it made and the texts on show, and both
// would otherwise grow with every press.
bool Session::run_step(const std::string &line, std::string *error)
{
    if (!session_)
        return fail(error, "the session has ended: the module is unloaded");
    sim::calls_clear();
    sim::texts_compact();
    runner::Outcome o = session_->step(line);
    return o.code == runner::RUN_OK || fail(error, o.message);
}

std::vector<std::string> Session::take_trace()
{
    std::vector<std::string> lines;
    lines.swap(trace_);
    return lines;
}

// What the session keeps of a step that held: what a restart must set up
// again (what plays is the runner's to report).
void Session::note(const std::vector<std::string> &w, const std::string &line)
{
    if (w[0] == "play")
        play_line_ = line;
    if (w[0] == "pause")
        paused_ = w.size() > 1 && w[1] == "on";
    if (w[0] == "osd")
        host_menu_ = w.size() > 1 && w[1] != "clear" && w[1] != "absent";
    if (w[0] == "pause" || w[0] == "osd" || w[0] == "state")
        setup_.push_back(line);
}

bool Session::act(const std::string &line, std::string *error)
{
    std::vector<std::string> w = words(line);
    if (w.empty())
        return fail(error, "an empty step");
    if (w[0] == "restart" && w.size() == 1)
        return restart(error);
    if (!run_step(line, error))
        return false;
    note(w, line);
    return true;
}

bool Session::step(const std::string &line, std::string *error)
{
    return act(line, error);
}

runner::Outcome Session::run(const std::string &file, const std::string &text)
{
    if (!session_)
        return runner::Outcome{runner::RUN_FAILED, "the session has ended"};
    return session_->run(file, text);
}

bool Session::apply(const Event &e, std::string *error)
{
    if (!session_)
        return fail(error, "the session has ended: the module is unloaded");
    std::string line;
    switch (e.kind) {
    case Event::Key:
        return act("key " + key_word(e.value, session_->remote()), error);
    case Event::Command:
        return act("command " + std::to_string(e.value), error);
    case Event::Play:
        return play_step(e.play, &line, error) && act(line, error);
    case Event::Pause:
        return act(e.on ? "pause on" : "pause off", error);
    case Event::Speed:
        for (int s : kSpeeds)
            if (e.value == uint32_t(s)) {
                speed_ = s;
                return true;
            }
        return fail(error, "no speed " + std::to_string(e.value) + ": 0, 1, 10 or 60");
    case Event::Remote:
        if (e.value >= uint32_t(REMOTE_COUNT))
            return fail(error, "no remote control model " + std::to_string(e.value));
        return act(std::string("remote ") + kRemoteNames[e.value], error);
    case Event::HostMenu:
        return act(e.on ? kHostMenu : "osd clear", error);
    case Event::Settings:
        return save_settings(e.bytes, error);
    case Event::Wait: {
        clock_running_ = true;
        bool ok = act("wait " + std::to_string(e.value), error);
        clock_running_ = false;
        return ok;
    }
    case Event::Restart:
        return restart(error);
    case Event::Stop:
        session_.reset();
        return true;
    }
    return fail(error, "no such event");
}

// The module unloaded and loaded again. The receiver comes back at power-on
// with its disk; what it played (from where it was), the host's displays and
// the viewer's remote are set up again before the module starts.
bool Session::restart(std::string *error)
{
    sim::PlayTime t = sim::play_time();
    uint32_t block = sim::current_block();
    bool was_growing = session_->playing().growing;
    int remote = session_->remote();
    std::vector<std::string> play = words(play_line_);
    if (!run_step("restart", error) || !run_step(kUptime, error))
        return false;
    std::vector<std::string> again;
    if (t.playing && play.size() >= 3 && play[1] == "file") {
        std::string line =
            "play file " + runner::scenario_word(play[2]) + " at " + minutes_seconds(t.position);
        for (size_t i = 3; i + 1 < play.size(); i++)
            if (play[i] == "blocksize")
                line += " blocksize " + play[i + 1];
        again.push_back(line);
    } else if (t.playing && !play.empty()) {
        play.back() = std::to_string(block);
        if (was_growing && play.size() > 4)
            play[4] = std::to_string(t.length);
        std::string line;
        for (const std::string &word : play)
            line += (line.empty() ? "" : " ") + word;
        again.push_back(line);
    } else if (!play.empty()) {
        again.push_back("play nothing");
    }
    again.insert(again.end(), setup_.begin(), setup_.end());
    again.push_back(std::string("remote ") + kRemoteNames[remote]);
    again.push_back("start");
    setup_.clear();
    for (const std::string &line : again)
        if (!act(line, error))
            return false;
    return true;
}

// Settings go through a step, so that the export replays them: lines a
// scenario writes as words where the step writes exactly the bytes given,
// else the bytes themselves. No bytes at all remove the file.
bool Session::save_settings(const std::string &bytes, std::string *error)
{
    std::string lines, written;
    if (bytes.empty())
        return act("settings none", error);
    if (settings_words(bytes, &lines) && !lines.empty() && bytes == settings_text_of(lines))
        return act("settings" + lines, error);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    if (!act("settings bytes " + hex, error))
        return false;
    return sim::read_file(kSettingsFile, &written) && written == bytes
               ? true
               : fail(error, "the settings file could not be written");
}

State Session::state() const
{
    State s;
    s.speed = speed_;
    s.recordings = recordings_;
    s.loaded = bool(session_);
    if (!session_)
        return s;
    sim::PlayTime t = sim::play_time();
    runner::Playing p = session_->playing();
    runner::Search search = session_->search();
    s.stopped = sim::exited();
    s.tick = sim::tick();
    s.remote = session_->remote();
    s.host_menu = host_menu_;
    s.playing = t.playing;
    s.growing = p.growing;
    s.paused = paused_;
    s.file = p.file.substr(p.file.rfind('/') + 1);
    s.position = t.position;
    s.length = t.length;
    s.reach = p.reach;
    // A video file has its own breaks, which only its pictures show.
    if (p.file.empty())
        s.breaks = sim::advert_breaks(t.length);
    s.places = search.places;
    s.base = p.blocks_per_second ? search.base_block / p.blocks_per_second : 0;
    s.shown = shown();
    s.settings_present = sim::read_file(kSettingsFile, &s.settings);
    return s;
}

std::string Session::scenario() const
{
    std::string text = "# Exported from the receiver emulator: each wait is the time that passed\n"
                       "# between two actions on the page.\n";
    if (!session_)
        return text + "# The session had ended.\n";
    text += coalesce_waits(session_->export_scenario());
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
    std::string lines, now;
    if (!sim::read_file(kSettingsFile, &now))
        text += "expect settings none\n";
    else if (settings_words(now, &lines) && !lines.empty())
        text += "expect settings contains" + lines + "\n";
    return text;
}

} // namespace app
