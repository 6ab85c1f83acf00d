// Finds the first occurrence of search that stands at the start of the text
// or after a line feed, carriage return, tab or blank, and the last
// character of its value. A limit of 0 sets no bound.
#include <string.h>

#include "tapini.h"

static char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool starts_with(const char *text, const char *search)
{
    for (; *search; text++, search++)
        if (lower_ascii(*text) != lower_ascii(*search))
            return false; // also stops at the end of text, as '\0' matches no search byte
    return true;
}

// A key counts only at the start of the text or right after a separator, so
// only those places are tried: the text is passed over from one separator
// to the next (strcspn), and a place is compared only when its first byte
// can begin the search text. The first place that matches is the one that
// a search of every position for a match that counts would find.
static char *find_key(const char *search)
{
    char first = lower_ascii(search[0]);
    if (!first)
        return INIBuffer;
    for (char *p = INIBuffer;;) {
        if (lower_ascii(*p) == first && starts_with(p, search))
            return p;
        p += strcspn(p, "\n\r\t ");
        if (!*p)
            return nullptr;
        p++;
    }
}

// The character before a line end; a line end at the very start of the
// text has nothing before it.
static char *before(char *line_end_char)
{
    return line_end_char == INIBuffer ? nullptr : line_end_char - 1;
}

// The last character before the line end, or null when the line has none.
// Only the first carriage return and the first line feed after the match
// count; *limited tells whether the caller's limit applies to the result.
static char *line_end(char *match, bool *limited)
{
    char *cr = strchr(match, '\r');
    char *lf = strchr(match, '\n');
    *limited = true;
    if (!cr && !lf)
        return nullptr;
    if (!cr)
        return before(lf);
    if (!lf || lf == cr + 1)
        return before(cr);
    *limited = false; // a lone carriage return with a line feed elsewhere
    return before(lf);
}

void INIFindStartEnd(const char *search, char **start, char **end, uint32_t limit)
{
    *start = nullptr;
    if (!INIBuffer || !search)
        return;
    char *m = find_key(search);
    if (!m)
        return;
    *start = m;
    bool limited;
    char *e = line_end(m, &limited);
    // Unsigned offsets: BufferSize may exceed the signed range of a 32-bit target.
    if (e && limited && limit > 0 && e >= m && static_cast<uint32_t>(e - m) >= limit)
        e = m + (limit - 1);
    *end = e;
}
