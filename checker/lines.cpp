/*
 * Cuts a text into numbered lines and takes the outline of a single line: its indent, its first
 * word and the '=' after it.
 */
#include "lines.h"

namespace kesmor_ini
{
namespace
{

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

bool word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::vector<TextLine> split_lines(const std::string &text)
{
    std::vector<TextLine> lines;
    uint32_t begin = 0;
    uint32_t n = static_cast<uint32_t>(text.size());
    // Runs one step past the last byte so that a final line without a line end is pushed too.
    for (uint32_t i = 0; i <= n; i++) {
        if (i < n && text[i] != '\r' && text[i] != '\n')
            continue;
        if (i == n && begin == n)
            break; // the text ended with a line end: no line follows
        lines.push_back({int(lines.size()) + 1, begin, i});
        // CR LF is one line end: "a\r\nb" gives the ranges 0 to 1 and 3 to 4.
        if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n')
            i++;
        begin = i + 1;
    }
    return lines;
}

Shape shape_of(const std::string &line)
{
    Shape s;
    size_t i = 0;
    while (i < line.size() && blank(line[i]))
        i++;
    s.indent = uint32_t(i);
    while (i < line.size() && word_char(line[i]))
        s.word += line[i++];
    size_t j = i;
    while (j < line.size() && blank(line[j]))
        j++;
    if (s.word.empty() || j >= line.size() || line[j] != '=')
        return s;
    s.has_equals = true;
    // For " key =5" the indent is 1, the word "key" and only blank_before is set.
    s.blank_before = j > i;
    s.blank_after = j + 1 < line.size() && blank(line[j + 1]);
    return s;
}

} // namespace kesmor_ini
