// The one writer of JSON texts for the tools: the state record the pages
// get, the checker's reports. Every text it writes is valid UTF-8 and
// every string reads back as the bytes it was written from.
#ifndef KESMOR_APP_JSON_BYTES_H
#define KESMOR_APP_JSON_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace app
{

// The bytes as a JSON string, quotes included. A well-formed UTF-8
// character passes as it is, but for the quote and the backslash, which
// are escaped, and control and invisible characters (C0 and C1 controls,
// DEL, zero-width and direction marks, the line and paragraph
// separators, the byte-order mark), which become \u escapes of their code
// points. A byte that is no part of a well-formed character (a Latin-1
// letter, an overlong form, an encoded surrogate, a cut-short character)
// becomes \udcNN, NN the byte: the lone low surrogate that no UTF-8 text
// can hold, so that a reader maps it back to the byte (as Python's
// "surrogateescape" does) and the string comes back byte for byte.
std::string json_string(const std::string &bytes);

// The reverse of json_string for one JSON string at text[*at] (its opening
// quote): the bytes it stands for, \udcNN read back as the byte NN and
// every other escape as the UTF-8 of its character. *at moves past the
// closing quote. False on a text that is no JSON string.
bool json_bytes(const std::string &text, size_t *at, std::string *bytes);

// The length of the well-formed UTF-8 character at text[i] (1 to 4), its
// code point in *cp; 0 when the byte begins none.
size_t utf8_char_at(const std::string &text, size_t i, uint32_t *cp);

// A character that a reader should see as an escape rather than as itself.
bool json_escaped(uint32_t cp);

} // namespace app

#endif
