// Benchmark of video playback in the host: the time from a key of a search
// to the new frame on the screen (the module's move, the seek and decode,
// the composition of the screen) over random presses, for each kind of
// clip, and the memory the decoder holds; then the decoder's seeks side by
// side with an exact seek from a key-frame index built beforehand (the
// anchor, bench_anchor.h), over the same times in one run, with the
// memory each holds. Prints markdown tables.
//
//   bench_video [work folder]   clips are made there on first use
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app.h"
#include "bench_anchor.h"
#include "clip.h"
#include "main.h"
#include "sim.h"
#include "video/video.h"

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

// ---- seeks against the anchor ------------------------------------------

constexpr int kSeeks = 300;

struct SeekKind {
    const char *name;
    clips::Recipe recipe;
};

clips::Recipe sd(clips::Codec codec, clips::Container container, int gop, int b_frames,
                 int width = 720)
{
    clips::Recipe r{codec, container, 180, 25, gop, b_frames};
    r.width = width;
    r.height = 576;
    return r;
}

std::vector<SeekKind> seek_kinds()
{
    using clips::Codec;
    using clips::Container;
    return {{"MPEG-2 TS, 0.48 s", sd(Codec::Mpeg2, Container::Ts, 12, 2)},
            {"MPEG-2 TS 352 x 576, 0.48 s", sd(Codec::Mpeg2, Container::Ts, 12, 2, 352)},
            {"H.264 TS, 2 s", sd(Codec::H264, Container::Ts, 50, 3)},
            {"H.264 TS, 10 s", sd(Codec::H264, Container::Ts, 250, 3)},
            {"H.264 MP4, 2 s", sd(Codec::H264, Container::Mp4, 50, 3)},
            {"H.264 MP4, 10 s", sd(Codec::H264, Container::Mp4, 250, 3)},
            {"HEVC TS, 2 s", sd(Codec::Hevc, Container::Ts, 50, 2)}};
}

// The times a search asks for: from a random place, jumps that halve from
// three minutes down to a few seconds, each way at random.
std::vector<int64_t> search_times(int64_t length_ms)
{
    std::mt19937 random(3);
    std::vector<int64_t> times;
    while (times.size() < size_t(kSeeks)) {
        int64_t at = int64_t(random() % uint64_t(length_ms));
        for (int64_t step = 180000; step >= 2000 && times.size() < size_t(kSeeks); step /= 2) {
            at += random() % 2 ? step : -step;
            at = std::max<int64_t>(0, std::min<int64_t>(at, length_ms - 1));
            times.push_back(at);
        }
    }
    return times;
}

int number(const uint32_t *picture)
{
    return clips::read_number([&](int x, int y) { return picture[size_t(y) * 720 + size_t(x)]; });
}

struct SeekResult {
    std::vector<double> ours, anchor;
    long ours_peak = -1, anchor_peak = -1; // KiB
    int differ = 0;                        // times whose frames differ
};

// A field of /proc/self/status in KiB, or -1.
long status_kib(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kib = std::atol(line + n + 1);
    if (f)
        std::fclose(f);
    return kib;
}

// The most resident memory that run() adds, in KiB (-1 when it fails):
// run in a child of its own, from the resident size at its start (the
// heap trimmed first) to the high-water mark after it, which the kernel
// resets at the start (clear_refs 5).
template <class Run> long peak_added(Run run)
{
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        malloc_trim(0);
        long added = -1;
        int clear = open("/proc/self/clear_refs", O_WRONLY);
        if (clear >= 0 && write(clear, "5", 1) == 1) {
            long base = status_kib("VmRSS");
            if (run())
                added = status_kib("VmHWM") - base;
        }
        if (write(pipe_fd[1], &added, sizeof added) != ssize_t(sizeof added))
            _exit(1);
        _exit(0);
    }
    close(pipe_fd[1]);
    long added = -1;
    if (pid < 0 || read(pipe_fd[0], &added, sizeof added) != ssize_t(sizeof added))
        added = -1;
    close(pipe_fd[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return added;
}

template <class Picture> double timed(Picture &&picture, const uint32_t **got)
{
    auto t0 = std::chrono::steady_clock::now();
    *got = picture();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

bool run_seeks(const std::string &path, SeekResult *r)
{
    std::string error;
    std::unique_ptr<host::video::Decoder> ours = host::video::Decoder::open(path, &error);
    Anchor anchor;
    if (!ours || !anchor.open(path, &error)) {
        std::fprintf(stderr, "bench_video: %s\n", error.c_str());
        return false;
    }
    std::vector<int64_t> times = search_times(ours->duration_ms());
    for (int64_t ms : times) {
        const uint32_t *a = nullptr, *b = nullptr;
        r->ours.push_back(timed([&] { return ours->picture(ms); }, &a));
        r->anchor.push_back(timed([&] { return anchor.picture(ms); }, &b));
        r->differ += number(a) != number(b);
    }
    ours.reset();
    // The memory each adds at its peak, opening the file and seeking to
    // the same times, each alone in a child of this process.
    r->ours_peak = peak_added([&] {
        std::string why;
        std::unique_ptr<host::video::Decoder> d = host::video::Decoder::open(path, &why);
        for (int64_t ms : times)
            if (!d || !d->picture(ms))
                return false;
        return true;
    });
    r->anchor_peak = peak_added([&] {
        std::string why;
        Anchor a;
        if (!a.open(path, &why))
            return false;
        for (int64_t ms : times)
            a.picture(ms);
        return true;
    });
    return r->ours_peak >= 0 && r->anchor_peak >= 0;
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
    std::printf(
        "\nSeeks of the host's decoder (`Decoder::picture`) against the anchor: an exact seek\n"
        "from a key-frame index built beforehand by reading the whole file (the last key\n"
        "frame at or before the time, by its byte in a transport stream, else av_seek_frame\n"
        "backward to its timestamp; decoded to the frame; converted to 720 x 576 ARGB).\n"
        "Both open the same %d-second 720 x 576 clip (one row: 352 x 576, as channels of a\n"
        "lower bit rate broadcast) at 25 frames per second and are asked\n"
        "for the same %d times in turn (jumps halving from 3 minutes to 2 seconds from random\n"
        "places); the host's decoder learns its key-frame index while seeking. Memory: the\n"
        "most resident memory each adds, from before it opens the file to the end of the\n"
        "seeks, each run alone in a child process (the kernel's high-water mark of the\n"
        "resident set, reset at the child's start).\n\n",
        180, kSeeks);
    std::printf(
        "| clip, key-frame spacing | median ms | p95 ms | anchor median ms | anchor p95 ms | "
        "p95 / anchor | peak MiB | anchor peak MiB | peak / anchor | frames not the anchor's |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const SeekKind &k : seek_kinds()) {
        std::string error;
        std::string path = clips::cached(work + "/clips", k.recipe, &error);
        SeekResult r;
        if (path.empty() || !run_seeks(path, &r)) {
            std::fprintf(stderr, "bench_video: %s: %s\n", k.name, error.c_str());
            return 1;
        }
        double p95 = percentile(r.ours, 0.95), anchor_p95 = percentile(r.anchor, 0.95);
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f | %d |\n", k.name,
                    percentile(r.ours, 0.5), p95, percentile(r.anchor, 0.5), anchor_p95,
                    p95 / anchor_p95, double(r.ours_peak) / 1024, double(r.anchor_peak) / 1024,
                    double(r.ours_peak) / double(r.anchor_peak), r.differ);
    }
    return 0;
}
