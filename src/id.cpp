// The module's identity, read by the host before it starts the module.
//
// Each object is alone in its own section, which is allocated, read-only
// and 4-byte aligned: the objects are const and hold no addresses, so they
// need no relocation and the sections stay free of the write flag. Text
// fields are zero-filled to their full width. Module code never reads them.
#include <stdint.h>

#include "kesmor_version.h"

#define TAP_IDENTITY(name)                                                                         \
    extern "C" __attribute__((section(name), aligned(4), used, visibility("default"))) const

// "TFAPMIPS" without a NUL, then the little-endian value 0x10; the rest 0.
TAP_IDENTITY("._tap_header")
unsigned char __tap_Header__[32] = {
    'T', 'F', 'A', 'P', 'M', 'I', 'P', 'S', 0x10, 0, 0, 0,
};

// The application's identifier.
TAP_IDENTITY("._tap_id") uint32_t __tap_ud__ = 0x8E5A0113u;

TAP_IDENTITY("._tap_program_name") char __tap_program_name__[64] = KESMOR_PROGRAM_NAME;

TAP_IDENTITY("._tap_author_name") char __tap_author_name__[64] = "kesmor developers";

TAP_IDENTITY("._tap_description")
char __tap_description__[128] = "Binary search or fixed jump skipper";

// Build date and time: "Mmm dd yyyy" directly followed by "hh:mm:ss".
TAP_IDENTITY("._tap_etcinfo") char __tap_etc_str__[64] = __DATE__ __TIME__;
