// Finishes a save that stopped on a host without TAP_Hdd_Rename, before the
// file is looked for. In every place the lookup names, a copy beside the
// file (INIRewriteInPlace) is put in place when the file is missing, or
// shorter than the copy's text and equal to its start: the rewrite stopped
// there. Any other copy is stale (the rewrite had finished, or the file was
// edited by hand since) and is removed, so a later change of the file never
// loses to it. A copy whose header does not hold for its text was cut short
// while it was written, before the file was touched, and is removed too.
#include <string.h>

#include "tapini.h"

enum Settled { UNSETTLED, SETTLED, NEXT_NAME };
// Every name is looked at: a save that found one taken used the next.

static const int kCopies = 3; // the names of INISaveFile's temporaries

// The whole of an open file in a fresh block (a NUL after it); null when
// it cannot be read, or when the read leaves doubt that it was all of it (a
// byte after the length, or a length that changed).
static char *read_all(TYPE_File *f, uint32_t *length)
{
    *length = TAP_Hdd_Flen(f);
    if (*length >= 0x7FFFFFFFu)
        return nullptr;
    char *block = static_cast<char *>(TAP_MemAlloc(*length + 1));
    if (!block)
        return nullptr;
    if ((*length && TAP_Hdd_Fread(block, *length, 1, f) != 1) ||
        TAP_Hdd_Fread(block + *length, 1, 1, f) != 0 || TAP_Hdd_Flen(f) != *length) {
        TAP_MemFree(block);
        return nullptr;
    }
    block[*length] = '\0';
    return block;
}

// The file against the copy's text: 1 when the copy is to be put in place,
// 0 when the copy is stale, -1 when the file cannot be looked at. The file
// is read whole: a reported length alone could be wrong.
static int needs_copy(const char *file, const char *text, uint32_t length)
{
    TYPE_File *f = TAP_Hdd_Fopen(file);
    if (!f)
        return TAP_Hdd_Exist(file) ? -1 : 1;
    uint32_t read_length;
    char *start = read_all(f, &read_length);
    TAP_Hdd_Fclose(f);
    if (!start)
        return -1;
    int prefix = read_length < length && memcmp(start, text, read_length) == 0;
    TAP_MemFree(start);
    return prefix;
}

static Settled settle_copy(const char *file, const char *copy)
{
    TYPE_File *f = TAP_Hdd_Fopen(copy);
    if (!f) // none, or not a file: a stale one the save passed over
        return NEXT_NAME;
    uint32_t size;
    char *block = read_all(f, &size);
    TAP_Hdd_Fclose(f);
    if (!block)
        return UNSETTLED;
    const char *text = nullptr;
    uint32_t length = INICopyText(block, size, &text);
    int need = length == 0xFFFFFFFFu ? 0 : needs_copy(file, text, length);
    int done = need == 1 ? INIWriteWhole(file, nullptr, 0, text, length) == 1 : need == 0;
    TAP_MemFree(block);
    if (!done)
        return UNSETTLED;
    TAP_Hdd_Delete(copy);
    return TAP_Hdd_Exist(copy) ? NEXT_NAME : SETTLED;
}

// Every copy name in the store's place, in the order the save tries them.
static int settle_place(const char *file)
{
    char copy[INI_NAMELEN + 8], file_name[INI_NAMELEN];
    const char *file_at = ININame(file_name, file);
    size_t length = strlen(file_at);
    if (!*file_at || length + 6 > sizeof copy)
        return 0;
    memcpy(copy, file_at, length);
    memcpy(copy + length, ".tmp", 5);
    for (int i = 0; i < kCopies; i++) {
        copy[length + 4] = i ? static_cast<char>('0' + i) : '\0';
        copy[length + 5] = '\0';
        Settled s = settle_copy(file_at, copy);
        if (s != NEXT_NAME)
            return s == SETTLED;
    }
    return 1;
}

// Into place and back; 1 when the place is missing or was settled.
static int visit(const char *place, const char *file)
{
    if (!INIPushPlace())
        return 0;
    int done = 1;
    if (!place || INIEnter(place))
        done = settle_place(file);
    else if (TAP_Hdd_Exist(place))
        done = 0; // there but not entered: a copy there may be needed
    INIPopPlace();
    return done;
}

int INIRecover(const char *file, const char *subdir)
{
    if (TAP_OFFERS(TAP_Hdd_Rename) || !file || !*file)
        return 1;
    if (!visit(nullptr, file) || !visit("/ProgramFiles", file) ||
        !visit("/ProgramFiles/Settings", file))
        return 0;
    if (!subdir || !subdir[0] || subdir[0] == '/' || strlen(subdir) > 180)
        return 1;
    char place[TAPDIR_PATHLEN] = "/ProgramFiles/Settings/";
    memcpy(place + 23, subdir, strlen(subdir) + 1);
    return visit(place, file);
}
