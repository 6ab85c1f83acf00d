/*
 * Changes settings in one file so that it ends up either wholly as it was or wholly new. All
 * assignments are parsed before the file is looked at; then the path is resolved, leftovers of
 * stopped runs are swept from its folder, and rounds of lock, read, change and replace begin. Each
 * round edits a working copy through the module's store, reads the saved copy back and only then
 * replaces the real file. The store holds one open file between INIOpenFile and INICloseFile, so
 * every path that opens it must close it. SetResult carries the changes, notes and error through
 * all the steps.
 */
#include "set.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "app.h"
#include "pcfile.h"
#include "report.h"
#include "tapini.h"
#include "target.h"
#include "values.h"

namespace kesmor_ini
{
namespace
{

// Reads of a file that another program keeps changing before set gives up.
constexpr int kAttempts = 5;

// Splits at the first '=', so "a=b=c" gives the key "a" and leaves "b=c" for parse_value to judge.
// An empty key is refused, an empty value is passed on.
bool parse_assignment(const std::string &a, Change *c, std::string *error)
{
    size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "'" + a + "' is not KEY=VALUE";
        return false;
    }
    std::string key = a.substr(0, eq);
    c->entry = find_entry(key);
    if (c->entry < 0) {
        std::string near = closest_key(key);
        *error = "'" + key + "' is not a setting of the module" +
                 (near.empty() ? "" : " (did you mean " + near + "?)");
        return false;
    }
    return parse_value(c->entry, a.substr(eq + 1), &c->to, error);
}

bool parse_all(const std::vector<std::string> &assignments, SetResult *r)
{
    if (assignments.empty()) {
        r->error = "no KEY=VALUE given";
        return false;
    }
    for (const std::string &a : assignments) {
        Change c;
        if (!parse_assignment(a, &c, &r->error))
            return false;
        // Duplicates are found by table entry, not by spelling, so two texts that find_entry maps
        // to one setting also clash. Without this the later one would silently win.
        for (const Change &earlier : r->changes)
            if (earlier.entry == c.entry) {
                r->error = std::string(app::settings()[c.entry].key) + " is given twice";
                return false;
            }
        r->changes.push_back(c);
    }
    return true;
}

// The file by its own name in its folder (the folder's links resolved).
struct Named {
    std::string folder, path;
};

bool name_file(const std::string &path, Named *n, std::string *error)
{
    // lstat, not stat: the link itself must be seen, since a rename onto its name would replace
    // the link and not the file it leads to.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        *error = errno == ENOENT ? "no such file" : cause_of(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = "a symbolic link; set changes a file only under its own name, so name the file "
                 "it leads to";
        return false;
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? "a directory, not a settings file" : "not a regular file";
        return false;
    }
    size_t slash = path.rfind('/');
    // The folder of "a.ini" is ".", of "/a.ini" is "/", and of "x/a.ini" is "x".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char *real = realpath(dir.c_str(), nullptr);
    if (!real) {
        *error = "its folder cannot be found: " + cause_of(errno);
        return false;
    }
    n->folder = real;
    std::free(real);
    // Without a slash, npos + 1 wraps to 0 and substr takes the whole name. A folder of "/" is
    // left out so that the path does not begin with two slashes.
    n->path = (n->folder == "/" ? "" : n->folder) + "/" + path.substr(slash + 1);
    return true;
}

bool writable(const Named &n, const Locked &old, std::string *error)
{
    // Type and link count come from the locked descriptor, so they describe the very file that
    // will be read.
    if (!S_ISREG(old.st.st_mode)) { // became something else since it was looked at
        *error = "not a regular file";
        return false;
    }
    if (old.st.st_nlink > 1) {
        *error = "the file has " + std::to_string(old.st.st_nlink) +
                 " names (hard links), and a new file in its place would part this one from "
                 "the others; nothing was changed";
        return false;
    }
    // The rename needs write permission on the folder only; without this check a read-only file
    // would be replaced all the same.
    if (access(n.path.c_str(), W_OK) != 0) {
        *error = "the file is not writable: " + cause_of(errno);
        return false;
    }
    if (access(n.folder.c_str(), W_OK) != 0) {
        *error = "its folder is not writable (the new file is written beside the old one "
                 "and then takes its place): " +
                 cause_of(errno);
        return false;
    }
    return true;
}

