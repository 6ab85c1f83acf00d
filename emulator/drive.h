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
    ~Drive();
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;

    // Makes the work folder (with the disk under it), loads the module and
    // runs its start. False with *error telling why.
    bool start(const std::string &module, const std::string &work, std::string *error);
    // One step: "key <name>", "remote 71XX|24XX", "command <n>", "wait
    // <ticks>", "pause on|off", "play recording <m>:<ss> <blocks> at
    // <block>", "play growing <slot> <id> <seconds> <blocks/s> at <block>",
    // "osd <x> <y> <w> <h> <argb>", "osd clear", "state <s> <sub>",
    // "restart". A line that is not one of these changes nothing and is
    // false with *error telling why.
    bool step(const std::string &line, std::string *error);
    // The settings file on the disk; a save is kept as a step.
    std::string settings_text() const;
    bool save_settings(const std::string &text, std::string *error);

    // The trace lines printed since the last call.
    std::vector<std::string> take_trace();
    // The steps so far as a scenario whose end checks the state now.
    std::string scenario() const;

    bool stopped() const; // the module has called TAP_Exit
    int remote() const
    {
        return remote_;
    }
    uint32_t blocks_per_second() const
    {
        return bps_;
    }
    bool growing() const
    {
        return growing_;
    }
    // The offsets of the running search's places, oldest first; the last is
    // the current one. Empty without a search.
    std::vector<int32_t> places() const;
    uint32_t search_base() const // block at which the running search began
    {
        return base_block_;
    }
    static Shown shown();

  private:
    struct Entries {
        int (*main)(void) = nullptr;
        uint32_t (*event)(uint32_t, uint32_t, uint32_t) = nullptr;
    };
    bool load(std::string *error);
    void deliver(uint16_t event, uint32_t param, const std::string &what, bool quiet);
    bool play(const std::vector<std::string> &w, std::string *error);
    bool restart(std::string *error);
    void record(const std::string &line);
    void trace(const std::string &line);

    std::string module_, work_;
    void *handle_ = nullptr;
    Entries entries_;
    int remote_ = 0;
    uint32_t bps_ = 0;
    bool growing_ = false;
    std::string play_line_;          // the last play step, for a restart
    std::vector<std::string> setup_; // osd, state and pause steps in force
    uint32_t base_block_ = 0;
    std::vector<std::string> steps_;
    std::string initial_settings_;
    std::vector<std::string> trace_;
};

} // namespace emu

#endif
