// A session: the module loaded into the replacement host the receiver's
// way, driven step by step or by a whole scenario.
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "app.h"
#include "module_link.h"
#include "runner.h"
#include "script.h"
#include "sim.h"

namespace runner
{
namespace
{

bool refuse(std::string *why, const std::string &text)
{
    *why = text;
    return false;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

std::string absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// A wait step that follows a wait is added to it, so that time passing
// keeps the history of a long session short. False when it is no such wait.
bool merge_wait(std::vector<std::string> *done, const Words &words)
{
    uint32_t now = 0, before = 0;
    if (done->empty() || words.size() != 2 || words[0] != "wait" || !parse_u32(words[1], &now) ||
        done->back().compare(0, 5, "wait ") != 0 || !parse_u32(done->back().substr(5), &before) ||
        uint64_t(before) + now > 0xffffffffull)
        return false;
    done->back() = "wait " + std::to_string(before + now);
    return true;
}

// The session that holds the one simulated receiver of this process.
const void *receiver_holder = nullptr;

const char *entry_name(void *slot, void *symbol, const char *name)
{
    return !slot ? "empty" : slot == symbol ? name : "another function";
}

} // namespace

struct Session::State {
    Run run;
    ReadState read;
    std::string module, work;
    Identity identity;
    void *handle = nullptr;
    bool ready = false;            // loaded and registered: steps may call it
    std::vector<std::string> done; // the steps run that held
    uint32_t search_base = 0;      // the block at which the last search began
    uint32_t search_reach = 0;     // what a jump could reach when it began

    ~State()
    {
        if (receiver_holder == this)
            receiver_holder = nullptr;
        std::string unused;
        if (handle)
            link_close(handle, module, &unused);
        if (!work.empty())
            nftw(work.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    }

    // Registers the module as the host does: __TAP_Init_ fills the two-slot
    // entry table, which must name the module's start function and callback.
    bool register_module(Entries *entries, std::string *error)
    {
        typedef int (*InitFn)(void **table);
        InitFn init = reinterpret_cast<InitFn>(link_symbol(handle, "__TAP_Init_"));
        if (!init)
            return refuse(error, "the module has no __TAP_Init_");
        void *table[2] = {nullptr, nullptr};
        int result = init(table);
        void *main_fn = link_symbol(handle, "TAP_Main");
        void *event_fn = link_symbol(handle, "TAP_EventHandler");
        run.trace("__TAP_Init_ -> " + std::to_string(result) + ", slot 0 " +
                  entry_name(table[0], main_fn, "TAP_Main") + ", slot 1 " +
                  entry_name(table[1], event_fn, "TAP_EventHandler"));
        // Where the module does not export its entry points by name, the
        // slots can only be checked for being filled with two functions.
        bool named = main_fn && event_fn;
        bool filled = table[0] && table[1] && table[0] != table[1];
        if (result != 0 || !filled || (named && (table[0] != main_fn || table[1] != event_fn)))
            return refuse(error, "the entry table is not TAP_Main, TAP_EventHandler");
        entries->main = reinterpret_cast<int (*)(void)>(table[0]);
        entries->event = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t, uint32_t)>(table[1]);
        return true;
    }

    std::vector<int32_t> places() const
    {
        return app::search_places(handle ? link_symbol(handle, app::kPlacesSymbol) : nullptr);
    }

    // What a jump may reach of what plays now.
    uint32_t reach() const
    {
        return app::reach(sim::play_time().length, run.growing);
    }

    bool open_module(Entries *entries, std::string *error)
    {
        sim::reset();
        search_base = 0;
        handle = link_open(module, work, error);
        ready = handle && register_module(entries, error);
        return ready;
    }

    // The module let go, and checked to be gone: a module that stayed
    // would keep its state over the restart.
    bool close_module(std::string *error)
    {
        void *old = handle;
        handle = nullptr;
        ready = false;
        return link_close(old, module, error);
    }

