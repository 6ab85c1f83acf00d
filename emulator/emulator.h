// The emulated receiver behind the web page: one application thread that
// alone calls into the host and the module, fed from a queue of requests,
// with virtual time moving on in real time (idle events as the receiver
// sends them) unless time is stopped. After every request and every tick
// that changed something, a new snapshot (state as JSON, screen as PNG) is
// published for the pages that listen.
#ifndef KESMOR_EMULATOR_EMULATOR_H
#define KESMOR_EMULATOR_EMULATOR_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session.h"

namespace emu
{

// What the pages see; versions grow with every change.
struct Snapshot {
    uint64_t version = 0;        // of the whole snapshot
    uint64_t screen_version = 0; // of the screen alone
    std::string state;           // JSON
    uint64_t trace_version = 0;
    std::string trace; // JSON: the last trace lines, oldest first
    // The screen's kScreenW x kScreenH ARGB pixels; its PNG is made when
    // first asked for (the pages get only the changed parts).
    std::shared_ptr<const std::vector<uint32_t>> pixels;
    std::shared_ptr<const std::string> png;
    double encode_ms = 0; // of the last screen's PNG
};

// The answer to one request: ok, or the message to show.
struct Outcome {
    bool ok = true;
    std::string message;
};

class Emulator
{
  public:
    struct Options {
        std::string module;
        int speed = 1; // virtual time per real time; 0 stops it
    };
    Emulator() = default;
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // The video files the page may open by name (their last path element),
    // and the bytes per block they are played with (0: the host's). Before
    // start.
    void set_recordings(const std::vector<std::string> &paths, uint32_t block_bytes);
    // Loads the module and starts the application thread with the stand-in
    // recording playing. False with *error telling why.
    bool start(const Options &options, std::string *error);
    // Ends the application thread after the job in hand; every job still
    // queued, and every later request, is answered "the emulator is
    // stopping".
    void stop();

    // Each checks its input, makes it an event of the session, runs it on
    // the application thread and waits for it; a refused request changes
    // nothing. A key by its name in app::keys(); a control as the page
    // words it (play, pause, speed, host, command, restart, remote); the
    // settings file's bytes, kept exactly.
    Outcome key(const std::string &name);
    Outcome control(const std::string &line);
    Outcome save_settings(const std::string &bytes);
    std::string scenario();

    Snapshot snapshot();
    // Waits until the snapshot is newer than version or the time is up;
    // false when the emulator is stopping. Without with_png the snapshot's
    // png may be null.
    bool wait_newer(uint64_t version, int timeout_ms, Snapshot *out, bool with_png = true);
    // The seconds the server spent on the last request, from its arrival
    // on the queue to its snapshot being published.
    double last_request_ms();

  private:
    Outcome run(std::function<Outcome(app::Session &)> job);
    void loop();
    static void delay_shown(void *self, uint32_t ticks);
    void publish();
    std::string state_json();
    Outcome apply_control(app::Session &d, const std::string &line);
    Outcome play_file(app::Session &d, const std::string &name);

    app::Session drive_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_, published_;
    struct Job {
        std::function<Outcome(app::Session &)> run;
        std::shared_ptr<std::promise<Outcome>> done;
        std::chrono::steady_clock::time_point queued;
    };
    std::deque<Job> queue_; // jobs left at a stop are answered "stopping"
    bool stopping_ = false;
    bool running_ = false;
    std::vector<std::string> recordings_;
    uint32_t block_bytes_ = 0;
    Snapshot snap_;
    uint64_t screen_hash_ = 0;
    void add_png(Snapshot *snap);
    std::deque<std::string> trace_;
    double last_request_ms_ = 0;
};

} // namespace emu

#endif
