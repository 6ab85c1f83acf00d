// The report for a person and an editor: each finding as
// FILE:LINE:COL: severity: message [code], the form that compilers write
// and editors jump to, with the file's line below it; then the settings the
// module runs with and a summary. No byte of the file reaches the output
// raw unless it is printable text.
#include "report.h"
#include "utf8.h"
#include "values.h"

namespace kesmor_ini
{
namespace
{

// ANSI colours of the severities and the escape that ends one.
const char *colour_of(Severity s)
{
    switch (s) {
    case Severity::Ok:
        return "\033[32m";
    case Severity::Info:
        return "\033[36m";
    case Severity::Warning:
        return "\033[1;35m";
    case Severity::Error:
        return "\033[1;31m";
    }
    return "";
}
const char kPlain[] = "\033[0m";

std::string padded(const std::string &s, size_t width)
{
    return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}

std::string finding_line(const std::string &file, const Finding &f, bool colour)
{
    std::string where = file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ":";
    std::string severity = severity_name(f.severity);
    if (colour) {
        where = "\033[1m" + where + kPlain;
        severity = colour_of(f.severity) + severity + kPlain;
    }
    return where + " " + severity + ": " + visible(f.message) + " [" + f.code + "]\n";
}

void print_lines(const Report &r, const std::string &file, bool colour, std::string *out)
{
    if (r.lines.empty())
        *out += "The file holds no settings and no other text.\n";
    for (const Line &l : r.lines) {
        for (const Finding &f : l.findings)
            *out += finding_line(file, f, colour);
        if (l.through) {
            *out += "  ... | lines " + std::to_string(l.number) + " to " +
                    std::to_string(l.through) + " not shown\n";
            continue;
        }
        std::string number = std::to_string(l.number);
        *out += std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + " | " +
                visible(l.text) + "\n";
    }
}

void print_settings(const Report &r, std::string *out)
{
    *out += "\nSettings the module reads from this file:\n";
    for (const Setting &s : r.settings) {
        std::string source =
            s.from_file ? "from the file, line " + std::to_string(s.line) : "default";
        *out += "  " + padded(s.key, 13) + " " + padded(shown_value(s.entry, s.value), 18) + " " +
                padded(s.label, 29) + " " + source + "\n";
    }
}

} // namespace

void print_text(const Report &r, bool colour, std::string *out)
{
    std::string file = visible(r.file);
    if (!r.error.empty()) {
        std::string severity = severity_name(Severity::Error);
        if (colour)
            severity = colour_of(Severity::Error) + severity + kPlain;
        *out += file + ": " + severity + ": " + visible(r.error) + " [" + r.error_code + "]\n";
        return;
    }
    for (const Finding &f : r.notes)
        *out += finding_line(file, f, colour);
    print_lines(r, file, colour, out);
    print_settings(r, out);
    *out += "\n" + std::to_string(r.warnings) + (r.warnings == 1 ? " warning" : " warnings") +
            (r.warnings ? ": some lines do not read as they look.\n"
                        : ": every line reads as it looks.\n");
}

} // namespace kesmor_ini
