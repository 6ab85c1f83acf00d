// A file name as the host is given it from the store's place, always
// written into the caller's buffer (so that a suffix can follow it).
#include <string.h>

#include "tapini.h"

const char *ININame(char *buffer, const char *name)
{
    if (!name)
        return name;
    size_t place = INIByPath() && name[0] != '/' ? strlen(INIPlace) : 0;
    size_t length = strlen(name);
    buffer[0] = '\0';
    if (place + 1 + length >= INI_NAMELEN)
        return buffer;
    char *p = buffer;
    if (place) {
        memcpy(p, INIPlace, place);
        p[place] = '/';
        p += place + 1;
    }
    memcpy(p, name, length + 1);
    return buffer;
}
