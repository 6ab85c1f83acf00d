#include "emulator.h"

#include <chrono>
#include <sstream>
#include <vector>

#include "app.h"
#include "json_bytes.h"
#include "png_fast.h"
#include "sim.h"

namespace emu
{
namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 100;           // one idle step of real time
constexpr uint32_t kTicksPerStep = 10; // virtual ticks in it at speed 1
constexpr size_t kTraceKept = 200;
constexpr size_t kMaxSettings = 64 * 1024;
constexpr uint32_t kMaxMinutes = 24 * 60;

Outcome refuse(const std::string &message)
{
    return Outcome{false, message};
}

// Mixes in one whole pixel at a time, and the multiplication makes the order count. publish
// compares this number instead of keeping a second copy of the screen to compare.
uint64_t pixels_hash(const uint32_t *p, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < n; k++)
        h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

// A whole number of minutes 1..kMaxMinutes.
bool minutes(const std::string &word, uint32_t *m)
{
    // Digits only, and at most five of them, so that stoul can neither throw nor overflow. "01440"
    // passes as 1440; "0" and "1441" fail the range check below.
    if (word.empty() || word.size() > 5 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *m = uint32_t(std::stoul(word));
    return *m >= 1 && *m <= kMaxMinutes;
}

// Cuts at any run of blanks, so the words do not tell how many blanks stood between them.
std::vector<std::string> split(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

} // namespace

Emulator::~Emulator()
{
    stop();
}

// Both values are later read on the application thread without the lock, which is why they must be
// set before start.
void Emulator::set_recordings(const std::vector<std::string> &paths, uint32_t block_bytes)
{
    recordings_ = paths;
    block_bytes_ = block_bytes;
}

bool Emulator::start(const Options &options, std::string *error)
{
    std::vector<std::string> names;
    for (const std::string &path : recordings_)
        names.push_back(path.substr(path.rfind('/') + 1));
    drive_.set_recordings(names);
    if (!drive_.start(options.module, error) ||
        !drive_.apply(app::Event::of(app::Event::Speed, uint32_t(options.speed)), error))
        return false;
    publish();
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    sim::on_delay(&Emulator::delay_shown, this);
    return true;
}

// The module waits in TAP_Delay while a message box of its own is on the
// screen: the pages see that screen for the time the receiver shows it (at
// the speed time runs, real time when it is stopped). A stop ends the wait.
void Emulator::delay_shown(void *self, uint32_t ticks)
{
    Emulator &e = *static_cast<Emulator *>(self);
    if (std::this_thread::get_id() != e.thread_.get_id())
        return;
    e.publish();
    int speed = e.drive_.speed() > 0 ? e.drive_.speed() : 1;
    std::unique_lock<std::mutex> lock(e.mutex_);
    e.work_.wait_for(lock, std::chrono::milliseconds(uint64_t(ticks) * 10 / uint64_t(speed)),
                     [&e] { return e.stopping_; });
}

void Emulator::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so that a thread that has just checked the flag and is about to
        // sleep cannot miss the notification.
        stopping_ = true;
    }
    work_.notify_all();
    published_.notify_all();
    // Not joinable when start failed or stop has already run, so a second call, such as the
    // destructor's, passes through.
    if (thread_.joinable())
        thread_.join();
    sim::on_delay(nullptr, nullptr);
    std::deque<Job> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread has ended and run adds nothing once stopping_ is set, so these are the last
        // jobs. Each must be answered: its caller holds the promise itself and would otherwise
        // wait in run for good.
        left.swap(queue_);
    }
    for (Job &job : left)
        job.done->set_value(refuse("the emulator is stopping"));
}

void Emulator::loop()
{
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(kTickMs);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (queue_.empty())
            work_.wait_until(lock, next, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            break;
        if (!queue_.empty()) {
            Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            Outcome o = job.run(drive_);
            publish();
            double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - job.queued).count();
            lock.lock();
            last_request_ms_ = ms;
            job.done->set_value(o);
            continue;
        }
        next += std::chrono::milliseconds(kTickMs);
        if (next < Clock::now())
            next = Clock::now() + std::chrono::milliseconds(kTickMs);
        lock.unlock();
        int speed = drive_.speed();
        if (speed > 0) {
            std::string ignored;
            drive_.apply(app::Event::of(app::Event::Wait, kTicksPerStep * uint32_t(speed)),
                         &ignored);
            publish();
        }
        lock.lock();
    }
}

