// check: the file read through the module's store, every line explained,
// and the settings the module runs with.
#include <string>

#include "config.h"
#include "explain.h"
#include "report.h"
#include "tapini.h"
#include "target.h"

namespace kesmor_ini
{
namespace
{

struct Store {
    std::string text;
    std::vector<Occurrence> found;
    int32_t value[14];
};

// Reads the file as config_init does: one open, one INIGetInt per named
// entry with its compiled-in value as the default, one close.
bool read_store(const Target &t, Store *s, std::string *error)
{
    int location = INIOpenFile(kCopyName, nullptr);
    if (location != INILOCATION_AtCurrentDir) {
        INICloseFile();
        *error = "the module's store cannot read it";
        return false;
    }
    s->text.assign(INIBuffer, INITextLength());
    s->found = find_occurrences();
    for (int i = 0; i < config_num; i++) {
        const CONFIG &e = config[i];
        s->value[i] = e.name ? INIGetInt(e.name, e.value, e.min, e.max) : e.value;
    }
    INICloseFile();
    return true;
}

bool only_blanks(const std::string &text, const TextLine &l)
{
    for (uint32_t i = l.begin; i < l.end; i++)
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    return true;
}

void explain_lines(const Store &s, const std::string &bytes, Report *r, int *first_line)
{
    std::vector<TextLine> lines = split_lines(s.text);
    if (bytes.empty() || bytes[0] == '\0')
        lines.clear(); // the store's one empty line stands for an empty file
    std::string read = bytes.substr(0, bytes.find('\0')); // what the store reads
    bool unended = !read.empty() && read.back() != '\r' && read.back() != '\n';
    size_t next = 0;
    for (const TextLine &l : lines) {
        LineContext c{s.text, l, {}, first_line};
        for (; next < s.found.size() && s.found[next].offset < l.end; next++)
            if (s.found[next].offset >= l.begin)
                c.in.push_back(s.found[next]);
        if (only_blanks(s.text, l))
            continue;
        Line out{l.number, s.text.substr(l.begin, l.end - l.begin), explain_line(c)};
        if (unended && &l == &lines.back())
            out.findings.push_back({Severity::Info, "",
                                    "the last line has no line end; the module reads it all "
                                    "the same, and a save adds one"});
        r->lines.push_back(out);
    }
}

void effective_settings(const Store &s, const int *first_line, Report *r)
{
    for (int i = 0; i < config_num; i++) {
        const CONFIG &e = config[i];
        if (!e.name)
            continue;
        bool from_file = false;
        for (const Occurrence &o : s.found)
            from_file = from_file || (o.entry == i && o.rank == 0 && o.valid);
        r->settings.push_back(
            {i, e.name, e.text, s.value[i], from_file, from_file ? first_line[i] : 0});
    }
}

int line_of(const std::string &text, uint32_t offset)
{
    int line = 1;
    for (const TextLine &l : split_lines(text.substr(0, offset + 1)))
        line = l.number;
    return line;
}

} // namespace

Report check_file(const std::string &path, bool any_bytes)
{
    Report r;
    r.file = path;
    Target t;
    Store s;
    if (!open_target(path, &t, &r.error, any_bytes) || !read_store(t, &s, &r.error))
        return r;
    int first_line[14] = {};
    for (const Occurrence &o : s.found)
        if (o.rank == 0)
            first_line[o.entry] = line_of(s.text, o.offset);
    explain_lines(s, t.bytes, &r, first_line);
    effective_settings(s, first_line, &r);
    size_t nul = t.bytes.find('\0');
    if (nul != std::string::npos)
        r.notes.push_back({Severity::Warning, "",
                           "a NUL byte at offset " + std::to_string(nul) +
                               " ends the text: the module reads none of the " +
                               std::to_string(t.bytes.size() - nul) + " bytes from there on"});
    for (const Finding &f : r.notes)
        r.warnings += f.severity == Severity::Warning;
    for (const Line &l : r.lines)
        for (const Finding &f : l.findings)
            r.warnings += f.severity == Severity::Warning;
    return r;
}

int exit_status(const Report &report)
{
    if (!report.error.empty())
        return EXIT_UNREADABLE;
    return report.warnings ? EXIT_WARNINGS : EXIT_CLEAN;
}

} // namespace kesmor_ini
