// The temporary names beside a file, for the save that writes them and the
// repair that looks for them alike.
#include <string.h>

#include "tapini.h"

const char *INICopyName(char *buffer, const char *file, int i)
{
    const char *name = ININame(buffer, file);
    size_t length = strlen(name);
    if (!length || length + sizeof ".tmp1" > INI_COPYNAMELEN) {
        buffer[0] = '\0'; // cannot happen for a name the save takes
        return buffer;
    }
    memmove(buffer, name, length);
    memcpy(buffer + length, ".tmp", 5);
    buffer[length + 4] = i ? static_cast<char>('0' + i) : '\0';
    buffer[length + 5] = '\0';
    return buffer;
}
