// The PC side of set: the lock that keeps a second set out, the new file
// written beside the old one and put in its place, and the causes of
// failures in the tool's own words.
#ifndef KESMOR_CHECKER_PCFILE_H
#define KESMOR_CHECKER_PCFILE_H

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace kesmor_ini
{

// Milliseconds as a person reads a wait: "20 s", "0.2 s".
std::string seconds(int ms);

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

// How long lock_file waits for another program's lock, in milliseconds of
// a monotonic clock (a sleep under load lasts longer than asked for, so
// sleeps are not counted).
constexpr int kLockWaitMs = 20000;
// A file that another program writes in place without a lock (empties it,
// then writes) is, while that goes on, changed just now or cut inside a
// line. set takes what it read for the whole file when the file was last
// changed more than quiet_ms ago and ends with a line end (or reads the
// same again after a pause of pause_ms); a file changed within quiet_ms,
// when it reads the same after a pause and ends with a line end; a file
// changed within quiet_ms that is empty or ends inside a line, only once it
// is older (a writer that empties the file and then writes leaves it empty
// for as long as it pauses in between).
// It gives up when the file has not held still give_up_ms after the first
// read. A quiet time of 0 takes the file as first read (the owner's page,
// whose files no other program writes).
struct Settle {
    int quiet_ms = 2000;
    int pause_ms = 250;
    int give_up_ms = 10000;
};

// Signals that stop the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) held
// back while one of these lives, so that what it made is removed first;
// they take effect when the last one ends.
struct SignalHold {
    sigset_t old;
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;
};

// The name prefix of the new file beside the settings file.
constexpr const char *kNewFilePrefix = ".kesmor-ini-";
// Removes from folder every new file that a set stopped by force (SIGKILL,
// a power loss) left behind: of the name set gives them, owned by this
// user, a regular file, and not locked, since a running set holds the lock
// of its new file from just after it made it until it is in place. The
// number removed.
int remove_stale_new_files(const std::string &folder);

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

// The file's extended attributes, its access control list among them, given
// to the new file, so that it grants exactly what the old one did: its mode
// alone would give the owning group the rights of the list's mask. False
// with *error naming the attribute that could not be given (the file is not
// replaced then).
bool keep_attributes(int from, int to, std::string *error);

// Test seams. The next call of that kind fails with err (0: none).
enum class PcOp { Lock, Create, Write, Sync, Chmod, Chown, Rename, Attribute, Count };
void pc_fail_next(PcOp op, int err);
void pc_fail_off(); // also the hooks below, not the times
// Called once by a lock_file that finds the lock held and starts to wait.
void pc_on_lock_busy(void (*hook)(void *), void *arg);
// The clock the lock wait reads, in milliseconds (nullptr: the monotonic one).
void pc_lock_clock(long long (*now_ms)());
// The lock wait in milliseconds (0: kLockWaitMs) and the times of Settle.
void pc_lock_wait_ms(int ms);
void pc_settle(const Settle &times);
int lock_wait_ms();
Settle settle_times();
// Called once the new file is written and before the old one is compared
// with what was read: another program's change at the worst moment.
void pc_before_compare(void (*hook)(void *), void *arg);

} // namespace kesmor_ini

#endif
