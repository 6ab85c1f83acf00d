// 32-bit FNV-1a over the bytes of a text: the copy's check that it was
// written whole and unchanged.
#include "tapini.h"

uint32_t INIChecksum(const char *text, uint32_t length)
{
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < length; i++) {
        hash ^= static_cast<uint8_t>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}
