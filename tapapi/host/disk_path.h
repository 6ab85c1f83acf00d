// The receiver's disk inside a PC folder: receiver paths become PC paths
// that cannot leave the folder.
#ifndef TAPAPI_HOST_DISK_PATH_H
#define TAPAPI_HOST_DISK_PATH_H

#include <string>
#include <vector>

namespace host
{

using Parts = std::vector<std::string>; // components below the disk root

// The PC folder that is the disk root (made on first use when none was set).
const std::string &disk_root_folder();
Parts &current_dir();
std::string receiver_text(const Parts &parts); // "/a/b", "/" for the root

// Turns a receiver path into its components: relative to the current
// directory unless it begins with "/"; "." is skipped and ".." goes up
// one level but never above the root. False for a null or empty name and
// for a path that passes through a symbolic link: the receiver's disk has
// none, so a link (which could lead anywhere on the PC) is never followed
// and the path fails like a missing file.
bool locate(const char *name, Parts *parts);
std::string pc_path(const Parts &parts);

} // namespace host

#endif
