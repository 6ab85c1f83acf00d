// The settings file named on the command line, checked for bad input, and
// the module's store pointed at a working copy of its bytes: the
// replacement host's disk root is a private folder that holds the copy, so
// that the store reads exactly the bytes that were checked (also of a file
// that may only be read) and a save of the store never touches the folder
// of the file itself.
#ifndef KESMOR_CHECKER_TARGET_H
#define KESMOR_CHECKER_TARGET_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app.h"

namespace kesmor_ini
{

// A settings file is a few hundred bytes; anything this large is not one.
constexpr uint64_t kMaxFileBytes = 1024 * 1024;
// The working copy's name in its folder, which is the host's current
// directory: the settings file's own.
constexpr const char *kCopyName = app::kSettingsName;

struct SignalHold;

// The names of the copies that a save of the module leaves beside the file
// while it rewrites it in place, in the order the save tries them.
constexpr const char *kCopySuffixes[] = {".tmp", ".tmp1", ".tmp2"};

struct Target {
    std::string bytes;   // the text the module reads at its next start
    std::string on_disk; // the file as it was read (bytes, unless a copy was put in place)
    std::string path;    // the file's PC path, for the copies beside it; empty: none
    std::string scratch; // the folder of the working copy; removed with the Target
    // Copies beside the file (their PC paths) that the module's next start
    // finishes a stopped save with (put_in_place), or finds stale and
    // removes (stale).
    std::string put_in_place;
    std::vector<std::string> stale;
    // Stopping signals wait while the working copy exists.
    std::unique_ptr<SignalHold> hold;
    Target();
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
// and current directory at its folder. The copies a save of the module left
// beside target->path go beside the working copy, and the store's own
// recovery settles them as the module's next start would, on a receiver
// whose save rewrites the file in place: target->bytes becomes the text
// the module will read, target->on_disk keeps what was read.
bool load_copy(Target *target, std::string *error);
// The working copy as it is now (after a save of the store).
bool read_copy(const Target &target, std::string *bytes, std::string *error);

} // namespace kesmor_ini

#endif
