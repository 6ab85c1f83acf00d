// The exported host operations: one pointer variable per operation of the
// list, each pointing at the simulation. The pointers are constants set at
// load, so nothing runs before the module's first call.
//
// The host can play a receiver that lacks the operations this project
// added (TAP_OPTIONAL in tap_ops.h): their variables are then null, which
// is what the module sees of a weak import that the receiver's library
// does not define. Built with TAPAPI_LISTED_ONLY, the library does not
// define them at all: the host of a receiver with the listed ones only.
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "sim.h"

#ifdef TAPAPI_LISTED_ONLY
// The added operations get names of their own, so the library exports no
// symbol of theirs.
#define TAP_Hdd_GetCurrentDir kesmor_host_absent_GetCurrentDir
#define TAP_Hdd_Rename kesmor_host_absent_Rename
#endif

extern "C" {
#define TAP_OP(result, name, params) result(*name) params = host::sim_##name;
#include "tap_ops.h"
#undef TAP_OP
}

namespace sim
{

bool listed_only()
{
#ifdef TAPAPI_LISTED_ONLY
    return true;
#else
    return false;
#endif
}

void offer_added_ops(bool rename, bool current_dir)
{
    if (listed_only())
        rename = current_dir = false;
    TAP_Hdd_Rename = rename ? host::sim_TAP_Hdd_Rename : nullptr;
    TAP_Hdd_GetCurrentDir = current_dir ? host::sim_TAP_Hdd_GetCurrentDir : nullptr;
}

bool offers_rename()
{
    return TAP_Hdd_Rename != nullptr;
}

bool offers_current_dir()
{
    return TAP_Hdd_GetCurrentDir != nullptr;
}

} // namespace sim

namespace host
{

// The kind of receiver at reset: KESMOR_HOST_LACKS names the added
// operations the host goes without ("rename", "current_dir" or both,
// separated by a comma), so that a whole test binary runs on that kind.
void ops_reset()
{
    const char *lacks = std::getenv("KESMOR_HOST_LACKS");
    bool rename = !lacks || !std::strstr(lacks, "rename");
    bool current_dir = !lacks || !std::strstr(lacks, "current_dir");
    sim::offer_added_ops(rename, current_dir);
}

} // namespace host
