// Receiver paths and the PC folder that holds the receiver's disk.
#include "disk_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim.h"

namespace host
{
namespace
{

// Maps receiver paths onto a PC folder, for the host's disk operations and for the sim functions
// that read, write and remove files there. One shared Root holds the folder and the receiver's
// current directory. A receiver path goes through locate, which turns it into components and
// refuses links, and then through pc_path, which puts the root folder in front. When no folder was
// set, the first use makes a temporary one that is removed at exit.
struct Root {
    std::string folder;
    bool temporary = false;
    Parts cwd{"ProgramFiles"};
};

Root &root()
{
    static Root r;
    return r;
}

// Makes each missing level in turn: "/a/b" gives mkdir of "/a", then of "/a/b". The search starts
// after the first character, so a leading slash yields no empty level. EEXIST also comes back for
// a plain file, which is why the end checks for a folder.
bool make_folders(const std::string &path)
{
    std::string sofar;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        sofar = path.substr(0, pos);
        if (!sofar.empty() && mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool remove_pc_tree(const std::string &path)
{
    struct stat st;
    // lstat, not stat: a link is itself unlinked and its target stays. Something already gone
    // counts as removed.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool ok = true;
    // The recursive call stands before ok, so one failure does not stop the removal of the rest.
    while (struct dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ok = remove_pc_tree(path + "/" + e->d_name) && ok;
    }
    closedir(dir);
    return ok && rmdir(path.c_str()) == 0;
}

void remove_temporary_root()
{
    // The flag is read at exit, so a folder chosen later through set_disk_root is not deleted.
    if (root().temporary)
        remove_pc_tree(root().folder);
}

std::string canonical(const std::string &folder)
{
    // realpath allocates its result, hence the free; when it fails the folder is used as given.
    char *real = realpath(folder.c_str(), nullptr);
    std::string out = real ? real : folder;
    std::free(real);
    return out;
}

// A path through a symbolic link (or that has one as its last component).
bool passes_link(const Parts &parts)
{
    std::string path = disk_root_folder();
    for (const std::string &part : parts) {
        path += "/" + part;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return false; // the rest does not exist
        if (S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

} // namespace

const std::string &disk_root_folder()
{
    Root &r = root();
    if (r.folder.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tap-disk-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        if (mkdtemp(&pattern[0])) {
            r.folder = canonical(pattern);
            r.temporary = true;
            // root() was built before this registration, so it is destroyed only after the handler
            // has run.
            std::atexit(remove_temporary_root);
        }
    }
    return r.folder;
}

Parts &current_dir()
{
    return root().cwd;
}

std::string receiver_text(const Parts &parts)
{
    if (parts.empty())
        return "/";
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    return out;
}

// Resolves dots by text alone, on a copy: from /ProgramFiles, "../../a/./b" pops one component,
// finds nothing left for the second "..", and ends as {"a", "b"}. "/" gives no components and
// succeeds. On failure *parts keeps its value.
bool locate(const char *name, Parts *parts)
{
    if (!name || !*name)
        return false;
    Parts out;
    if (name[0] != '/')
        out = current_dir();
    const char *p = name;
    while (*p) {
        const char *end = std::strchr(p, '/');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        std::string part(p, n);
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(part);
        }
        p += n;
        while (*p == '/')
            p++;
    }
    if (passes_link(out))
        return false;
    *parts = out;
    return true;
}

std::string pc_path(const Parts &parts)
{
    std::string path = disk_root_folder();
    for (const std::string &part : parts)
        path += "/" + part;
    return path;
}

} // namespace host

namespace sim
{

void set_disk_root(const std::string &pc_folder)
{
    host::Root &r = host::root();
    // Made first, because realpath can only resolve a folder that exists.
    host::make_folders(pc_folder);
    r.folder = host::canonical(pc_folder);
    r.temporary = false;
}

std::string disk_root()
{
    return host::disk_root_folder();
}

bool set_cwd(const std::string &receiver_path)
{
    host::Parts parts;
    struct stat st;
    if (!host::locate(receiver_path.c_str(), &parts) ||
        stat(host::pc_path(parts).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    host::current_dir() = parts;
    return true;
}

std::string cwd()
{
    return host::receiver_text(host::current_dir());
}

bool write_file(const std::string &receiver_path, const std::string &content)
{
    host::Parts parts;
    if (!host::locate(receiver_path.c_str(), &parts) || parts.empty())
        return false;
    std::string path = host::pc_path(parts);
    if (!host::make_folders(path.substr(0, path.rfind('/'))))
        return false;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes, so
    // a write error may show only here.
    return std::fclose(f) == 0 && ok;
}

bool read_file(const std::string &receiver_path, std::string *content)
{
    host::Parts parts;
    if (!host::locate(receiver_path.c_str(), &parts))
        return false;
    FILE *f = std::fopen(host::pc_path(parts).c_str(), "rb");
    if (!f)
        return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    // A null content just tests that the file can be read.
    if (ok && content)
        *content = text;
    return ok;
}

bool exists(const std::string &receiver_path)
{
    host::Parts parts;
    struct stat st;
    return host::locate(receiver_path.c_str(), &parts) &&
           lstat(host::pc_path(parts).c_str(), &st) == 0;
}

bool remove_tree(const std::string &receiver_path)
{
    host::Parts parts;
    if (!host::locate(receiver_path.c_str(), &parts))
        return false;
    if (!parts.empty())
        return host::remove_pc_tree(host::pc_path(parts));
    // The root itself stays; everything in it goes.
    bool ok = true;
    std::string root = host::disk_root_folder();
    if (DIR *dir = opendir(root.c_str())) {
        while (struct dirent *e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ok = host::remove_pc_tree(root + "/" + e->d_name) && ok;
        closedir(dir);
    }
    return ok;
}

} // namespace sim
