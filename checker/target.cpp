/*
 * Reads a settings file by its PC path and gives the store a private folder to work in.
 * open_target refuses by kind and size, reads the file, refuses by content, then calls load_copy,
 * which writes the bytes to a new folder, points the host there and lets the store's recovery
 * settle copies found beside the file. Recovery can replace the bytes, so the content check runs
 * again at the end. The host's disk root and current directory are shared state: the store works
 * on the Target loaded last.
 */
#include "target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pcfile.h"
#include "sim.h"
#include "tapini.h"

namespace kesmor_ini
{
namespace
{

// Bytes from 0x80 up do not count, so accented or UTF-8 text is not taken for binary.
bool control(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f;
}

// A file is binary when more than one byte in eight of its first 4 KiB is
// a control character other than tab, carriage return and line feed; a
// stray NUL or escape in a text does not make it binary.
bool binary(const std::string &bytes, size_t *first)
{
    size_t sample = std::min<size_t>(bytes.size(), 4096), count = 0;
    *first = std::string::npos;
    for (size_t i = 0; i < sample; i++)
        if (control(static_cast<unsigned char>(bytes[i]))) {
            count++;
            *first = std::min(*first, i);
        }
    // In a full sample of 4096 bytes, 512 control bytes still pass and 513 do not; an empty file
    // gives 0 > 0 and is text. A true result means count is above zero, so *first is then a valid
    // index.
    return count * 8 > sample;
}

// Returns false so that a check can end with "return refuse(...)". Callers may pass *error itself
// as why; assigning a string to itself leaves it unchanged.
bool refuse(const char *code, const std::string &why, std::string *error, const char **to)
{
    *error = why;
    if (to)
        *to = code;
    return false;
}

bool check_kind(const std::string &path, std::string *error, const char **code)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return refuse(errno == ENOENT ? "no-file" : "unreadable",
                      errno == ENOENT ? "no such file" : cause_of(errno), error, code);
    if (S_ISDIR(st.st_mode))
        return refuse("directory", "a directory, not a settings file", error, code);
    if (!S_ISREG(st.st_mode))
        return refuse("not-regular", "not a regular file", error, code);
    if (uint64_t(st.st_size) > kMaxFileBytes)
        return refuse("too-large",
                      std::to_string(uint64_t(st.st_size)) +
                          " bytes: far too large for a settings file (at most 1 MiB is checked)",
                      error, code);
    return true;
}

// The folder of the working copy: its files were all made by the host for
// the store (the copy, a save's temporary file, the folders of a reset).
void remove_scratch(const std::string &folder)
{
    DIR *d = opendir(folder.c_str());
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat st;
        // lstat, not stat: a symbolic link to a folder is unlinked itself, and what it points to
        // is not emptied.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            remove_scratch(path);
        else
            unlink(path.c_str());
    }
    if (d)
        closedir(d);
    rmdir(folder.c_str());
}

bool write_copy(const std::string &path, const std::string &bytes)
{
    // O_EXCL makes this fail when the name already exists, a symbolic link included, instead of
    // writing through it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            // The cause is saved across close, which may change errno, because the callers build
            // their message from it. A write of 0 bytes sets no errno and is reported as EIO.
            int err = n < 0 ? errno : EIO;
            close(fd);
            errno = err;
            return false;
        }
        done += size_t(n);
    }
    return close(fd) == 0;
}

// A copy beside the file: a regular file under its own name (no link is
// followed), at most a settings file and a copy's header long.
bool read_beside(const std::string &path, std::string *bytes)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO of that name; fstat then turns away
    // whatever is not a regular file.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::string error;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              read_all(fd, kMaxFileBytes + INI_COPYHEAD, bytes, &error) &&
              bytes->size() <= kMaxFileBytes + INI_COPYHEAD;
    close(fd);
    return ok;
}

