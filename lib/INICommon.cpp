// How far two texts run alike: the store's one comparison of bytes, for a
// file read back, a stopped rewrite and a copy's header alike.
#include "tapini.h"

uint32_t INICommon(const char *a, const char *b, uint32_t length)
{
    uint32_t same = 0;
    while (same < length && a[same] == b[same])
        same++;
    return same;
}
