// The save on a host without TAP_Hdd_Rename. The file cannot be replaced in
// one step, so a complete copy of the new text, verified on disk, is written
// beside it before the file is rewritten in place, and removed only when
// the file holds the whole text. Wherever the receiver stops, the file
// reads as the old text, or the copy is complete and the next open puts it
// in place (INIRecover).
#include "tapini.h"

int INIRewriteInPlace(const char *file, const char *copy)
{
    char copy_name[INI_NAMELEN], file_name[INI_NAMELEN];
    const char *copy_at = ININame(copy_name, copy);
    const char *file_at = ININame(file_name, file);
    uint32_t length = INITextLength();
    char head[INI_COPYHEAD];
    uint32_t head_length = INICopyHeader(head, length, INIChecksum(INIBuffer, length));
    int copied = INIWriteWhole(copy_at, head, head_length, INIBuffer, length);
    if (copied != 1) {
        if (copied == 0)
            TAP_Hdd_Delete(copy_at);
        return copied;
    }
    // From here on the copy stays until the file holds the text: a failed
    // rewrite may have cut the file short, and the next open repairs it.
    if (INIWriteWhole(file_at, nullptr, 0, INIBuffer, length) != 1)
        return 0;
    TAP_Hdd_Delete(copy_at); // one left behind is stale: the next open drops it
    return 1;
}
