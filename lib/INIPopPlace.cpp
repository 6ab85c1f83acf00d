// Back to the place on top of the directory stack, which is removed; an
// empty stack changes nothing.
#include <string.h>

#include "tapini.h"

void INIPopPlace(void)
{
    if (!INIByPath()) {
        HDD_TAP_PopDir();
        return;
    }
    if (TAPDirStackDepth < 0 || TAPDirStackDepth >= TAPDIR_DEPTH)
        return;
    memcpy(INIPlace, TAPDirStack[TAPDirStackDepth], TAPDIR_PATHLEN);
    INIPlace[TAPDIR_PATHLEN - 1] = '\0';
    TAPDirStackDepth--;
}
