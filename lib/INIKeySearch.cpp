// The search text of a key: at most INI_KEYCUT of its characters and "=".
#include <string.h>

#include "tapini.h"

uint32_t INIKeySearch(char *search, const char *key)
{
    uint32_t n = 0;
    for (; n < INI_KEYCUT && key[n]; n++)
        search[n] = key[n];
    search[n] = '=';
    search[n + 1] = '\0';
    return n + 1;
}
