// The video files tap_web may play, from its --recordings option.
#ifndef KESMOR_EMULATOR_RECORDINGS_H
#define KESMOR_EMULATOR_RECORDINGS_H

#include <string>
#include <vector>

namespace emu
{

// The file given, or the regular files of the folder given (not its
// sub-folders, nor any link in it), by their resolved paths in name order. Looked at without
// opening any (a FIFO would block). False with *why when there is none, or a path holds a line end.
bool find_recordings(const std::string &given, std::vector<std::string> *found, std::string *why);

} // namespace emu

#endif
