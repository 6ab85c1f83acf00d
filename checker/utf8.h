// UTF-8 as the checker shows a file's bytes: the module reads bytes, but a
// person and a tool see characters, so a text is passed on as UTF-8 where
// it is UTF-8, and every other byte is shown escaped, never re-encoded.
#ifndef KESMOR_CHECKER_UTF8_H
#define KESMOR_CHECKER_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kesmor_ini
{

// The length of the well-formed UTF-8 character at text[at] (1 to 4) with
// its code point in *cp; 0 when the byte there begins none (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF or cut
// short).
size_t utf8_char(const std::string &text, size_t at, uint32_t *cp);
// A character that shows on a terminal as itself: not a control character
// (C0 but tab, DEL, C1) and none of the invisible ones that change how the
// text around them reads (zero-width characters, direction marks and
// overrides, line and paragraph separators, the byte-order mark).
bool printable(uint32_t cp);
// The text for a terminal: printable characters as they are, every other
// byte as \xNN, so that no byte of the file reaches the terminal raw.
std::string visible(const std::string &text);
bool valid_utf8(const std::string &text);

} // namespace kesmor_ini

#endif