// The copies beside the file settled by the store's recovery, as on a
// receiver that lacks TAP_Hdd_Rename (only a save there leaves them).
bool recover(Target *t, std::string *error)
{
    std::vector<std::string> found;
    for (const char *suffix : kCopySuffixes) {
        std::string copy;
        // A copy that is missing or cannot be read is skipped, not reported as an error.
        if (t->path.empty() || !read_beside(t->path + suffix, &copy))
            continue;
        if (!write_copy(t->scratch + "/" + kCopyName + suffix, copy)) {
            *error = "no working copy can be made in " + t->scratch + ": " + cause_of(errno);
            return false;
        }
        found.push_back(t->path + suffix);
    }
    if (found.empty())
        return true;
    bool rename = sim::offers_rename(), current_dir = sim::offers_current_dir();
    // Recovery runs with the rename operation withdrawn. The host's earlier state is put back
    // before the result is looked at, so the failure path restores it too.
    sim::offer_added_ops(false, current_dir);
    int settled = INIRecover(kCopyName, nullptr);
    sim::offer_added_ops(rename, current_dir);
    if (!settled) {
        *error = "a copy beside it that a stopped save of the module left (" + found[0] +
                 ") cannot be settled, so the module reads no settings from the file";
        return false;
    }
    std::string now;
    if (!read_copy(*t, &now, error))
        return false;
    // Every copy counts as stale at first. If recovery changed the text, one of them moves to
    // put_in_place: with .tmp and .tmp1 found and the new text equal to that in .tmp1, .tmp1 is
    // put in place and .tmp stays stale.
    t->stale = found;
    if (now != t->bytes) {
        // The first copy that holds that text is the one put in place.
        for (size_t i = 0; i < found.size() && t->put_in_place.empty(); i++) {
            std::string copy;
            const char *text = nullptr;
            uint32_t old_length = 0;
            // The lengths are compared first, so text is read only when it holds as many bytes as
            // now.
            if (read_beside(found[i], &copy) &&
                INICopyText(copy.data(), uint32_t(copy.size()), &text, &old_length) == now.size() &&
                now.compare(0, now.size(), text, now.size()) == 0)
                t->put_in_place = found[i];
        }
        // When no copy matches, the first one found is named. The erase below relies on this: find
        // must hit an element, as erasing end() is undefined.
        if (t->put_in_place.empty())
            t->put_in_place = found[0];
        t->stale.erase(std::find(t->stale.begin(), t->stale.end(), t->put_in_place));
        t->bytes = now;
    }
    return true;
}

} // namespace

// Constructor and destructor are defined here because the header only declares SignalHold, and the
// unique_ptr needs the complete type to delete it.
Target::Target() = default;

// The body runs before the members are destroyed, so the folder is gone before hold is released.
Target::~Target()
{
    if (!scratch.empty())
        remove_scratch(scratch);
}

bool acceptable_bytes(const std::string &bytes, std::string *error, bool any_bytes,
                      const char **code)
{
    if (bytes.size() > kMaxFileBytes) // grew since it was looked at
        return refuse("too-large", "far too large for a settings file (at most 1 MiB is checked)",
                      error, code);
    size_t bad;
    // any_bytes lifts only this check; the size limit above still applies.
    if (!any_bytes && binary(bytes, &bad)) {
        char what[96];
        std::snprintf(what, sizeof what,
                      "a binary file, not text (control bytes from byte 0x%02x at offset %zu on)",
                      static_cast<unsigned char>(bytes[bad]), bad);
        return refuse("binary", what, error, code);
    }
    return true;
}

bool load_copy(Target *t, std::string *error)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesmor-ini-XXXXXX";
    // Taken before the folder is made, so that a stopping signal cannot come between its making
    // and its removal. A hold the Target already has is kept.
    if (!t->hold)
        t->hold.reset(new SignalHold);
    // Saved now, because recover may replace bytes with the text of a copy.
    t->on_disk = t->bytes;
    if (!mkdtemp(&pattern[0])) {
        *error = "no working copy can be made in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                 cause_of(errno);
        return false;
    }
    // Set as soon as the folder exists: the destructor then removes it even if a later step fails.
    t->scratch = pattern;
    if (!write_copy(t->scratch + "/" + kCopyName, t->bytes)) {
        *error = "no working copy can be made in " + t->scratch + ": " + cause_of(errno);
        return false;
    }
    sim::set_disk_root(t->scratch);
    // "/" is taken under the disk root just set, which makes the scratch folder current; recover
    // passes the store the bare kCopyName.
    if (!sim::set_cwd("/")) {
        *error = "the working copy's folder cannot be entered";
        return false;
    }
    return recover(t, error);
}

bool read_copy(const Target &t, std::string *bytes, std::string *error)
{
    int fd = open((t.scratch + "/" + kCopyName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "the working copy cannot be read: " + cause_of(errno);
        return false;
    }
    // Twice the limit leaves room for a text that has grown in the working copy; open_target
    // applies the 1 MiB limit to it afterwards.
    bool ok = read_all(fd, kMaxFileBytes * 2, bytes, error);
    close(fd);
    return ok;
}

bool open_target(const std::string &path, Target *target, std::string *error, bool any_bytes,
                 const char **code)
{
    if (!check_kind(path, error, code))
        return false;
    // The path may have changed since check_kind looked at it; with O_NONBLOCK a FIFO now there
    // does not block the open.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse("unreadable", "it cannot be opened: " + cause_of(errno), error, code);
    bool ok = read_all(fd, kMaxFileBytes, &target->bytes, error);
    close(fd);
    if (!ok)
        return refuse("unreadable", *error, error, code);
    if (!acceptable_bytes(target->bytes, error, any_bytes, code))
        return false;
    // Must be set before load_copy, since recover looks for copies beside this path and skips the
    // search when it is empty.
    target->path = path;
    // refuse runs only when load_copy failed; it adds the code and returns false, so the second
    // content check is then skipped.
    return (load_copy(target, error) || refuse("unreadable", *error, error, code)) &&
           acceptable_bytes(target->bytes, error, any_bytes, code);
}

} // namespace kesmor_ini
