// The receiver as the emulator drives it: the module loaded into the
// replacement host the receiver's way and moved on one scenario step at a
// time, each step a line of the scenario language that tap_run replays.
// Every step taken is kept, so the session so far can be written out as a
// scenario, and every event prints a trace line.
//
// Not thread-safe: like the module, a Drive is used from one thread only.
#ifndef KESMOR_EMULATOR_DRIVE_H
#define KESMOR_EMULATOR_DRIVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "runner.h"

namespace emu
{

struct Row {
    std::string label, value;
    bool selected = false;
};

// What the module shows, read from the host's record of its texts.
struct Shown {
    enum Kind { Nothing, Window, Menu, Other } kind = Nothing;
    std::vector<Row> rows; // top to bottom
};

class Drive
{
  public:
    Drive() = default;
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;

    // Loads the module, gives the receiver its uptime and runs the module's
    // start. False with *error telling why.
    bool start(const std::string &module, std::string *error);
    // One step of the scenario language ("key Right", "wait 10", "play
    // recording 60:00 360000 at 120000", ...); a step that is refused
    // changes nothing and is false with *error telling why. "restart"
    // unloads and loads the module again on a receiver that keeps its disk,
    // what it plays and the host's displays, and starts it.
    bool step(const std::string &line, std::string *error);
    // Time passing as the receiver's clock runs: a wait step whose own
    // trace line is left out (events that change the screen still print).
    bool pass_time(uint32_t ticks, std::string *error);
    // The settings file on the disk; a save is a step of its own.
    std::string settings_text() const;
    bool save_settings(const std::string &text, std::string *error);

    // The trace lines printed since the last call.
    std::vector<std::string> take_trace();
    // The steps so far as a scenario whose end checks the state now.
    std::string scenario() const;

    bool stopped() const; // the module has called TAP_Exit
    int remote() const    // app::Remote
    {
        return session_.remote();
    }
    // What plays, as the session reports it.
    uint32_t blocks_per_second() const
    {
        return session_.playing().blocks_per_second;
    }
    bool growing() const
    {
        return session_.playing().growing;
    }
    // Seconds short of the end of what plays that a jump stops.
    uint32_t end_margin() const
    {
        return session_.playing().end_margin;
    }
    // The farthest second a jump may reach, as the session reports it.
    uint32_t reach() const
    {
        return session_.playing().reach;
    }
    // The name of the video file played ("" for a simulated recording).
    std::string file() const;
    bool paused() const // by a pause step
    {
        return paused_;
    }
    bool host_display() const // the host's plane 0 shows something (an osd step)
    {
        return host_display_;
    }
    // The offsets of the running search's places, oldest first; the last is
    // the current one. Empty without a search.
    std::vector<int32_t> places() const
    {
        return session_.search().places;
    }
    uint32_t search_base() const // block at which the running search began
    {
        return session_.search().base_block;
    }
    static Shown shown();

  private:
    bool run(const std::string &line, std::string *error);
    bool restart(std::string *error);
    void note(const std::vector<std::string> &w, const std::string &line);

    runner::Session session_;
    bool paused_ = false;
    bool host_display_ = false;
    std::string play_line_;            // the last play step, for a restart
    std::vector<std::string> setup_;   // osd, state and pause steps in force
    bool settings_unwritable_ = false; // a saved text that no step can write
    std::vector<std::string> trace_;
    bool clock_running_ = false; // the trace line of the wait step is dropped
};

} // namespace emu

#endif
