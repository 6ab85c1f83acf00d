#include "bench_module.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <valgrind/callgrind.h>

#include "load.h"
#include "sim.h"

namespace bench
{

[[noreturn]] static void die(const std::string &what)
{
    fprintf(stderr, "bench: %s\n", what.c_str());
    exit(2);
}

Module load(const std::string &work)
{
    for (const std::string &d : {work, work + "/disk"})
        mkdir(d.c_str(), 0777);
    sim::set_disk_root(work + "/disk");
    sim::remove_tree("/ProgramFiles");
    sim::reset();
    Module m;
    std::string error;
    m.handle = runner::load_like_receiver(KESMOR_MODULE_FILE, KESMOR_HOST_LIBRARY,
                                          work + "/receiver", &error);
    if (!m.handle)
        die(error);
    m.main = reinterpret_cast<int (*)()>(symbol(m, "TAP_Main"));
    m.event =
        reinterpret_cast<uint32_t (*)(uint32_t, uint32_t, uint32_t)>(symbol(m, "TAP_EventHandler"));
    return m;
}

void *symbol(const Module &m, const char *name)
{
    void *p = dlsym(m.handle, name);
    if (!p)
        die(std::string("the module lacks ") + name);
    return p;
}

// Collection is off outside the stretches (scripts/bench starts callgrind
// with --collect-atstart=no): a dump then holds exactly the stretch, where
// zeroing the counters would leave the cost of calls that were under way.
void begin()
{
    CALLGRIND_TOGGLE_COLLECT;
}

void end(const char *name)
{
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name);
}

bool under_valgrind()
{
    return RUNNING_ON_VALGRIND != 0;
}

} // namespace bench
