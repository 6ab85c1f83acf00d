// The report for tools: one JSON object.
#include "json.h"
#include "report.h"

namespace kesmor_ini
{

const char *severity_name(Severity s)
{
    switch (s) {
    case Severity::Ok:
        return "ok";
    case Severity::Info:
        return "note";
    case Severity::Warning:
        return "warning";
    }
    return "";
}

namespace
{

std::string finding_json(const Finding &f)
{
    return "{\"severity\": \"" + std::string(severity_name(f.severity)) +
           "\", \"key\": " + (f.key.empty() ? "null" : json_string(f.key)) +
           ", \"message\": " + json_string(f.message) + "}";
}

std::string line_json(const Line &l)
{
    std::string out = "{\"line\": " + std::to_string(l.number) +
                      ", \"text\": " + json_string(l.text) + ", \"findings\": [";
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
    if (!r.error.empty()) {
        *out += ", \"error\": " + json_string(r.error) + "}\n";
        return;
    }
    *out += ", \"warnings\": " + std::to_string(r.warnings) + ",\n \"notes\": [";
    for (size_t i = 0; i < r.notes.size(); i++)
        *out += (i ? ", " : "") + finding_json(r.notes[i]);
    *out += "],\n \"lines\": [";
    for (size_t i = 0; i < r.lines.size(); i++)
        *out += std::string(i ? ",\n  " : "\n  ") + line_json(r.lines[i]);
    *out += "],\n \"settings\": [";
    for (size_t i = 0; i < r.settings.size(); i++)
        *out += std::string(i ? ",\n  " : "\n  ") + setting_json(r.settings[i]);
    *out += "]}\n";
}

} // namespace kesmor_ini
