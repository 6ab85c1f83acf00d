// Settings files from a few hundred bytes to 1 MiB, the fourteen keys near
// their end after many other lines (at 64 KiB and 1 MiB also at the start,
// and with line feeds only as well as CR LF): the start's config_init and
// the menu's close with a save on each, and for comparison a plain single pass over
// the same file with libinih, as a user of that common library reads the
// fourteen settings. Run under valgrind --tool=callgrind, each stretch is
// dumped under its name with the file size in it; run natively, the sizes
// and the time of one of each are printed (for orientation only).
#include <ini.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <string>

#include "app.h"
#include "bench_module.h"
#include "sim.h"

namespace
{

// A value for each setting, in the settings table's order.
const char *const kValues[14] = {"0",  "0",  "185", "170", "-170", "-55", "-25",
                                 "25", "55", "35",  "0",   "2",    "2",   "1"};

struct Case {
    size_t size;
    const char *line_end; // "\r\n" or "\n"
    bool keys_first;      // the fourteen before the other lines instead of after them
    const char *name;     // in the stretch's name
};

const Case kCases[] = {
    {0, "\r\n", false, "CRLF"},
    {1024, "\r\n", false, "CRLF"},
    {4096, "\r\n", false, "CRLF"},
    {16384, "\r\n", false, "CRLF"},
    {65536, "\r\n", false, "CRLF"},
    {262144, "\r\n", false, "CRLF"},
    {1048576, "\r\n", false, "CRLF"},
    {65536, "\r\n", true, "CRLF-first"},
    {1048576, "\r\n", true, "CRLF-first"},
    {65536, "\n", false, "LF"},
    {1048576, "\n", false, "LF"},
    {65536, "\n", true, "LF-first"},
    {1048576, "\n", true, "LF-first"},
};

// About size bytes: the fourteen and other settings' lines.
std::string settings_text(const Case &c)
{
    std::string ours;
    for (int i = 0; i < 14; i++)
        ours += std::string(app::settings()[i].key) + "=" + kValues[i] + c.line_end;
    std::string others;
    char line[64];
    for (unsigned n = 0; others.size() + ours.size() < c.size; n++) {
        snprintf(line, sizeof line, "other_setting_%06u=%u%s", n, n * 7919u % 100000u, c.line_end);
        others += line;
    }
    return c.keys_first ? ours + others : others + ours;
}

struct Found {
    int n;
    long value[14];
};

// The reader of a library user: each key compared with the fourteen names.
int on_pair(void *user, const char *section, const char *name, const char *value)
{
    Found *f = static_cast<Found *>(user);
    for (int i = 0; i < 14; i++)
        if (strcasecmp(name, app::settings()[i].key) == 0) {
            f->value[i] = strtol(value, nullptr, 10);
            f->n++;
        }
    return 1;
}

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    std::string work = argc > 1 ? argv[1] : "/tmp/kesmor-bench-settings";
    bench::Module m = bench::load(work);
    auto config_init = reinterpret_cast<void (*)()>(bench::symbol(m, "_Z11config_initv"));
    bool timed = !bench::under_valgrind();
    if (timed)
        printf("%9s %5s %12s %12s %12s   (native times, one run each, for orientation)\n", "bytes",
               "ends", "config_init", "menu save", "libinih");
    for (const Case &c : kCases) {
        sim::reset();
        sim::set_logging(false);
        std::string text = settings_text(c);
        sim::write_file(app::kSettingsFile, text);
        std::string pc_path = sim::disk_root() + app::kSettingsFile;
        std::string tag = " " + std::to_string(text.size()) + " " + c.name;
        for (int round = 0; round < 2; round++) { // the first warms up
            bool measured = round == 1 && !timed;
            double t0 = now();
            if (measured)
                bench::begin();
            config_init();
            if (measured)
                bench::end(("config_init" + tag).c_str());
            double t1 = now();
            m.event(0x0B00, 2, 0);              // the menu
            m.event(0x0100, app::kKeyRight, 0); // remote_type changes
            double t2 = now();
            if (measured)
                bench::begin();
            m.event(0x0100, app::kKeyClose, 0); // close: read, change, save
            if (measured)
                bench::end(("menu save" + tag).c_str());
            double t3 = now();
            Found found = {0, {0}};
            if (measured)
                bench::begin();
            ini_parse(pc_path.c_str(), on_pair, &found);
            if (measured)
                bench::end(("libinih" + tag).c_str());
            double t4 = now();
            if (found.n != 14) {
                fprintf(stderr, "bench: libinih found %d of the 14 keys\n", found.n);
                return 1;
            }
            if (round == 1 && timed)
                printf("%9zu %5s %10.1f us %10.1f us %10.1f us\n", text.size(), c.name,
                       (t1 - t0) * 1e6, (t3 - t2) * 1e6, (t4 - t3) * 1e6);
        }
    }
    return 0;
}
