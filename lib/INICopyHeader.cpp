// The header line of a copy: "kesmor copy <length> <old length> <check>" in
// decimal and a line feed, so that a person who finds the file sees what
// it is.
#include <string.h>

#include "tapini.h"

static const char kMagic[] = "kesmor copy ";

static uint32_t put_number(char *out, uint32_t value, char after)
{
    char digits[10];
    uint32_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (uint32_t i = 0; i < n; i++)
        out[i] = digits[n - 1 - i];
    out[n] = after;
    return n + 1;
}

uint32_t INICopyHeader(char *buffer, uint32_t length, uint32_t old_length, uint32_t check)
{
    uint32_t n = sizeof kMagic - 1;
    memcpy(buffer, kMagic, n);
    n += put_number(buffer + n, length, ' ');
    n += put_number(buffer + n, old_length, ' ');
    n += put_number(buffer + n, check, '\n');
    buffer[n] = '\0';
    return n;
}
