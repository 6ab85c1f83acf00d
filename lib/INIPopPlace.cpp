// Back to the place on top of the directory stack, which is removed: a
// change of directory, or by paths the store's own place; an empty stack
// changes nothing.
#include <string.h>

#include "tapini.h"

void INIPopPlace(void)
{
    if (TAPDirStackDepth < 0 || TAPDirStackDepth >= TAPDIR_DEPTH)
        return;
    const char *top = TAPDirStack[TAPDirStackDepth--];
    if (!INIByPath()) {
        HDD_ChangeDir(top);
        return;
    }
    memcpy(INIPlace, top, TAPDIR_PATHLEN);
    INIPlace[TAPDIR_PATHLEN - 1] = '\0';
}
