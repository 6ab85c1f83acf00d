// The lines of a text as the module reads them: a line ends at a carriage
// return and line feed pair, at a lone line feed or at a lone carriage
// return.
#ifndef KESMOR_CHECKER_LINES_H
#define KESMOR_CHECKER_LINES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kesmor_ini
{

struct TextLine {
    int number;     // from 1
    uint32_t begin; // offset of its first character
    uint32_t end;   // offset just past its last character, before the line end
};

std::vector<TextLine> split_lines(const std::string &text);

// How a line looks to an owner: an optional indent of blanks and tabs, a
// word of letters, digits and '_', then perhaps blanks, '=' and a value.
struct Shape {
    std::string word;
    bool has_equals = false;   // '=' follows the word, perhaps after blanks
    bool blank_before = false; // blanks or tabs between the word and '='
    bool blank_after = false;  // blanks or tabs right after '='
    uint32_t indent = 0;       // characters before the word
};

Shape shape_of(const std::string &line);

} // namespace kesmor_ini

#endif
