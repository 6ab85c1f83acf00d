// A file name as the host is given it from the store's place, always
// written into the caller's buffer (so that a suffix can follow it).
#include <string.h>

#include "tapini.h"

const char *ININame(char *buffer, const char *name)
{
    if (!name)
        return name;
    // Copied byte by byte (no call, so the function needs no GOT pointer):
    // the place and "/", then the name with its NUL while the buffer holds
    // it. The place fits (it is shorter than a stack entry); the name is
    // given room as if a "/" came before it in every case.
    uint32_t n = 0;
    if (INIByPath() && name[0] != '/' && INIPlace[0]) {
        for (const char *from = INIPlace; *from; from++)
            buffer[n++] = *from;
        buffer[n++] = '/';
    }
    uint32_t limit = n ? INI_NAMELEN : INI_NAMELEN - 1;
    for (const char *from = name; n < limit; from++)
        if (!(buffer[n++] = *from))
            return buffer;
    buffer[0] = '\0';
    return buffer;
}
