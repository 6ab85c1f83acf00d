// The lines of a settings file as the fuzz targets compare them: split at
// each of the three line ends, each marked when a save may change it (it
// holds one of the settings' keys where a key counts).
#ifndef KESMOR_FUZZ_SETTINGS_LINES_H
#define KESMOR_FUZZ_SETTINGS_LINES_H

#include <string.h>

#include <string>
#include <vector>

#include "config.h"

namespace fuzz
{

inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool key_at(const std::string &line, size_t at, const char *key)
{
    size_t n = strlen(key);
    if (line.size() < at + n + 1 || line[at + n] != '=')
        return false;
    for (size_t i = 0; i < n; i++)
        if (lower(line[at + i]) != key[i])
            return false;
    return true;
}

// A key of the table followed by "=" at the start of the line (start: 0,
// or 3 after the byte-order mark that begins the text) or after a tab or
// blank: where a save may change the line.
inline bool has_key(const std::string &line, size_t start, const CONFIG (&table)[14])
{
    for (size_t at = 0; at < line.size(); at++) {
        if (at != start && (at == 0 || (line[at - 1] != '\t' && line[at - 1] != ' ')))
            continue;
        for (const CONFIG &e : table)
            if (e.name && key_at(line, at, e.name))
                return true;
    }
    return false;
}

struct Line {
    std::string text; // without its line end
    bool owned;       // a save may change it
};

inline std::vector<Line> lines(const std::string &text, const CONFIG (&table)[14])
{
    std::vector<Line> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find_first_of("\r\n", from);
        if (to == std::string::npos)
            to = text.size();
        std::string line = text.substr(from, to - from);
        size_t start = from == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        out.push_back(Line{line, has_key(line, start, table)});
        from = to + (text.compare(to, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

// The first line of before, not owned, that after lacks (in order), or null.
inline const Line *lost_line(const std::vector<Line> &before, const std::vector<Line> &after)
{
    size_t next = 0;
    for (const Line &line : before) {
        if (line.owned)
            continue;
        while (next < after.size() && after[next].text != line.text)
            next++;
        if (next == after.size())
            return &line;
        next++;
    }
    return nullptr;
}

// The text as the store opens it: up to its first NUL, with a line end
// added when its last line has none.
inline std::string as_opened(const std::string &file)
{
    std::string text = file.substr(0, file.find('\0'));
    if (text.empty() || (text.back() != '\r' && text.back() != '\n'))
        text += "\r\n";
    return text;
}

} // namespace fuzz

#endif
