// Whether the settings file is in the store's place. A refused existence
// check reads as "no"; the open that follows a "no" must be refused as well
// before the file is taken for missing.
#include "tapini.h"

int INIFilePresent(const char *file)
{
    char buffer[INI_NAMELEN];
    const char *name = ININame(buffer, file);
    if (TAP_Hdd_Exist(name))
        return 1;
    TYPE_File *f = TAP_Hdd_Fopen(name);
    if (!f)
        return 0;
    TAP_Hdd_Fclose(f);
    return 1;
}
