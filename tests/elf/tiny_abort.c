/* A module that defines abort with default visibility: exported, but a call
   of it from the module may be bound to a library loaded before it. */
#include "tap.h"

__attribute__((noreturn)) void abort(void)
{
    for (;;)
        TAP_Sleep(1000);
}

int tiny_measure(const char *text)
{
    return text ? (int)TAP_GetTick() : 0;
}
