// set: settings changed in a file the way the settings menu's close
// changes them, through the module's store and its safe save.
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
    std::string error;           // why nothing was changed; empty on success
    std::vector<Change> changes; // every setting asked for, in the order given
    bool written = false;        // false also when every value was already so
};

// Each assignment is KEY=VALUE. Every one is checked before the file is
// touched; a refusal or a failed save leaves the file as it was.
SetResult set_file(const std::string &path, const std::vector<std::string> &assignments);
int exit_status(const SetResult &result);

void print_text(const SetResult &result, std::string *out);
void print_json(const SetResult &result, std::string *out);

} // namespace kesmor_ini

#endif
