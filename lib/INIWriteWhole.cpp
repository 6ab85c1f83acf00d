// Writes a file anew and checks that the disk holds all of it: the data
// reached the disk and the file was closed.
#include "tapini.h"

static int write_part(const char *part, uint32_t length, TYPE_File *f)
{
    return !length || TAP_Hdd_Fwrite(part, length, 1, f) == 1;
}

int INIWriteWhole(const char *name, const char *head, uint32_t head_length, const char *text,
                  uint32_t length)
{
    TAP_Hdd_Delete(name); // Create also empties a file it cannot delete
    if (!TAP_Hdd_Create(name, ATTR_NORMAL))
        return -1;
    TYPE_File *f = TAP_Hdd_Fopen(name);
    if (!f)
        return 0;
    int written = write_part(head, head_length, f) && write_part(text, length, f);
    TAP_Hdd_Fclose(f);
    if (!written || !(f = TAP_Hdd_Fopen(name)))
        return 0;
    uint32_t on_disk = TAP_Hdd_Flen(f);
    TAP_Hdd_Fclose(f);
    return on_disk == head_length + length ? 1 : 0;
}
