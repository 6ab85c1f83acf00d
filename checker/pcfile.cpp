#include "pcfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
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
int g_lock_wait_ms = kLockWaitMs;
// In the owner's page the file lives in the page's memory, where no other
// program writes: nothing to wait for.
#ifdef __EMSCRIPTEN__
const Settle kSettle{0, 0, 0};
#else
const Settle kSettle;
#endif
Settle g_settle = kSettle;
void (*g_hook)(void *);
void *g_hook_arg;
void (*g_busy)(void *);
void *g_busy_arg;
long long (*g_clock)();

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

long long now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

std::string seconds(int ms)
{
    std::string whole = std::to_string(ms / 1000);
    if (ms % 1000 == 0)
        return whole + " s";
    std::string part = std::to_string(1000 + ms % 1000).substr(1);
    while (part.back() == '0')
        part.pop_back();
    return whole + "." + part + " s";
}

namespace
{

long long lock_clock()
{
    return g_clock ? g_clock() : now_ms();
}

// An exclusive lock, waiting up to lock_wait_ms() for another holder.
bool take_lock(int fd, std::string *error)
{
    const long long deadline = lock_clock() + g_lock_wait_ms;
    for (bool waiting = false;; waiting = true) {
        if (failing(PcOp::Lock) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                *error = "it cannot be locked against a second change: " + cause_of(errno);
                return false;
            }
            if (!waiting && g_busy)
                g_busy(g_busy_arg);
            if (lock_clock() >= deadline) {
                *error = "another program has held its lock for " + seconds(g_lock_wait_ms) +
                         " (another kesmor-ini set?); nothing was changed";
                return false;
            }
            sleep_ms(2);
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

// Made, locked, and still under its name: a stale-file sweep of another set
// may have taken the lock in the moment between the making and the lock and
// removed it, and then a new one is made.
bool make_new(const std::string &folder, NewFile *n)
{
    for (int tries = 0; tries < 10; tries++) {
        n->path = folder + (folder == "/" ? "" : "/") + kNewFilePrefix + "XXXXXX";
        if (failing(PcOp::Create))
            return false;
        n->fd = mkostemp(&n->path[0], O_CLOEXEC);
        n->made = n->fd >= 0;
        if (!n->made)
            return false;
        struct stat mine, named;
        if (flock(n->fd, LOCK_EX) != 0)
            return false;
        if (fstat(n->fd, &mine) == 0 && lstat(n->path.c_str(), &named) == 0 &&
            same_file(mine, named))
            return true;
        n->made = false; // removed by the sweep: the name may be another's now
        close(n->fd);
        n->fd = -1;
    }
    errno = EEXIST;
    return false;
}

bool stale_name(const char *name)
{
    size_t prefix = std::strlen(kNewFilePrefix);
    return std::strncmp(name, kNewFilePrefix, prefix) == 0 && std::strlen(name) == prefix + 6;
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
    SignalHold held;
    NewFile n;
    if (!make_new(folder, &n)) {
        *error = failed("the new file cannot be made beside it", errno);
        return Replaced::Failed;
    }
    if (!write_all(n.fd, text) || failing(PcOp::Sync) || fsync(n.fd) != 0) {
        *error = failed("the new text cannot be written beside it", errno);
        return Replaced::Failed;
    }
    keep_owner(n.fd, old.st, notes);
    // The attributes first: an access control list sets the mode's group
    // bits to its mask, and the old mode then gives the mask its old value.
    if (!keep_attributes(old.fd, n.fd, error))
        return Replaced::Failed;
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
    g_busy = nullptr;
    g_clock = nullptr;
}

void pc_on_lock_busy(void (*hook)(void *), void *arg)
{
    g_busy = hook;
    g_busy_arg = arg;
}

void pc_lock_clock(long long (*now_ms)())
{
    g_clock = now_ms;
}

void pc_lock_wait_ms(int ms)
{
    g_lock_wait_ms = ms ? ms : kLockWaitMs;
}

void pc_settle(const Settle &times)
{
    g_settle = times;
}

int lock_wait_ms()
{
    return g_lock_wait_ms;
}

Settle settle_times()
{
    return g_settle;
}

SignalHold::SignalHold()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old);
}

SignalHold::~SignalHold()
{
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

int remove_stale_new_files(const std::string &folder)
{
    int removed = 0;
    DIR *d = opendir(folder.c_str());
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
        if (!stale_name(e->d_name))
            continue;
        std::string path = folder + (folder == "/" ? "" : "/") + e->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st, named;
        // Locked by this sweep, and still the file of that name: a set that
        // made it would hold its lock.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
            same_file(st, named) && unlink(path.c_str()) == 0)
            removed++;
        close(fd);
    }
    if (d)
        closedir(d);
    return removed;
}

bool keep_attributes(int from, int to, std::string *error)
{
#ifdef __EMSCRIPTEN__
    // The page's files live in its memory and have no attributes.
    (void)from;
    (void)to;
    (void)error;
    return true;
#else
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
        return true; // a file system without them
    std::string names(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0)
        size = flistxattr(from, &names[0], names.size());
    if (size < 0) {
        *error = failed("its extended attributes cannot be listed", errno);
        return false;
    }
    names.resize(size_t(size));
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        std::string name = names.c_str() + at;
        std::string value, now;
        for (std::string *v : {&value, &now}) {
            int fd = v == &value ? from : to;
            ssize_t n = fgetxattr(fd, name.c_str(), nullptr, 0);
            v->assign(n > 0 ? size_t(n) : 0, '\0');
            if (n > 0)
                n = fgetxattr(fd, name.c_str(), &(*v)[0], v->size());
            if (n < 0 && v == &value) {
                *error =
                    failed(("its extended attribute " + name + " cannot be read").c_str(), errno);
                return false;
            }
            v->resize(n > 0 ? size_t(n) : 0);
        }
        if (now == value && fgetxattr(to, name.c_str(), nullptr, 0) >= 0)
            continue; // the new file has it already (a label the system gives)
        if (failing(PcOp::Attribute) ||
            fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            bool acl = name == "system.posix_acl_access";
            *error =
                failed(acl ? "its access control list cannot be given to the new file, "
                             "which would then grant other rights"
                           : ("its extended attribute " + name + " cannot be given to the new file")
                                 .c_str(),
                       errno);
            return false;
        }
    }
    // A list the new file took from its folder's default list, which the
    // old file did not have, would grant other rights than the old file.
    const char kAccess[] = "system.posix_acl_access";
    if (fgetxattr(from, kAccess, nullptr, 0) < 0 && errno == ENODATA &&
        fgetxattr(to, kAccess, nullptr, 0) >= 0 && fremovexattr(to, kAccess) != 0) {
        *error = failed("the new file took an access control list from its folder that the old "
                        "one did not have, and it cannot be removed",
                        errno);
        return false;
    }
    return true;
#endif
}

void pc_before_compare(void (*hook)(void *), void *arg)
{
    g_hook = hook;
    g_hook_arg = arg;
}

} // namespace kesmor_ini
