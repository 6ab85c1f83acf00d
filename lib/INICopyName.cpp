// The temporary names beside a file, for the save that writes them and the
// repair that looks for them alike.
#include <string.h>

#include "tapini.h"

const char *INICopyName(char *buffer, const char *file, int i)
{
    size_t length = strlen(ININame(buffer, file));
    if (length) {
        memcpy(buffer + length, ".tmp", 5);
        buffer[length + 4] = i ? static_cast<char>('0' + i) : '\0';
        buffer[length + 5] = '\0';
    }
    return buffer;
}
