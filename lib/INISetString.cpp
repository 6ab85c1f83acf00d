// Replaces the value of a key's first line, or appends a new line
// "key=value" with the text's own line end. A replaced line keeps its line
// end and every other line stays as it was. The text keeps at least one NUL
// within BufferSize; when it would not fit, the buffer grows by one step to
// the next multiple of 1024, and when that is not enough (or no memory is
// left) the text stays as it was and INIChangeLost is set.
//
// The replaced value never takes a setting of another key with it, and the
// new value always reads back: see cut_value.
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

static char *put_text(char *to, const char *text)
{
    return put(to, text, static_cast<uint32_t>(strlen(text)));
}

// "key=value" at to; returns the place after it.
static char *put_pair(char *to, const char *key, const char *value)
{
    return put_text(put(put_text(to, key), "=", 1), value);
}

static bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// At p, after blanks or tabs, a word and "=" before stop: a key at a place
// where keys count.
static bool key_follows(const char *p, const char *stop)
{
    while (p < stop && blank(*p))
        p++;
    const char *word = p;
    while (p < stop && !blank(*p) && *p != '=')
        p++;
    return p > word && p < stop && *p == '=';
}

// The replaced part of an old value and what goes after the new one.
struct Cut {
    const char *tail;     // the kept text after the replaced part
    const char *line_end; // inserted between the new value and the tail, or ""
};

// The old value runs from value to its first line end. The part replaced
// ends there, or, when a blank or tab in it is followed by another key, at
// the first blank or tab: that rest then goes on a line of its own, ended
// like the old line, so that the other key still reads its value. A value
// ended by a lone carriage return with a line feed later in the text would
// read up to that line feed; a line feed after the new value ends it there.
static Cut cut_value(const char *value)
{
    const char *line_end = value + strcspn(value, "\r\n");
    const char *first_blank = value + strcspn(value, " \t\r\n");
    bool split = false;
    for (const char *p = first_blank; p < line_end && !split; p++)
        split = blank(*p) && key_follows(p, line_end);
    const char *form = "\r"; // a lone carriage return, no line feed after it
    bool runs_on = false;
    if (*line_end == '\n') {
        form = "\n";
    } else if (line_end[1] == '\n') {
        form = "\r\n";
    } else if (line_end[strcspn(line_end, "\n")]) { // a line feed later on
        form = "\n";
        runs_on = true;
    }
    if (split)
        return Cut{first_blank, form};
    return Cut{line_end, runs_on ? form : ""};
}

// The new text: head, key, "=", value, line_end, tail, in a fresh buffer of
// capacity bytes that replaces the old one; without memory nothing changes.
static void rebuild(uint32_t capacity, uint32_t head, const char *key, const char *value,
                    const char *line_end, const char *tail, uint32_t tail_length)
{
    char *fresh = static_cast<char *>(TAP_MemAlloc(capacity));
    if (!fresh) {
        INIChangeLost = 1;
        return;
    }
    TAP_MemSet(fresh, 0, capacity);
    char *p = put_text(put_pair(put(fresh, INIBuffer, head), key, value), line_end);
    put(p, tail, tail_length);
    TAP_MemFree(INIBuffer);
    INIBuffer = fresh;
    BufferSize = capacity;
}

static void append(const char *key, const char *value, uint32_t text_length, uint64_t pair)
{
    const char *line_end = INILineEnd();
    uint32_t end_length = static_cast<uint32_t>(strlen(line_end));
    uint64_t length = text_length + pair + end_length;
    uint64_t capacity = capacity_for(length + 1);
    if (!capacity) {
        INIChangeLost = 1;
        return;
    }
    if (capacity == BufferSize) {
        put(put_pair(INIBuffer + text_length, key, value), line_end, end_length + 1);
        return;
    }
    rebuild(static_cast<uint32_t>(capacity), text_length, key, value, line_end, "", 0);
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
    // A key holding a line end has its "=" beyond the line's end.
    if (!start || !end || strcspn(start, "\r\n") < search_length) {
        append(key, value, text_length, pair);
        return;
    }
    Cut cut = cut_value(start + search_length);
    uint32_t head = static_cast<uint32_t>(start - INIBuffer);
    uint32_t tail_length = text_length - static_cast<uint32_t>(cut.tail - INIBuffer);
    uint64_t capacity = capacity_for(head + pair + strlen(cut.line_end) + tail_length + 2);
    if (capacity)
        rebuild(static_cast<uint32_t>(capacity), head, key, value, cut.line_end, cut.tail,
                tail_length);
    else
        INIChangeLost = 1;
}
