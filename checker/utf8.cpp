#include "utf8.h"

#include <cstdio>

namespace kesmor_ini
{

size_t utf8_char(const std::string &text, size_t at, uint32_t *cp)
{
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
    if (n == 0 || b > 0xf4 || at + n > text.size())
        return 0;
    uint32_t c = b & (0x7f >> n);
    for (size_t i = 1; i < n; i++) {
        unsigned char k = static_cast<unsigned char>(text[at + i]);
        if ((k & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (k & 0x3f);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    *cp = c;
    return n;
}

bool printable(uint32_t cp)
{
    if (cp == '\t')
        return true;
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0))
        return false;
    struct Range {
        uint32_t from, to;
    };
    static const Range kInvisible[] = {{0x200b, 0x200f}, {0x2028, 0x202e}, {0x2060, 0x2064},
                                       {0x2066, 0x206f}, {0xfeff, 0xfeff}, {0xfff9, 0xfffb}};
    for (const Range &r : kInvisible)
        if (cp >= r.from && cp <= r.to)
            return false;
    return true;
}

std::string visible(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A run of printable ASCII goes over as it is, in one piece.
        size_t run = i;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7f)
            run++;
        if (run > i) {
            out.append(text, i, run - i);
            i = run;
            continue;
        }
        uint32_t cp;
        size_t n = utf8_char(text, i, &cp);
        if (n && printable(cp)) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        for (size_t j = 0; j < (n ? n : 1); j++) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(text[i + j]));
            out += code;
        }
        i += n ? n : 1;
    }
    return out;
}

bool valid_utf8(const std::string &text)
{
    uint32_t cp;
    for (size_t i = 0, n; i < text.size(); i += n)
        if ((n = utf8_char(text, i, &cp)) == 0)
            return false;
    return true;
}

} // namespace kesmor_ini