// Needs the store open. Limits and default come from the settings table, as the value has to be
// the one the module would work with.
int32_t module_reads(int entry)
{
    const app::Setting &e = app::settings()[entry];
    return INIGetInt(e.key, e.value, e.min, e.max);
}

// The menu's close on the working copy: read it, set what differs from
// what the module reads, save only when something changed.
bool store_changes(SetResult *r)
{
    r->written = false;
    if (INIOpenFile(kCopyName, nullptr) != INILOCATION_AtCurrentDir) {
        INICloseFile();
        r->error = "the module's store cannot read it; nothing was changed";
        return false;
    }
    for (Change &c : r->changes) {
        c.from = module_reads(c.entry);
        // Compared with the effective value, not the text: asking for a value the module already
        // reads, even if only by default, writes nothing.
        if (c.from != c.to) {
            INISetInt(app::settings()[c.entry].key, c.to);
            r->written = true;
        }
    }
    bool saved = !r->written || INISaveFile(kCopyName, INILOCATION_AtCurrentDir, nullptr);
    INICloseFile();
    if (!saved) {
        r->written = false;
        r->error = "the module's store could not save the change; the file is unchanged";
    }
    return saved;
}

// The saved copy gives every value asked for.
bool reads_back(SetResult *r)
{
    // Opened afresh, so the values come from the saved text and not from what store_changes left
    // in the store.
    if (INIOpenFile(kCopyName, nullptr) != INILOCATION_AtCurrentDir) {
        INICloseFile();
        r->error = "the new text cannot be read back; the file is unchanged";
        return false;
    }
    for (const Change &c : r->changes) {
        int32_t now = module_reads(c.entry);
        // Only the first mismatch is kept. The error also decides the result, so it must be empty
        // on entry.
        if (now != c.to && r->error.empty())
            r->error = std::string("in the new text the module would read ") +
                       app::settings()[c.entry].key + " as " + std::to_string(now) + ", not " +
                       std::to_string(c.to) +
                       " (kesmor-ini check shows why); the file is unchanged";
    }
    INICloseFile();
    return r->error.empty();
}

