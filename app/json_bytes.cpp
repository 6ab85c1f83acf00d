#include "json_bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace app
{
namespace
{

// Picks the shortest form for the code point: 0xe9 becomes 0xc3 0xa9. It does not check for
// surrogates or values above 0x10ffff; json_bytes() rules them out before calling.
void put_utf8(uint32_t cp, std::string *out)
{
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xc0 | cp >> 6);
        *out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        *out += char(0xe0 | cp >> 12);
        *out += char(0x80 | ((cp >> 6) & 0x3f));
        *out += char(0x80 | (cp & 0x3f));
    } else {
        *out += char(0xf0 | cp >> 18);
        *out += char(0x80 | ((cp >> 12) & 0x3f));
        *out += char(0x80 | ((cp >> 6) & 0x3f));
        *out += char(0x80 | (cp & 0x3f));
    }
}

bool hex4(const std::string &text, size_t at, uint32_t *v)
{
    if (at + 4 > text.size())
        return false;
    *v = 0;
    for (size_t i = at; i < at + 4; i++) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        // *v may already hold the earlier digits here, so it means something only after a true
        // result.
        if (d < 0)
            return false;
        *v = *v << 4 | uint32_t(d);
    }
    return true;
}

} // namespace

size_t utf8_char_at(const std::string &text, size_t i, uint32_t *cp)
{
    // i must be below text.size(): at the end, the string's terminator would count as a character
    // of length 1.
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n;
    uint32_t v, least;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
        n = 2, v = c & 0x1f, least = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3, v = c & 0x0f, least = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4, v = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; k++) {
        unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xc0) != 0x80)
            return 0;
        v = v << 6 | (t & 0x3f);
    }
    // The lead byte alone does not settle validity: 0xe0 0x80 0x80 decodes to 0, below the least
    // value for three bytes, and 0xed 0xa0 0x80 decodes to the surrogate 0xd800.
    if (v < least || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
        return 0;
    *cp = v;
    return n;
}

bool json_escaped(uint32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0))
        return true;
    struct Range {
        uint32_t from, to;
    };
    // Every range ends below 0x10000, so json_string() can write each of these as a single
    // four-digit escape.
    static const Range kInvisible[] = {{0x200b, 0x200f}, {0x2028, 0x202e}, {0x2060, 0x2064},
                                       {0x2066, 0x206f}, {0xfeff, 0xfeff}, {0xfff9, 0xfffb}};
    for (const Range &r : kInvisible)
        if (cp >= r.from && cp <= r.to)
            return true;
    return false;
}

std::string json_string(const std::string &bytes)
{
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        size_t n = utf8_char_at(bytes, i, &cp);
        char code[8];
        if (n == 0) {
            std::snprintf(code, sizeof code, "\\udc%02x", static_cast<unsigned char>(bytes[i]));
            out += code;
            i++;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += char(cp);
        } else if (json_escaped(cp)) {
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(cp));
            out += code;
        } else {
            out.append(bytes, i, n);
        }
        i += n;
    }
    return out + "\"";
}

bool json_bytes(const std::string &text, size_t *at, std::string *bytes)
{
    size_t i = *at;
    if (i >= text.size() || text[i] != '"')
        return false;
    // Collected apart from *bytes, so that a failure leaves both *at and *bytes as they were.
    std::string out;
    for (i++; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            *at = i + 1;
            *bytes = out;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\\') {
            out += c;
            i++;
            continue;
        }
        if (i + 1 >= text.size())
            return false;
        char e = text[i + 1];
        const char *plain = "\"\\/bfnrt", *meant = "\"\\/\b\f\n\r\t";
        // strchr() also finds the terminating zero, so a zero byte after the backslash must be
        // kept from it.
        const char *k = e ? std::strchr(plain, e) : nullptr;
        if (k) {
            out += meant[k - plain];
            i += 2;
            continue;
        }
        uint32_t v = 0;
        if (e != 'u' || !hex4(text, i + 2, &v))
            return false;
        i += 6;
        // Tested before the surrogate checks below, which would refuse it as a lone low surrogate.
        if (v >= 0xdc80 && v <= 0xdcff) {
            out += char(v & 0xff);
            continue;
        }
        uint32_t low = 0;
        if (v >= 0xd800 && v <= 0xdbff && i + 1 < text.size() && text[i] == '\\' &&
            text[i + 1] == 'u' && hex4(text, i + 2, &low) && low >= 0xdc00 && low <= 0xdfff) {
            v = 0x10000 + ((v - 0xd800) << 10) + (low - 0xdc00);
            i += 6;
        } else if (v >= 0xd800 && v <= 0xdfff) {
            return false;
        }
        put_utf8(v, &out);
    }
    return false;
}

} // namespace app
