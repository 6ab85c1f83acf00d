/*
 * Turns scenario lines into words and values, and values back into text for traces and messages.
 * split_line and scenario_word are a pair: a change to the quoting or '#' rules in one needs the
 * same change in the other, or exported steps no longer read back. The functions keep no state
 * between calls; the readers report bad input by returning false.
 */
#include "words.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace runner
{

bool split_line(const std::string &line, Words *words, std::string *error)
{
    // Words are appended and *words is not cleared, so the caller passes an empty list; on an
    // unclosed quote the words before it stay in there.
    std::string word;
    bool quoted_now = false, in_word = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted_now) {
            // A backslash before any other character stands for itself.
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                word += line[++i];
            else if (c == '"')
                quoted_now = false;
            else
                word += c;
        } else if (c == '"') {
            // Setting in_word makes "" an empty word and lets quotes join the text around them:
            // a"b c"d is the one word ab cd.
            quoted_now = in_word = true;
        } else if (c == '#' && !in_word) {
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (in_word)
                words->push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted_now) {
        *error = "the text \"" + word + " has no closing '\"'";
        return false;
    }
    if (in_word)
        words->push_back(word);
    return true;
}

std::string scenario_word(const std::string &word)
{
    // The empty word needs quotes or it would vanish; a '#' matters only in front, so rec#2 stays
    // plain.
    bool plain =
        !word.empty() && word[0] != '#' && word.find_first_of(" \t\r\"\\") == std::string::npos;
    if (plain)
        return word;
    std::string text = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

bool parse_u32(const std::string &word, uint32_t *value)
{
    // strtoull would skip blanks and take a sign, so the first character must be a digit.
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0])))
        return false;
    // Decimal unless written 0x...: a leading zero is no octal number.
    bool hexadecimal = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char *digits = word.c_str() + (hexadecimal ? 2 : 0);
    if (!std::isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(digits, &end, hexadecimal ? 16 : 10);
    // 4294967296 fits the wider type without an error, hence the separate limit; a rest such as
    // the x in 60x leaves *end set.
    if (errno != 0 || *end != '\0' || n > 0xffffffffULL)
        return false;
    *value = static_cast<uint32_t>(n);
    return true;
}

bool same_name(const std::string &word, const char *name)
{
    size_t i = 0;
    for (; i < word.size() && name[i]; i++)
        if (std::tolower(static_cast<unsigned char>(word[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    // Both must end together: Le against Left stops at i = 2 with 'f' left over, so a prefix is no
    // match.
    return i == word.size() && !name[i];
}

std::string word_list(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : ", ") + w;
    return text;
}

std::string quoted(const std::string &word)
{
    return "\"" + word + "\"";
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, value);
    return text;
}

std::string hundredths(uint32_t value)
{
    char text[32];
    // The remainder is padded to two digits: 1505 gives "15.05 s".
    std::snprintf(text, sizeof text, "%" PRIu32 ".%02" PRIu32 " s", value / 100, value % 100);
    return text;
}

} // namespace runner
