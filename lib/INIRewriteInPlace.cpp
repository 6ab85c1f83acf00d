// The save on a host without TAP_Hdd_Rename. The file cannot be replaced in
// one step, so a complete copy, verified on disk, is written beside it
// before the file is touched, and the file is then only ever written over
// from its start: it is never deleted, emptied or made shorter. A stop in
// the rewrite so leaves a file that begins as the new text and goes on as
// the old one, which the next open finishes from the copy (INIRecover),
// while an owner's deletion, emptying or shortening leaves a file that no
// rewrite leaves, and stays.
#include <string.h>

#include "tapini.h"

// The copy in one block: room for the header, then T and O of length
// bytes each. Null without memory.
static char *lay_out(const INIText &old, uint32_t text_length, uint32_t length)
{
    if (length > (0xFFFFFFFFu - INI_COPYHEAD) / 2)
        return nullptr;
    char *block = static_cast<char *>(TAP_MemAlloc(INI_COPYHEAD + 2 * length));
    if (!block)
        return nullptr;
    char *text = block + INI_COPYHEAD;
    TAP_MemCpy(text, INIBuffer, text_length);
    TAP_MemSet(text + text_length, ' ', length - text_length);
    if (old.length)
        TAP_MemCpy(text + length, old.text, old.length);
    TAP_MemSet(text + length + old.length, ' ', length - old.length);
    return block;
}

int INIRewriteInPlace(const char *file, const char *copy)
{
    INIText old = {nullptr, 0, 0};
    int found = INIReadWhole(file, &old);
    if (found == INIREAD_Missing && INIWriteWhole(file, nullptr, 0, 0) == 1)
        found = INIREAD_Done; // made empty: the old text is ""
    if (found != INIREAD_Done)
        return 0;
    uint32_t text_length = INITextLength();
    uint32_t length = text_length > old.length ? text_length : old.length;
    char *block = lay_out(old, text_length, length);
    if (old.text)
        TAP_MemFree(old.text);
    if (!block)
        return 0;
    const char *text = block + INI_COPYHEAD;
    char head[INI_COPYHEAD];
    uint32_t head_length = INICopyHeader(head, length, old.length, INIChecksum(text, 2 * length));
    char *start = block + INI_COPYHEAD - head_length;
    TAP_MemCpy(start, head, head_length);
    int done = INIWriteWhole(copy, start, head_length + 2 * length, 0);
    if (done == 0)
        TAP_Hdd_Delete(copy);
    // From here on the copy stays until the file holds the text: a stop in
    // either write leaves a file that the next open finishes.
    if (done == 1 && (old.length == length || INIWriteWhole(file, text + length, length, 1) == 1) &&
        INIWriteWhole(file, text, length, 1) == 1)
        TAP_Hdd_Delete(copy); // one left behind is stale: the next open drops it
    else if (done == 1 && INIFileHolds(file, text + length, old.length))
        // a write refused by a host that cannot write over a file changed nothing
        TAP_Hdd_Delete(copy), done = 0; // nothing to finish: the save failed, the file stays
    else if (done == 1)
        done = 0;
    TAP_MemFree(block);
    return done;
}
