// Writes the open text to the settings file. The text goes to a temporary
// file beside it first ("<file>.tmp"), and only a complete temporary file
// is renamed over the old one in one step: whatever fails, and wherever
// the receiver stops, the directory holds the old file or the whole new one.
//
// A text made because no file was found is written only when a second
// search, made now, finds no file anywhere either and could look everywhere:
// a failed first search must not let the changed lines alone replace a file.
// A text that lost one of its changes is not written at all.
#include <string.h>

#include "tapini.h"

// Into dir below the current directory, made first when missing.
static int enter_made(const char *dir)
{
    char buffer[INI_NAMELEN];
    const char *name = ININame(buffer, dir);
    if (!TAP_Hdd_Exist(name))
        TAP_Hdd_Create(name, ATTR_FOLDER);
    return INIEnter(dir);
}

// The directory that location code writes to, from the current one.
static int enter_target(int location, const char *subdir)
{
    if (location == INILOCATION_AtCurrentDir)
        return 1;
    if (!INIEnter(INI_PROGRAM_FILES))
        return 0;
    if (location == INILOCATION_AtProgramFilesDir)
        return 1;
    if (!enter_made(INI_SETTINGS))
        return 0;
    return location == INILOCATION_AtAppDir ? enter_made(subdir) : 1;
}

// No file of that name anywhere the store looks for it, and certainly so.
static int certainly_missing(const char *file, const char *subdir)
{
    if (!INIPushPlace())
        return 0;
    int location = INILocateFile(file, subdir);
    INIPopPlace();
    return location == INILOCATION_NotFound && INILookupCertain;
}

// The text in the store's place under file: through a copy and a rewrite
// in place without a rename, else through a temporary file renamed over it.
static int replace_file(const char *file)
{
    if (INIBufferIsNew && INIFilePresent(file))
        return 0;
    char temporary_name[INI_COPYNAMELEN], file_name[INI_NAMELEN];
    const char *file_at = ININame(file_name, file);
    for (int i = 0; i < INI_TEMPORARIES; i++) {
        const char *temporary = INICopyName(temporary_name, file, i);
        int done = TAP_OFFERS(TAP_Hdd_Rename)
                       ? INIWriteWhole(temporary, INIBuffer, INITextLength(), 0)
                       : INIRewriteInPlace(file_at, temporary);
        if (done < 0)
            continue; // the name is taken by something that cannot be removed
        if (!TAP_OFFERS(TAP_Hdd_Rename))
            return done;
        if (done && TAP_Hdd_Rename(temporary, file_at))
            return 1;
        TAP_Hdd_Delete(temporary);
        return 0;
    }
    return 0;
}

int INISaveFile(const char *file, int location, const char *subdir)
{
    if (!INIBuffer || INIChangeLost || !file || !*file || location < 0 ||
        location > INILOCATION_AtProgramFilesDir)
        return 0;
    if (location == INILOCATION_AtAppDir && (!subdir || !*subdir))
        return 0;
    if (location < INILOCATION_AtCurrentDir)
        location = INILOCATION_AtProgramFilesDir;
    if (strlen(file) > INI_NAME_MAX - 5) // room for the temporary names
        return 0;
    if (INIBufferIsNew && !certainly_missing(file, subdir))
        return 0;
    if (!INIPushPlace())
        return 0; // the way back could not be saved
    int done = enter_target(location, subdir) && replace_file(file);
    INIPopPlace();
    return done;
}
