// Fuzz target that reads the settings back after a save: any file text,
// any changes made in the menu, up to two faults of the host (refused
// allocations, refused disk operations, the disk losing power) during the
// menu's close, then a fresh start's config_init. Without a fault every
// changed setting reads its new value and every other one what it read
// before; with faults the file reads wholly as before or wholly as new. No
// line of the old text that holds no setting is lost, and nothing is held.
//
// Input: a flags byte (bit 0: the file is in /ProgramFiles rather than in
// /ProgramFiles/Settings; bits 1-2: the number of faults, at most two),
// two bytes per fault (its kind and which one of that kind), a count of
// changes and three bytes per change (the entry and a value within its
// range), then the file's text.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "config.h"
#include "fuzz_support.h"
#include "main.h"
#include "settings_lines.h"
#include "sim.h"
#include "tapini.h"

namespace
{

const char kSettingsPath[] = "/ProgramFiles/Settings/kesmor.ini";
const char kProgramPath[] = "/ProgramFiles/kesmor.ini";
const uint32_t kCloseKey = 0x10017;
// The application's current directory: one without a settings file, so
// that the file is looked for in /ProgramFiles and its Settings folder.
const char kElsewhere[] = "/DataFiles";

CONFIG loaded[14]; // the table as the module loads it

[[noreturn]] void fail(const char *what, const std::string &detail)
{
    fuzz::fail("read-back", what, detail);
}

bool start_up()
{
    fuzz::use_disk("readback");
    sim::reset();
    sim::set_logging(false);
    sim::set_rendering(false);
    if (!sim::write_file(std::string(kElsewhere) + "/other.rec", "x"))
        fail("cannot make", kElsewhere);
    memcpy(loaded, config, sizeof loaded);
    return true;
}

// One fault: a disk operation of a kind (every kind the host can arm, the
// wrong lengths of TAP_Hdd_Flen included), an allocation (kAllocFault) or
// the disk stopping (kHaltFault), after nth of its kind counted from the
// close's start.
struct Fault {
    int kind;
    uint32_t nth;
};
const int kAllocFault = sim::kDiskOpKinds;
const int kHaltFault = sim::kDiskOpKinds + 1;

void arm(const Fault &f, bool second)
{
    if (f.kind < kAllocFault) {
        sim::DiskOp op = static_cast<sim::DiskOp>(f.kind);
        second ? sim::disk_fail_also(op, f.nth) : sim::disk_fail_nth(op, f.nth);
    } else if (f.kind == kAllocFault) {
        second ? sim::mem_fail_also(f.nth) : sim::mem_fail_nth(f.nth);
    } else {
        sim::disk_halt_after(f.nth - 1);
    }
}

std::string file_text(const char *path, bool *exists)
{
    std::string text;
    *exists = sim::read_file(path, &text);
    return text;
}

// The file that a start reads: the settings directory's over /ProgramFiles'.
std::string read_at_start()
{
    bool exists = false;
    std::string text = file_text(kSettingsPath, &exists);
    return exists ? text : file_text(kProgramPath, &exists);
}

void read_fresh(int32_t (&out)[14])
{
    memcpy(config, loaded, sizeof config);
    config_init();
    for (int i = 0; i < 14; i++)
        out[i] = config[i].value;
}

std::string describe(const int32_t (&a)[14], const int32_t (&b)[14])
{
    std::string s;
    for (int i = 0; i < 14; i++)
        if (a[i] != b[i])
            s += std::string(loaded[i].name) + " " + std::to_string(a[i]) + " / " +
                 std::to_string(b[i]) + "\n";
    return s;
}

void check_released(const char *when)
{
    sim::MemStats m = sim::mem_stats();
    if (m.blocks != 0 || m.bad_frees != 0 || INIBuffer || TAPDirStackDepth != -1)
        fail("memory or directory stack held", when);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = start_up();
    (void)ready;
    fuzz::Bytes in(data, size);
    uint8_t flags = in.byte();
    const char *path = flags & 1 ? kProgramPath : kSettingsPath;
    int faults = (flags >> 1) & 3;
    faults = faults > 2 ? 2 : faults;
    Fault armed[2] = {};
    for (int i = 0; i < faults; i++) {
        armed[i].kind = in.byte() % (kHaltFault + 1);
        armed[i].nth = 1 + in.byte() % 48u;
    }
    int32_t wanted[14];
    bool change[14] = {};
    int changes = in.byte() % 15;
    for (int i = 0; i < changes; i++) {
        int entry = in.byte() % 14;
        uint32_t v = in.byte() | static_cast<uint32_t>(in.byte()) << 8;
        const CONFIG &e = loaded[entry];
        wanted[entry] = e.min + static_cast<int32_t>(v % static_cast<uint32_t>(e.max - e.min + 1));
        change[entry] = true;
    }
    std::string old_text = in.rest();

    sim::remove_tree("/ProgramFiles/Settings");
    sim::remove_tree(kProgramPath);
    sim::disk_fail_off();
    sim::mem_fail_off();
    if (!sim::set_cwd(kElsewhere))
        fail("cannot enter", kElsewhere);
    if (!sim::write_file(path, old_text))
        fail("cannot write the file", path);

    int32_t before[14], after[14], expected[14];
    read_fresh(before);
    check_released("after loading");
    for (int i = 0; i < 14; i++) {
        if (change[i])
            config[i].value = wanted[i];
        expected[i] = config[i].value;
    }

    TAP_EventHandler(EVT_TAP_COMMAND, 2, 0); // the menu opens
    for (int i = 0; i < faults; i++)
        arm(armed[i], i == 1 && armed[0].kind == armed[1].kind);
    TAP_EventHandler(EVT_KEY, kCloseKey, 0); // and closes: read, change, save
    sim::disk_fail_off();
    sim::mem_fail_off();
    check_released("after saving");
    if (!sim::set_cwd(kElsewhere))
        fail("cannot enter", kElsewhere);

    std::string now = read_at_start();
    now = now.substr(0, now.find('\0')); // the text a start reads
    // The text ends at its first NUL; a last line without a line end is a
    // line all the same.
    std::vector<fuzz::Line> old_lines =
        fuzz::lines(old_text.substr(0, old_text.find('\0')), loaded);
    std::vector<fuzz::Line> new_lines = fuzz::lines(now, loaded);
    const fuzz::Line *lost = fuzz::lost_line(old_lines, new_lines);
    if (lost)
        fail("a line of the old text is lost or moved", lost->text + "\n--- file now:\n" + now);
    read_fresh(after);
    check_released("after reading back");
    bool as_new = memcmp(after, expected, sizeof after) == 0;
    bool as_old = memcmp(after, before, sizeof after) == 0;
    if (!as_new && (faults == 0 || !as_old))
        fail(faults ? "the settings read neither as before nor as saved"
                    : "the settings do not read back as saved (read / saved)",
             describe(after, expected) + "--- file now:\n" + now);
    return 0;
}
