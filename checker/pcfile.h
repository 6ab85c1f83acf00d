// The PC side of set: the lock that keeps a second set out, the new file
// written beside the old one and put in its place, and the causes of
// failures in the tool's own words.
#ifndef KESMOR_CHECKER_PCFILE_H
#define KESMOR_CHECKER_PCFILE_H

#include <sys/stat.h>

#include <string>
#include <vector>

namespace kesmor_ini
{

// What a failed system call found, as a person would say it: "the disk is
// full", "no permission", "the name is too long for the file system".
std::string cause_of(int err);

// The settings file opened by its own name (never through a symbolic link)
// and locked: an exclusive advisory lock (flock) that every set takes
// before it reads the file and keeps until the new file is in its place.
struct Locked {
    int fd = -1;
    struct stat st {
    };
    Locked() = default;
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    ~Locked();
};

// How long lock_file waits for another program's lock, in milliseconds.
constexpr int kLockWaitMs = 20000;

// Opens and locks path; the lock is held on the file that path names once
// it is held (a file put in its place while waiting is opened again).
// False with *error saying why.
bool lock_file(const std::string &path, Locked *l, std::string *error);

// The whole file from its first byte, at most limit + 1 bytes.
bool read_all(int fd, size_t limit, std::string *bytes, std::string *error);

enum class Replaced {
    Done,    // the new text is in the file's place
    Changed, // the file is not as it was read: nothing was written
    Failed,  // *error says why; the file is as it was
};

// Writes text to a new file of a name of its own beside path (created
// exclusively, so that no other file is touched), with the old file's mode
// and, where the user may set it, its owner; then, if the file still holds
// old_bytes under the same name, puts the new file in its place in one
// rename. The new file is locked before it replaces the old one, so that a
// second set waits until this one is done. A note goes to *notes for what
// could not be kept (the owner).
Replaced replace_file(const std::string &folder, const std::string &path, const Locked &old,
                      const std::string &old_bytes, const std::string &text,
                      std::vector<std::string> *notes, std::string *error);

// Test seams. The next call of that kind fails with err (0: none).
enum class PcOp { Lock, Create, Write, Sync, Chmod, Chown, Rename, Count };
void pc_fail_next(PcOp op, int err);
void pc_fail_off();
// Called once the new file is written and before the old one is compared
// with what was read: another program's change at the worst moment.
void pc_before_compare(void (*hook)(void *), void *arg);

} // namespace kesmor_ini

#endif
