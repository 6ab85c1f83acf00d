/*
 * Matches words to setting keys and turns setting values into text and back, against the table
 * from app::settings(). find_entry gives the index that shown_value, shown_range and parse_value
 * take as entry; they use it unchecked, so a -1 must be caught first. A negative choices count
 * marks a setting in seconds, and the others are shown and read by label as well as by number.
 */
#include "values.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"

namespace kesmor_ini
{
namespace
{

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool same_text(const std::string &a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (lower(a[i]) != lower(b[i]))
            return false;
    // Both must end together, or a mere prefix would match.
    return i == a.size() && !b[i];
}

// Counts the insertions, deletions and replacements that turn a into b, ignoring ASCII case, with
// one row of the table kept and overwritten for each letter of a.
size_t distance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // Saved before it is overwritten: the next column needs it as its diagonal.
            size_t up = row[j];
            size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({up + 1, row[j - 1] + 1, change});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// As the menu shows it: a '+' before a positive jump of a setting that
// can also jump back.
std::string minutes_text(int32_t value, bool plus)
{
    // Widened first, since negating the lowest int32_t would overflow.
    int64_t v = value;
    std::string sign = v < 0 ? "-" : plus && v > 0 ? "+" : "";
    uint64_t a = uint64_t(v < 0 ? -v : v);
    // From 100 minutes up the seconds are dropped: 5999 gives "99:59", 6059 gives "100 min".
    if (a >= 6000)
        return sign + std::to_string(a / 60) + " min";
    std::string s = std::to_string(a % 60);
    return sign + std::to_string(a / 60) + ":" + (s.size() < 2 ? "0" : "") + s;
}

bool parse_number(const std::string &text, int64_t *n)
{
    // Twelve characters at most keep strtoll far from overflow.
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t j = i; j < text.size(); j++)
        if (text[j] < '0' || text[j] > '9')
            return false;
    *n = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

int find_entry(const std::string &word)
{
    for (int i = 0; i < int(app::settings().size()); i++)
        if (app::settings()[i].key && same_text(word, app::settings()[i].key))
            return i;
    return -1;
}

std::string closest_key(const std::string &word)
{
    // Two swapped neighbours count as two changes, so "ab" for "ba" is too far in a word this
    // short.
    size_t allowed = word.size() <= 4 ? 1 : 2;
    std::string best;
    size_t best_distance = allowed + 1;
    for (const app::Setting &e : app::settings()) {
        if (!e.key)
            continue;
        size_t d = distance(word, e.key);
        // Strictly less, so the first of equally near keys wins.
        if (d < best_distance) {
            best_distance = d;
            best = e.key;
        }
    }
    return best;
}

std::string shown_value(int entry, int32_t value)
{
    // A close time of 0 switches the early close off; "0:00" would read as a time.
    const app::Setting &e = app::settings()[entry];
    if (value == 0 && std::string(e.key) == "closetime")
        return "0 (off)";
    const char *name = app::choice_label(entry, value);
    if (name)
        return std::to_string(value) + " (" + name + ")";
    if (e.choices >= 0)
        return std::to_string(value);
    return std::to_string(value) + " (" + minutes_text(value, e.min < 0) + ")";
}

std::string shown_range(int entry)
{
    const app::Setting &e = app::settings()[entry];
    std::string range = std::to_string(e.min) + " to " + std::to_string(e.max);
    if (e.choices < 0)
        return range + " seconds";
    std::string names;
    // Needs a label for every value from min to max.
    for (int32_t v = e.min; v <= e.max; v++)
        names += std::string(v == e.min ? "" : ", ") + app::choice_label(entry, v);
    return range + " (" + names + ")";
}

bool parse_value(int entry, const std::string &text, int32_t *value, std::string *error)
{
    const app::Setting &e = app::settings()[entry];
    // Labels go before numbers, so a label made of digits would win over its numeric reading.
    for (int32_t v = e.min; e.choices >= 0 && v <= e.max; v++)
        if (same_text(text, app::choice_label(entry, v))) {
            *value = v;
            return true;
        }
    int64_t n;
    if (!parse_number(text, &n)) {
        *error = "'" + text + "' is not " +
                 (e.choices < 0 ? "a whole number of seconds" : "a value of the setting");
        return false;
    }
    // Compared as 64 bits, before the narrowing below could wrap a large number into range.
    if (n < e.min || n > e.max) {
        *error = text + " is out of range: " + e.key + " takes " + shown_range(entry);
        return false;
    }
    *value = int32_t(n);
    return true;
}

} // namespace kesmor_ini
