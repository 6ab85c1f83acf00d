// Saves the store's place on the directory stack: the current directory
// when the store changes directory, else the place it keeps itself. A full
// stack, or a current directory that the host does not report whole as an
// absolute path of at most 199 characters, pushes nothing.
#include <string.h>

#include "tapini.h"

int INIPushPlace(void)
{
    if (TAPDirStackDepth < -1 || TAPDirStackDepth >= TAPDIR_DEPTH - 1)
        return 0;
    char *slot = TAPDirStack[TAPDirStackDepth + 1];
    if (INIByPath()) {
        memcpy(slot, INIPlace, TAPDIR_PATHLEN);
    } else {
        // The host writes at most TAPDIR_PATHLEN bytes, NUL included, and
        // reports 0 when the path is longer. The entry's last byte is
        // cleared first, so that a path filling the entry without a NUL
        // shows there.
        slot[TAPDIR_PATHLEN - 1] = '\0';
        if (!TAP_Hdd_GetCurrentDir(slot, TAPDIR_PATHLEN) || slot[0] != '/' ||
            slot[TAPDIR_PATHLEN - 1])
            return 0;
    }
    TAPDirStackDepth++;
    return 1;
}
