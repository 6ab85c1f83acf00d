// The exported host operations: one pointer variable per operation of the
// list, each pointing at the simulation. The pointers are constants set at
// load, so nothing runs before the module's first call.
#include "host.h"

extern "C" {
#define TAP_OP(result, name, params) result(*name) params = host::sim_##name;
#include "tap_ops.h"
#undef TAP_OP
}
