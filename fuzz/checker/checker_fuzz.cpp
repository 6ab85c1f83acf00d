// Fuzz target of the checker: for any file text, the checker's table of
// effective settings equals what the module's config_init loads, every
// setting taken from the file is explained on its line, and every finding
// has a code and names a line of the file and a column within it. Built
// with the fuzz preset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app.h"
#include "config.h"
#include "explained.h"
#include "report.h"
#include "sim.h"

namespace
{

CONFIG loaded[14]; // the table as the module has it at load
std::string disk;

[[noreturn]] void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "checker fuzz: %s: %s\n", what, detail.c_str());
    __builtin_trap();
}

// The receiver's disk: KESMOR_FUZZ_DISK when given (fuzz/run.sh gives a
// scratch folder that it removes), else a fresh temporary folder.
bool start_up()
{
    const char *given = std::getenv("KESMOR_FUZZ_DISK");
    char folder[] = "/tmp/kesmor-ini-fuzz-XXXXXX";
    if (!given && !mkdtemp(folder))
        fail("no temporary folder", folder);
    disk = given ? given : folder;
    sim::set_disk_root(disk);
    sim::reset();
    sim::set_logging(false);
    std::memcpy(loaded, config, sizeof loaded);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = start_up();
    (void)ready;
    std::string text(reinterpret_cast<const char *>(data), size);
    sim::set_disk_root(disk);
    // Only this file: a settings file left in the current directory by an
    // earlier run, or by another target on the same disk, would win over it.
    sim::remove_tree("/ProgramFiles");
    if (!sim::write_file(app::kSettingsFile, text) || !sim::set_cwd("/ProgramFiles"))
        fail("cannot set up the disk", disk);
    std::memcpy(config, loaded, sizeof config);
    config_init();
    int32_t module[14];
    for (int i = 0; i < 14; i++)
        module[i] = config[i].value;

    std::memcpy(config, loaded, sizeof config);
    kesmor_ini::Report r = kesmor_ini::check_file(disk + app::kSettingsFile, true);
    if (!r.error.empty())
        fail("the checker refused the file", r.error);
    for (const kesmor_ini::Setting &s : r.settings) {
        if (s.value != module[s.entry])
            fail("the checker's value differs from the module's",
                 s.key + ": checker " + std::to_string(s.value) + ", module " +
                     std::to_string(module[s.entry]));
        if (s.from_file && !kesmor_ini::explained(r, s))
            fail("a setting from the file is not explained on its line", s.key);
    }
    for (const kesmor_ini::Line &l : r.lines) {
        if (l.number < 1 || l.findings.empty())
            fail("a line without findings", l.text);
        for (const kesmor_ini::Finding &f : l.findings)
            if (f.line != l.number || f.column < 1 || size_t(f.column) > l.text.size() + 1 ||
                !f.code || !*f.code)
                fail("a finding without its code, line and column", f.message);
    }
    return 0;
}
