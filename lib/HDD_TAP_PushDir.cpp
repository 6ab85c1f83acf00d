// Saves the current directory on the directory stack (INIPushPlace). A
// host without TAP_Hdd_GetCurrentDir, whose current directory cannot be
// read, pushes nothing.
#include "tapini.h"

int HDD_TAP_PushDir(void)
{
    return !INIByPath() && INIPushPlace();
}
