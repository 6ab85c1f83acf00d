// The report for a person: each line with what the module makes of it,
// then the settings the module runs with.
#include <cstdio>

#include "report.h"
#include "values.h"

namespace kesmor_ini
{
namespace
{

// A warning stands out in capitals.
const char *tag(Severity s)
{
    return s == Severity::Warning ? "WARNING" : severity_name(s);
}

// Control characters other than tab shown as \xNN, so that the report
// stays one line per line of the file.
std::string visible(const std::string &text)
{
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string padded(const std::string &s, size_t width)
{
    return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}

void print_lines(const Report &r, std::string *out)
{
    if (r.lines.empty())
        *out += "The file holds no settings and no other text.\n";
    for (const Line &l : r.lines) {
        *out += "line " + std::to_string(l.number) + ": " + visible(l.text) + "\n";
        for (const Finding &f : l.findings)
            *out += "    " + std::string(tag(f.severity)) + ": " + visible(f.message) + "\n";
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

void print_text(const Report &r, std::string *out)
{
    if (!r.error.empty()) {
        *out += "kesmor-ini: " + r.file + ": " + r.error + "\n";
        return;
    }
    *out += r.file + "\n";
    for (const Finding &f : r.notes)
        *out += std::string(tag(f.severity)) + ": " + f.message + "\n";
    print_lines(r, out);
    print_settings(r, out);
    *out += "\n" + std::to_string(r.warnings) + (r.warnings == 1 ? " warning" : " warnings") +
            (r.warnings ? ": some lines do not read as they look.\n"
                        : ": every line reads as it looks.\n");
}

} // namespace kesmor_ini
