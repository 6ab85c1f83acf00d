#include "set.h"

#include <unistd.h>

#include "config.h"
#include "report.h"
#include "tapini.h"
#include "target.h"
#include "values.h"

namespace kesmor_ini
{
namespace
{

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
        for (const Change &earlier : r->changes)
            if (earlier.entry == c.entry) {
                r->error = std::string(config[c.entry].name) + " is given twice";
                return false;
            }
        r->changes.push_back(c);
    }
    return true;
}

bool writable(const Target &t, std::string *error)
{
    if (access((t.folder + "/" + t.name).c_str(), W_OK) != 0) {
        *error = "the file is not writable";
        return false;
    }
    if (access(t.folder.c_str(), W_OK) != 0) {
        *error = "its folder is not writable (the new file is written beside the old one "
                 "and then takes its place)";
        return false;
    }
    return true;
}

int32_t module_reads(int entry)
{
    const CONFIG &e = config[entry];
    return INIGetInt(e.name, e.value, e.min, e.max);
}

// The menu's close: read the file again, set what differs from what the
// module reads, save only when something changed.
bool store_changes(const Target &t, SetResult *r)
{
    if (INIOpenFile(t.name.c_str(), nullptr) != INILOCATION_AtCurrentDir) {
        INICloseFile();
        r->error = "the module's store cannot read it; nothing was changed";
        return false;
    }
    for (Change &c : r->changes) {
        c.from = module_reads(c.entry);
        if (c.from != c.to) {
            INISetInt(config[c.entry].name, c.to);
            r->written = true;
        }
    }
    bool saved = !r->written || INISaveFile(t.name.c_str(), INILOCATION_AtCurrentDir, nullptr);
    INICloseFile();
    if (!saved)
        r->error = "the file could not be written; it is unchanged";
    return saved;
}

bool reads_back(const Target &t, SetResult *r)
{
    if (INIOpenFile(t.name.c_str(), nullptr) != INILOCATION_AtCurrentDir) {
        INICloseFile();
        r->error = "written, but it cannot be read back";
        return false;
    }
    for (const Change &c : r->changes) {
        int32_t now = module_reads(c.entry);
        if (now != c.to)
            r->error = std::string("the file was written, but the module reads ") +
                       config[c.entry].name + " as " + std::to_string(now) + ", not " +
                       std::to_string(c.to) + "; kesmor-ini check shows why";
    }
    INICloseFile();
    return r->error.empty();
}

} // namespace

SetResult set_file(const std::string &path, const std::vector<std::string> &assignments)
{
    SetResult r;
    r.file = path;
    Target t;
    if (!parse_all(assignments, &r) || !open_target(path, &t, &r.error) || !writable(t, &r.error) ||
        !store_changes(t, &r))
        return r;
    if (r.written)
        reads_back(t, &r);
    return r;
}

int exit_status(const SetResult &r)
{
    return r.error.empty() ? EXIT_CLEAN : EXIT_UNREADABLE;
}

} // namespace kesmor_ini
