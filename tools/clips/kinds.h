// The clips make_clip writes, by name: the receiver's kind (broadcast), a
// download, and the H.264 recordings the owner's page plays.
#ifndef TOOLS_CLIPS_KINDS_H
#define TOOLS_CLIPS_KINDS_H

#include <string>

#include "clip.h"

namespace clips
{

// The recipe of the kind named, seconds long; false for no such kind.
bool kind(const std::string &name, int seconds, Recipe *recipe);
// The kinds' names, for a usage line: "broadcast|download|...".
const char *kind_names();

} // namespace clips

#endif
