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

static const uint32_t kNameMax = 255;
// Temporary names tried in turn when one is taken by something that cannot
// be removed (a directory with files in it, a link): "<file>.tmp", then
// "<file>.tmp1" and "<file>.tmp2".
static const int kTemporaries = 3;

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
    if (!INIEnter("/ProgramFiles"))
        return 0;
    if (location == INILOCATION_AtProgramFilesDir)
        return 1;
    if (!enter_made("Settings"))
        return 0;
    return location == INILOCATION_AtAppDir ? enter_made(subdir) : 1;
}

// 1 when the file holds exactly length bytes: the data reached the disk and
// the file was closed.
static int holds(const char *name, uint32_t length)
{
    TYPE_File *f = TAP_Hdd_Fopen(name); // the host's form of the name
    if (!f)
        return 0;
    uint32_t on_disk = TAP_Hdd_Flen(f);
    TAP_Hdd_Fclose(f);
    return on_disk == length;
}

enum Written { NAME_TAKEN, FAILED, WRITTEN };

static Written write_text(const char *temporary, uint32_t length)
{
    char buffer[INI_NAMELEN];
    const char *name = ININame(buffer, temporary);
    TAP_Hdd_Delete(name); // a stale one from an earlier stop; Create also empties it
    if (!TAP_Hdd_Create(name, ATTR_NORMAL))
        return NAME_TAKEN;
    TYPE_File *f = TAP_Hdd_Fopen(name);
    if (!f)
        return FAILED;
    uint32_t written = length ? TAP_Hdd_Fwrite(INIBuffer, length, 1, f) : 1;
    TAP_Hdd_Fclose(f);
    return written == 1 && holds(name, length) ? WRITTEN : FAILED;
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

// The text in the current directory under file, through a temporary file
// named temporary (room for two more characters).
static int replace_file(const char *file, char *temporary, uint32_t length)
{
    if (INIBufferIsNew && INIFilePresent(file))
        return 0;
    for (int i = 0; i < kTemporaries; i++) {
        temporary[length] = i ? static_cast<char>('0' + i) : '\0';
        temporary[length + 1] = '\0';
        if (!TAP_OFFERS(TAP_Hdd_Rename)) {
            int done = INIRewriteInPlace(file, temporary);
            if (done >= 0)
                return done;
            continue; // the copy's name is taken
        }
        Written w = write_text(temporary, INITextLength());
        char from[INI_NAMELEN], to[INI_NAMELEN];
        if (w == WRITTEN && TAP_Hdd_Rename(ININame(from, temporary), ININame(to, file)))
            return 1;
        if (w != NAME_TAKEN) {
            TAP_Hdd_Delete(ININame(from, temporary));
            return 0;
        }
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
    uint32_t length = static_cast<uint32_t>(strlen(file));
    if (length > kNameMax - 5)
        return 0;
    char temporary[kNameMax + 1];
    memcpy(temporary, file, length);
    memcpy(temporary + length, ".tmp", 5);
    if (INIBufferIsNew && !certainly_missing(file, subdir))
        return 0;
    if (!INIPushPlace())
        return 0; // the way back could not be saved
    int done = enter_target(location, subdir) && replace_file(file, temporary, length + 4);
    INIPopPlace();
    return done;
}
