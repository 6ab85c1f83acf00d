// The store finds only the first counting occurrence of a key. To find the
// next one as the store would, the store's view of the text is moved on for
// a moment to the second character of the one just found: no key begins
// with its own first letter twice, so no match can begin right there, where
// the store would take it for the start of the text; every later match is
// judged by the character before it, as in the whole text.
#include "occurrences.h"

#include <algorithm>

#include "app.h"
#include "tapini.h"

namespace kesmor_ini
{
namespace
{

// What INIGetInt makes of the key's first counting occurrence: a default
// that comes back with two different values means that it read nothing.
void read_number(const char *key, Occurrence *o)
{
    int32_t low = INIGetInt(key, INT32_MIN, INT32_MIN, INT32_MAX);
    int32_t high = INIGetInt(key, INT32_MAX, INT32_MIN, INT32_MAX);
    o->valid = low == high;
    o->number = low;
}

void find_key(int entry, std::vector<Occurrence> *out)
{
    const char *key = app::settings()[entry].key;
    char search[INI_KEYCUT + 2];
    uint32_t length = INIKeySearch(search, key);
    char *const text = INIBuffer;
    const uint32_t size = BufferSize;
    for (int rank = 0;; rank++) {
        char *start = nullptr;
        char *end = nullptr;
        INIFindStartEnd(search, &start, &end, length + 11);
        if (!start)
            break;
        Occurrence o;
        o.entry = entry;
        o.rank = rank;
        o.offset = static_cast<uint32_t>(start - text);
        o.value = o.offset + length;
        o.end = end ? static_cast<uint32_t>(end - text) : kNoEnd;
        read_number(key, &o);
        out->push_back(o);
        INIBuffer = start + 1;
        BufferSize = size - (o.offset + 1);
    }
    INIBuffer = text;
    BufferSize = size;
}

} // namespace

std::vector<Occurrence> find_occurrences()
{
    std::vector<Occurrence> all;
    if (!INIBuffer)
        return all;
    for (int i = 0; i < int(app::settings().size()); i++)
        if (app::settings()[i].key)
            find_key(i, &all);
    std::sort(all.begin(), all.end(),
              [](const Occurrence &a, const Occurrence &b) { return a.offset < b.offset; });
    return all;
}

} // namespace kesmor_ini
