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

// Sizes are counted in 32 bits, saturated: a sum that does not fit reads
// as 0xFFFFFFFF, which no buffer of whole 1024-byte steps holds.
static uint32_t plus(uint32_t a, size_t b)
{
    return b > 0xFFFFFFFFu - a ? 0xFFFFFFFFu : a + static_cast<uint32_t>(b);
}

// The buffer size that holds needed bytes: the present one, or one growth
// step; 0 when neither does.
static uint32_t capacity_for(uint32_t needed)
{
    if (needed <= BufferSize)
        return BufferSize;
    uint32_t steps = BufferSize / 1024 + 1; // at most 2^22
    if (steps > 0xFFFFFFFFu / 1024)
        return 0;
    return needed <= steps * 1024 ? steps * 1024 : 0;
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
    const char *first_blank = value + strcspn(value, "\n\r\t ");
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
    // A new line goes after the text; a replaced value ends the head.
    // A key holding a line end has its "=" beyond the line's end.
    bool appended = !start || !end || strcspn(start, "\r\n") < search_length;
    // spare: the bytes the new text needs beyond its pieces.
    uint32_t head = text_length, tail_length = 0, spare = 1;
    const char *tail = "";
    const char *line_end;
    if (appended) {
        line_end = INILineEnd();
    } else {
        Cut cut = cut_value(start + search_length);
        head = static_cast<uint32_t>(start - INIBuffer);
        tail = cut.tail;
        tail_length = text_length - static_cast<uint32_t>(cut.tail - INIBuffer);
        line_end = cut.line_end;
        spare = 2;
    }
    // The new text in pieces: the head, key, "=", value, line end and tail;
    // an appended line has the whole text as its head and no tail.
    struct Piece {
        const char *from;
        size_t count;
    } pieces[] = {{INIBuffer, head},      {key, strlen(key)},           {"=", 1},
                  {value, strlen(value)}, {line_end, strlen(line_end)}, {tail, tail_length}};
    uint32_t needed = spare;
    for (const Piece &piece : pieces)
        needed = plus(needed, piece.count);
    // An appended line that fits goes after the text, its line end with the
    // NUL after it; else the new text is made in a fresh buffer of capacity
    // bytes that replaces the old one, and without memory nothing changes.
    uint32_t capacity = capacity_for(needed);
    bool in_place = appended && capacity == BufferSize;
    char *fresh = capacity && !in_place ? static_cast<char *>(TAP_MemAlloc(capacity)) : nullptr;
    if (!capacity || (!in_place && !fresh)) {
        INIChangeLost = 1;
        return;
    }
    char *to = INIBuffer + text_length;
    int first = 1, last = 5;
    if (fresh) {
        TAP_MemSet(fresh, 0, capacity);
        to = fresh, first = 0, last = 6;
    } else {
        pieces[4].count++;
    }
    // Every count is within capacity, so 32 bits hold it.
    for (int i = first; i < last; i++) {
        TAP_MemCpy(to, pieces[i].from, static_cast<uint32_t>(pieces[i].count));
        to += pieces[i].count;
    }
    if (!fresh)
        return;
    TAP_MemFree(INIBuffer);
    INIBuffer = fresh;
    BufferSize = capacity;
}
