// Replaces the value of a key's first line, or appends a new line
// "key=value\r\n". A replaced line keeps its line end and every other line
// stays as it was. The text keeps at least one NUL within BufferSize; when it
// would not fit, the buffer grows by one step to the next multiple of 1024,
// and when that is not enough (or no memory is left) the text stays as it was.
#include <string.h>

#include "tapini.h"

// Sizes are counted in 64 bits so that no sum of lengths can wrap.
static uint64_t capacity_for(uint64_t needed)
{
    if (needed <= BufferSize)
        return BufferSize;
    uint64_t grown = (static_cast<uint64_t>(BufferSize) / 1024 + 1) * 1024;
    return needed <= grown && grown <= 0xFFFFFFFFu ? grown : 0;
}

static char *put(char *to, const char *from, uint32_t count)
{
    TAP_MemCpy(to, from, count);
    return to + count;
}

// "key=value" at to; returns the place after it.
static char *put_pair(char *to, const char *key, const char *value)
{
    to = put(to, key, static_cast<uint32_t>(strlen(key)));
    to = put(to, "=", 1);
    return put(to, value, static_cast<uint32_t>(strlen(value)));
}

// The new text: head, key, "=", value, tail, in a fresh buffer of capacity
// bytes that replaces the old one; without memory nothing changes.
static void rebuild(uint32_t capacity, uint32_t head, const char *key, const char *value,
                    const char *tail, uint32_t tail_length)
{
    char *fresh = static_cast<char *>(TAP_MemAlloc(capacity));
    if (!fresh)
        return;
    TAP_MemSet(fresh, 0, capacity);
    char *p = put_pair(put(fresh, INIBuffer, head), key, value);
    put(p, tail, tail_length);
    TAP_MemFree(INIBuffer);
    INIBuffer = fresh;
    BufferSize = capacity;
}

static void append(const char *key, const char *value, uint32_t text_length, uint64_t pair)
{
    uint64_t length = text_length + pair + 2;
    uint64_t capacity = capacity_for(length + 1);
    if (!capacity)
        return;
    if (capacity == BufferSize) {
        put(put_pair(INIBuffer + text_length, key, value), "\r\n", 3);
        return;
    }
    rebuild(static_cast<uint32_t>(capacity), text_length, key, value, "\r\n", 2);
}

void INISetString(const char *key, const char *value)
{
    if (!key || !value || !INIBuffer)
        return;
    char search[INI_KEYCUT + 2];
    uint32_t search_length = INIKeySearch(search, key);
    char *start;
    char *end = nullptr;
    INIFindStartEnd(search, &start, &end, BufferSize);
    uint32_t text_length = INITextLength();
    uint64_t pair = static_cast<uint64_t>(strlen(key)) + 1 + strlen(value);
    // The old value ends at the first line end of any form. (A value that
    // runs on over a lone carriage return reads as invalid; replacing all of
    // it would delete the lines up to the next line feed.)
    const char *tail = start ? start + strcspn(start, "\r\n") : nullptr;
    if (!start || !end || tail < start + search_length) { // also a key holding a line end
        append(key, value, text_length, pair);
        return;
    }
    uint32_t head = static_cast<uint32_t>(start - INIBuffer);
    uint32_t tail_length = text_length - static_cast<uint32_t>(tail - INIBuffer);
    uint64_t capacity = capacity_for(head + pair + tail_length + 2);
    if (capacity)
        rebuild(static_cast<uint32_t>(capacity), head, key, value, tail, tail_length);
}
