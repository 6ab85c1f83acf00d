// One session behind every front end (kesmor_session): the module loaded
// into the replacement host the receiver's way, moved on by events given
// as values, and one state record of what the receiver plays and shows,
// written as JSON by one serializer. tap_web serves it to the emulator's
// page, the owner's page calls it in its WebAssembly, and tap_run runs its
// scenarios through it.
//
// Every event that holds is kept as a step of the scenario language, so
// that the session so far can be written out as a scenario that tap_run
// replays; the pages never write or read that language themselves.
//
// Not thread-safe: like the module, a Session is used from one thread.
#ifndef KESMOR_APP_SESSION_H
#define KESMOR_APP_SESSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "runner.h"
#include "screen.h"

namespace app
{

// What to play, as a record.
struct Play {
    enum Kind { Nothing, Finished, Growing, File } kind = Finished;
    // A made-up recording: its length in seconds (growing: what is recorded
    // so far, the recording going on), played at 100 blocks a second.
    uint32_t seconds = 3600;
    uint32_t at = 0;          // the second it plays from
    std::string file;         // File: the video file's path
    uint32_t block_bytes = 0; // File: bytes of one block; 0: the host's

    // A made-up recording of m minutes as the pages offer it: from 10:05,
    // in its first advertisement break, when it is long enough to hold one.
    static Play made_up(bool growing, uint32_t minutes);
};

// One thing that happens to the receiver.
struct Event {
    enum Kind {
        Key,      // a remote-control key, by its code
        Command,  // a host command to the module (1 stop, 2 settings)
        Play,     // what plays: play
        Pause,    // on: playback holds
        Speed,    // virtual time per real time: 0, 1, 10 or 60 (value)
        Remote,   // the viewer's remote control model (value, app::Remote)
        HostMenu, // on: the host's own menu is over the screen
        Settings, // the settings file's bytes written to the disk
        Wait,     // value ticks of the receiver's clock pass
        Restart,  // the module unloaded and loaded again, the disk kept
        Stop,     // the module unloaded for good: the session ends
    } kind = Key;
    uint32_t value = 0; // Key: the code; Command; Speed; Remote; Wait: ticks
    bool on = false;    // Pause, HostMenu
    app::Play play;     // Play
    std::string bytes;  // Settings

    static Event key(uint32_t code);
    static Event of(Kind kind, uint32_t value = 0);
    static Event switched(Kind kind, bool on);
};

// The code of a key by its name in app::keys(), in any case (a colour key
// by the model given); false when no key has that name.
bool key_code(const std::string &name, int remote, uint32_t *code);

// The receiver as the pages show it.
struct State {
    bool loaded = false;  // the module is loaded (false after Stop or a failed load)
    bool stopped = false; // the module has ended itself (TAP_Exit)
    uint32_t tick = 0;
    int speed = 1;
    int remote = REMOTE_71XX;
    bool host_menu = false;
    // What plays and where.
    bool playing = false, growing = false, paused = false;
    std::string file; // the video file's name, without its folder; "" for a made-up one
    uint32_t position = 0, length = 0, reach = 0;
    std::vector<sim::Break> breaks; // of a made-up recording
    // The running search's places read from the module, offsets in seconds
    // from base (the second at which the search began), oldest first.
    std::vector<int32_t> places;
    uint32_t base = 0;
    Shown shown;
    bool settings_present = false;
    std::string settings;                // the settings file's bytes
    std::vector<std::string> recordings; // the video files that may be played, by name
};

// The record as one JSON object; the places as offsets ("places") and as
// the window writes them ("place_texts"). Its texts are written by json_string: the
// settings' bytes come back exactly, whatever they hold ("settings": null
// when there is no file).
std::string to_json(const State &state);

// A place offset as the jump window writes it: "+3:00", "-0:30", " 0:00".
std::string place_text(int32_t seconds);

class Session
{
  public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Loads the module, gives the receiver its uptime, starts the module
    // and plays the first recording (an hour, from 10:05). False with
    // *error telling why.
    bool start(const std::string &module, std::string *error);
    // Only loads the module, for a scenario that sets up the receiver
    // itself (tap_run). Once per session, as start.
    bool load(const std::string &module, std::string *error);
    // Before load or start: trace lines go to sink as they are printed
    // instead of being kept for take_trace; screenshots are written to dir.
    void set_trace(runner::TraceSink sink)
    {
        sink_ = std::move(sink);
    }
    void set_out_dir(const std::string &dir)
    {
        out_dir_ = dir;
    }
    // One event; a refused one changes nothing and is false with *error.
    bool apply(const Event &event, std::string *error);
    // One step of the scenario language as text (tap_run, tests).
    bool step(const std::string &line, std::string *error);
    // A whole scenario, as tap_run runs it.
    runner::Outcome run(const std::string &file, const std::string &text);

    State state() const;
    int speed() const
    {
        return speed_;
    }
    void set_recordings(const std::vector<std::string> &names)
    {
        recordings_ = names;
    }
    // The trace lines printed since the last call.
    std::vector<std::string> take_trace();
    // The steps so far as a scenario whose end checks the state now.
    std::string scenario() const;
    // The runner's session underneath (null after Stop).
    runner::Session *runner()
    {
        return session_.get();
    }

  private:
    bool run_step(const std::string &line, std::string *error);
    bool act(const std::string &line, std::string *error);
    bool restart(std::string *error);
    bool save_settings(const std::string &bytes, std::string *error);
    void note(const std::vector<std::string> &w, const std::string &line);

    std::unique_ptr<runner::Session> session_;
    int speed_ = 1;
    bool paused_ = false;
    bool host_menu_ = false;
    std::string play_line_;          // the last play step, for a restart
    std::vector<std::string> setup_; // osd, state and pause steps in force
    std::vector<std::string> trace_;
    bool clock_running_ = false; // the trace line of the wait step is dropped
    std::vector<std::string> recordings_;
    runner::TraceSink sink_;
    std::string out_dir_;
};

} // namespace app

#endif
