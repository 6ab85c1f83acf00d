// The whole of a file in a fresh block: the one read of the store, for the
// settings file at an open and for the file and its copy at a repair.
#include "tapini.h"

// Room for the text and at least INI_BLOCK + 1 NUL bytes after it; 0 when
// that size does not fit 32 bits.
static uint32_t block_size(uint32_t length)
{
    uint32_t blocks = length / INI_BLOCK + 2;
    return blocks > 0xFFFFFFFFu / INI_BLOCK ? 0 : blocks * INI_BLOCK;
}

// Each of the two checks after the read can be fooled by one failure alone,
// since a failed length answers 0 and a failed read moves nothing, as a read
// at the end does; to pass both, the first length and both of these calls
// would have to fail together. A length that the file contradicts (0, or
// short, for a file with more in it) so gives no text.
int INIReadWhole(const char *name, INIText *out)
{
    TYPE_File *f = TAP_Hdd_Fopen(name);
    if (!f)
        return TAP_Hdd_Exist(name) ? INIREAD_NoOpen : INIREAD_Missing;
    uint32_t length = TAP_Hdd_Flen(f);
    uint32_t size = block_size(length);
    char *block = size ? static_cast<char *>(TAP_MemAlloc(size)) : nullptr;
    bool whole = false;
    if (block) {
        TAP_MemSet(block, 0, size);
        whole = (!length || TAP_Hdd_Fread(block, length, 1, f) == 1) &&
                TAP_Hdd_Fread(block + length, 1, 1, f) == 0 && TAP_Hdd_Flen(f) == length;
        // The spare byte is the first NUL after the text; a host may write
        // into it even when the read answers 0.
        block[length] = '\0';
    }
    TAP_Hdd_Fclose(f);
    if (!whole) {
        if (block)
            TAP_MemFree(block);
        return INIREAD_Failed;
    }
    out->text = block;
    out->length = length;
    out->size = size;
    return INIREAD_Done;
}
