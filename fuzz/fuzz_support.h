// What the fuzz targets share: a failure that stops the run at once, and
// the receiver's disk. A failure traps: the module's own abort() parks the
// application thread for good, so libFuzzer would only see a timeout.
#ifndef KESMOR_FUZZ_FUZZ_DISK_H
#define KESMOR_FUZZ_FUZZ_DISK_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "sim.h"

namespace fuzz
{

[[noreturn]] inline void fail(const char *target, const char *what, const std::string &detail)
{
    fprintf(stderr, "%s fuzz: %s\n%s\n", target, what, detail.c_str());
    __builtin_trap();
}

// Points the host's disk at the folder KESMOR_FUZZ_DISK names (fuzz/run.sh
// gives each target one of its own, in memory when it can), else at a
// fresh temporary folder.
inline void use_disk(const char *target)
{
    const char *given = getenv("KESMOR_FUZZ_DISK");
    std::string folder = std::string("/tmp/kesmor-fuzz-") + target + "-XXXXXX";
    if (!given && !mkdtemp(&folder[0]))
        fail(target, "no temporary folder", folder);
    sim::set_disk_root(given ? given : folder);
}

} // namespace fuzz

#endif
