// check: the file read through the module's store, every line explained,
// and the settings the module runs with.
#include <algorithm>
#include <string>

#include "app.h"
#include "explain.h"
#include "report.h"
#include "tapini.h"
#include "target.h"

namespace kesmor_ini
{
namespace
{

// What read_store takes from the module. The offsets in found count bytes of text, and value runs
// parallel to app::settings(), so value[i] belongs to entry i.
struct Store {
    std::string text;
    uint32_t keys_begin = 0; // where the store looks for its first key (after a byte-order mark)
    std::vector<Occurrence> found;
    std::vector<int32_t> value;
};

// Reads the file as config_init does: one open, one INIGetInt per named
// entry with its compiled-in value as the default, one close.
bool read_store(Store *s, std::string *error, const char **code)
{
    // Opens kCopyName rather than the path the user gave; check_file therefore calls open_target
    // first and comes here only when that succeeded.
    int location = INIOpenFile(kCopyName, nullptr);
    if (location != INILOCATION_AtCurrentDir) {
        INICloseFile();
        *error = "the module's store cannot read it";
        *code = "unreadable";
        return false;
    }
    // The text is copied out of INIBuffer, and the occurrences and values are taken, while the
    // file is still open in the store.
    s->text.assign(INIBuffer, INITextLength());
    s->keys_begin = static_cast<uint32_t>(INITextStart() - INIBuffer);
    s->found = find_occurrences();
    // An entry without a key gets its default pushed too. Skipping it would shift the later
    // values, and effective_settings would pair them with the wrong settings.
    for (const app::Setting &e : app::settings())
        s->value.push_back(e.key ? INIGetInt(e.key, e.value, e.min, e.max) : e.value);
    INICloseFile();
    return true;
}

bool only_blanks(const std::string &text, const TextLine &l)
{
    // An empty line passes as well, so explain_lines leaves both empty and blank lines out of the
    // report.
    for (uint32_t i = l.begin; i < l.end; i++)
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    return true;
}

// A UTF-8 byte-order mark at the very start of the file, which the store
// skips (INITextStart): its first line begins after it.
constexpr char kMark[] = "\xEF\xBB\xBF";

bool starts_with_mark(const std::string &text)
{
    // A text shorter than three bytes compares unequal, so no length check is needed.
    return text.compare(0, 3, kMark) == 0;
}

// A line that begins with a key (after an indent) and holds nothing the
// module reads: every key in it stands earlier in the file too. Its
// findings are one for each key, each saying that the module never reads
// it; a row of such lines is reported together after its first few.
bool repeats_keys(const std::string &text, const LineContext &c)
{
    if (c.in.empty())
        return false;
    for (const Occurrence &o : c.in)
        if (o.rank == 0)
            return false;
    uint32_t at = c.line.begin;
    while (at < c.line.end && (text[at] == ' ' || text[at] == '\t'))
        at++;
    return c.in[0].offset == at;
}

// The finding that stands for a row of lines alike says so.
void name_rows(Report *r)
{
    for (Line &l : r->lines)
        if (l.through) {
            Finding &f = l.findings[0];
            f.message = "lines " + std::to_string(l.number) + " to " + std::to_string(l.through) +
                        " hold only keys that earlier lines hold too (" +
                        std::to_string(f.stands_for) +
                        " in all): the module never reads them, and a save changes only the "
                        "first of each; not shown one by one";
        }
}

void explain_lines(const Store &s, const std::string &bytes, Report *r,
                   const std::vector<int> &first_line)
{
    std::vector<TextLine> lines = split_lines(s.text);
    if (bytes.empty() || bytes[0] == '\0')
        lines.clear(); // the store's one empty line stands for an empty file
    if (!lines.empty())
        lines[0].begin = std::min(s.keys_begin, lines[0].end);
    std::string read = bytes.substr(0, bytes.find('\0')); // what the store reads
    bool unended = !read.empty() && read.back() != '\r' && read.back() != '\n';
    size_t next = 0;
    int run = 0;       // lines in a row that repeat keys of earlier lines
    size_t folded = 0; // the entry of r->lines that stands for the rest of the row
    for (const TextLine &l : lines) {
        LineContext c{s.text, l, {}, first_line.data()};
        for (; next < s.found.size() && s.found[next].offset < l.end; next++)
            if (s.found[next].offset >= l.begin)
                c.in.push_back(s.found[next]);
        if (only_blanks(s.text, l))
            continue;
        bool last = &l == &lines.back();
        if (repeats_keys(s.text, c) && !(unended && last)) {
            run++;
            if (run == kShownAlike + 1) {
                folded = r->lines.size();
                Finding f{Severity::Warning, "duplicate", "", "", l.number, 1};
                f.stands_for = int(c.in.size());
                r->lines.push_back({l.number, "", {f}, l.number});
                continue;
            }
            if (run > kShownAlike) {
                r->lines[folded].through = l.number;
                r->lines[folded].findings[0].stands_for += int(c.in.size());
                continue;
            }
        } else
            run = 0;
        Line out{l.number, s.text.substr(l.begin, l.end - l.begin), explain_line(c)};
        if (unended && &l == &lines.back())
            out.findings.push_back({Severity::Info, "no-line-end", "",
                                    "the last line has no line end; the module reads it all "
                                    "the same, and a save adds one",
                                    l.number, int(l.end - l.begin) + 1});
        r->lines.push_back(out);
    }
}

void effective_settings(const Store &s, const std::vector<int> &first_line, Report *r)
{
    for (int i = 0; i < int(app::settings().size()); i++) {
        const app::Setting &e = app::settings()[i];
        if (!e.key)
            continue;
        bool from_file = false;
        // Only the occurrence of rank 0 counts: if its value is invalid, a later valid duplicate
        // does not make the setting come from the file. A number out of range is still valid here,
        // though the value shown is the limit.
        for (const Occurrence &o : s.found)
            from_file = from_file || (o.entry == i && o.rank == 0 && o.valid);
        r->settings.push_back(
            {i, e.key, e.label, s.value[i], from_file, from_file ? first_line[i] : 0});
    }
}

// The number of the line that holds the byte at offset (a line end counts
// with the line it ends).
int line_at(const std::vector<TextLine> &lines, uint32_t offset)
{
    auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                  [](uint32_t at, const TextLine &l) { return at < l.begin; });
    return after == lines.begin() ? 1 : (after - 1)->number;
}

int line_of(const std::string &text, uint32_t offset)
{
    int line = 1;
    for (const TextLine &l : split_lines(text.substr(0, offset + 1)))
        line = l.number;
    return line;
}

// The line and column of a byte of the file, as an editor counts them.
Finding at_byte(const std::string &bytes, size_t offset, Finding f)
{
    f.line = line_of(bytes, uint32_t(offset));
    // The search starts one byte before offset and finds the end of the previous line. For a NUL
    // at offset 3 after "a\nb" it finds 1, so begin is 2 and the column 2. Offset 0 has nothing
    // before it and keeps begin at 0.
    size_t begin = bytes.find_last_of("\r\n", offset ? offset - 1 : 0);
    begin = begin == std::string::npos || offset == 0 ? 0 : begin + 1;
    // The three bytes of the mark take no columns: a byte right after it is in column 1.
    if (f.line == 1 && starts_with_mark(bytes) && offset >= 3)
        begin = 3;
    f.column = int(offset - begin) + 1;
    return f;
}

void file_notes(const std::string &bytes, Report *r)
{
    if (starts_with_mark(bytes))
        r->notes.push_back({Severity::Info, "byte-order-mark", "",
                            "the file starts with a UTF-8 byte-order mark, which the module "
                            "skips: a key right after it stands at the start of the first "
                            "line, and a save keeps the mark",
                            1, 1});
    // Searched in the bytes of the file. The count in the message includes the NUL: in 10 bytes
    // with a NUL at offset 7 it is 3.
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        r->notes.push_back(
            at_byte(bytes, nul,
                    {Severity::Warning, "nul-byte", "",
                     "a NUL byte at offset " + std::to_string(nul) +
                         " ends the text: the module reads none of the " +
                         std::to_string(bytes.size() - nul) + " bytes from there on"}));
}

} // namespace

