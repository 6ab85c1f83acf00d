// The texts of a copy read whole: its header must be the one INICopyHeader
// writes for exactly the two texts that follow it, each of the length the
// header gives, the old one's own length no longer than that.
#include <string.h>

#include "tapini.h"

// The decimal number at *p, which is moved past it and the one separator
// after it. Digits beyond 32 bits wrap, and the header written for the
// wrapped value then differs. The copy, read whole, ends in a NUL, and its
// header's line feed stops every number within the header.
static uint32_t number(const char **p)
{
    uint32_t value = 0;
    for (; **p >= '0' && **p <= '9'; ++*p)
        value = value * 10 + static_cast<uint32_t>(**p - '0');
    if (**p == ' ')
        ++*p;
    return value;
}

uint32_t INICopyText(const char *copy, uint32_t size, const char **text, uint32_t *old_length)
{
    // The header's line feed: a NUL before it (the copy read whole ends in
    // one) makes a header that no copy has.
    const char *end = copy + strcspn(copy, "\n");
    if (!*end || end - copy >= INI_COPYHEAD - 1 || end - copy < 12)
        return INI_NOT_A_COPY;
    uint32_t head = static_cast<uint32_t>(end - copy) + 1;
    const char *p = copy + 12; // after "kesmor copy "; compared below
    uint32_t numbers[3];       // L, the old length, the check
    for (uint32_t &n : numbers)
        n = number(&p);
    uint32_t length = numbers[0], old = numbers[1], check = numbers[2];
    char expected[INI_COPYHEAD];
    if ((size - head) / 2 != length || (size - head) % 2 || old > length ||
        INICopyHeader(expected, length, old, check) != head ||
        INICommon(expected, copy, head) != head || INIChecksum(copy + head, size - head) != check)
        return INI_NOT_A_COPY;
    *text = copy + head;
    *old_length = old;
    return length;
}
