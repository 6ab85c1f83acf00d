/* A minimal module: one import from the C library, one host operation. */
#include <string.h>

#include "tap.h"

int tiny_measure(const char *text)
{
    return (int)strlen(text) + (int)TAP_GetTick();
}
