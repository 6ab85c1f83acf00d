// Host utility functions: the settings-file store, the directory stack,
// the receiver's uptime and the other-display test. Each is one source
// file of its own name; they reach the receiver only through tap.h.
#ifndef KESMOR_LIB_TAPINI_H
#define KESMOR_LIB_TAPINI_H

#include <stdint.h>

#include "tap.h"

// Location codes of INILocateFile / INIOpenFile and modes of INISaveFile.
enum {
    INILOCATION_NotFound = 0,
    INILOCATION_NewFile = 1,
    INILOCATION_AtCurrentDir = 2,
    INILOCATION_AtAppDir = 3,
    INILOCATION_AtSettingsDir = 4,
    INILOCATION_AtProgramFilesDir = 5,
};

#define TAPDIR_DEPTH 16
#define TAPDIR_PATHLEN 200 // 199 characters and the NUL

// The store's state: one text buffer and one directory stack.
extern char *INIBuffer;
extern uint32_t BufferSize;
extern char TAPDirStack[TAPDIR_DEPTH][TAPDIR_PATHLEN];
extern int TAPDirStackDepth; // index of the top entry, -1 when empty
// 1 while the open text is the empty one made because no file was found.
extern int INIBufferIsNew;
// 1 when the last INILocateFile searched every place it was to search, so
// that a result of "not found" is certain; 0 when a step was refused and
// the file may be in a place that could not be looked at.
extern int INILookupCertain;
// 1 when a change of the open text could not be made (no memory, or more
// than one growth step): a save of that text would lose the change while
// writing the others, so INISaveFile refuses it.
extern int INIChangeLost;

int INIOpenFile(const char *file, const char *subdir);
int INILocateFile(const char *file, const char *subdir);
int32_t INIGetInt(const char *key, int32_t def, int32_t lo, int32_t hi);
void INISetInt(const char *key, int32_t value);
void INISetString(const char *key, const char *value);
int INISaveFile(const char *file, int location, const char *subdir);
void INICloseFile(void);
void INIFindStartEnd(const char *search, char **start, char **end, uint32_t limit);

int HDD_ChangeDir(const char *path);
int HDD_TAP_PushDir(void);
void HDD_TAP_PopDir(void);

// Store internals shared by the store's functions.
#define INI_KEYCUT 78 // characters of a key that take part in the search
// Writes the key's first INI_KEYCUT characters and "=" into search (at
// least INI_KEYCUT + 2 bytes); returns the length of the search text.
uint32_t INIKeySearch(char *search, const char *key);
// Length of the open text: up to its first NUL, never beyond BufferSize.
uint32_t INITextLength(void);
// The start of the open text's first line: INIBuffer, or the character
// after a UTF-8 byte-order mark at its very start (null without a text).
char *INITextStart(void);
// The line end that new lines of the open text take: the form of the
// text's last line end ("\r\n", a lone "\r" or a lone "\n"), "\r\n" when it
// has none. Another form could change how the lines before it read.
const char *INILineEnd(void);
// 1 when file is in the current directory: the host's existence check, or,
// when that says no, an open of it (a refused check alone never hides a file).
int INIFilePresent(const char *file);

// Hundredths of a second since the receiver's system started; 0 when unknown.
uint32_t GetUptime(void);
// 1 when any sampled pixel of the rectangle in the plane is not 0.
int isAnyOSDVisibleEx(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t plane);

#endif
