// Length of the open text. The buffer always holds a NUL within BufferSize;
// the bound keeps a damaged buffer from being read past its end.
#include <string.h>

#include "tapini.h"

uint32_t INITextLength(void)
{
    if (!INIBuffer)
        return 0;
    uint32_t length = 0;
    while (length < BufferSize && INIBuffer[length])
        length++;
    return length;
}
