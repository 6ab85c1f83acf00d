// The store's state. Plain zero-initialised data: nothing runs before the
// module starts, and no file is open and no directory saved at load.
#include "tapini.h"

char *INIBuffer;
uint32_t BufferSize;
char TAPDirStack[TAPDIR_DEPTH][TAPDIR_PATHLEN];
int TAPDirStackDepth = -1;
int INIBufferIsNew;
int INILookupCertain;
int INIChangeLost;
