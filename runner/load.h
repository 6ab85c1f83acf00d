// Loading a module the way the receiver does. The module records its host
// library as "../../tapapi/libtap.so", relative to the current directory,
// so it is opened from <work>/ProgramFiles/Auto with <work>/tapapi/libtap.so
// a link to the host library. The dynamic loader then finds that library
// already loaded and shares it: module and caller see one simulated
// receiver.
#pragma once

#include <string>

namespace runner
{

// Makes the folders under work (existing ones are kept), links
// <work>/tapapi/libtap.so to host_lib (an empty host_lib leaves no link
// there), opens the module from <work>/ProgramFiles/Auto and returns to the
// directory it was called from. Returns the dlopen handle, or nullptr with
// *error telling why (for a failed dlopen, with dlerror()'s text).
void *load_like_receiver(const std::string &module, const std::string &host_lib,
                         const std::string &work, std::string *error);

} // namespace runner