long long clock_ms(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void pause_ms(long long ms)
{
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool ends_a_line(const std::string &bytes)
{
    return bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
}

// The locked file read whole once it holds still (Settle): another
// program that writes it in place without a lock leaves it changed just
// now, or ending inside a line, while it writes.
bool read_settled(const Locked &old, std::string *bytes, std::string *error)
{
    const Settle times = settle_times();
    // The deadline uses the monotonic clock, which setting the system time does not move; the
    // file's age below needs the wall clock, as its time stamp does.
    const long long give_up = clock_ms(CLOCK_MONOTONIC) + times.give_up_ms;
    std::string before;
    struct stat was {
    };
    for (bool again = false;; again = true) {
        struct stat st;
        // Examined before reading: a write that falls between the two then shows as a newer time
        // stamp in the next round, and the bytes are not taken as settled.
        if (fstat(old.fd, &st) != 0) {
            *error = "it cannot be examined: " + cause_of(errno);
            return false;
        }
        if (!read_all(old.fd, kMaxFileBytes, bytes, error))
            return false;
        long long changed =
            static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        long long age = clock_ms(CLOCK_REALTIME) - changed;
        // A time stamp slightly in the future counts as recent too. With a quiet time of 2000,
        // ages of 500 and -500 are recent; -5000 is not, or a wrong clock would hold an old file
        // up.
        bool recent = age < times.quiet_ms && age > -times.quiet_ms;
        bool same = again && *bytes == before && st.st_size == was.st_size &&
                    st.st_mtim.tv_sec == was.st_mtim.tv_sec &&
                    st.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
        // Changed just now: whole once it reads the same after a pause and
        // ends with a line end; empty, or ending inside a line: once it has
        // not changed for the quiet time either (a writer that empties the
        // file and then writes it may have paused in between).
        bool ended = ends_a_line(*bytes);
        bool whole_now = ended && !bytes->empty();
        if (times.quiet_ms <= 0 || (recent ? same && whole_now : ended || same))
            return true; // (no quiet time: no other program writes there)
        // Tested after the acceptance above and never on the first pass, so a file gets at least
        // two reads, and one that has just settled is still taken.
        if (again && clock_ms(CLOCK_MONOTONIC) >= give_up) {
            *error = "another program kept changing the file for " + seconds(times.give_up_ms) +
                     "; nothing was changed: try again once that program is done";
            return false;
        }
        before = *bytes;
        was = st;
        pause_ms(times.pause_ms);
    }
}

// The store's new text: never one that check and set would refuse to read.
bool fits(const std::string &text, SetResult *r)
{
    if (text.size() <= kMaxFileBytes)
        return true;
    r->error = "the new text would be " + std::to_string(text.size()) +
               " bytes, more than the 1 MiB that kesmor-ini reads; the file is unchanged";
    return false;
}

// Done ends the run, with success or with an error; Again is only for a file that changed under
// the lock.
enum class Step { Done, Again };

// One read, change and replacement under the lock.
Step attempt(const Named &n, SetResult *r)
{
    // Opened anew each round, because the name may lead to another file by then; the destructor
    // gives the lock back on every return.
    Locked old;
    Target t;
    // A round that ended in Again may have left notes, which would otherwise appear twice.
    r->notes.clear();
    t.path = n.path;
    // The order matters: nothing is read before the lock is held. The bytes are checked again
    // after load_copy, which may put other text in t. With nothing to change, the chain ends here
    // without an error.
    if (!lock_file(n.path, &old, &r->error) || !writable(n, old, &r->error) ||
        !read_settled(old, &t.bytes, &r->error) || !acceptable_bytes(t.bytes, &r->error) ||
        !load_copy(&t, &r->error) || !acceptable_bytes(t.bytes, &r->error) || !store_changes(r) ||
        !r->written)
        return Step::Done;
    std::string text;
    if (!read_copy(t, &text, &r->error) || !fits(text, r) || !reads_back(r)) {
        // store_changes set this for the working copy; the real file has not been touched.
        r->written = false;
        return Step::Done;
    }
    if (!t.put_in_place.empty())
        r->notes.push_back("a save of the module had stopped part-way; the change was made to "
                           "the text it was saving, which the module would have put in place "
                           "from " +
                           t.put_in_place + " at its next start");
    // The comparison needs what the file itself held, t.on_disk, since t.bytes may be the text of
    // an interrupted save.
    Replaced how = replace_file(n.folder, n.path, old, t.on_disk, text, &r->notes, &r->error);
    r->written = how == Replaced::Done;
    return how == Replaced::Changed ? Step::Again : Step::Done;
}

} // namespace

SetResult set_file(const std::string &path, const std::vector<std::string> &assignments)
{
    SetResult r;
    r.file = path;
    Named n;
    if (!parse_all(assignments, &r) || !name_file(path, &n, &r.error))
        return r;
    remove_stale_new_files(n.folder);
    for (;; r.restarts++) {
        if (attempt(n, &r) == Step::Done)
            return r;
        // With five attempts the loop ends while restarts is 4: it counts the repeats, not the
        // first try.
        if (r.restarts + 1 == kAttempts)
            break;
    }
    r.error = "another program changed the file each time set had read it (" +
              std::to_string(kAttempts) + " times); it is as that program left it";
    return r;
}

// A run that had nothing to change is as clean as one that wrote; EXIT_WARNINGS is not used here.
int exit_status(const SetResult &r)
{
    return r.error.empty() ? EXIT_CLEAN : EXIT_UNREADABLE;
}

} // namespace kesmor_ini