Report check_file(const std::string &path, bool any_bytes)
{
    Report r;
    r.file = path;
    Target t;
    Store s;
    if (!open_target(path, &t, &r.error, any_bytes, &r.error_code) ||
        !read_store(&s, &r.error, &r.error_code))
        return r;
    std::vector<int> first_line(app::settings().size());
    std::vector<TextLine> lines = split_lines(s.text);
    for (const Occurrence &o : s.found)
        if (o.rank == 0)
            first_line[o.entry] = line_at(lines, o.offset);
    if (!t.put_in_place.empty())
        r.notes.push_back({Severity::Warning, "copy-put-in-place", "",
                           "a save of the module stopped part-way and left the file cut short; "
                           "the module puts its verified copy " +
                               t.put_in_place +
                               " in place at its next start, and this is the text it reads then",
                           1, 1});
    for (const std::string &copy : t.stale)
        r.notes.push_back({Severity::Info, "stale-copy", "",
                           "the module's next start removes " + copy +
                               ", which has the name of the copy its save writes, but does not "
                               "finish a save of this file (the file was completed or changed "
                               "since, or the copy is not whole); it reads the file as it is",
                           1, 1});
    file_notes(t.bytes, &r);
    explain_lines(s, t.bytes, &r, first_line);
    name_rows(&r);
    effective_settings(s, first_line, &r);
    for (const Finding &f : r.notes)
        r.warnings += f.severity == Severity::Warning;
    for (const Line &l : r.lines)
        for (const Finding &f : l.findings)
            r.warnings += f.severity == Severity::Warning ? f.stands_for : 0;
    return r;
}

int exit_status(const Report &report)
{
    if (!report.error.empty())
        return EXIT_UNREADABLE;
    return report.warnings ? EXIT_WARNINGS : EXIT_CLEAN;
}

} // namespace kesmor_ini
