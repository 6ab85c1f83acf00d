// The checker against the module's own read of the same settings file, on
// the shapes of file that an adversary would choose (a key repeated on one
// line, a long line, many keys, every key on every line) from 128 KiB to
// 1 MiB: the module's start reading the file (config_init through the
// replacement host's disk) and kesmor-ini check (read, explain, report as
// text). Native times, the best of several runs of each; the ratio is what
// the checker is held to (at most 3).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "report.h"
#include "sim.h"

namespace
{

struct Shape {
    const char *name;
    std::string (*make)(size_t bytes);
};

std::string repeated(const std::string &unit, size_t bytes)
{
    std::string s;
    s.reserve(bytes + unit.size());
    while (s.size() < bytes)
        s += unit;
    s.resize(bytes);
    return s;
}

std::string every_key(const char *between)
{
    std::string s;
    for (const app::Setting &e : app::settings())
        if (e.key)
            s += std::string(e.key) + "=" + std::to_string(e.value) + between;
    return s;
}

const Shape kShapes[] = {
    {"\" timeout=1\" repeated on one line", [](size_t n) { return repeated(" timeout=1", n); }},
    {"\"timeout=1\" on every line", [](size_t n) { return repeated("timeout=1\r\n", n); }},
    {"one long line, then a setting",
     [](size_t n) { return std::string(n - 13, 'a') + "\r\ntimeout=1\r\n"; }},
    {"all fourteen keys on every line",
     [](size_t n) { return repeated(every_key(" ") + "\r\n", n); }},
    {"all fourteen keys, one a line, repeated",
     [](size_t n) { return repeated(every_key("\r\n"), n); }},
};

double best_ms(int runs, void (*run)(void *), void *arg)
{
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        auto t0 = std::chrono::steady_clock::now();
        run(arg);
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

struct Run {
    std::string disk, file;
    CONFIG at_load[14];
    size_t out = 0;
};

void module_reads(void *arg)
{
    Run *r = static_cast<Run *>(arg);
    sim::set_disk_root(r->disk);
    if (!sim::set_cwd("/ProgramFiles"))
        std::abort();
    std::memcpy(config, r->at_load, sizeof config);
    config_init();
}

void checker_reads(void *arg)
{
    Run *r = static_cast<Run *>(arg);
    kesmor_ini::Report report = kesmor_ini::check_file(r->file);
    std::string text;
    kesmor_ini::print_text(report, false, &text);
    r->out = text.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_checker WORK_FOLDER\n");
        return 2;
    }
    Run r;
    std::string work = argv[1];
    r.disk = work + "/disk";
    r.file = work + "/kesmor.ini";
    std::memcpy(r.at_load, config, sizeof config);
    sim::set_disk_root(r.disk);
    sim::reset();
    sim::set_logging(false);
    std::printf("| file | bytes | module's read | kesmor-ini check | check / read | report |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    double worst = 0;
    for (const Shape &shape : kShapes)
        for (size_t kib : {128, 256, 512, 1024}) {
            std::string text = shape.make(kib * 1024);
            sim::set_disk_root(r.disk); // the checker points the host at its own copy
            if (!sim::write_file("/ProgramFiles/Settings/kesmor.ini", text))
                return 1;
            std::ofstream(r.file, std::ios::binary) << text;
            int runs = kib <= 256 ? 7 : 5;
            double module = best_ms(runs, module_reads, &r);
            double checker = best_ms(runs, checker_reads, &r);
            worst = std::max(worst, checker / module);
            std::printf("| %s | %zu | %.2f ms | %.2f ms | %.2f | %.1f MB |\n", shape.name,
                        text.size(), module, checker, checker / module, double(r.out) / 1e6);
        }
    std::printf("\nThe largest ratio: %.2f (at most 3 is the aim).\n", worst);
    return 0;
}
