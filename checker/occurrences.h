// Every place where the store finds a setting's key in the open text, in
// the store's own order: the first is the one the module reads, the later
// ones are what it would read if the earlier ones were not there.
#ifndef KESMOR_CHECKER_OCCURRENCES_H
#define KESMOR_CHECKER_OCCURRENCES_H

#include <cstdint>
#include <vector>

namespace kesmor_ini
{

constexpr uint32_t kNoEnd = UINT32_MAX;

struct Occurrence {
    int entry;       // index in the settings table
    int rank;        // 0 for the one the module reads, 1 for the next, ...
    uint32_t offset; // of the key's first character in the text
    uint32_t value;  // offset of the value's first character
    uint32_t end;    // offset of the value's last character as the store took it, or kNoEnd
    bool valid;      // the store reads a number from it (rank 0 only)
    int32_t number;  // that number before the setting's range is applied (rank 0 only)
};

// The length of the first stretch of text searched for a later occurrence
// of a key (it doubles while nothing is found).
constexpr uint32_t kStretch = 128;

// Over the text that the store holds open (INIBuffer), ordered by offset.
// The text is the same afterwards. Only the first occurrence of a key has
// its end, validity and number; a later one has its place (the store never
// reads it). Any stretch finds the same occurrences; the tests try small
// ones to reach every seam between two stretches.
std::vector<Occurrence> find_occurrences(uint32_t stretch = kStretch);

} // namespace kesmor_ini

#endif
