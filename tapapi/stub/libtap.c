/*
 * Link-time stand-in for the receiver's interface library.
 *
 * It defines every host operation of tap_ops.h as a pointer-sized variable
 * of the operation's name and nothing else, so that the module records
 * these names as imports and the library's path as a needed library. It is
 * never loaded: at run time the receiver (or the replacement host) provides
 * the real variables.
 */
#include <stddef.h>

#define TAP_OP(result, name, params) void *name = NULL;
#include "tap_ops.h"
#undef TAP_OP
