// Length of the open text. The buffer always holds a NUL within BufferSize;
// the bound keeps a damaged buffer from being read past its end.
#include <string.h>

#include "tapini.h"

uint32_t INITextLength(void)
{
    if (!INIBuffer)
        return 0;
    const void *nul = memchr(INIBuffer, 0, BufferSize);
    return nul ? static_cast<uint32_t>(static_cast<const char *>(nul) - INIBuffer) : BufferSize;
}
