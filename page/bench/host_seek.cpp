// host_seek <recording> <key>...: the PC host's own times on a recording, for
// the page's benchmark to set beside the page's: "play file" to its first
// picture on the screen, then each key to its new picture (the module's
// jump, the host's seek and decode, the screen composed). Prints JSON:
// {"first": ms, "jumps": [ms, ...], "frames": [frame number, ...], "cut": [key
// index, ...]}, the last the keys whose picture stopped at the host's budget.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "clip.h"
#include "runner.h"
#include "sim.h"

#ifndef HOST_SEEK_MODULE
#define HOST_SEEK_MODULE ""
#endif

namespace
{

double since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int frame_shown()
{
    const uint32_t *screen = sim::screen_pixels();
    return clips::read_number([&](int x, int y) { return screen[size_t(y) * sim::kScreenW + x]; });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: host_seek <recording> <key>...\n");
        return 2;
    }
    runner::Session session;
    session.set_trace([](const std::string &) {});
    std::string error;
    if (!session.load(HOST_SEEK_MODULE, &error)) {
        std::fprintf(stderr, "host_seek: %s\n", error.c_str());
        return 1;
    }
    for (const char *line : {"play recording 60:00 360000 at 60500", "start"})
        session.step(line);
    auto t = std::chrono::steady_clock::now();
    runner::Outcome o = session.step(std::string("play file \"") + argv[1] + "\"");
    if (o.code != runner::RUN_OK) {
        std::fprintf(stderr, "host_seek: %s\n", o.message.c_str());
        return 1;
    }
    std::vector<int> frames{frame_shown()};
    double first = since(t);
    std::string jumps, cut;
    for (int i = 2; i < argc; i++) {
        uint64_t before = sim::video_stats().bytes_read;
        t = std::chrono::steady_clock::now();
        o = session.step(std::string("key ") + argv[i]);
        frames.push_back(frame_shown());
        double ms = since(t);
        if (o.code != runner::RUN_OK) {
            std::fprintf(stderr, "host_seek: key %s: %s\n", argv[i], o.message.c_str());
            return 1;
        }
        jumps += (jumps.empty() ? "" : ",") + std::to_string(ms);
        // The host's look at the screen stopped at its budget (the picture
        // shown is the best frame found so far, not yet the one asked for).
        sim::VideoStats s = sim::video_stats();
        if (s.last_packets >= sim::kVideoPacketBudget || s.bytes_read - before >= (64ull << 20))
            cut += (cut.empty() ? "" : ",") + std::to_string(i - 1);
    }
    std::string shown;
    for (int f : frames)
        shown += (shown.empty() ? "" : ",") + std::to_string(f);
    std::printf("{\"first\": %f, \"jumps\": [%s], \"frames\": [%s], \"cut\": [%s]}\n", first,
                jumps.c_str(), shown.c_str(), cut.c_str());
    return 0;
}
