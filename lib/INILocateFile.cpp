// Finds the settings file: the current directory wins outright; otherwise
// a sub-directory of "/ProgramFiles/Settings" over "/ProgramFiles/Settings"
// over "/ProgramFiles". Ends in the directory where the file was found, or
// where the search began when it was found nowhere.
//
// "Not found" is certain (INILookupCertain) only when every place was
// looked at: a place that could not be entered must be missing, and a file
// counts as missing only when the host neither reports it nor opens it.
// By paths (INIByPath) "ends in" is the store's place, not a change of
// directory.
#include "tapini.h"

// Removes the entry this search pushed without changing directory.
static void forget_start(void)
{
    TAPDirStackDepth--;
}

// Ends the search in place (null: where it began). When the host refuses
// to go back to place, the search ends where it began and still reports
// where the file is: the file is not there, so an open fails instead of
// taking a present file for a missing one.
static int end_in(const char *place, int result)
{
    if (place && INIEnter(place))
        forget_start();
    else
        INIPopPlace();
    return result;
}

// Into dir below the current directory. A refused change leaves the search
// certain only when no directory of that name is there.
static int enter(const char *dir)
{
    if (INIEnter(dir))
        return 1;
    char buffer[INI_NAMELEN];
    if (TAP_Hdd_Exist(ININame(buffer, dir)))
        INILookupCertain = 0;
    return 0;
}

int INILocateFile(const char *file, const char *subdir)
{
    INILookupCertain = 0;
    if (!file || !*file)
        return INILOCATION_NotFound;
    if (INIFilePresent(file))
        return INILOCATION_AtCurrentDir;
    if (!INIPushPlace())
        return INILOCATION_NotFound; // the way back could not be saved
    if (!INIEnter(INI_PROGRAM_FILES))
        return end_in(nullptr, INILOCATION_NotFound);
    INILookupCertain = 1;
    int result = INILOCATION_NotFound;
    const char *place = nullptr;
    if (INIFilePresent(file)) {
        result = INILOCATION_AtProgramFilesDir;
        place = INI_PROGRAM_FILES;
    }
    if (!enter(INI_SETTINGS))
        return end_in(place, result);
    if (INIFilePresent(file)) {
        result = INILOCATION_AtSettingsDir;
        place = INI_SETTINGS_DIR;
    }
    if (subdir && subdir[0] && subdir[0] != '/' && enter(subdir)) {
        if (INIFilePresent(file)) {
            forget_start();
            return INILOCATION_AtAppDir;
        }
    }
    return end_in(place, result);
}
