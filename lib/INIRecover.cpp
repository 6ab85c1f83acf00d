// Finishes a save that stopped on a host without TAP_Hdd_Rename, before the
// file is looked for. In every place the lookup names, each copy beside the
// file (INIRewriteInPlace) is weighed against the file, read whole:
//   - a file that only a stopped rewrite leaves is finished from the copy:
//     the old text, brought on with blank lines up to L at most (the first
//     step), or L bytes that hold T up to some point and O after it (the
//     second step);
//   - a file that holds T, and every other file, is left as it is and the
//     copy goes: the owner's file (missing, emptied, shortened or edited)
//     never loses to a stale copy, since the rewrite never deletes,
//     empties or shortens it;
//   - a copy whose header does not hold for its texts was cut short while
//     it was written, before the file was touched, and goes too.
// A copy or a file that is there but cannot be read leaves the place
// unsettled: the file may be cut, so the open gives no text.
#include <string.h>

#include "tapini.h"

enum Settled { UNSETTLED, SETTLED, NEXT_NAME };
// Every name is looked at: a save that found one taken used the next.

// Whether file (read whole) is a rewrite stopped between O, at the old
// text's length, and T; T itself counts as finished.
static bool stopped(const INIText &file, const char *text, uint32_t length, uint32_t old_length)
{
    uint32_t n = file.length, same = 0;
    if (n < old_length || n > length)
        return false;
    if (n == length)
        same = INICommon(file.text, text, length);
    return same < length && INICommon(file.text + same, text + length + same, n - same) == n - same;
}

// The file against the copy's texts: 1 when the copy may go (the file was
// finished from it, or is not the rewrite's), 0 when the file cannot be
// read or finished.
static int weigh(const char *file, const char *text, uint32_t length, uint32_t old_length)
{
    INIText now;
    int found = INIReadWhole(file, &now);
    if (found != INIREAD_Done)
        return found == INIREAD_Missing;
    bool finish = stopped(now, text, length, old_length);
    bool short_of_length = now.length < length;
    TAP_MemFree(now.text);
    // Finished as the rewrite goes: a file short of L is first brought to
    // O, so that a stop in this repair too leaves a file the next one knows.
    return !finish || ((!short_of_length || INIWriteWhole(file, text + length, length, 1) == 1) &&
                       INIWriteWhole(file, text, length, 1) == 1);
}

static Settled settle_copy(const char *file, const char *copy)
{
    INIText block;
    int found = INIReadWhole(copy, &block);
    if (found == INIREAD_NoOpen) // a folder never opens; a copy opens at a second try
        found = INIReadWhole(copy, &block);
    if (found == INIREAD_Missing || found == INIREAD_NoOpen)
        return NEXT_NAME;
    if (found != INIREAD_Done)
        return UNSETTLED;
    const char *text = nullptr;
    uint32_t old_length = 0;
    uint32_t length = INICopyText(block.text, block.length, &text, &old_length);
    int done = length == INI_NOT_A_COPY || weigh(file, text, length, old_length);
    TAP_MemFree(block.text);
    if (!done)
        return UNSETTLED;
    TAP_Hdd_Delete(copy);
    return TAP_Hdd_Exist(copy) ? NEXT_NAME : SETTLED;
}

// Every copy name in the store's place, in the order the save tries them.
static int settle_place(const char *file)
{
    char copy[INI_COPYNAMELEN], file_name[INI_NAMELEN];
    const char *file_at = ININame(file_name, file);
    if (!*file_at)
        return 0;
    for (int i = 0; i < INI_TEMPORARIES; i++) {
        Settled s = settle_copy(file_at, INICopyName(copy, file, i));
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
    // The places of the lookup, the current directory (null) first; a
    // sub-directory that the lookup does not take names none.
    size_t length = subdir ? strlen(subdir) : 0;
    char sub[TAPDIR_PATHLEN];
    const char *places[] = {nullptr, INI_PROGRAM_FILES, INI_SETTINGS_DIR, sub};
    int count = 3;
    if (length && subdir[0] != '/' && length <= INI_SUBDIR_MAX) {
        memcpy(sub, INI_SETTINGS_DIR "/", sizeof INI_SETTINGS_DIR);
        memcpy(sub + sizeof INI_SETTINGS_DIR, subdir, length + 1);
        count = 4;
    }
    for (int i = 0; i < count; i++)
        if (!visit(places[i], file))
            return 0;
    return 1;
}
