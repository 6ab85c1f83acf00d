// Saves the store's place on the directory stack: the current directory
// when the store changes directory, else the place it keeps itself.
#include <string.h>

#include "tapini.h"

int INIPushPlace(void)
{
    if (!INIByPath())
        return HDD_TAP_PushDir();
    if (TAPDirStackDepth < -1 || TAPDirStackDepth >= TAPDIR_DEPTH - 1)
        return 0;
    TAPDirStackDepth++;
    memcpy(TAPDirStack[TAPDirStackDepth], INIPlace, TAPDIR_PATHLEN);
    return 1;
}
