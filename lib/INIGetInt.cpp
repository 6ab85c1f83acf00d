// Reads a setting's number. Only the first eleven characters of the value
// are checked; the number itself runs on over every digit that follows.
#include "tapini.h"

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Each examined character is a digit, except a leading '-' that is not alone.
static bool well_formed(const char *first, const char *last)
{
    for (const char *p = first; p <= last; p++)
        if (!is_digit(*p) && !(p == first && *p == '-' && last > first))
            return false;
    return true;
}

// The number at text, read the same on 32- and 64-bit targets. A number
// within the signed 32-bit range reads as itself ("-90" is -90). Beyond it
// the number saturates at INT32_MAX or INT32_MIN, so that the caller's clamp
// takes it to the highest or lowest value: a run of digits never changes
// its sign. (Read as an unsigned 32-bit number taken as signed, 4294967295
// would become -1, and -4294967295 would become 1.)
static int32_t read_number(const char *text)
{
    bool negative = *text == '-';
    if (negative)
        text++;
    const uint32_t over = 0x80000000u; // magnitude beyond every 32-bit result
    uint32_t magnitude = 0;
    for (; is_digit(*text); text++) {
        uint32_t digit = static_cast<uint32_t>(*text - '0');
        // Saturated at over + 1 once another digit would pass it, so that it
        // never wraps: from over / 10 the next digit reaches at most over + 1.
        magnitude = magnitude > over / 10 ? over + 1 : magnitude * 10 + digit;
    }
    if (negative)
        return magnitude >= over ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return magnitude >= over ? INT32_MAX : static_cast<int32_t>(magnitude);
}

int32_t INIGetInt(const char *key, int32_t def, int32_t lo, int32_t hi)
{
    if (!key)
        return 0;
    char search[INI_KEYCUT + 2];
    uint32_t length = INIKeySearch(search, key);
    char *start;
    char *end = nullptr;
    INIFindStartEnd(search, &start, &end, length + 11);
    if (!start || !end)
        return def;
    const char *value = start + length;
    if (end < value || !well_formed(value, end))
        return def;
    int32_t v = read_number(value);
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}