    bool restart(Entries *entries, std::string *error)
    {
        if (!close_module(error))
            return false;
        run.print("restart: module unloaded, receiver back at power-on, disk kept");
        return open_module(entries, error);
    }
};

Session::Session() : state_(new State)
{
    state_->run.trace = [](const std::string &line) { std::printf("%s\n", line.c_str()); };
    state_->run.out_dir = absolute("out");
    State *s = state_.get();
    state_->run.restart = [s](Entries *entries, std::string *why) {
        return s->restart(entries, why);
    };
}

Session::~Session() = default;

void Session::set_trace(TraceSink sink)
{
    state_->run.trace = std::move(sink);
}

void Session::set_out_dir(const std::string &dir)
{
    state_->run.out_dir = absolute(dir);
}

bool Session::load(const std::string &module, std::string *error)
{
    State &s = *state_;
    if (!s.module.empty())
        return refuse(error, "this session has loaded a module already");
    if (receiver_holder)
        return refuse(error, "another session holds the simulated receiver of this process");
    if (!link_identity(module, &s.identity, error)) {
        *error = module + ": " + *error;
        return false;
    }
    s.module = absolute(module);
    receiver_holder = &s;
    char id[16];
    std::snprintf(id, sizeof id, "0x%08" PRIx32, s.identity.id);
    s.run.trace("module " + s.module + ": " + quoted(s.identity.program) + " by " +
                quoted(s.identity.author) + ", " + quoted(s.identity.description) + ", built " +
                quoted(s.identity.build) + ", id " + id);
    char pattern[] = "/tmp/tap_run.XXXXXX";
    if (!mkdtemp(pattern))
        return refuse(error, "cannot make a work folder under /tmp");
    s.work = pattern;
    sim::set_disk_root(s.work + "/disk");
    return s.open_module(&s.run.entries, error);
}

bool Session::restart(std::string *error)
{
    Outcome o = step("restart");
    return o.code == RUN_OK || refuse(error, o.message);
}

const Identity &Session::identity() const
{
    return state_->identity;
}

Playing Session::playing() const
{
    const State &s = *state_;
    const Run &run = s.run;
    bool kept = run.growing && !s.places().empty();
    return Playing{run.file, run.bps, run.growing, app::end_margin(run.growing),
                   kept ? s.search_reach : s.reach()};
}

Search Session::search() const
{
    const State &s = *state_;
    bool readable = s.handle && link_symbol(s.handle, app::kPlacesSymbol);
    return Search{s.places(), s.search_base, readable};
}

int Session::remote() const
{
    return state_->run.remote;
}

Outcome Session::step(const std::string &line)
{
    State &s = *state_;
    Outcome o;
    ReadState read = s.read;
    Action action;
    bool empty = false;
    if (!s.ready) {
        o.code = RUN_FAILED;
        o.message = s.module.empty() ? "no module is loaded"
                                     : "the module is not loaded (its load or restart failed)";
        return o;
    }
    if (!read_step(line, &read, &action, &empty, &o.message)) {
        o.code = RUN_BAD_INPUT;
        return o;
    }
    if (empty)
        return o;
    s.read = read;
    // A search begins with the step that finds the stack of places empty
    // and leaves it filled: the module captured the item then.
    bool searching = !s.places().empty();
    uint32_t block = sim::current_block();
    uint32_t reach = s.reach();
    std::string seen;
    bool held = action(s.run, &seen);
    if (!searching && !s.places().empty()) {
        s.search_base = block;
        s.search_reach = reach;
    }
    if (!held) {
        o.code = RUN_FAILED;
        o.message = "expected " + seen;
        return o;
    }
    Words words;
    std::string unused;
    split_line(line, &words, &unused);
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : " ") + scenario_word(w);
    if (!merge_wait(&s.done, words))
        s.done.push_back(text);
    if (words[0] == "expect")
        s.run.trace("  ok: " + text);
    return o;
}

namespace
{

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

Outcome at_line(const std::string &file, size_t line, int code, const std::string &message)
{
    Outcome o;
    o.code = code;
    o.message = file + (line ? ":" + std::to_string(line) : std::string()) + ": " + message;
    return o;
}

} // namespace

Outcome Session::run(const std::string &file, const std::string &text)
{
    std::vector<std::string> lines = lines_of(text);
    ReadState read = state_->read;
    size_t steps = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        Action action;
        bool empty = false;
        std::string error;
        if (!read_step(lines[i], &read, &action, &empty, &error))
            return at_line(file, i + 1, RUN_BAD_INPUT, error);
        steps += empty ? 0 : 1;
    }
    if (steps == 0)
        return at_line(file, 0, RUN_BAD_INPUT,
                       text.empty() ? "the scenario is empty"
                                    : "the scenario has no step, only comments and blank lines");
    for (size_t i = 0; i < lines.size(); i++) {
        Outcome o = step(lines[i]);
        if (o.code != RUN_OK)
            return at_line(file, i + 1, o.code, o.message);
    }
    return Outcome();
}

std::string Session::export_scenario() const
{
    std::string text = "# Steps of a tap_run session, replayed by tap_run.\n";
    for (const std::string &line : state_->done)
        text += line + "\n";
    return text;
}

const std::vector<std::string> &Session::screenshots() const
{
    return state_->run.written;
}

} // namespace runner
