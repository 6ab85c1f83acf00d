// The report for tools: one JSON object on one line per file (JSON Lines).
#include "json.h"
#include "report.h"
#include "utf8.h"

namespace kesmor_ini
{

// The switch has no default, so a compiler can warn when a severity is added without a name; the
// last return is reached only for a value outside the enum.
const char *severity_name(Severity s)
{
    switch (s) {
    case Severity::Ok:
        return "ok";
    case Severity::Info:
        return "note";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        return "error";
    }
    return "";
}

namespace
{

// A missing key or value becomes null, which keeps a 0 that was read apart from no value: reads
// true with value 0 gives 0, reads false gives null. The code goes in unescaped and so must hold
// no quote or backslash.
std::string finding_json(const Finding &f)
{
    return "{\"line\": " + std::to_string(f.line) + ", \"column\": " + std::to_string(f.column) +
           ", \"severity\": \"" + severity_name(f.severity) + "\", \"code\": \"" + f.code +
           "\", \"key\": " + (f.key.empty() ? "null" : json_string(f.key)) +
           ", \"reads\": " + (f.reads ? std::to_string(f.value) : "null") +
           ", \"message\": " + json_string(f.message) + "}";
}

// The line's text; when it is not UTF-8, also its bytes in hexadecimal.
std::string line_json(const Line &l)
{
    std::string hex;
    // unsigned char keeps both indexes within 0 to 15: byte 0xe4 gives 14 and 4, hence e4. A
    // signed char could be negative and index before the array.
    for (unsigned char c : l.text) {
        const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::string out =
        "{\"line\": " + std::to_string(l.number) + ", \"text\": " + json_string(l.text) +
        (valid_utf8(l.text) ? "" : ", \"bytes\": \"" + hex + "\"") + ", \"findings\": [";
    for (size_t i = 0; i < l.findings.size(); i++)
        out += (i ? ", " : "") + finding_json(l.findings[i]);
    return out + "]}";
}

std::string setting_json(const Setting &s)
{
    return "{\"key\": " + json_string(s.key) + ", \"label\": " + json_string(s.label) +
           ", \"value\": " + std::to_string(s.value) + ", \"source\": \"" +
           (s.from_file ? "file" : "default") +
           "\", \"line\": " + (s.from_file ? std::to_string(s.line) : "null") + "}";
}

} // namespace

void print_json(const Report &r, std::string *out)
{
    *out += "{\"file\": " + json_string(r.file) + ", \"status\": " + std::to_string(exit_status(r));
    // A file that could not be read gets a short object without the warnings, lines and settings
    // members, so a reader of the output has to look for error first.
    if (!r.error.empty()) {
        *out += ", \"error\": " + json_string(r.error) + ", \"code\": \"" + r.error_code + "\"}\n";
        return;
    }
    *out += ", \"warnings\": " + std::to_string(r.warnings) + ", \"notes\": [";
    for (size_t i = 0; i < r.notes.size(); i++)
        *out += (i ? ", " : "") + finding_json(r.notes[i]);
    *out += "], \"lines\": [";
    for (size_t i = 0; i < r.lines.size(); i++)
        *out += (i ? ", " : "") + line_json(r.lines[i]);
    *out += "], \"settings\": [";
    for (size_t i = 0; i < r.settings.size(); i++)
        *out += (i ? ", " : "") + setting_json(r.settings[i]);
    *out += "]}\n";
}

} // namespace kesmor_ini
