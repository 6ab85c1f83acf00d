// The one write of the store: a whole text into a file, checked on disk.
// The interface's close reports nothing, so the file is opened again: a
// file made anew holds the text when its length is the text's; a file
// written over in place may have had that length before, so it is read
// back whole and compared.
#include <string.h>

#include "tapini.h"

int INIWriteWhole(const char *name, const char *text, uint32_t length, int in_place)
{
    if (!in_place) {
        TAP_Hdd_Delete(name); // Create also empties a file it cannot delete
        if (!TAP_Hdd_Create(name, ATTR_NORMAL))
            return -1;
    }
    // Opened twice: to write, then (a file made anew) to ask its length.
    for (int pass = 0;; pass++) {
        TYPE_File *f = TAP_Hdd_Fopen(name);
        if (!f)
            return 0;
        bool good =
            pass ? TAP_Hdd_Flen(f) == length : !length || TAP_Hdd_Fwrite(text, length, 1, f) == 1;
        TAP_Hdd_Fclose(f);
        if (!good || pass)
            return good ? 1 : 0;
        if (in_place)
            return INIFileHolds(name, text, length);
    }
}

int INIFileHolds(const char *name, const char *text, uint32_t length)
{
    INIText now;
    if (INIReadWhole(name, &now) != INIREAD_Done)
        return 0;
    int same = now.length == length && INICommon(now.text, text, length) == length;
    TAP_MemFree(now.text);
    return same;
}
