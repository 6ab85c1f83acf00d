// Inside the runner: the state of a run, a step once read, and the readers
// of the steps (setup.cpp, events.cpp, expect.cpp) that the step table in
// script.cpp names. A step is read completely before anything runs, so a
// line that is not understood never leaves a half-done step behind.
#ifndef RUNNER_SCRIPT_H
#define RUNNER_SCRIPT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runner.h"
#include "words.h"

namespace runner
{

// The state of a run, shared by the steps.
struct Run {
    Entries entries;
    TraceSink trace;
    // Unloads the module and loads it again, the disk kept; false with *why.
    std::function<bool(Entries *, std::string *why)> restart;
    std::string out_dir;
    std::vector<std::string> written; // screenshots, in order
    int remote = 0;                   // the viewer's remote control (app::Remote)
    uint32_t bps = 0;                 // blocks per second of what is played; 0 unknown
    bool growing = false;             // what is played is still being recorded
    std::string file;                 // the video file played, as the play step names it
    bool answered = false;            // an event was delivered since the last (re)start
    uint32_t answer = 0;
    std::vector<std::string> messages; // shown during the last event or start

    // One trace line, stamped with the host's clock.
    void print(const std::string &line) const;
};

// A step ready to run; false when it did not hold, with what was seen.
using Action = std::function<bool(Run &, std::string *seen)>;

// A step that always holds: it changes the receiver or the run.
Action always(std::function<void(Run &)> change);

// What reading knows of the run before any step runs: whether the module
// has been started (events need a start first).
struct ReadState {
    bool started = false;
};

// Reads one step's words; every refusal names the bad word and says how the
// step is written.
struct Parser {
    const Words &w;
    const char *form; // how the step is written
    ReadState *state;
    std::string *error;

    bool fail(const std::string &problem);
    // Exactly n words; else names the missing place or the first extra word.
    bool count(size_t n);
    // Word i as an unsigned 32-bit number.
    bool number(size_t i, uint32_t *value);
    // Word i is one of the valid words (exactly), *picked its index.
    bool choice(size_t i, const std::vector<std::string> &valid, const char *what, size_t *picked);
    bool needs_start();
};

// A key by its name (a colour key is known only when the step runs, by the
// viewer's remote control) or by its code 0x....
using KeyOf = std::function<uint32_t(const Run &)>;
bool read_key(Parser &p, size_t i, KeyOf *key);

// Hands one event to the module and traces it; a quiet event is traced only
// when the screen changed or a message showed.
void deliver(Run &run, uint16_t event, uint32_t param1, const std::string &what, bool quiet);
// "0x10015 Right" or "0".
std::string answer_text(uint32_t answer);
// "block 120000 (1200 s)"
std::string position(const Run &run, uint32_t block);

using StepReader = bool (*)(Parser &, Action *);

// The steps that set up the receiver, pass time and send events.
bool read_uptime(Parser &p, Action *a);
bool read_settings(Parser &p, Action *a);
bool read_state(Parser &p, Action *a);
bool read_osd(Parser &p, Action *a);
bool read_play(Parser &p, Action *a);
bool read_play_file(Parser &p, Action *a); // play file ... (play_file.cpp)
bool read_slot(Parser &p, Action *a);
bool read_pause(Parser &p, Action *a);
bool read_tick(Parser &p, Action *a);
bool read_advance(Parser &p, Action *a);
bool read_wait(Parser &p, Action *a);
bool read_idle(Parser &p, Action *a);
bool read_key_step(Parser &p, Action *a);
bool read_command(Parser &p, Action *a);
bool read_event(Parser &p, Action *a);
bool read_remote(Parser &p, Action *a);
bool read_memfail(Parser &p, Action *a);
bool read_screenshot(Parser &p, Action *a);
bool read_start(Parser &p, Action *a);
bool read_restart(Parser &p, Action *a);

// The expectations: "expect <what> ...".
bool expect_answer(Parser &p, Action *a);
bool expect_position(Parser &p, Action *a);
bool expect_window(Parser &p, Action *a);
bool expect_menu(Parser &p, Action *a);
bool expect_message(Parser &p, Action *a);
bool expect_stopped(Parser &p, Action *a);
bool expect_settings(Parser &p, Action *a);
bool expect_memory(Parser &p, Action *a);

// One line of a scenario read into its action; false with *error when the
// line is no step. A blank or comment line gives no action (*empty true).
bool read_step(const std::string &line, ReadState *state, Action *action, bool *empty,
               std::string *error);

} // namespace runner

#endif
