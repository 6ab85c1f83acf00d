// The settings file named on the command line, checked for bad input and
// made reachable through the replacement host's disk, whose root is pointed
// at the file's folder; the store then reads and writes the file itself.
#ifndef KESMOR_CHECKER_TARGET_H
#define KESMOR_CHECKER_TARGET_H

#include <cstdint>
#include <string>

namespace kesmor_ini
{

// A settings file is a few hundred bytes; anything this large is not one.
constexpr uint64_t kMaxFileBytes = 1024 * 1024;

struct Target {
    std::string folder; // the PC folder that holds the file, links resolved
    std::string name;   // the file's name in that folder
    std::string bytes;  // the file as it was when checked
};

// Refuses a missing file, a directory, anything but a regular file, a file
// larger than kMaxFileBytes and a binary file (many control characters),
// with *error saying why. Otherwise points the host's disk root and current directory
// at the file's folder.
// With any_bytes set, a binary file is taken as it is.
bool open_target(const std::string &path, Target *target, std::string *error,
                 bool any_bytes = false);

} // namespace kesmor_ini

#endif
