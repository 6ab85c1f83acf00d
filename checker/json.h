// A small writer of JSON texts for the checker's --json output.
#ifndef KESMOR_CHECKER_JSON_H
#define KESMOR_CHECKER_JSON_H

#include <string>

namespace kesmor_ini
{

// The text as a JSON string, quotes included. Bytes of the file are taken
// as Latin-1 (the module reads bytes, not characters), so every byte
// above 0x7f and every control character becomes a \u escape and the
// output is plain ASCII whatever the file holds.
std::string json_string(const std::string &text);

} // namespace kesmor_ini

#endif
