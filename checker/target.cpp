#include "target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim.h"

namespace kesmor_ini
{
namespace
{

bool read_bytes(const std::string &path, std::string *bytes, std::string *error)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes->size() <= kMaxFileBytes)
        bytes->append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        *error = "read error";
    return ok;
}

// The offset of the first byte that no text file holds, or npos.
size_t binary_byte(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            return i;
    }
    return std::string::npos;
}

bool check_kind(const std::string &path, std::string *error)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = "a directory, not a settings file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    if (uint64_t(st.st_size) > kMaxFileBytes) {
        *error = std::to_string(uint64_t(st.st_size)) +
                 " bytes: far too large for a settings file (at most 1 MiB is checked)";
        return false;
    }
    return true;
}

bool split_path(const std::string &path, Target *target, std::string *error)
{
    char *real = realpath(path.c_str(), nullptr);
    if (!real) {
        *error = std::strerror(errno);
        return false;
    }
    std::string full = real;
    std::free(real);
    size_t slash = full.rfind('/');
    target->folder = slash == 0 ? "/" : full.substr(0, slash);
    target->name = full.substr(slash + 1);
    return true;
}

} // namespace

bool open_target(const std::string &path, Target *target, std::string *error)
{
    if (!check_kind(path, error) || !read_bytes(path, &target->bytes, error))
        return false;
    if (target->bytes.size() > kMaxFileBytes) { // grew since it was looked at
        *error = "far too large for a settings file (at most 1 MiB is checked)";
        return false;
    }
    size_t bad = binary_byte(target->bytes);
    if (bad != std::string::npos) {
        char what[96];
        std::snprintf(what, sizeof what, "a binary file, not text (byte 0x%02x at offset %zu)",
                      static_cast<unsigned char>(target->bytes[bad]), bad);
        *error = what;
        return false;
    }
    if (!split_path(path, target, error))
        return false;
    sim::set_disk_root(target->folder);
    if (!sim::set_cwd("/")) {
        *error = "its folder cannot be entered";
        return false;
    }
    return true;
}

} // namespace kesmor_ini
