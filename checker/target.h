// The settings file named on the command line, checked for bad input, and
// the module's store pointed at a working copy of its bytes: the
// replacement host's disk root is a private folder that holds the copy, so
// that the store reads exactly the bytes that were checked (also of a file
// that may only be read) and a save of the store never touches the folder
// of the file itself.
#ifndef KESMOR_CHECKER_TARGET_H
#define KESMOR_CHECKER_TARGET_H

#include <cstdint>
#include <string>

#include "app.h"

namespace kesmor_ini
{

// A settings file is a few hundred bytes; anything this large is not one.
constexpr uint64_t kMaxFileBytes = 1024 * 1024;
// The working copy's name in its folder, which is the host's current
// directory: the settings file's own.
constexpr const char *kCopyName = app::kSettingsName;

struct Target {
    std::string bytes;   // the file as it was read
    std::string scratch; // the folder of the working copy; removed with the Target
    Target() = default;
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;
    ~Target();
};

// Refuses a missing file, a directory, anything but a regular file, a file
// larger than kMaxFileBytes and a binary file (many control characters),
// with *error saying why; links are followed. Otherwise reads the file and
// makes the working copy (load_copy). With any_bytes set, a binary file is
// taken as it is.
// *code, when given, gets the refusal's code.
bool open_target(const std::string &path, Target *target, std::string *error,
                 bool any_bytes = false, const char **code = nullptr);
// The checks of open_target on bytes already read.
bool acceptable_bytes(const std::string &bytes, std::string *error, bool any_bytes = false,
                      const char **code = nullptr);
// Writes target->bytes as the working copy and points the host's disk root
// and current directory at its folder.
bool load_copy(Target *target, std::string *error);
// The working copy as it is now (after a save of the store).
bool read_copy(const Target &target, std::string *bytes, std::string *error);

} // namespace kesmor_ini

#endif
