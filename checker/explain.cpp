#include "explain.h"

#include "app.h"
#include "utf8.h"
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

struct Reason {
    const char *code;
    std::string text;
};

// Why the store read no number from the value.
Reason invalid_reason(const std::string &key, const std::string &value, bool runs_on)
{
    if (runs_on)
        return {"value-runs-on",
                "a lone carriage return ends the line, but the module reads the value on "
                "up to the next line feed; a change of " +
                    key + " in the menu or with kesmor-ini set ends it with a line feed"};
    if (value.empty())
        return {"value-empty", "there is no value after '='"};
    if (value[0] == '+')
        return {"value-plus-sign", "a '+' sign: write the number without it"};
    if (value == "-")
        return {"value-lone-minus", "a lone minus sign"};
    for (size_t i = 0; i < value.size() && i < 11; i++) {
        char ch = value[i];
        if (ch == ' ' || ch == '\t')
            return {"value-blank",
                    "a blank or tab in the value: nothing may follow the number on its line"};
        if (!is_digit(ch) && !(i == 0 && ch == '-'))
            return {"value-not-digit", quoted(std::string(1, ch)) + " is not a digit"};
    }
    return {"value-not-number", "not a whole number"};
}

// The column of a byte of the text within the line, from 1.
int column(const LineContext &c, uint32_t offset)
{
    return int(offset - c.line.begin) + 1;
}

// What the module makes of the occurrence that it reads.
Finding outcome(const LineContext &c, const Occurrence &o)
{
    const app::Setting &e = app::settings()[o.entry];
    std::string key = e.key;
    std::string value = line_text(c, o.value);
    int at = column(c, o.value);
    int32_t named;
    std::string unused;
    if (!o.valid && e.choices >= 0 && parse_value(o.entry, value, &named, &unused))
        return {Severity::Warning,
                "choice-by-name",
                key,
                key + ": value " + quoted(value) +
                    " is not read (a choice is written as its number: " + key + "=" +
                    std::to_string(named) + "); the module keeps the default " +
                    shown_value(o.entry, e.value),
                0,
                at};
    if (!o.valid) {
        bool runs_on = o.end != kNoEnd && o.end >= c.line.end;
        Reason why = invalid_reason(key, value, runs_on);
        return {Severity::Warning,
                why.code,
                key,
                key + ": value " + quoted(value) + " is not read (" + why.text +
                    "); the module keeps the default " + shown_value(o.entry, e.value),
                0,
                at};
    }
    if (o.number < e.min || o.number > e.max) {
        int32_t used = o.number < e.min ? e.min : e.max;
        return {Severity::Warning,
                "out-of-range",
                key,
                key + ": " + value + " is " +
                    (o.number < e.min ? "below the lowest" : "above the highest") +
                    " value; the module uses " + shown_value(o.entry, used),
                0,
                at,
                true,
                used};
    }
    size_t digits = value[0] == '-' ? 1 : 0;
    while (digits < value.size() && is_digit(value[digits]))
        digits++;
    if (digits < value.size())
        return {Severity::Warning,
                "value-cut",
                key,
                key +
                    ": only the first eleven characters of a value are checked; the module "
                    "reads " +
                    shown_value(o.entry, o.number) + " and does not look at " +
                    quoted(value.substr(digits)),
                0,
                column(c, o.value + uint32_t(digits)),
                true,
                o.number};
    return {Severity::Ok,
            "sets",
            key,
            "sets " + key + " (" + e.label + ") to " + shown_value(o.entry, o.number),
            0,
            column(c, o.offset),
            true,
            o.number};
}

Finding shadowed(const LineContext &c, const Occurrence &o)
{
    std::string key = app::settings()[o.entry].key;
    int first = c.first_line[o.entry];
    std::string where =
        first == c.line.number ? "earlier on this line" : "from line " + std::to_string(first);
    return {Severity::Warning,
            "duplicate",
            key,
            key + " is read " + where +
                "; this later one is never read, and a save changes "
                "only the first",
            0,
            column(c, o.offset)};
}

// A key after a blank or tab in the middle of a line. After the value of
// another setting that begins the line, it is a second setting on that
// line: a save of the first one (when it is the one the module reads) puts
// it on a line of its own, so that it keeps its value.
std::string after_blank(const Occurrence &o, const Occurrence *first)
{
    std::string search = quoted(app::settings()[o.entry].key + std::string("="));
    if (!first)
        return "the module reads " + search +
               " here, after a blank or tab, although the line does not look like a setting: ";
    std::string key = app::settings()[first->entry].key;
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
        f.code = first ? "second-setting" : "hidden-setting";
        f.message = after_blank(o, first) + f.message;
        f.column = column(c, o.offset);
    }
    out.push_back(f);
    std::string written = c.text.substr(o.offset, o.value - o.offset - 1);
    const char *key = app::settings()[o.entry].key;
    if (o.rank == 0 && written != key)
        out.push_back({Severity::Info, "key-case", key,
                       "the case of a key does not matter; a save writes it as " + std::string(key),
                       0, column(c, o.offset)});
    return out;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The key at line[at], ignoring the case of ASCII letters.
bool key_at(const std::string &line, size_t at, const char *key)
{
    for (; *key; at++, key++)
        if (at >= line.size() || lower(line[at]) != *key)
            return false;
    return true;
}

