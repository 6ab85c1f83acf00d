// Saves the current directory on the directory stack. A full stack, or a
// path that does not fit an entry (199 characters), pushes nothing; so
// does a host without TAP_Hdd_GetCurrentDir, whose path cannot be read.
#include <string.h>

#include "tapini.h"

int HDD_TAP_PushDir(void)
{
    if (TAPDirStackDepth < -1 || TAPDirStackDepth >= TAPDIR_DEPTH - 1)
        return 0;
    if (!TAP_OFFERS(TAP_Hdd_GetCurrentDir))
        return 0;
    char *slot = TAPDirStack[TAPDirStackDepth + 1];
    // The host writes at most TAPDIR_PATHLEN bytes, NUL included, and
    // reports 0 when the path is longer.
    if (!TAP_Hdd_GetCurrentDir(slot, TAPDIR_PATHLEN) || !memchr(slot, 0, TAPDIR_PATHLEN) ||
        slot[0] != '/')
        return 0;
    TAPDirStackDepth++;
    return 1;
}
