/*
 * Changes a file by putting a new one in its place. lock_file opens the file and takes its flock,
 * read_all reads through that same descriptor, and replace_file writes the new text to a temporary
 * file in the folder, compares the old file with what was read and renames the temporary over it.
 * The Locked object has to outlive replace_file, which takes the descriptor, mode and owner from
 * it. Cleanup sits in destructors, so an early return leaves no temporary file. Tests set g_fail
 * and the hook, which are shared by the whole process.
 */
#include "pcfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace kesmor_ini
{
namespace
{

int g_fail[int(PcOp::Count)];
void (*g_hook)(void *);
void *g_hook_arg;

// True when the test seam makes this call fail; errno is set then.
bool failing(PcOp op)
{
    int &err = g_fail[int(op)];
    if (!err)
        return false;
    // Cleared as it is used, so one pc_fail_next spoils one call: with EWOULDBLOCK set for Lock,
    // take_lock naps once and its next round reaches the real flock.
    errno = err;
    err = 0;
    return true;
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void sleep_ms(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// An exclusive lock, waiting up to kLockWaitMs for another holder.
bool take_lock(int fd, std::string *error)
{
    // Polls, since a blocking flock has no time limit. The wait is counted in naps of 1 ms and not
    // by the clock, so the limit of 20000 is only about 20 s.
    for (int waited = 0;; waited++) {
        if (failing(PcOp::Lock) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                *error = "it cannot be locked against a second change: " + cause_of(errno);
                return false;
            }
            if (waited >= kLockWaitMs) {
                *error = "another program has held its lock for " +
                         std::to_string(kLockWaitMs / 1000) +
                         " s (another kesmor-ini set?); nothing was changed";
                return false;
            }
            sleep_ms(1);
            continue;
        }
        return true;
    }
}

bool write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        if (failing(PcOp::Write))
            return false;
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes 0 bytes sets no errno, and replace_file builds its message from
            // errno.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The old file's owner on the new one where the user may set it; what
// could not be kept goes to *notes.
void keep_owner(int fd, const struct stat &old, std::vector<std::string> *notes)
{
    struct stat now;
    if (fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    if (!failing(PcOp::Chown) && fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    // uid_t(-1) leaves the owner as it is. Users may usually give their own file to a group they
    // belong to, so the group can often be kept when the owner cannot; the note then names the
    // user alone.
    bool group = now.st_gid == old.st_gid || fchown(fd, uid_t(-1), old.st_gid) == 0;
    notes->push_back("the file belonged to user " + std::to_string(old.st_uid) +
                     (group ? "" : " and group " + std::to_string(old.st_gid)) +
                     "; the new one belongs to you (user " + std::to_string(now.st_uid) +
                     "), since only the system's administrator may give a file to another " +
                     (group ? "user" : "user or group"));
}

// Signals that would stop the program between the making of the new file
// and its rename are held back until it is done.
struct HeldSignals {
    sigset_t old;
    HeldSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~HeldSignals()
    {
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
};

// The new file: made exclusively under a name of its own, so that no
// file of anybody else's is ever opened, emptied or removed.
struct NewFile {
    std::string path;
    int fd = -1;
    bool made = false;
    ~NewFile()
    {
        if (made)
            unlink(path.c_str());
        if (fd >= 0)
            close(fd);
    }
};

bool make_new(const std::string &folder, NewFile *n)
{
    n->path = folder + (folder == "/" ? "" : "/") + ".kesmor-ini-XXXXXX";
    if (failing(PcOp::Create))
        return false;
    // mkostemp writes the chosen name over the X's in path, which the rename and the destructor
    // then use. The file starts with mode 0600, so other users cannot read the text before the old
    // mode is set.
    n->fd = mkostemp(&n->path[0], O_CLOEXEC);
    n->made = n->fd >= 0;
    return n->made;
}

// The file at path is the locked one and holds what was read.
bool unchanged(const std::string &path, const Locked &old, const std::string &old_bytes)
{
    struct stat now;
    // When another program has renamed its own file over path, old.fd still reads the old bytes,
    // so the name has to be checked as well as the content.
    if (lstat(path.c_str(), &now) != 0 || !same_file(now, old.st))
        return false;
    std::string bytes, error;
    return read_all(old.fd, old_bytes.size(), &bytes, &error) && bytes == old_bytes;
}

void sync_folder(const std::string &folder)
{
    // A rename is a change to the folder, so the folder needs an fsync of its own to keep it
    // through a power cut. Failures are passed over, as the new file is already in place.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string failed(const char *step, int err)
{
    return std::string(step) + ": " + cause_of(err) + "; the file is unchanged";
}

} // namespace

std::string cause_of(int err)
{
    switch (err) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case ENAMETOOLONG:
        return "the name is too long for the file system";
    case EACCES:
    case EPERM:
        return "no permission";
    case EROFS:
        return "the file system is read-only";
    case EIO:
        return "the disk reported an input/output error";
    case EFBIG:
        return "the file would be too large for the file system";
    case ENOENT:
        return "no such file or folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case ELOOP:
        return "a symbolic link, or too many of them in the path";
    case EMFILE:
    case ENFILE:
        return "too many files are open";
    case ENOMEM:
        return "out of memory";
    case EBUSY:
    case ETXTBSY:
        return "the file is in use";
    case EISDIR:
        return "a folder";
    default:
        return "system error " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

Locked::~Locked()
{
    if (fd >= 0)
        close(fd); // also gives the lock back
}

bool lock_file(const std::string &path, Locked *l, std::string *error)
{
    for (int tries = 0; tries < 100; tries++) {
        // O_NOFOLLOW makes a link as the last part of the path fail with ELOOP; O_NONBLOCK keeps
        // the opening of a named pipe from waiting for a writer.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *error = errno == ELOOP ? "a symbolic link; name the file it leads to"
                                    : "it cannot be opened: " + cause_of(errno);
            return false;
        }
        if (l->fd >= 0)
            close(l->fd);
        l->fd = fd;
        if (!take_lock(fd, error))
            return false;
        struct stat named;
        if (fstat(fd, &l->st) != 0) {
            *error = "it cannot be examined: " + cause_of(errno);
            return false;
        }
        // A set that held the lock may have renamed a new file over path by now. Device and inode
        // then differ, and the next round opens the new file and waits for it, as replace_file
        // locked it before the rename.
        if (lstat(path.c_str(), &named) == 0 && same_file(named, l->st))
            return true;
        // Replaced while this one waited: the lock is on the old file.
    }
    *error = "it was replaced again and again while set waited for it; nothing was changed";
    return false;
}

bool read_all(int fd, size_t limit, std::string *bytes, std::string *error)
{
    bytes->clear();
    char buf[65536];
    // Ends once more than limit bytes are held, so a result longer than limit shows that the file
    // is too large or, in unchanged, that it has grown.
    for (off_t at = 0; bytes->size() <= limit;) {
        ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = "it cannot be read: " + cause_of(errno);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buf, size_t(n));
        at += n;
    }
    return true;
}

Replaced replace_file(const std::string &folder, const std::string &path, const Locked &old,
                      const std::string &old_bytes, const std::string &text,
                      std::vector<std::string> *notes, std::string *error)
{
    // Declared before n and so destroyed after it: the temporary file is removed before a held
    // signal can end the program.
    HeldSignals held;
    NewFile n;
    if (!make_new(folder, &n)) {
        *error = failed("the new file cannot be made beside it", errno);
        return Replaced::Failed;
    }
    // The sync comes before the rename, so that a crash does not leave path naming a file whose
    // text never reached the disk.
    if (flock(n.fd, LOCK_EX) != 0 || !write_all(n.fd, text) || failing(PcOp::Sync) ||
        fsync(n.fd) != 0) {
        *error = failed("the new text cannot be written beside it", errno);
        return Replaced::Failed;
    }
    // The owner comes before the mode, because a change of owner can clear the set-user-ID and
    // set-group-ID bits that fchmod then puts back.
    keep_owner(n.fd, old.st, notes);
    if (failing(PcOp::Chmod) || fchmod(n.fd, old.st.st_mode & 07777) != 0) {
        *error = failed("the new file cannot be given the old one's permissions", errno);
        return Replaced::Failed;
    }
    if (g_hook)
        g_hook(g_hook_arg);
    if (!unchanged(path, old, old_bytes))
        return Replaced::Changed;
    if (failing(PcOp::Rename) || rename(n.path.c_str(), path.c_str()) != 0) {
        *error = failed("the new file cannot take the old one's place", errno);
        return Replaced::Failed;
    }
    n.made = false; // it is the settings file now
    sync_folder(folder);
    return Replaced::Done;
}

void pc_fail_next(PcOp op, int err)
{
    g_fail[int(op)] = err;
}

void pc_fail_off()
{
    for (int &e : g_fail)
        e = 0;
    g_hook = nullptr;
}

void pc_before_compare(void (*hook)(void *), void *arg)
{
    g_hook = hook;
    g_hook_arg = arg;
}

} // namespace kesmor_ini
