// How a session gets at its module. The PC runner loads the module's file
// the receiver's way (link_dl.cpp); the browser host has the module linked
// into the program itself (page/link_static.cpp). Either way the session
// registers it through its __TAP_Init_ and calls it the same.
#ifndef RUNNER_MODULE_LINK_H
#define RUNNER_MODULE_LINK_H

#include <string>

#include "runner.h"

namespace runner
{

// The module's identity; false with *why when its file is not a module.
bool link_identity(const std::string &module, Identity *identity, std::string *why);
// Brings the module in with its memory as at load, the disk folder work
// beside it; the handle, or nullptr with *error.
void *link_open(const std::string &module, const std::string &work, std::string *error);
// An exported symbol of the module, nullptr when it has none.
void *link_symbol(void *handle, const char *name);
// Lets the module go and checks that it is gone; false with *error.
bool link_close(void *handle, const std::string &module, std::string *error);

} // namespace runner

#endif
