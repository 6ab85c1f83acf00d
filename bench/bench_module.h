// The built module loaded into the replacement host the way the receiver
// loads it, for the benchmark programs: the module and the host are then
// separate objects (kesmor.so, libtap.so), so that an instruction count can
// be split between them.
#ifndef KESMOR_BENCH_MODULE_H
#define KESMOR_BENCH_MODULE_H

#include <stdint.h>

#include <string>

namespace bench
{

struct Module {
    int (*main)();
    uint32_t (*event)(uint32_t, uint32_t, uint32_t);
    void *handle;
};

// Loads the module (the receiver's layout is made under work) and gives the
// host a fresh disk folder below work. Exits with a message on failure.
Module load(const std::string &work);
// A symbol of the loaded module, or exits.
void *symbol(const Module &m, const char *name);

// Marks one measured stretch: run between begin() and end(name); under
// callgrind (started with --collect-atstart=no) collection is on only
// between the two, and the counts of the stretch are dumped under name.
void begin();
void end(const char *name);
bool under_valgrind();

} // namespace bench

#endif
