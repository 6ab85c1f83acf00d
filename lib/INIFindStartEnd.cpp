// Finds the first occurrence of search that stands at the start of the text
// (after a byte-order mark, when the text begins with one) or after a line
// feed, carriage return, tab or blank, and the last character of its value.
// A limit of 0 sets no bound.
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
    for (char *p = INITextStart();;) {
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

// How the caller's limit applies to a value's end.
enum Limit {
    LIMITED,           // the value ends at the first carriage return or line feed
    UNLIMITED,         // a lone carriage return with a line feed later in the text
    LIMITED_UNLESS_CR, // a line feed comes first: unlimited when a carriage return follows
};

// The last character before the line end, or null when the line has none.
// Only the first carriage return and the first line feed after the match
// count. The search stops at the first of the two; when that is a line
// feed, whether a carriage return follows it is left to the caller, which
// needs to know only for a value that reaches its limit (so a text with
// line feeds only is not read to its end for every key).
static char *line_end(char *match, char **first, Limit *limit)
{
    char *p = match + strcspn(match, "\r\n");
    *first = p;
    *limit = LIMITED;
    if (!*p)
        return nullptr;
    if (*p == '\n') {
        *limit = LIMITED_UNLESS_CR;
        return before(p);
    }
    char *lf = p + 1 + strcspn(p + 1, "\n");
    if (!*lf || lf == p + 1)
        return before(p);
    *limit = UNLIMITED;
    return before(lf);
}

// Whether the limit applies to a value whose line end search stopped at first.
static bool applies(Limit limit, const char *first)
{
    return limit == LIMITED || (limit == LIMITED_UNLESS_CR && !first[strcspn(first, "\r")]);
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
    char *first;
    Limit rule;
    char *e = line_end(m, &first, &rule);
    // Unsigned offsets: BufferSize may exceed the signed range of a 32-bit target.
    if (e && limit > 0 && e >= m && static_cast<uint32_t>(e - m) >= limit && applies(rule, first))
        e = m + (limit - 1);
    *end = e;
}
