// Into a directory: a change of the current directory, or, by paths, a
// change of the store's place to a directory that the host reports.
#include <string.h>

#include "tapini.h"

int INIEnter(const char *dir)
{
    if (!INIByPath())
        return HDD_ChangeDir(dir);
    if (!dir || !*dir)
        return 0;
    char buffer[INI_NAMELEN];
    const char *place = ININame(buffer, dir);
    size_t length = strlen(place);
    if (length == 0 || length >= TAPDIR_PATHLEN || !TAP_Hdd_Exist(place))
        return 0;
    memcpy(INIPlace, place, length + 1); // place is in buffer, never in INIPlace
    return 1;
}
