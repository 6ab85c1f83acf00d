// The texts of a copy read whole: its header must be the one INICopyHeader
// writes for exactly the two texts that follow it, each of the length the
// header gives, the old one's own length no longer than that.
#include <string.h>

#include "tapini.h"

// The decimal number at p; past its end in *end. Digits beyond 32 bits
// wrap, and the header written for the wrapped value then differs.
static uint32_t number(const char *p, const char **end)
{
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    *end = *p ? p + 1 : p; // past the separator, which the comparison checks
    return value;
}

uint32_t INICopyText(const char *copy, uint32_t size, const char **text, uint32_t *old_length)
{
    const char *end = static_cast<const char *>(memchr(copy, '\n', size));
    if (!end || end - copy >= INI_COPYHEAD - 1)
        return INI_NOT_A_COPY;
    uint32_t head = static_cast<uint32_t>(end - copy) + 1;
    char line[INI_COPYHEAD];
    memcpy(line, copy, head);
    line[head] = '\0';
    const char *p = line + 12; // after "kesmor copy "; a shorter line fails below
    if (head < 13)
        return INI_NOT_A_COPY;
    uint32_t length = number(p, &p);
    uint32_t old = number(p, &p);
    uint32_t check = number(p, &p);
    char expected[INI_COPYHEAD];
    if ((size - head) / 2 != length || (size - head) % 2 || old > length ||
        INICopyHeader(expected, length, old, check) != head || memcmp(expected, copy, head) ||
        INIChecksum(copy + head, size - head) != check)
        return INI_NOT_A_COPY;
    *text = copy + head;
    *old_length = old;
    return length;
}
