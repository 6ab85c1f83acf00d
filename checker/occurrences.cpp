// The store finds only the first counting occurrence of a key. The checker
// asks the store for that one over the whole text, as the module does, and
// then for the later ones over short stretches of the text that follows:
// the store's view of the text is moved on to a stretch and ended there for
// a moment by a NUL (the byte is put back at once). A later occurrence
// needs only its place, and the store then reads no line end beyond the
// stretch, so that the search stays linear in the text however many keys a
// line holds. Each stretch begins where no match can begin that the whole
// text would not count either (see safe_start); a match that would run over
// a stretch's end is found in the next one, which overlaps it.
#include "occurrences.h"

#include <algorithm>

#include "app.h"
#include "tapini.h"

namespace kesmor_ini
{
namespace
{

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool separator(char c)
{
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

// What INIGetInt makes of the key's first counting occurrence, read from a
// view of the text that begins at it (the store finds it there at once). A
// default that comes back unchanged may be a number equal to it: only then
// is a second default asked for, and a read that gives both read nothing.
void read_number(const char *key, char *start, Occurrence *o)
{
    char *const text = INIBuffer;
    const uint32_t size = BufferSize;
    INIBuffer = start;
    BufferSize = size - static_cast<uint32_t>(start - text);
    int32_t low = INIGetInt(key, INT32_MIN, INT32_MIN, INT32_MAX);
    o->valid = low != INT32_MIN || INIGetInt(key, INT32_MAX, INT32_MIN, INT32_MAX) == low;
    o->number = low;
    INIBuffer = text;
    BufferSize = size;
}

// The first place at or after at from which a view of the text finds only
// matches that count in the whole text. The store takes a view's first
// byte for the start of a text, where a match always counts and a
// byte-order mark is skipped; so a place is passed over while it holds the
// first byte of a mark, or the key's first letter right after a byte that
// is not a separator: no counting match begins at either.
uint32_t safe_start(const char *text, uint32_t at, uint32_t length, char first)
{
    while (at < length && (static_cast<unsigned char>(text[at]) == 0xEF ||
                           (at > 0 && lower(text[at]) == first && !separator(text[at - 1]))))
        at++;
    return at;
}

// The first counting match of search in [from, to) of the text, or
// nullptr; the byte at to is NUL meanwhile.
char *find_between(char *text, uint32_t from, uint32_t to, const char *search)
{
    char *const whole = INIBuffer;
    const uint32_t size = BufferSize;
    char kept = text[to];
    text[to] = '\0';
    INIBuffer = text + from;
    BufferSize = to - from + 1;
    char *start = nullptr;
    char *end = nullptr;
    INIFindStartEnd(search, &start, &end, 0);
    text[to] = kept;
    INIBuffer = whole;
    BufferSize = size;
    return start;
}

void find_key(int entry, uint32_t stretch, std::vector<Occurrence> *out)
{
    const char *key = app::settings()[entry].key;
    char search[INI_KEYCUT + 2];
    uint32_t length = INIKeySearch(search, key);
    char *const text = INIBuffer;
    const uint32_t total = INITextLength();
    char *start = nullptr;
    char *end = nullptr;
    INIFindStartEnd(search, &start, &end, length + 11);
    if (!start)
        return;
    Occurrence o;
    o.entry = entry;
    o.rank = 0;
    o.offset = static_cast<uint32_t>(start - text);
    o.value = o.offset + length;
    o.end = end ? static_cast<uint32_t>(end - text) : kNoEnd;
    read_number(key, start, &o);
    out->push_back(o);
    // Later ones: stretches that grow while they find nothing, so that a
    // long text without the key costs a few searches, and start small again
    // after each match, so that a match costs no more than its distance.
    const char first = lower(search[0]);
    uint32_t from = safe_start(text, o.offset + 1, total, first);
    uint32_t size = std::max<uint32_t>(stretch, length);
    for (int rank = 1; from + length <= total;) {
        uint32_t to = std::min(total, from + size);
        char *match = find_between(text, from, to, search);
        if (match) {
            Occurrence later = o;
            later.rank = rank++;
            later.offset = static_cast<uint32_t>(match - text);
            later.value = later.offset + length;
            later.end = kNoEnd; // not asked for: the store never reads it
            later.valid = false;
            later.number = 0;
            out->push_back(later);
            from = safe_start(text, later.offset + 1, total, first);
            size = std::max<uint32_t>(stretch, length);
            continue;
        }
        if (to == total)
            break;
        // A match that runs over the end begins in the last length - 1 bytes.
        from = safe_start(text, to - length + 1, total, first);
        size = size < (1u << 30) ? size * 2 : size;
    }
}

} // namespace

std::vector<Occurrence> find_occurrences(uint32_t stretch)
{
    std::vector<Occurrence> all;
    if (!INIBuffer)
        return all;
    for (int i = 0; i < int(app::settings().size()); i++)
        if (app::settings()[i].key)
            find_key(i, stretch ? stretch : 1, &all);
    std::sort(all.begin(), all.end(),
              [](const Occurrence &a, const Occurrence &b) { return a.offset < b.offset; });
    return all;
}

} // namespace kesmor_ini
