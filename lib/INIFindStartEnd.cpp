// Finds the first occurrence of search that stands at the start of the text
// or after a line feed, carriage return, tab or blank, and the last
// character of its value. A limit of 0 sets no bound.
#include <string.h>

#include "tapini.h"

static bool separates(char c)
{
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

static char *find_key(const char *search)
{
    char *p = INIBuffer;
    for (;;) {
        char *m = stricstr(p, search);
        if (!m || m == INIBuffer || separates(m[-1]))
            return m;
        p = m + 1;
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
