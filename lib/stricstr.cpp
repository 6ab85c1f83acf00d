// Case-insensitive search for ASCII letters; every other byte must match
// exactly, so the text is never converted or copied.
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

char *stricstr(const char *text, const char *search)
{
    if (!text || !search)
        return nullptr;
    for (const char *p = text;; p++) {
        if (starts_with(p, search))
            return const_cast<char *>(p);
        if (!*p)
            return nullptr;
    }
}
