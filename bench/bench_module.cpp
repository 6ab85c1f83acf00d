#include "bench_module.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <valgrind/callgrind.h>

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
    // The module names its host library "../../tapapi/libtap.so": from
    // <work>/receiver/ProgramFiles/Auto that is the host already loaded.
    std::string top = work + "/receiver";
    for (const std::string &d : {work, top, top + "/tapapi", top + "/ProgramFiles",
                                 top + "/ProgramFiles/Auto", work + "/disk"})
        mkdir(d.c_str(), 0777);
    std::string link = top + "/tapapi/libtap.so";
    unlink(link.c_str());
    if (symlink(KESMOR_HOST_LIBRARY, link.c_str()) != 0)
        die("cannot link " + link);
    if (chdir((top + "/ProgramFiles/Auto").c_str()) != 0)
        die("cannot enter " + top);
    sim::set_disk_root(work + "/disk");
    sim::remove_tree("/ProgramFiles");
    sim::reset();
    Module m;
    m.handle = dlopen(KESMOR_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!m.handle)
        die(dlerror());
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

void begin()
{
    CALLGRIND_ZERO_STATS;
}

void end(const char *name)
{
    CALLGRIND_DUMP_STATS_AT(name);
}

bool under_valgrind()
{
    return RUNNING_ON_VALGRIND != 0;
}

} // namespace bench
