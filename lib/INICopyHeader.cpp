// The header line of a copy: "kesmor copy <length> <old length> <check>" in
// decimal and a line feed, so that a person who finds the file sees what
// it is.
#include <string.h>

#include "tapini.h"

uint32_t INICopyHeader(char *buffer, uint32_t length, uint32_t old_length, uint32_t check)
{
    TAP_SPrint(buffer, "kesmor copy %lu %lu %lu\n", static_cast<unsigned long>(length),
               static_cast<unsigned long>(old_length), static_cast<unsigned long>(check));
    return static_cast<uint32_t>(strlen(buffer));
}
