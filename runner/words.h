// The words of a scenario line: how a line splits into words and how a
// word is read as a number or picked from a list of valid words.
#ifndef RUNNER_WORDS_H
#define RUNNER_WORDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace runner
{

using Words = std::vector<std::string>;

// Splits a line into words: blanks separate, "..." keeps blanks (and is a
// word even when empty; in it \" is a quote and \\ a backslash), a '#'
// that begins a word outside quotes ends the line (inside a word it is a
// letter: rec#2). False with *error on an unclosed quote.
bool split_line(const std::string &line, Words *words, std::string *error);

// A word written so that split_line reads it back as it is: as it stands
// when it can, else in quotes.
std::string scenario_word(const std::string &word);

// A whole unsigned 32-bit number, decimal or 0x hexadecimal.
bool parse_u32(const std::string &word, uint32_t *value);

// Case-insensitive equality of a word and a name.
bool same_name(const std::string &word, const char *name);

// "a, b, c": a list of valid words for a message.
std::string word_list(const std::vector<std::string> &words);

// A word quoted the way the scenario writes it.
std::string quoted(const std::string &word);

// 0x1234
std::string hex(uint32_t value);

// A count of hundredths of a second as seconds: "15.00 s".
std::string hundredths(uint32_t value);

} // namespace runner

#endif
