// A file name as the host is given it from the store's place.
#include <string.h>

#include "tapini.h"

const char *ININame(char *buffer, const char *name)
{
    if (!name || !INIByPath() || name[0] == '/' || !INIPlace[0])
        return name;
    size_t place = strlen(INIPlace), length = strlen(name);
    buffer[0] = '\0';
    if (place + 1 + length >= INI_NAMELEN)
        return buffer;
    memcpy(buffer, INIPlace, place);
    buffer[place] = '/';
    memcpy(buffer + place + 1, name, length + 1);
    return buffer;
}
