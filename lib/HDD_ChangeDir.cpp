// Changes the application's current directory. The host takes absolute
// receiver paths and relative ones in the same form, so the path passes
// unchanged.
#include "tapini.h"

int HDD_ChangeDir(const char *path)
{
    if (!path || !*path)
        return 0;
    return TAP_Hdd_ChangeDir(path) != 0 ? 1 : 0;
}