Outcome Emulator::run(std::function<Outcome(app::Session &)> job)
{
    auto done = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> result = done->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !running_)
            return refuse("the emulator is stopping");
        queue_.push_back(Job{std::move(job), done, Clock::now()});
    }
    work_.notify_all();
    return result.get();
}

double Emulator::last_request_ms()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_ms_;
}

Outcome Emulator::key(const std::string &name)
{
    return run([name](app::Session &d) {
        uint32_t code = 0;
        std::string error;
        if (!app::key_code(name, d.state().remote, &code))
            return refuse("\"" + name + "\" is no key");
        return d.apply(app::Event::key(code), &error) ? Outcome{} : refuse(error);
    });
}

Outcome Emulator::save_settings(const std::string &bytes)
{
    if (bytes.size() > kMaxSettings)
        return refuse("settings text of " + std::to_string(bytes.size()) +
                      " bytes; at most 64 KiB are taken");
    return run([bytes](app::Session &d) {
        app::Event e = app::Event::of(app::Event::Settings);
        e.bytes = bytes;
        std::string error;
        return d.apply(e, &error) ? Outcome{} : refuse(error);
    });
}

Outcome Emulator::control(const std::string &line)
{
    return run([this, line](app::Session &d) { return apply_control(d, line); });
}

// A control as the page words it, made an event.
Outcome Emulator::apply_control(app::Session &d, const std::string &line)
{
    using app::Event;
    std::vector<std::string> w = split(line);
    std::string error;
    uint32_t m = 0;
    Event e;
    const char *form = "a control: play recording|growing <minutes 1..1440>, play file <name>, "
                       "pause on|off, speed 0|1|10|60, host keys|menu, command settings|stop, "
                       "restart, remote 71XX|24XX";
    // A recording's name is the rest of the line: it may hold blanks.
    const std::string play_file_head = "play file ";
    if (line.compare(0, play_file_head.size(), play_file_head) == 0)
        return play_file(d, line.substr(play_file_head.size()));
    if (w.size() == 3 && w[0] == "play" && (w[1] == "recording" || w[1] == "growing")) {
        if (!minutes(w[2], &m))
            return refuse("a recording of " + w[2] + " minutes cannot be played: 1 to 1440");
        e.kind = Event::Play;
        e.play = app::Play::made_up(w[1] == "growing", m);
    } else if (w.size() == 2 && w[0] == "pause" && (w[1] == "on" || w[1] == "off")) {
        e = Event::switched(Event::Pause, w[1] == "on");
    } else if (w.size() == 2 && w[0] == "speed" &&
               (w[1] == "0" || w[1] == "1" || w[1] == "10" || w[1] == "60")) {
        e = Event::of(Event::Speed, uint32_t(std::stoul(w[1])));
    } else if (w.size() == 2 && w[0] == "speed") {
        return refuse("no speed " + w[1] + ": 0, 1, 10 or 60");
    } else if (w.size() == 2 && w[0] == "host" && (w[1] == "keys" || w[1] == "menu")) {
        e = Event::switched(Event::HostMenu, w[1] == "menu");
    } else if (w.size() == 2 && w[0] == "command" && (w[1] == "settings" || w[1] == "stop")) {
        e = Event::of(Event::Command, w[1] == "settings" ? 2 : 1);
    } else if (w.size() == 1 && w[0] == "restart") {
        e = Event::of(Event::Restart);
    } else if (w.size() == 2 && w[0] == "remote" && (w[1] == "71XX" || w[1] == "24XX")) {
        e = Event::of(Event::Remote, w[1] == "71XX" ? app::REMOTE_71XX : app::REMOTE_24XX);
    } else {
        return refuse(std::string("not ") + form + ": \"" + line + "\"");
    }
    return d.apply(e, &error) ? Outcome{} : refuse(error);
}

