// The text of a copy read whole: its header must be the one INICopyHeader
// writes for exactly the text that follows it.
#include <string.h>

#include "tapini.h"

static const uint32_t kNotACopy = 0xFFFFFFFFu;

uint32_t INICopyText(const char *copy, uint32_t size, const char **text)
{
    const char *end = static_cast<const char *>(memchr(copy, '\n', size));
    if (!end || end - copy >= INI_COPYHEAD)
        return kNotACopy;
    uint32_t head = static_cast<uint32_t>(end - copy) + 1;
    uint32_t length = size - head;
    char expected[INI_COPYHEAD];
    uint32_t n = INICopyHeader(expected, length, INIChecksum(copy + head, length));
    if (n != head || memcmp(expected, copy, head) != 0)
        return kNotACopy;
    *text = copy + head;
    return length;
}
