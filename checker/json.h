// A small writer of JSON texts for the checker's --json output.
#ifndef KESMOR_CHECKER_JSON_H
#define KESMOR_CHECKER_JSON_H

#include <string>

namespace kesmor_ini
{

// The text as a JSON string, quotes included, written by the tools' one
// JSON writer (app::json_string): UTF-8 in the text stays UTF-8, control
// and invisible characters become \u escapes of their code points, and a
// byte that is no part of a UTF-8 character becomes \udcNN, which a reader
// maps back to the byte.
std::string json_string(const std::string &text);

} // namespace kesmor_ini

#endif
