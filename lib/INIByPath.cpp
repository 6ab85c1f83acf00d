// Whether the store works by paths: the host lacks TAP_Hdd_GetCurrentDir,
// so the directory stack cannot save the way back from a change of
// directory.
#include "tapini.h"

int INIByPath(void)
{
    return TAP_OFFERS(TAP_Hdd_GetCurrentDir) ? 0 : 1;
}
