// The time to encode one screen as PNG, at the emulator's setting (zlib
// level 1, no row filter) against other settings, on a realistic
// screen: the programme picture with the settings menu over it. Prints one
// markdown table row per setting: median and 95th percentile in ms, size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "png_fast.h"
#include "runner.h"
#include "sim.h"

int main()
{
    // The module loaded as the emulator loads it, its menu opened by the
    // host's command.
    runner::Session session;
    session.set_trace([](const std::string &) {});
    std::string error;
    if (!session.load(BENCH_PNG_MODULE, &error)) {
        std::fprintf(stderr, "bench_png: %s\n", error.c_str());
        return 1;
    }
    for (const char *step : {"uptime 30.00 30.00", "start", "play recording 60:00 360000 at 120000",
                             "command 2", "expect menu open"}) {
        runner::Outcome o = session.step(step);
        if (o.code != runner::RUN_OK) {
            std::fprintf(stderr, "bench_png: %s: %s\n", step, o.message.c_str());
            return 1;
        }
    }
    const uint32_t *screen = sim::screen_pixels();
    struct Setting {
        const char *name;
        int level;
        emu::RowFilter filter;
    } settings[] = {
        {"zlib level 1, no row filter (the emulator's)", 1, emu::RowFilter::None},
        {"zlib level 1, Sub row filter", 1, emu::RowFilter::Sub},
        {"libpng defaults (level 6, adaptive filters)", 6, emu::RowFilter::Default},
    };
    const int runs = 100;
    for (const Setting &s : settings) {
        std::vector<double> ms;
        std::string png;
        for (int i = 0; i < runs; i++) {
            auto t0 = std::chrono::steady_clock::now();
            if (!emu::png_encode(screen, sim::kScreenW, sim::kScreenH, &png, s.level, s.filter))
                return 1;
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("| PNG encoding of one screen, %s | %.2f ms | %.2f ms | %zu KiB |\n", s.name,
                    ms[runs / 2], ms[runs * 95 / 100], png.size() / 1024);
    }
    // Composing the screen anew, as after every jump: the picture for the
    // new position, plane 0 and the menu over it.
    std::vector<double> ms;
    for (int i = 0; i < runs; i++) {
        sim::play_recording(60, 0, 360000, 120000 + 100 * uint32_t(i + 1));
        auto t0 = std::chrono::steady_clock::now();
        screen = sim::screen_pixels();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("| composing the screen for a new position (picture, plane 0, regions) | %.2f ms | "
                "%.2f ms | |\n",
                ms[runs / 2], ms[runs * 95 / 100]);
    return 0;
}
