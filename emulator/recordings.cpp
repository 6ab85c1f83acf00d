#include "recordings.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

namespace emu
{
namespace
{

// The path with every link and ".." resolved; "" when it does not exist.
std::string real(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

// A regular file, looked at without opening it (a FIFO would block).
bool regular(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Resolved paths, so that an exported scenario plays them from any folder;
// a line end is refused since no scenario line can hold it.
bool find_recordings(const std::string &given, std::vector<std::string> *found, std::string *why)
{
    if (given.empty())
        return true;
    std::string base = real(given);
    struct stat st;
    if (!base.empty() && regular(base)) {
        found->push_back(base);
    } else if (!base.empty() && stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        DIR *dir = opendir(base.c_str());
        while (dirent *e = dir ? readdir(dir) : nullptr) {
            std::string path = real(base + "/" + e->d_name);
            bool inside = path.compare(0, base.size() + 1, base + "/") == 0 &&
                          path.find('/', base.size() + 1) == std::string::npos;
            if (e->d_name[0] != '.' && inside && regular(path))
                found->push_back(path);
        }
        if (dir)
            closedir(dir);
        std::sort(found->begin(), found->end());
        found->erase(std::unique(found->begin(), found->end()), found->end());
    } else {
        *why = "--recordings " + given + ": neither a file nor a folder";
        return false;
    }
    for (const std::string &path : *found)
        if (path.find_first_of("\r\n") != std::string::npos) {
            *why = "--recordings: a path with a line end cannot be played: " + path;
            return false;
        }
    if (found->empty())
        *why = "--recordings " + given + ": no regular file in the folder";
    return !found->empty();
}

} // namespace emu
