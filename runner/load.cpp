/*
 * Builds the folder layout in which the module's relative library path resolves, enters it for the
 * length of one dlopen, and goes back. The current directory belongs to the whole process, so
 * other threads must not depend on it meanwhile.
 */
#include "load.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace runner
{
namespace
{

// Returns a null handle so that a failure can be reported in one return statement.
void *refuse(std::string *error, const std::string &text)
{
    *error = text;
    return nullptr;
}

bool make_folder(const std::string &path)
{
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace

void *load_like_receiver(const std::string &module, const std::string &host_lib,
                         const std::string &work, std::string *error)
{
    std::string place = work + "/ProgramFiles/Auto";
    std::string link = work + "/tapapi/libtap.so";
    for (const std::string &d : {work, work + "/tapapi", work + "/ProgramFiles", place})
        if (!make_folder(d))
            return refuse(error, "cannot make the folder " + d);
    // A link left by an earlier load has to go first, as symlink does not replace an existing
    // name. Having none to remove is no error.
    if (unlink(link.c_str()) != 0 && errno != ENOENT)
        return refuse(error, "cannot remove " + link);
    if (!host_lib.empty() && symlink(host_lib.c_str(), link.c_str()) != 0)
        return refuse(error, "cannot link " + link + " to " + host_lib);
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir(place.c_str()) != 0)
        return refuse(error, "cannot enter " + place);
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        *error = std::string("cannot load the module: ") + dlerror();
    // If dlopen failed as well, its message is kept.
    if (chdir(cwd) != 0 && handle) {
        dlclose(handle);
        return refuse(error, "cannot return to " + std::string(cwd));
    }
    return handle;
}

} // namespace runner
