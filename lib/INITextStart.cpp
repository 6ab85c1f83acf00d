// Where the open text's keys begin: past a UTF-8 byte-order mark (EF BB BF)
// at the very start, which editors write in front of the first line and
// which is no part of its key. The mark stays in the buffer, so that a save
// keeps it.
#include "tapini.h"

char *INITextStart(void)
{
    if (!INIBuffer)
        return nullptr;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(INIBuffer);
    // Compared byte by byte: the NUL that ends a shorter text stops it.
    bool mark = p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
    return mark ? INIBuffer + 3 : INIBuffer;
}
