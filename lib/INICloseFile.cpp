// Drops the open text.
#include "tapini.h"

void INICloseFile(void)
{
    if (INIBuffer)
        TAP_MemFree(INIBuffer);
    INIBuffer = nullptr;
    BufferSize = 0;
    INIBufferIsNew = 0;
    INIChangeLost = 0;
}