// A recording is named by its last path element, and only the files given
// on the command line have one: the page can never name a path.
Outcome Emulator::play_file(app::Session &d, const std::string &name)
{
    for (const std::string &path : recordings_)
        if (path.substr(path.rfind('/') + 1) == name) {
            app::Event e = app::Event::of(app::Event::Play);
            e.play.kind = app::Play::File;
            e.play.file = path;
            e.play.block_bytes = block_bytes_;
            std::string error;
            return d.apply(e, &error) ? Outcome{} : refuse(error);
        }
    return refuse("no recording \"" + name + "\" (" +
                  (recordings_.empty() ? std::string("tap_web was given none: --recordings")
                                       : std::to_string(recordings_.size()) + " given") +
                  ")");
}

std::string Emulator::scenario()
{
    std::string text;
    run([&text](app::Session &d) {
        text = d.scenario();
        return Outcome{};
    });
    return text;
}

Snapshot Emulator::snapshot()
{
    Snapshot snap;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        snap = snap_;
    }
    add_png(&snap);
    return snap;
}

// Also true when the time runs out, with *out holding the unchanged snapshot, so the caller has to
// compare versions. *out is filled even when the answer is false.
bool Emulator::wait_newer(uint64_t version, int timeout_ms, Snapshot *out, bool with_png)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        published_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return stopping_ || snap_.version > version; });
        *out = snap_;
        if (stopping_)
            return false;
    }
    if (with_png)
        add_png(out);
    return true;
}

// Encodes outside the lock, so that the application thread never waits
// for it, and keeps the PNG for the others asking while the screen stays.
void Emulator::add_png(Snapshot *snap)
{
    // There are no pixels before the first publish, and a copied snapshot may already carry its
    // PNG.
    if (snap->png || !snap->pixels)
        return;
    auto t0 = Clock::now();
    auto made = std::make_shared<std::string>();
    png_encode(snap->pixels->data(), sim::kScreenW, sim::kScreenH, made.get());
    snap->png = made;
    snap->encode_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::lock_guard<std::mutex> lock(mutex_);
    // A new screen may have been published during the encoding; the PNG is kept only if the pixels
    // are still the same buffer. When two callers encode the same screen at once, the first result
    // stays.
    if (snap_.pixels == snap->pixels && !snap_.png) {
        snap_.png = snap->png;
        snap_.encode_ms = snap->encode_ms;
    }
}

// Runs on the application thread.
void Emulator::publish()
{
    std::vector<std::string> lines = drive_.take_trace();
    for (std::string &line : lines) {
        trace_.push_back(std::move(line));
        if (trace_.size() > kTraceKept)
            trace_.pop_front();
    }
    std::string trace;
    if (!lines.empty()) {
        trace = "[";
        for (size_t i = 0; i < trace_.size(); i++)
            trace += (i ? "," : "") + app::json_string(trace_[i]);
        trace += "]";
    }
    const uint32_t *pixels = sim::screen_pixels();
    size_t n = size_t(sim::kScreenW) * sim::kScreenH;
    uint64_t hash = pixels_hash(pixels, n);
    std::shared_ptr<const std::vector<uint32_t>> screen;
    if (hash != screen_hash_ || !snap_.pixels)
        screen = std::make_shared<const std::vector<uint32_t>>(pixels, pixels + n);
    std::string state = state_json();
    std::lock_guard<std::mutex> lock(mutex_);
    if (screen) {
        screen_hash_ = hash;
        snap_.pixels = screen;
        snap_.png = nullptr;
        snap_.screen_version++;
    }
    if (!lines.empty()) {
        snap_.trace = trace;
        snap_.trace_version++;
    }
    if (screen || !lines.empty() || state != snap_.state) {
        snap_.state = state;
        snap_.version++;
        published_.notify_all();
    }
}

// Runs on the application thread.
std::string Emulator::state_json()
{
    return app::to_json(drive_.state());
}

} // namespace emu
