// Benchmark of video playback in the host: the time from a key of a search
// to the new frame on the screen (the module's move, the seek and decode,
// the composition of the screen) over random presses, for each kind of
// clip, and the memory the decoder holds. Prints a markdown table.
//
//   bench_video [work folder]   clips are made there on first use
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app.h"
#include "clip.h"
#include "main.h"
#include "sim.h"

namespace
{

constexpr int kPresses = 400;
constexpr uint32_t kBlockBytes = 188; // one transport stream packet
const uint32_t kClose = app::kKeyClose;
const uint32_t kKeys[] = {app::kKeyLeft, app::kKeyRight, app::kKeyUp,   app::kKeyDown,
                          app::kKeyUndo, app::kKeyLeft,  app::kKeyRight};

struct Kind {
    const char *name;
    clips::Recipe recipe;
};

std::vector<Kind> kinds()
{
    clips::Recipe small_ts = clips::broadcast(300);
    clips::Recipe sd_ts = small_ts;
    sd_ts.width = 720;
    sd_ts.height = 576;
    clips::Recipe small_mp4 = clips::download(300);
    clips::Recipe sd_mp4 = small_mp4;
    sd_mp4.width = 720;
    sd_mp4.height = 576;
    return {{"192x144", small_ts}, {"720x576", sd_ts}, {"192x144", small_mp4}, {"720x576", sd_mp4}};
}

size_t heap_in_use()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // small blocks and mapped ones
}

struct Result {
    std::vector<double> decoded; // ms per press whose frame was decoded
    std::vector<double> kept;    // ms per press answered from a kept picture
    size_t held = 0;             // heap bytes while the file is played
    uint64_t cached = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

bool run(const std::string &path, Result *r)
{
    sim::reset();
    size_t before = heap_in_use();
    sim::FilePlay how;
    how.start_ms = 150000;
    how.block_bytes = kBlockBytes;
    std::string error;
    if (!sim::play_file(path, how, &error)) {
        std::fprintf(stderr, "bench_video: %s\n", error.c_str());
        return false;
    }
    sim::set_paused(true);
    TAP_Osd_Sync();
    sim::screen_pixel(0, 0);
    std::mt19937 random(1);
    for (int k = 0; k < kPresses; k++) {
        uint32_t block = sim::current_block();
        sim::VideoStats s = sim::video_stats();
        auto t0 = std::chrono::steady_clock::now();
        TAP_EventHandler(0x0100, kKeys[random() % (sizeof kKeys / sizeof kKeys[0])], 0);
        sim::screen_pixel(0, 0); // the screen composed with the new frame
        auto t1 = std::chrono::steady_clock::now();
        if (sim::current_block() == block)
            continue;
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        (sim::video_stats().frames == s.frames ? r->kept : r->decoded).push_back(ms);
    }
    r->held = heap_in_use() - before;
    r->cached = sim::video_stats().cached_bytes;
    // The search ends before the receiver is reset under the module, which
    // would otherwise keep places in memory the reset took back.
    TAP_EventHandler(0x0100, kClose, 0);
    sim::reset();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::string work = argc > 1 ? argv[1] : "/tmp/kesmor-bench-video";
    sim::set_disk_root(work + "/disk");
    std::printf(
        "Random presses of Left, Right, Up, Down and undo through the module over a\n"
        "five-minute clip played from its middle (paused, %u bytes per block), %d presses,\n"
        "those that moved the playback counted; the time runs from the key to the\n"
        "composed screen. Decoded: the frame was sought and decoded; kept: it was shown\n"
        "before and kept. Memory: the heap held while the file is played, of it the kept\n"
        "pictures.\n\n",
        kBlockBytes, kPresses);
    std::printf("| clip | size | decoded | median ms | p95 ms | max ms | kept | median ms | "
                "memory MiB | of it pictures |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Kind &k : kinds()) {
        std::string error;
        std::string path = clips::cached(work + "/clips", k.recipe, &error);
        Result r;
        if (path.empty() || !run(path, &r)) {
            std::fprintf(stderr, "bench_video: %s %s: %s\n", clips::name(k.recipe), k.name,
                         error.c_str());
            return 1;
        }
        std::printf("| %s | %s | %zu | %.1f | %.1f | %.1f | %zu | %.1f | %.1f | %.1f |\n",
                    clips::name(k.recipe), k.name, r.decoded.size(), percentile(r.decoded, 0.5),
                    percentile(r.decoded, 0.95), percentile(r.decoded, 1.0), r.kept.size(),
                    percentile(r.kept, 0.5), double(r.held) / (1 << 20),
                    double(r.cached) / (1 << 20));
    }
    return 0;
}
