// The module loaded from its file into this process the way the receiver
// loads it, sharing the host library libtap.so that the process runs with.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include "load.h"
#include "module_link.h"

namespace runner
{
namespace
{

// The file of the host library this process runs with: the loaded object
// named libtap.so. (Its exported variables may have been copied into the
// program itself, so an address of one does not tell the library.)
int find_host_library(struct dl_phdr_info *info, size_t, void *data)
{
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    size_t slash = name.rfind('/');
    if (name.substr(slash == std::string::npos ? 0 : slash + 1) != "libtap.so")
        return 0;
    *static_cast<std::string *>(data) = name;
    return 1;
}

std::string host_library()
{
    std::string name;
    dl_iterate_phdr(find_host_library, &name);
    char real[PATH_MAX];
    return !name.empty() && realpath(name.c_str(), real) ? real : name;
}

} // namespace

bool link_identity(const std::string &module, Identity *identity, std::string *why)
{
    return read_identity(module, identity, why);
}

void *link_open(const std::string &module, const std::string &work, std::string *error)
{
    std::string lib = host_library();
    if (lib.empty()) {
        *error = "cannot find the host library libtap.so in this process";
        return nullptr;
    }
    return load_like_receiver(module, lib, work, error);
}

void *link_symbol(void *handle, const char *name)
{
    return dlsym(handle, name);
}

// dlclose, then a look whether the loader really let the module go: a
// module that stayed would keep its state over a restart.
bool link_close(void *handle, const std::string &module, std::string *error)
{
    if (handle && dlclose(handle) != 0) {
        *error = std::string("the module could not be unloaded: ") + dlerror();
        return false;
    }
    void *still = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still) {
        dlclose(still);
        *error = "the module stayed loaded after it was unloaded";
        return false;
    }
    return true;
}

} // namespace runner
