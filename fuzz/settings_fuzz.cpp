// Fuzz target of the settings file: any file text is loaded, every setting
// changed and the file saved by the settings menu's own close. Whatever the
// text, every loaded value lies in its range, the save keeps each line it
// did not own, in order, and no memory stays held.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "fuzz_support.h"
#include "keys.h"
#include "settings_lines.h"
#include "sim.h"
#include "tapini.h"

namespace
{

const char *const kPath = app::kSettingsFile;

CONFIG loaded[14]; // the table as the module loads it

[[noreturn]] void fail(const char *what, const std::string &detail)
{
    fuzz::fail("settings", what, detail);
}

bool start_up()
{
    fuzz::use_disk("settings");
    sim::reset();
    sim::set_logging(false);   // the log would only grow; counts stay
    sim::set_rendering(false); // the menu's pixels are not looked at
    memcpy(loaded, config, sizeof loaded);
    return true;
}

void check_kept(const std::string &before, const std::string &after)
{
    std::vector<fuzz::Line> old_lines = fuzz::lines(before, loaded);
    std::vector<fuzz::Line> new_lines = fuzz::lines(after, loaded);
    const fuzz::Line *lost = fuzz::lost_line(old_lines, new_lines);
    if (lost)
        fail("a line the save did not own is lost or moved", lost->text);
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
    // The receiver's full reset redraws the whole screen; the store needs
    // only a clean settings directory and the usual current directory.
    sim::remove_tree(app::kSettingsFolder);
    sim::calls_clear();
    if (!sim::set_cwd("/ProgramFiles"))
        fail("cannot enter", "/ProgramFiles");
    memcpy(config, loaded, sizeof config);
    std::string file(reinterpret_cast<const char *>(data), size);
    if (!sim::write_file(kPath, file))
        fail("cannot write the file", kPath);

    config_init();
    check_released("after loading");
    for (int i = 0; i < 14; i++) {
        const CONFIG &e = config[i];
        if (e.value < e.min || e.value > e.max)
            fail("a loaded value is out of range", std::string(e.name));
        int32_t v = e.value + e.inc; // every setting changes
        config[i].value = v > e.max ? e.min : v;
    }

    // The menu, opened and closed: it saves every setting that changed.
    config_set(0);
    config_chk(KEY_CLOSE);
    check_released("after saving");
    std::string after;
    if (!sim::read_file(kPath, &after))
        fail("the settings file is gone", kPath);
    check_kept(fuzz::as_opened(file), after);
    return 0;
}