// The first known key in the line that stands right after another
// character and before an '=' (perhaps after blanks): the key and where it
// begins; false if none. Each place is compared with the keys whose first
// letter it holds, so that a long line costs a few steps a byte.
bool key_after_other(const std::string &line, size_t *where, std::string *key)
{
    static const std::vector<bool> begins_key = [] {
        std::vector<bool> b(256);
        for (const app::Setting &e : app::settings())
            if (e.key && *e.key)
                b[static_cast<unsigned char>(e.key[0])] = true;
        return b;
    }();
    for (size_t at = 1; at < line.size(); at++) {
        char prev = line[at - 1];
        if (prev == ' ' || prev == '\t' || !begins_key[static_cast<unsigned char>(lower(line[at]))])
            continue;
        for (const app::Setting &e : app::settings()) {
            if (!e.key || !*e.key || lower(line[at]) != e.key[0] || !key_at(line, at, e.key))
                continue;
            size_t j = at + std::char_traits<char>::length(e.key);
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
                j++;
            if (j < line.size() && line[j] == '=') {
                *where = at;
                *key = e.key;
                return true;
            }
        }
    }
    return false;
}

// The character that ends just before at, as a person would name it: the
// whole UTF-8 character when the bytes before at end one.
std::string char_before(const std::string &line, size_t at, uint32_t *cp)
{
    for (size_t n = 1; n <= 4 && n <= at; n++)
        if (utf8_char(line, at - n, cp) == n)
            return printable(*cp)
                       ? quoted(line.substr(at - n, n))
                       : "an invisible character (" + visible(line.substr(at - n, n)) + ")";
    *cp = 0x80; // no character: a byte
    return "the byte " + visible(line.substr(at - 1, 1));
}

// A key right after another character. A mark of ASCII punctuation before
// it reads as a remark sign ("#timeout=45"), and the module ignores it as
// it looks; a letter, a digit, any other character or an invisible one
// joins the key to a word that looks like the setting but is not read.
Finding joined_key(const LineContext &c, size_t at, const std::string &key)
{
    std::string line = line_text(c, c.line.begin);
    uint32_t cp;
    std::string before = char_before(line, at, &cp);
    bool mark = cp < 0x80 && cp > ' ' && cp != 0x7f && !is_digit(char(cp)) &&
                !(cp >= 'a' && cp <= 'z') && !(cp >= 'A' && cp <= 'Z') && cp != '_';
    return {mark ? Severity::Info : Severity::Warning,
            mark ? "commented-out" : "key-joined",
            key,
            before + " stands right before " + key + ": " + kWhere + ", so the module ignores it",
            0,
            column(c, c.line.begin + uint32_t(at))};
}

Finding unknown_word(const LineContext &c, const Shape &s)
{
    std::string near = closest_key(s.word);
    std::string hint = near.empty() ? "" : " (did you mean " + near + "?)";
    return {Severity::Warning,
            "unknown-key",
            near,
            quoted(s.word) + " is not a setting of the module" + hint +
                "; the line is ignored and kept as it is",
            0,
            column(c, c.line.begin + s.indent)};
}

// A line in which the store finds nothing at its start.
std::vector<Finding> explain_shape(const LineContext &c, bool has_occurrences)
{
    std::string line = line_text(c, c.line.begin);
    Shape s = shape_of(line);
    int entry = find_entry(s.word);
    uint32_t after_word = c.line.begin + s.indent + uint32_t(s.word.size());
    size_t at;
    std::string key;
    if (entry >= 0 && s.blank_before)
        return {{Severity::Warning, "blank-before-equals", app::settings()[entry].key,
                 "blanks before '=': the module looks for " + quoted(s.word + "=") +
                     " without them and ignores the line",
                 0, column(c, after_word)}};
    if (entry >= 0 && !s.has_equals)
        return {{Severity::Warning, "no-equals", app::settings()[entry].key,
                 "no '=' after " + s.word + ": the line is ignored", 0, column(c, after_word)}};
    if (key_after_other(line, &at, &key))
        return {joined_key(c, at, key)};
    if (s.has_equals)
        return {unknown_word(c, s)};
    if (has_occurrences)
        return {};
    return {{Severity::Info, "remark", "",
             "not a setting: the module ignores the line and keeps it", 0,
             column(c, c.line.begin + s.indent)}};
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
    // Later occurrences alike beyond the first few of their code: counted.
    struct Alike {
        const char *code;
        int shown = 0;
        Finding rest{Severity::Warning, "", "", "", 0, 0};
    } alike[] = {{"duplicate"}, {"second-setting"}, {"hidden-setting"}};
    for (const Occurrence &o : c.in) {
        bool at_start = o.offset == start;
        if (o.rank > 0) {
            const char *code = at_start ? "duplicate" : first ? "second-setting" : "hidden-setting";
            Alike *a = &alike[0];
            while (std::string(a->code) != code)
                a++;
            if (a->shown == kShownAlike) {
                if (a->rest.stands_for++ == 1)
                    a->rest.column = column(c, o.offset);
                continue;
            }
            a->shown++;
        }
        std::vector<Finding> more = explain_occurrence(c, o, at_start, first);
        out.insert(out.end(), more.begin(), more.end());
    }
    for (Alike &a : alike)
        if (a.rest.stands_for > 1) {
            a.rest.stands_for--;
            a.rest.code = a.code;
            a.rest.message = std::to_string(a.rest.stands_for) + " more findings [" + a.code +
                             "] alike on this line from here on, each a later occurrence of a "
                             "key that the module never reads; not shown one by one";
            out.push_back(a.rest);
        }
    for (Finding &f : out)
        f.line = c.line.number;
    return out;
}

} // namespace kesmor_ini
