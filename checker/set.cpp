/*
 * Changes settings by way of a working copy that the module's own store edits. set_file parses the
 * assignments and resolves the path, then runs attempt until one is final or five have been
 * overtaken by another program. An attempt locks and reads the file, loads the copy, lets
 * store_changes edit it and reads_back test it, and hands the new text to replace_file. One
 * SetResult travels through all of it: parsing fills in to, store_changes fills in from, and an
 * empty error means success.
 */
#include "set.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool parse_assignment(const std::string &a, Change *c, std::string *error)
{
    // The first '=' divides, so A=B=C has the key A and the value B=C. An empty key is refused
    // here, while an empty value goes on to parse_value.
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
        // Compares table indexes and not the words as typed. With two different values for one
        // setting, reads_back could confirm only one of them.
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
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char *real = realpath(dir.c_str(), nullptr);
    if (!real) {
        *error = "its folder cannot be found: " + cause_of(errno);
        return false;
    }
    n->folder = real;
    std::free(real);
    // Without a slash in path, npos + 1 wraps to 0 and the whole path is the name. For /a.ini the
    // folder / is left out, which gives /a.ini and not //a.ini.
    n->path = (n->folder == "/" ? "" : n->folder) + "/" + path.substr(slash + 1);
    return true;
}

bool writable(const Named &n, const Locked &old, std::string *error)
{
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
    // A rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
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
        // A value the module already reads is not stored, even when it is only the default: with
        // no line for the key and a default of 5, KEY=5 writes nothing.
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
    if (INIOpenFile(kCopyName, nullptr) != INILOCATION_AtCurrentDir) {
        INICloseFile();
        r->error = "the new text cannot be read back; the file is unchanged";
        return false;
    }
    for (const Change &c : r->changes) {
        int32_t now = module_reads(c.entry);
        // Keeps the first mismatch and lets the loop run on, so that the store is closed below in
        // either case.
        if (now != c.to && r->error.empty())
            r->error = std::string("in the new text the module would read ") +
                       app::settings()[c.entry].key + " as " + std::to_string(now) + ", not " +
                       std::to_string(c.to) +
                       " (kesmor-ini check shows why); the file is unchanged";
    }
    INICloseFile();
    return r->error.empty();
}

enum class Step { Done, Again };

// One read, change and replacement under the lock.
Step attempt(const Named &n, SetResult *r)
{
    // Lives until attempt returns, so the lock spans the read, the comparison and the rename.
    Locked old;
    Target t;
    r->notes.clear();
    // The order counts: the file is not read before the lock is held, and the store gets only
    // bytes that passed the checks. The last test ends an attempt that has nothing to change,
    // which is Done with no error.
    if (!lock_file(n.path, &old, &r->error) || !writable(n, old, &r->error) ||
        !read_all(old.fd, kMaxFileBytes, &t.bytes, &r->error) ||
        !acceptable_bytes(t.bytes, &r->error) || !load_copy(&t, &r->error) || !store_changes(r) ||
        !r->written)
        return Step::Done;
    std::string text;
    if (!read_copy(t, &text, &r->error) || !reads_back(r)) {
        r->written = false;
        return Step::Done;
    }
    Replaced how = replace_file(n.folder, n.path, old, t.bytes, text, &r->notes, &r->error);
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
    for (;; r.restarts++) {
        if (attempt(n, &r) == Step::Done)
            return r;
        // restarts is 0 during the first attempt, so the fifth finds 4 + 1 == 5 and stops, leaving
        // restarts at 4.
        if (r.restarts + 1 == kAttempts)
            break;
    }
    r.error = "another program changed the file each time set had read it (" +
              std::to_string(kAttempts) + " times); it is as that program left it";
    return r;
}

int exit_status(const SetResult &r)
{
    // A file that already had the values asked for also gives EXIT_CLEAN; EXIT_WARNINGS does not
    // arise here.
    return r.error.empty() ? EXIT_CLEAN : EXIT_UNREADABLE;
}

} // namespace kesmor_ini
