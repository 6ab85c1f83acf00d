// What the page's script calls: the runner's session over the browser
// host (Try), the settings checker (Check). Texts are returned in one
// buffer that stays valid until the next call.
#include <emscripten/emscripten.h>
#include <limits.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "example.h"
#include "json_bytes.h"
#include "report.h"
#include "session.h"
#include "set.h"
#include "sim.h"

namespace
{

// A screen the module showed while it waited in TAP_Delay (a message box,
// the stop message): the page shows it for the ticks the module waited
// before the screen that followed.
struct Held {
    std::string state;
    std::vector<uint32_t> pixels;
    uint32_t ticks;
};

struct Page {
    std::unique_ptr<app::Session> session;
    std::string answer;
    std::vector<Held> held;
};

Page &the_page()
{
    static Page p;
    return p;
}

const char *give(const std::string &text)
{
    the_page().answer = text;
    return the_page().answer.c_str();
}

void hold_shown(void *, uint32_t ticks)
{
    Page &p = the_page();
    if (!p.session)
        return;
    const uint32_t *px = sim::screen_pixels();
    p.held.push_back(Held{app::to_json(p.session->state()),
                          std::vector<uint32_t>(px, px + size_t(sim::kScreenW) * sim::kScreenH),
                          ticks});
}

// A fresh session; the error, or "" when the module loaded.
std::string fresh(const char *out_dir, bool start)
{
    Page &p = the_page();
    sim::on_delay(nullptr, nullptr);
    p.session.reset();
    p.held.clear();
    p.session.reset(new app::Session);
    p.session->set_out_dir(out_dir);
    std::string error;
    if (start)
        sim::on_delay(hold_shown, nullptr); // the start's message too
    bool ok = start ? p.session->start("kesmor", &error) : p.session->load("kesmor", &error);
    return ok ? "" : error;
}

// One event of the Try part: "" when it held, else why not.
const char *event(const app::Event &e)
{
    Page &p = the_page();
    p.held.clear();
    std::string error;
    if (!p.session)
        return give("the module is not loaded");
    return give(p.session->apply(e, &error) ? "" : error);
}

// Runs f on the file's name from within its folder, so that the reports
// name the file as kesmor-ini run in that folder names it, with the
// checker's change of the host's disk root and current directory undone
// afterwards: the module being tried goes on with its own disk. (The
// checker's store opens and closes its text within the call, and reads the
// settings table only, so the module's own state stays as it was.)
template <typename F> void aside(const std::string &path, F f)
{
    std::string root = sim::disk_root(), cwd = sim::cwd();
    char here[PATH_MAX];
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    bool moved = getcwd(here, sizeof here) && chdir(folder.c_str()) == 0;
    f(slash == std::string::npos ? path : path.substr(slash + 1));
    if (moved && chdir(here) != 0)
        std::perror("page: back to the folder");
    sim::set_disk_root(root);
    sim::set_cwd(cwd);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace

extern "C" {

// Loads the module into a fresh session for scenarios (page_step,
// page_run): the error, or "" when it loaded.
EMSCRIPTEN_KEEPALIVE const char *page_load(const char *out_dir)
{
    return give(fresh(out_dir, false));
}

// A fresh session for the Try part: the module loaded and started, the
// first recording playing, as the emulator begins.
EMSCRIPTEN_KEEPALIVE const char *page_try(const char *out_dir)
{
    return give(fresh(out_dir, true));
}

// One step of the scenario language; its outcome code (runner.h), the
// message in page_message.
EMSCRIPTEN_KEEPALIVE int page_step(const char *line)
{
    runner::Session *r = the_page().session ? the_page().session->runner() : nullptr;
    runner::Outcome o = r ? r->step(line) : runner::Outcome{runner::RUN_FAILED, "no module"};
    the_page().answer = o.message;
    return o.code;
}

// A whole scenario, as tap_run runs it.
EMSCRIPTEN_KEEPALIVE int page_run(const char *name, const char *text)
{
    runner::Outcome o = the_page().session->run(name, text);
    the_page().answer = o.message;
    return o.code;
}

// The message of the last page_step or page_run.
EMSCRIPTEN_KEEPALIVE const char *page_message()
{
    return the_page().answer.c_str();
}

// The events of the Try part, as values: each answers "" when it held,
// else the message to show.
EMSCRIPTEN_KEEPALIVE const char *page_key(const char *name)
{
    uint32_t code = 0;
    Page &p = the_page();
    if (!p.session || !app::key_code(name, p.session->state().remote, &code))
        return give(std::string("\"") + name + "\" is no key");
    return event(app::Event::key(code));
}

// kind 0 nothing, 1 a finished recording, 2 one in progress, of minutes.
EMSCRIPTEN_KEEPALIVE const char *page_play(int kind, uint32_t minutes)
{
    app::Event e = app::Event::of(app::Event::Play);
    if (minutes < 1 || minutes > 24 * 60)
        return give("a recording of " + std::to_string(minutes) +
                    " minutes cannot be played: 1 to 1440");
    e.play = app::Play::made_up(kind == 2, minutes);
    if (kind == 0)
        e.play.kind = app::Play::Nothing;
    return event(e);
}

// The video file of that name, from its start (the owner's recording,
// opened in the page by page_recording_open).
EMSCRIPTEN_KEEPALIVE const char *page_play_file(const char *name)
{
    app::Event e = app::Event::of(app::Event::Play);
    e.play.kind = app::Play::File;
    e.play.file = name;
    return event(e);
}

EMSCRIPTEN_KEEPALIVE const char *page_pause(int on)
{
    return event(app::Event::switched(app::Event::Pause, on != 0));
}

EMSCRIPTEN_KEEPALIVE const char *page_host_menu(int on)
{
    return event(app::Event::switched(app::Event::HostMenu, on != 0));
}

EMSCRIPTEN_KEEPALIVE const char *page_speed(uint32_t speed)
{
    return event(app::Event::of(app::Event::Speed, speed));
}

EMSCRIPTEN_KEEPALIVE const char *page_remote(int model)
{
    return event(app::Event::of(app::Event::Remote, uint32_t(model)));
}

EMSCRIPTEN_KEEPALIVE const char *page_command(uint32_t command)
{
    return event(app::Event::of(app::Event::Command, command));
}

EMSCRIPTEN_KEEPALIVE const char *page_wait(uint32_t ticks)
{
    return event(app::Event::of(app::Event::Wait, ticks));
}

EMSCRIPTEN_KEEPALIVE const char *page_restart()
{
    return event(app::Event::of(app::Event::Restart));
}

// The settings file's new bytes (size of them at bytes).
EMSCRIPTEN_KEEPALIVE const char *page_settings(const char *bytes, uint32_t size)
{
    app::Event e = app::Event::of(app::Event::Settings);
    e.bytes.assign(bytes, size);
    return event(e);
}

// The trace lines written since the last call.
EMSCRIPTEN_KEEPALIVE const char *page_take_trace()
{
    std::string text;
    if (the_page().session)
        for (const std::string &line : the_page().session->take_trace())
            text += line + "\n";
    return give(text);
}

// The screen at the last sync: 720 x 576 ARGB pixels in rows.
EMSCRIPTEN_KEEPALIVE const uint32_t *page_screen()
{
    return sim::screen_pixels();
}

EMSCRIPTEN_KEEPALIVE uint32_t page_sync_count()
{
    return sim::sync_count();
}

// The state record, as JSON (app::to_json).
EMSCRIPTEN_KEEPALIVE const char *page_state()
{
    Page &p = the_page();
    return give(p.session ? app::to_json(p.session->state()) : app::to_json(app::State()));
}

// The Try part's session so far as a scenario that tap_run replays.
EMSCRIPTEN_KEEPALIVE const char *page_scenario()
{
    Page &p = the_page();
    return give(p.session ? p.session->scenario() : std::string());
}

// Where the settings file lies in the page's file system.
EMSCRIPTEN_KEEPALIVE const char *page_settings_path()
{
    return give(sim::disk_root() + app::kSettingsFile);
}

// The screens the module showed while it waited during the last event,
// oldest first: their count, and of each its state record, its pixels (as
// page_screen) and the ticks it stood.
EMSCRIPTEN_KEEPALIVE uint32_t page_held_count()
{
    return uint32_t(the_page().held.size());
}

EMSCRIPTEN_KEEPALIVE const char *page_held_state(uint32_t i)
{
    return give(i < the_page().held.size() ? the_page().held[i].state : "");
}

EMSCRIPTEN_KEEPALIVE const uint32_t *page_held_screen(uint32_t i)
{
    return i < the_page().held.size() ? the_page().held[i].pixels.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE uint32_t page_held_ticks(uint32_t i)
{
    return i < the_page().held.size() ? the_page().held[i].ticks : 0;
}

// kesmor-ini check of the file at path (of the page's file system), run in
// its folder, once: {"text": the report as text (no colour), "report": the
// report as JSON}. The reports give the file the name the owner opened it
// by, as kesmor-ini run in a folder on a file of that name gives it; an
// empty name keeps the file's own.
EMSCRIPTEN_KEEPALIVE const char *page_check(const char *path, const char *name)
{
    std::string text, report;
    aside(path, [&](const std::string &own) {
        kesmor_ini::Report r = kesmor_ini::check_file(own);
        r.file = *name ? name : own;
        kesmor_ini::print_text(r, false, &text);
        kesmor_ini::print_json(r, &report);
    });
    if (report.empty())
        report = "null";
    return give("{\"text\": " + app::json_string(text) + ", \"report\": " + report + "}");
}

// kesmor-ini set of the file at path with KEY=VALUE lines, run in its
// folder, the file named as in page_check and changed in place:
// {"text": the report as text, "result": the report as JSON, with whether
// the file was written}.
EMSCRIPTEN_KEEPALIVE const char *page_set(const char *path, const char *name,
                                          const char *assignments)
{
    std::string text, result;
    aside(path, [&](const std::string &own) {
        kesmor_ini::SetResult r = kesmor_ini::set_file(own, lines_of(assignments));
        r.file = *name ? name : own;
        kesmor_ini::print_text(r, &text);
        kesmor_ini::print_json(r, &result);
    });
    if (result.empty())
        result = "null";
    return give("{\"text\": " + app::json_string(text) + ", \"result\": " + result + "}");
}

// The names of each choice setting's values, from the settings table:
// {"key":["name of 0","name of 1",...],...}.
EMSCRIPTEN_KEEPALIVE const char *page_choices()
{
    std::string out;
    const std::vector<app::Setting> &table = app::settings();
    for (size_t i = 0; i < table.size(); i++) {
        const app::Setting &e = table[i];
        if (e.choices < 0 || !e.key)
            continue;
        out += std::string(out.empty() ? "" : ",") + app::json_string(e.key) + ":[";
        for (int32_t v = e.min; v <= e.max; v++)
            out += (v == e.min ? "" : ",") + app::json_string(app::choice_label(int(i), v));
        out += "]";
    }
    return give("{" + out + "}");
}

// kesmor-ini example: a file with every setting at its default.
EMSCRIPTEN_KEEPALIVE const char *page_example()
{
    return give(kesmor_ini::example_file());
}

} // extern "C"
