/*
 * Builds the quoted string one UTF-8 character at a time, choosing for each whether to copy or
 * escape it.
 */
#include "json.h"

#include <cstdio>

#include "utf8.h"

namespace kesmor_ini
{

std::string json_string(const std::string &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t n = utf8_char(text, i, &cp);
        char code[8];
        if (n == 0) {
            // Byte ff gives \\xff in the output, which a JSON parser reads as \xff. Moving on by
            // one byte lets decoding resume at the next.
            std::snprintf(code, sizeof code, "\\\\x%02x", static_cast<unsigned char>(text[i]));
            out += code;
            i++;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += char(cp);
        } else if (!printable(cp) || cp == '\t') {
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(cp));
            out += code;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out + "\"";
}

} // namespace kesmor_ini
