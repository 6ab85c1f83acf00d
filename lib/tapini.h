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

// Where the store works. On a host with TAP_Hdd_GetCurrentDir the store
// changes directory and saves the way back on the directory stack. On a
// host without it the stack cannot save a path, so the store never changes
// directory: it keeps the place it works in itself (INIPlace, an absolute
// path, or "" for the application's current directory) and names every
// file by its path from there.
#define INI_NAMELEN (TAPDIR_PATHLEN + 256) // a place, "/", a name of 255
extern char INIPlace[TAPDIR_PATHLEN];
// 1 when the store works by paths (the host lacks TAP_Hdd_GetCurrentDir).
int INIByPath(void);
// name as the host is to be given it from the store's place, in buffer
// (INI_NAMELEN bytes): name itself when the store changes directory or
// name begins with "/"; else the place, "/" and name; "" when that does not
// fit. Null for a null name.
const char *ININame(char *buffer, const char *name);
// Into dir (absolute, or below the store's place); 1 when done. By paths a
// place that the host does not report is not entered.
int INIEnter(const char *dir);
// Saves the store's place on the directory stack (the current directory
// when the store changes directory); 0 when the stack is full or the way
// back cannot be saved. INIPopPlace goes back to the place on top and
// removes it. HDD_TAP_PushDir and HDD_TAP_PopDir are the same two for the
// current directory only.
int INIPushPlace(void);
void INIPopPlace(void);

// Where the store looks for the file and writes it, from the disk root.
#define INI_PROGRAM_FILES "/ProgramFiles"
#define INI_SETTINGS "Settings"
#define INI_SETTINGS_DIR INI_PROGRAM_FILES "/" INI_SETTINGS
// The longest sub-directory of INI_SETTINGS_DIR whose path fits a stack entry.
#define INI_SUBDIR_MAX (TAPDIR_PATHLEN - sizeof(INI_SETTINGS_DIR "/"))
// The longest file name the host takes; a settings file leaves room for
// the suffix of its temporary names.
#define INI_NAME_MAX 255
// The text buffer grows in blocks of this size.
#define INI_BLOCK 512u

// A whole file read into a fresh block: length bytes, then at least
// INI_BLOCK + 1 NUL bytes, size bytes in all (a multiple of INI_BLOCK).
struct INIText {
    char *text;
    uint32_t length, size;
};
enum {
    INIREAD_Failed = -2, // opened, but not read whole, or no memory
    INIREAD_NoOpen = -1, // there, but not opened
    INIREAD_Missing = 0, // neither opened nor there
    INIREAD_Done = 1,
};
// The file of that name (as the host is given it) read whole: one length,
// one read of it, and the checks that nothing follows (a read of one more
// byte moves nothing, the length asked again is the same), so that no one
// failed call can pass a part of the file for the whole.
int INIReadWhole(const char *name, INIText *out);
// Writes text to the file of that name and checks that the disk holds it.
// Anew: delete, create, open, write, close, and its length read back; -1
// when the name cannot be created. In place: the existing file opened and
// written over from its start, never deleted nor emptied (length at least
// the file's), and read back whole. 1 when the disk holds the text.
int INIWriteWhole(const char *name, const char *text, uint32_t length, int in_place);
// 1 when the file of that name, read whole, holds exactly text.
int INIFileHolds(const char *name, const char *text, uint32_t length);

// The number of leading bytes, at most length, in which a and b agree.
uint32_t INICommon(const char *a, const char *b, uint32_t length);

// The temporary names of a save, tried in turn when one is taken by
// something that cannot be removed: "<file>.tmp", "<file>.tmp1", ...
#define INI_TEMPORARIES 3
#define INI_COPYNAMELEN (INI_NAMELEN + 5)
// The i-th temporary name of file as the host is given it (in buffer,
// INI_COPYNAMELEN bytes); "" when the name does not fit.
const char *INICopyName(char *buffer, const char *file, int i);

// Without TAP_Hdd_Rename the file is rewritten in place. First a verified
// copy is written under the name copy: a header line, the new text T and
// the old one O, both of the same length L (the longer of the two texts:
// the shorter one ends in blank lines up to it). Then, when the old file
// is shorter than L, the file is brought to O (the old text and blank
// lines); then overwritten with T; then the copy is removed. A missing
// file is first made empty, so that the rewrite never passes through a
// missing file. 1 when the file holds T, 0 when the save failed (the old
// file, or a copy that finishes the save, stays), -1 when the copy's name
// is taken by something that cannot be removed (the caller tries another).
// file and copy are names as the host is given them.
int INIRewriteInPlace(const char *file, const char *copy);
// Before a file is looked for on such a host: every copy beside the file in
// the places the lookup names is settled. A file that a rewrite left
// stopped (O cut after L' >= the old length; or L long, T up to some point
// and O after it) is finished from the copy; a file that holds T, and any
// other file, missing, empty or shortened ones included, is the owner's and
// the copy goes. 0 when a copy that may be needed could not be settled: the
// file may be cut, so the start gives no text.
int INIRecover(const char *file, const char *subdir);
// The copy's check of its two texts: 32-bit FNV-1a.
uint32_t INIChecksum(const char *text, uint32_t length);
// The copy's header line "kesmor copy <L> <old length> <check>\n", in buffer
// (INI_COPYHEAD bytes); its length. INICopyText finds the two texts of a
// copy read whole: L (T at *text, O right after it) and the old text's
// length, or INI_NOT_A_COPY when the header is not one or the texts are
// not complete and intact.
#define INI_COPYHEAD 48
#define INI_NOT_A_COPY 0xFFFFFFFFu
uint32_t INICopyHeader(char *buffer, uint32_t length, uint32_t old_length, uint32_t check);
uint32_t INICopyText(const char *copy, uint32_t size, const char **text, uint32_t *old_length);

// Hundredths of a second since the receiver's system started; 0 when unknown.
uint32_t GetUptime(void);
// 1 when any sampled pixel of the rectangle in the plane is not 0.
int isAnyOSDVisibleEx(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t plane);

#endif
