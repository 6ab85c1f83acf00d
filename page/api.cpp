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
#include "config.h"
#include "example.h"
#include "report.h"
#include "runner.h"
#include "screen.h"
#include "set.h"
#include "sim.h"

namespace
{

struct Page {
    std::unique_ptr<runner::Session> session;
    std::string trace, message, answer;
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

std::string json_text(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else
            out += c;
    }
    return out + "\"";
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

// Loads the module into a fresh session; the error, or "" when it loaded.
EMSCRIPTEN_KEEPALIVE const char *page_load(const char *out_dir)
{
    Page &p = the_page();
    p.session.reset();
    p.session.reset(new runner::Session);
    p.session->set_trace([](const std::string &line) { the_page().trace += line + "\n"; });
    p.session->set_out_dir(out_dir);
    std::string error;
    return give(p.session->load("kesmor", &error) ? "" : error);
}

// One step of the scenario language; its outcome code (runner.h), the
// message in page_message.
EMSCRIPTEN_KEEPALIVE int page_step(const char *line)
{
    Page &p = the_page();
    runner::Outcome o = p.session->step(line);
    p.message = o.message;
    return o.code;
}

// A whole scenario, as tap_run runs it.
EMSCRIPTEN_KEEPALIVE int page_run(const char *name, const char *text)
{
    Page &p = the_page();
    runner::Outcome o = p.session->run(name, text);
    p.message = o.message;
    return o.code;
}

EMSCRIPTEN_KEEPALIVE const char *page_message()
{
    return give(the_page().message);
}

// The trace lines written since the last call.
EMSCRIPTEN_KEEPALIVE const char *page_take_trace()
{
    std::string text;
    text.swap(the_page().trace);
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

// What the receiver plays and shows, as JSON.
EMSCRIPTEN_KEEPALIVE const char *page_state()
{
    sim::PlayTime t = sim::play_time();
    const TYPE_PlayInfo &info = sim::play_info();
    std::string breaks;
    for (const sim::Break &b : sim::advert_breaks(t.length))
        breaks += (breaks.empty() ? "" : ",") + std::string("[") + std::to_string(b.start) + "," +
                  std::to_string(b.end) + "]";
    std::string window;
    sim::Region r;
    if (runner::find_jump_window(&r)) {
        for (const auto &row : runner::rows_of(r.handle))
            window += (window.empty() ? "" : ",") + std::string("[") + json_text(row.second.label) +
                      "," + json_text(row.second.value) + "]";
    }
    return give("{\"playing\":" + std::string(t.playing ? "true" : "false") + ",\"position\":" +
                std::to_string(t.position) + ",\"length\":" + std::to_string(t.length) +
                ",\"block\":" + std::to_string(info.currentBlock) + ",\"total\":" +
                std::to_string(info.totalBlock) + ",\"tick\":" + std::to_string(sim::tick()) +
                ",\"stopped\":" + (sim::exited() ? "true" : "false") + ",\"breaks\":[" + breaks +
                "],\"window\":[" + window + "],\"osd\":" + json_text(runner::describe_osd()) +
                ",\"settings\":" + json_text(sim::disk_root() + app::kSettingsFile) + "}");
}

// kesmor-ini check of the file at path (of the page's file system), run in
// its folder: the report as text (no colour), or as JSON. The reports give
// the file the name the owner opened it by, as kesmor-ini run in a folder
// on a file of that name gives it; an empty name keeps the file's own.
EMSCRIPTEN_KEEPALIVE const char *page_check(const char *path, const char *name, int json)
{
    std::string out;
    aside(path, [&](const std::string &own) {
        kesmor_ini::Report r = kesmor_ini::check_file(own);
        r.file = *name ? name : own;
        json ? kesmor_ini::print_json(r, &out) : kesmor_ini::print_text(r, false, &out);
    });
    return give(out);
}

// kesmor-ini set of the file at path with KEY=VALUE lines, run in its
// folder; the report as text, the file named as in page_check. The file is
// changed in place.
EMSCRIPTEN_KEEPALIVE const char *page_set(const char *path, const char *name,
                                          const char *assignments)
{
    std::string out;
    aside(path, [&](const std::string &own) {
        kesmor_ini::SetResult r = kesmor_ini::set_file(own, lines_of(assignments));
        r.file = *name ? name : own;
        kesmor_ini::print_text(r, &out);
    });
    return give(out);
}

// The names of each choice setting's values, from the settings table:
// {"key":["name of 0","name of 1",...],...}.
EMSCRIPTEN_KEEPALIVE const char *page_choices()
{
    std::string out;
    for (int i = 0; i < config_num; i++) {
        const CONFIG &e = config[i];
        if (e.enums < 0 || !e.name)
            continue;
        out += std::string(out.empty() ? "" : ",") + json_text(e.name) + ":[";
        for (int32_t v = e.min; v <= e.max; v++)
            out += (v == e.min ? "" : ",") + json_text(config_enumtexts[e.enums * 4 + v]);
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
