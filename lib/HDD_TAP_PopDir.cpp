// Changes back to the directory on top of the stack and removes it; an
// empty stack changes nothing.
#include "tapini.h"

void HDD_TAP_PopDir(void)
{
    if (TAPDirStackDepth < 0 || TAPDirStackDepth >= TAPDIR_DEPTH)
        return;
    HDD_ChangeDir(TAPDirStack[TAPDirStackDepth]);
    TAPDirStackDepth--;
}
