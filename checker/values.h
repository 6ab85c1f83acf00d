// The settings table as the checker names it: keys, values as the owner
// reads them, values as the owner may write them, and the closest key to a
// misspelt one.
#ifndef KESMOR_CHECKER_VALUES_H
#define KESMOR_CHECKER_VALUES_H

#include <cstdint>
#include <string>

namespace kesmor_ini
{

// The entry whose key is word, ignoring the case of ASCII letters; -1 if none.
int find_entry(const std::string &word);
// The known key nearest to word when it is close enough to be a misspelling
// of it (at most two letters wrong, fewer for short words); empty if none.
std::string closest_key(const std::string &word);
// A value as the menu names it: "45 (0:45)", "-90 (-1:30)", "2 (On Always)".
std::string shown_value(int entry, int32_t value);
// The range as an owner writes it: "1 to 59940 seconds", "0 to 3 (Ignore,
// On Window, On Always, Fixed)".
std::string shown_range(int entry);
// A value given to "set": a decimal number within the entry's range or,
// for an enumerated entry, one of its labels (any case). Else false with
// *error saying why.
bool parse_value(int entry, const std::string &text, int32_t *value, std::string *error);

} // namespace kesmor_ini

#endif
