#include "utf8.h"

#include <cstdio>

#include "json_bytes.h"

namespace kesmor_ini
{

// The one reading of UTF-8 and of what must not show as itself is the
// tools' JSON writer's; a terminal takes a tab as it is.
size_t utf8_char(const std::string &text, size_t at, uint32_t *cp)
{
    return app::utf8_char_at(text, at, cp);
}

bool printable(uint32_t cp)
{
    return cp == '\t' || !app::json_escaped(cp);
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
