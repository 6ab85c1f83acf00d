#include "recordings.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // The folder's own entries, each looked at as itself: a link is
        // never followed, so only the regular files that lie in it are
        // listed (the host's player, too, follows no link when it opens one).
        int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!dir && fd >= 0)
            close(fd);
        while (dirent *e = dir ? readdir(dir) : nullptr) {
            struct stat entry;
            if (e->d_name[0] != '.' &&
                fstatat(dirfd(dir), e->d_name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(entry.st_mode))
                found->push_back(base + "/" + e->d_name);
        }
        if (dir)
            closedir(dir);
        std::sort(found->begin(), found->end());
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
