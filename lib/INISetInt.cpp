// Stores a number as signed decimal text.
#include "tapini.h"

void INISetInt(const char *key, int32_t value)
{
    char text[16]; // "-2147483648" and its NUL fit
    TAP_SPrint(text, "%ld", static_cast<long>(value));
    INISetString(key, text);
}
