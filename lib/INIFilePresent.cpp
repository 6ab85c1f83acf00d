// Whether the settings file is in the current directory. A refused existence
// check reads as "no"; the open that follows a "no" must be refused as well
// before the file is taken for missing.
#include "tapini.h"

int INIFilePresent(const char *file)
{
    if (TAP_Hdd_Exist(file))
        return 1;
    TYPE_File *f = TAP_Hdd_Fopen(file);
    if (!f)
        return 0;
    TAP_Hdd_Fclose(f);
    return 1;
}
