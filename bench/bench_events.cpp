// Host calls per event, and the stretches that callgrind measures per
// event: every kind of event the module serves, each from the state in
// which it normally comes, with the count of every host operation it made
// (the replacement host's call counts). The heap blocks held while a search
// runs and at rest are printed too.
//
// Run natively it prints the figures as markdown tables (the host's call
// counts with logging and rendering off); under valgrind --tool=callgrind each
// event is also dumped under its name (scripts/bench sums the dumps per
// object file). A plain loop over the 6750 pixels that the other-display
// test reads is measured in the same run, for comparison.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "bench_module.h"
#include "sim.h"

namespace
{

bench::Module g_module;
bool g_print = false;   // figures are printed in this pass
bool g_measure = false; // stretches are dumped in this pass
std::string g_heap;     // the heap's rows, printed after the events

const uint32_t kLeft = app::kKeyLeft, kUp = app::kKeyUp, kRight = app::kKeyRight,
               kDown = app::kKeyDown;
const uint32_t kUndo = app::kKeyUndo, kClose = app::kKeyClose, kUnmapped = 0x10001;

uint32_t key(uint32_t code)
{
    return g_module.event(0x0100, code, 0);
}

void idle()
{
    g_module.event(0x0000, 0, 0);
}

void command(uint32_t n)
{
    g_module.event(0x0B00, n, 0);
}

std::map<std::string, uint32_t> counts()
{
    std::map<std::string, uint32_t> out;
    for (const auto &c : sim::call_counts())
        out[c.first] = c.second;
    return out;
}

// One measured event: its host calls, and its callgrind dump.
void measure(const char *name, const std::function<void()> &event)
{
    std::map<std::string, uint32_t> before = counts();
    sim::MemStats m0 = sim::mem_stats();
    if (g_measure)
        bench::begin();
    event();
    if (g_measure)
        bench::end(name);
    if (!g_print)
        return;
    sim::MemStats m1 = sim::mem_stats();
    uint32_t total = 0;
    std::string ops;
    for (const auto &c : counts()) {
        uint32_t n = c.second - before[c.first];
        if (n == 0)
            continue;
        total += n;
        std::string op = c.first.compare(0, 4, "TAP_") == 0 ? c.first.substr(4) : c.first;
        ops += (ops.empty() ? "" : ", ") + op + (n > 1 ? " " + std::to_string(n) : "");
    }
    printf("| %s | %u | %u | %s |\n", name, total, m1.allocs - m0.allocs, ops.c_str());
}

// The other-display test's reads done the plain way: every fourth pixel of
// every fourth row of the 360 x 300 rectangle at (0, 80) of a 720-pixel
// wide plane, stopping at the first one that is not 0.
__attribute__((noinline)) int plain_reads(const volatile uint32_t *plane)
{
    for (uint32_t y = 80; y < 380; y += 4)
        for (uint32_t x = 0; x < 360; x += 4)
            if (plane[y * 720 + x] != 0)
                return 1;
    return 0;
}

void footprint(const char *when)
{
    if (!g_print)
        return;
    sim::MemStats m = sim::mem_stats();
    g_heap += std::string("| ") + when + " | " + std::to_string(m.blocks) + " | " +
              std::to_string(m.bytes) + " |\n";
}

void pass()
{
    sim::remove_tree("/ProgramFiles");
    sim::reset();
    sim::set_logging(false);
    sim::set_rendering(false);
    // The fourteen settings at their defaults as the menu would write them:
    // the start and the menu's close read it, the close with a change
    // rewrites it.
    std::string file;
    for (const app::Setting &e : app::settings())
        file += std::string(e.key) + "=" + std::to_string(e.value) + "\r\n";
    sim::write_file(app::kSettingsFile, file);
    g_module.main();
    sim::play_recording(60, 0, 360000, 100000);
    if (g_print)
        printf("| event | calls | allocs | host operations |\n|---|---:|---:|---|\n");

    measure("first Right press of a search", [] { key(kRight); });
    measure("later Right press (window shown)", [] { key(kRight); });
    measure("fixed jump, Up (window shown)", [] { key(kUp); });
    footprint("while a search runs (4 entries, window)");
    measure("undo (3 entries left)", [] { key(kUndo); });
    measure("idle event, window before its time-out", [] { idle(); });
    key(kUndo);
    key(kUndo);
    measure("last undo (ends the search)", [] { key(kUndo); });
    footprint("at rest after the search");
    key(kLeft);
    sim::advance(100 * 31);
    measure("idle event, window time-out passed", [] { idle(); });
    measure("idle event, no window", [] { idle(); });

    sim::set_state(1, 0);
    measure("key handed back at the state gate", [] { key(kRight); });
    sim::set_state(0, 0x1f);
    sim::plane0_fill(0, 80, 1, 1, 0xff808080);
    measure("key handed back, other display at 1st sample", [] { key(kRight); });
    sim::plane0_clear();
    sim::plane0_fill(356, 376, 1, 1, 0xff808080);
    measure("key handed back, other display at last sample", [] { key(kRight); });
    sim::plane0_clear();
    measure("key not in the map, through every gate", [] { key(kUnmapped); });
    TYPE_OsdBaseInfo base;
    memset(&base, 0, sizeof base);
    TAP_Osd_GetPlaneBaseInfo(&base, 0);
    const volatile uint32_t *plane = static_cast<const uint32_t *>(base.frameBuffer);
    measure("plain loop over the same 6750 pixels", [plane] { plain_reads(plane); });

    measure("host command 2: settings menu opens", [] { command(2); });
    measure("menu key, Down (cursor)", [] { key(kDown); });
    measure("menu key, Right (value)", [] { key(kRight); });
    key(kLeft); // back to the value read: nothing to save
    measure("menu close, nothing changed", [] { key(kClose); });
    command(2);
    key(kRight); // remote_type changes
    measure("menu close, one setting changed (save)", [] { key(kClose); });
    footprint("at rest after the menu");
}

} // namespace

int main(int argc, char **argv)
{
    g_module = bench::load(argc > 1 ? argv[1] : "/tmp/kesmor-bench-events");
    pass(); // warms up the host's and the C library's first-use paths
    g_print = !bench::under_valgrind() || (argc > 2 && strcmp(argv[2], "--print") == 0);
    g_measure = bench::under_valgrind();
    pass();
    if (g_print)
        printf("\n| heap held | blocks | bytes |\n|---|---:|---:|\n%s", g_heap.c_str());
    return 0;
}
