#include "explain.h"

#include "config.h"
#include "values.h"

namespace kesmor_ini
{
namespace
{

const char kWhere[] = "a key counts only at the start of a line or after a blank or tab";

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string quoted(const std::string &s)
{
    return "'" + s + "'";
}

std::string line_text(const LineContext &c, uint32_t from)
{
    return c.text.substr(from, c.line.end - from);
}

// Why the store read no number from the value.
std::string invalid_reason(const std::string &key, const std::string &value, bool runs_on)
{
    if (runs_on)
        return "a lone carriage return ends the line, but the module reads the value on "
               "up to the next line feed; a change of " +
               key + " in the menu or with kesmor-ini set ends it with a line feed";
    if (value.empty())
        return "there is no value after '='";
    if (value[0] == '+')
        return "a '+' sign: write the number without it";
    if (value == "-")
        return "a lone minus sign";
    for (size_t i = 0; i < value.size() && i < 11; i++) {
        char ch = value[i];
        if (ch == ' ' || ch == '\t')
            return "a blank or tab in the value: nothing may follow the number on its line";
        if (!is_digit(ch) && !(i == 0 && ch == '-'))
            return quoted(std::string(1, ch)) + " is not a digit";
    }
    return "not a whole number";
}

// What the module makes of the occurrence that it reads.
Finding outcome(const LineContext &c, const Occurrence &o)
{
    const CONFIG &e = config[o.entry];
    std::string key = e.name;
    std::string value = line_text(c, o.value);
    int32_t named;
    std::string unused;
    if (!o.valid && e.enums >= 0 && parse_value(o.entry, value, &named, &unused))
        return {Severity::Warning, key,
                key + ": value " + quoted(value) +
                    " is not read (a choice is written as its number: " + key + "=" +
                    std::to_string(named) + "); the module keeps the default " +
                    shown_value(o.entry, e.value)};
    if (!o.valid) {
        bool runs_on = o.end != kNoEnd && o.end >= c.line.end;
        return {Severity::Warning, key,
                key + ": value " + quoted(value) + " is not read (" +
                    invalid_reason(key, value, runs_on) + "); the module keeps the default " +
                    shown_value(o.entry, e.value)};
    }
    if (o.number < e.min || o.number > e.max) {
        int32_t used = o.number < e.min ? e.min : e.max;
        return {Severity::Warning, key,
                key + ": " + value + " is " +
                    (o.number < e.min ? "below the lowest" : "above the highest") +
                    " value; the module uses " + shown_value(o.entry, used)};
    }
    size_t digits = value[0] == '-' ? 1 : 0;
    while (digits < value.size() && is_digit(value[digits]))
        digits++;
    if (digits < value.size())
        return {Severity::Warning, key,
                key +
                    ": only the first eleven characters of a value are checked; the module "
                    "reads " +
                    shown_value(o.entry, o.number) + " and does not look at " +
                    quoted(value.substr(digits))};
    return {Severity::Ok, key,
            "sets " + key + " (" + e.text + ") to " + shown_value(o.entry, o.number)};
}

Finding shadowed(const LineContext &c, const Occurrence &o)
{
    std::string key = config[o.entry].name;
    int first = c.first_line[o.entry];
    std::string where =
        first == c.line.number ? "earlier on this line" : "from line " + std::to_string(first);
    return {Severity::Warning, key,
            key + " is read " + where +
                "; this later one is never read, and a save changes "
                "only the first"};
}

// A key after a blank or tab in the middle of a line. After the value of
// another setting that begins the line, it is a second setting on that
// line: a save of the first one (when it is the one the module reads) puts
// it on a line of its own, so that it keeps its value.
std::string after_blank(const Occurrence &o, const Occurrence *first)
{
    std::string search = quoted(config[o.entry].name + std::string("="));
    if (!first)
        return "the module reads " + search +
               " here, after a blank or tab, although the line does not look like a setting: ";
    std::string key = config[first->entry].name;
    std::string split = first->rank == 0 ? " (a save of " + key + " does that)" : "";
    return "a second setting on the line of " + key + ": the module reads " + search +
           " here, after a blank or tab; write it on a line of its own" + split + ": ";
}

std::vector<Finding> explain_occurrence(const LineContext &c, const Occurrence &o, bool at_start,
                                        const Occurrence *first)
{
    std::vector<Finding> out;
    Finding f = o.rank == 0 ? outcome(c, o) : shadowed(c, o);
    if (!at_start) {
        f.severity = Severity::Warning;
        f.message = after_blank(o, first) + f.message;
    }
    out.push_back(f);
    std::string written = c.text.substr(o.offset, o.value - o.offset - 1);
    if (o.rank == 0 && written != config[o.entry].name)
        out.push_back({Severity::Info, config[o.entry].name,
                       "the case of a key does not matter; a save writes it as " +
                           std::string(config[o.entry].name)});
    return out;
}

// The first known key in the line that stands right after another
// character, as "<character>" and the key; false if none.
bool key_after_other(const std::string &line, char *before, std::string *key)
{
    for (size_t at = 1; at < line.size(); at++) {
        char prev = line[at - 1];
        if (prev == ' ' || prev == '\t')
            continue;
        for (int i = 0; i < config_num; i++) {
            std::string name = config[i].name ? config[i].name : "";
            if (name.empty() || find_entry(line.substr(at, name.size())) != i)
                continue;
            size_t j = at + name.size();
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
                j++;
            if (j < line.size() && line[j] == '=') {
                *before = prev;
                *key = name;
                return true;
            }
        }
    }
    return false;
}

Finding unknown_word(const Shape &s)
{
    std::string near = closest_key(s.word);
    std::string hint = near.empty() ? "" : " (did you mean " + near + "?)";
    return {Severity::Warning, near,
            quoted(s.word) + " is not a setting of the module" + hint +
                "; the line is ignored and kept as it is"};
}

// A line in which the store finds nothing at its start.
std::vector<Finding> explain_shape(const LineContext &c, bool has_occurrences)
{
    std::string line = line_text(c, c.line.begin);
    Shape s = shape_of(line);
    int entry = find_entry(s.word);
    char before;
    std::string key;
    if (entry >= 0 && s.blank_before)
        return {{Severity::Warning, config[entry].name,
                 "blanks before '=': the module looks for " + quoted(s.word + "=") +
                     " without them and ignores the line"}};
    if (entry >= 0)
        return {{Severity::Warning, config[entry].name,
                 "no '=' after " + s.word + ": the line is ignored"}};
    if (key_after_other(line, &before, &key)) {
        bool in_word = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                       (before >= '0' && before <= '9') || before == '_';
        return {{in_word ? Severity::Warning : Severity::Info, key,
                 quoted(std::string(1, before)) + " stands right before " + key + ": " + kWhere +
                     ", so the module ignores it"}};
    }
    if (s.has_equals)
        return {unknown_word(s)};
    if (has_occurrences)
        return {};
    return {{Severity::Info, "", "not a setting: the module ignores the line and keeps it"}};
}

} // namespace

std::vector<Finding> explain_line(const LineContext &c)
{
    std::vector<Finding> out;
    uint32_t start = c.line.begin + shape_of(line_text(c, c.line.begin)).indent;
    bool setting_at_start = !c.in.empty() && c.in.front().offset == start;
    if (!setting_at_start)
        out = explain_shape(c, !c.in.empty());
    const Occurrence *first = setting_at_start ? &c.in.front() : nullptr;
    for (const Occurrence &o : c.in) {
        std::vector<Finding> more = explain_occurrence(c, o, o.offset == start, first);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace kesmor_ini
