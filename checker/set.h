// set: settings changed in a file the way the settings menu's close
// changes them. The module's store makes the new text (its own read,
// change and save, on a working copy of the file); the file itself is then
// replaced with care: locked against a second set from its read to the
// rename, never through a symbolic link, never over a change that another
// program made meanwhile, with its mode and owner kept.
#ifndef KESMOR_CHECKER_SET_H
#define KESMOR_CHECKER_SET_H

#include <cstdint>
#include <string>
#include <vector>

namespace kesmor_ini
{

struct Change {
    int entry = -1;
    int32_t from = 0, to = 0; // as the module read it before, as asked
};

struct SetResult {
    std::string file;
    std::string error;              // why nothing was changed; empty on success
    std::vector<Change> changes;    // every setting asked for, in the order given
    bool written = false;           // false also when every value was already so
    int restarts = 0;               // times the file was read again, changed on disk meanwhile
    std::vector<std::string> notes; // what could not be kept (the owner)
};

// Each assignment is KEY=VALUE. Every one is checked before the file is
// touched; a refusal or a failed save leaves the file as it was, and
// *error names the cause.
SetResult set_file(const std::string &path, const std::vector<std::string> &assignments);
int exit_status(const SetResult &result);

void print_text(const SetResult &result, std::string *out);
void print_json(const SetResult &result, std::string *out);

} // namespace kesmor_ini

#endif
