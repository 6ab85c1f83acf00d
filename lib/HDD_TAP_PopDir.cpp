// Back to the directory on top of the stack, which is removed
// (INIPopPlace); an empty stack changes nothing.
#include "tapini.h"

void HDD_TAP_PopDir(void)
{
    INIPopPlace();
}
