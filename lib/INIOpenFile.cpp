// Reads the settings file into a fresh text buffer, or makes an empty text
// when no file exists. A file that is present but cannot be read in full,
// or of which the store cannot tell that it read it all, gives no buffer at
// all, so that a later save cannot replace it with a text that lacks its
// lines; so does a search that could not look at every place, since the
// file may be in one of them.
#include <string.h>

#include "tapini.h"

// An empty text: INI_BLOCK NUL bytes. 1 when made.
static int make_empty(void)
{
    INIBuffer = static_cast<char *>(TAP_MemAlloc(INI_BLOCK));
    if (!INIBuffer)
        return 0;
    TAP_MemSet(INIBuffer, 0, INI_BLOCK);
    BufferSize = INI_BLOCK;
    return 1;
}

// Every line of the text ends, in the form of the text's other line ends;
// an empty text becomes one empty line. Bytes of the file after a NUL are
// not text: they are cleared first, so that the appended line end cannot
// join them to the text.
static void end_last_line(void)
{
    uint32_t length = INITextLength();
    TAP_MemSet(INIBuffer + length, 0, BufferSize - length);
    if (length == 0 || (INIBuffer[length - 1] != '\r' && INIBuffer[length - 1] != '\n')) {
        const char *line_end = INILineEnd();
        TAP_MemCpy(INIBuffer + length, line_end, static_cast<uint32_t>(strlen(line_end)));
    }
}

int INIOpenFile(const char *file, const char *subdir)
{
    INICloseFile(); // one text at a time
    if (!INIRecover(file, subdir))
        return 0; // a save that stopped may have left the file cut short
    if (!INIPushPlace())
        return 0; // the way back could not be saved
    int location = INILocateFile(file, subdir);
    if (location == INILOCATION_NotFound) {
        INIPopPlace();
        if (!INILookupCertain || !make_empty())
            return 0;
        INIBufferIsNew = 1;
        return INILOCATION_NewFile;
    }
    char name[INI_NAMELEN];
    INIText read;
    int done = INIReadWhole(ININame(name, file), &read) == INIREAD_Done;
    INIPopPlace();
    if (!done)
        return 0;
    INIBuffer = read.text;
    BufferSize = read.size;
    end_last_line();
    return location;
}
