// Reads the settings file into a fresh text buffer, or makes an empty text
// when no file exists. A file that is present but cannot be read in full,
// or of which the store cannot tell that it read it all, gives no buffer at
// all, so that a later save cannot replace it with a text that lacks its
// lines; so does a search that could not look at every place, since the
// file may be in one of them.
#include <string.h>

#include "tapini.h"

static const uint32_t kBlock = 512;

// An empty text: 512 NUL bytes. 1 when made.
static int make_empty(void)
{
    INIBuffer = static_cast<char *>(TAP_MemAlloc(kBlock));
    if (!INIBuffer)
        return 0;
    TAP_MemSet(INIBuffer, 0, kBlock);
    BufferSize = kBlock;
    return 1;
}

// Room for the text and at least 513 NUL bytes after it; 0 when that size
// does not fit 32 bits.
static uint32_t buffer_size(uint32_t length)
{
    uint32_t blocks = length / kBlock + 2;
    return blocks > 0xFFFFFFFFu / kBlock ? 0 : blocks * kBlock;
}

// 1 when the file holds no more than the length bytes read: a read of one
// more byte moves nothing, and the length asked again is the same. Either
// check alone can be fooled by one failure, since a failed length answers 0
// and a failed read moves nothing, as a read at the end does; to pass both,
// the first length and both of these calls would have to fail together.
static int holds_no_more(TYPE_File *f, uint32_t length, char *spare)
{
    return TAP_Hdd_Fread(spare, 1, 1, f) == 0 && TAP_Hdd_Flen(f) == length;
}

// The whole file in one read; 1 when the buffer holds all of it. A length
// that the file contradicts (0, or short, for a file with more in it) gives
// no text, so that a save cannot replace the file with a part of it.
static int read_whole(TYPE_File *f)
{
    uint32_t length = TAP_Hdd_Flen(f);
    uint32_t size = buffer_size(length);
    if (!size)
        return 0;
    char *buffer = static_cast<char *>(TAP_MemAlloc(size));
    if (!buffer)
        return 0;
    TAP_MemSet(buffer, 0, size);
    // The spare byte is the first NUL after the text; a host may write into
    // it even when the read answers 0, so it is cleared again.
    if ((length && TAP_Hdd_Fread(buffer, length, 1, f) != 1) ||
        !holds_no_more(f, length, buffer + length)) {
        TAP_MemFree(buffer);
        return 0;
    }
    buffer[length] = '\0';
    INIBuffer = buffer;
    BufferSize = size;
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
    TYPE_File *f = TAP_Hdd_Fopen(ININame(name, file));
    int done = f && read_whole(f);
    if (f)
        TAP_Hdd_Fclose(f);
    INIPopPlace();
    if (!done)
        return 0;
    end_last_line();
    return location;
}
