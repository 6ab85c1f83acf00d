// The runner as a library (kesmor_runner): loads an application module into
// the replacement host the way the receiver does and drives it with the
// steps of the scenario language (docs/scenarios.md; `tap_run --help` lists
// every step). tap_run is one user; a program that drives the module step by
// step, such as a browser front end, is another.
//
//   runner::Session s;
//   s.set_trace([](const std::string &line) { show(line); });
//   if (!s.load("build/pc/src/kesmor.so", &error)) ...
//   runner::Outcome o = s.step("key Right");     // one step given as text
//   o = s.step("expect window +3:00 \" 1:30\" +3:00");
//   s.restart(&error);                           // unload, load again, disk kept
//   std::string scn = s.export_scenario();       // the steps run, as a scenario
//
// A Session owns the simulated receiver while it lives: there is one per
// process (the host is one simulated receiver), used from one thread.
#ifndef RUNNER_RUNNER_H
#define RUNNER_RUNNER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runner
{

// Exit codes of tap_run, and the codes of an Outcome.
enum { RUN_OK = 0, RUN_FAILED = 1, RUN_BAD_INPUT = 2 };

// The module's entry points, as the host received them from __TAP_Init_.
struct Entries {
    int (*main)(void) = nullptr;
    uint32_t (*event)(uint32_t event, uint32_t param1, uint32_t param2) = nullptr;
};

// What the module's identity sections say.
struct Identity {
    uint32_t id = 0;
    std::string program, author, description, build;
};

// Reads the identity sections of the module file and checks their form:
// allocated, read-only, 4-byte aligned, each holding one exported object of
// the section's size, texts zero-filled. On failure *why tells what.
bool read_identity(const std::string &module_path, Identity *identity, std::string *why);

// Receives every trace line, without its line end. Trace lines tell what
// the viewer would see: "[t=1.50 s] key Right (0x10015) -> 0 | block ...".
using TraceSink = std::function<void(const std::string &line)>;

// What became of one step.
struct Outcome {
    int code = RUN_OK;   // RUN_OK; RUN_FAILED: it did not hold or could not be
                         // done; RUN_BAD_INPUT: the text is no step
    std::string message; // for a code other than RUN_OK: what was wrong
};

// What plays, as the steps have set it up.
struct Playing {
    std::string file;               // the video file's path; empty for a simulated item
    uint32_t blocks_per_second = 0; // 0: nothing plays
    bool growing = false;           // a recording still being recorded
    uint32_t end_margin = 0;        // seconds short of its end that a jump stops
    // The farthest second a jump may reach: the end less the margin; while
    // a search runs on a growing recording, the end as it was when the
    // search began, which the module keeps for the whole search (known
    // only of a module whose search can be read: Search::readable).
    uint32_t reach = 0;
};

// The module's running search, read from the module. Only a module that
// exports its places (app::kPlacesSymbol) can be read: the PC build
// exports every symbol, the receiver's build only its entry points and
// identity, and of that one no search is known.
struct Search {
    // The places' offsets in seconds from the base, oldest first, the
    // current one last; empty while no search runs.
    std::vector<int32_t> places;
    // The block at which the last search began; 0 until one begins after
    // the module was loaded.
    uint32_t base_block = 0;
    bool readable = false; // the module exports its places
};

class Session
{
  public:
    Session();
    ~Session(); // unloads the module and removes the private work folder
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Trace lines go to sink; by default they are printed on stdout.
    void set_trace(TraceSink sink);
    // Where the screenshot step writes (made if missing); default "out".
    void set_out_dir(const std::string &dir);

    // Reads the module's identity, makes a private work folder holding the
    // simulated disk, puts the receiver in its power-on state and loads the
    // module from <work>/ProgramFiles/Auto, registering its entry points
    // through __TAP_Init_. Once per session; false with *error.
    bool load(const std::string &module, std::string *error);
    // Unloads the module (checking that it is gone), puts the receiver back
    // in its power-on state with the disk kept and loads the module again.
    // Whatever the module kept in memory is lost; its files stay. The
    // module must be started again with the "start" step. After a failed
    // load or restart every step fails: the module is not there to call.
    bool restart(std::string *error);
    const Identity &identity() const;
    Playing playing() const;
    Search search() const;
    // The viewer's remote control (app::Remote), as the remote step set it.
    int remote() const;

    // Runs one step of the scenario language given as text ("key Right");
    // a blank or comment line does nothing.
    Outcome step(const std::string &line);
    // Runs a whole scenario: every line is read before the first step runs;
    // a text with no step is refused. Messages name file:line. Stops at the
    // first step that fails.
    Outcome run(const std::string &file, const std::string &text);

    // The steps run so far that held, in order, as a scenario that replays
    // the session: one step per line, comments and blank lines left out,
    // consecutive waits as one.
    std::string export_scenario() const;
    // The screenshots written so far, in order.
    const std::vector<std::string> &screenshots() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The usage of tap_run and every step of the language with an example.
std::string help_text();

// The built-in demo scenario.
extern const char kDemoScenario[];

} // namespace runner

#endif
