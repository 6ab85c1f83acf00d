#include "target.h"

#include <sys/stat.h>

#include <algorithm>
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
    return count * 8 > sample;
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

bool open_target(const std::string &path, Target *target, std::string *error, bool any_bytes)
{
    if (!check_kind(path, error) || !read_bytes(path, &target->bytes, error))
        return false;
    if (target->bytes.size() > kMaxFileBytes) { // grew since it was looked at
        *error = "far too large for a settings file (at most 1 MiB is checked)";
        return false;
    }
    size_t bad;
    if (!any_bytes && binary(target->bytes, &bad)) {
        char what[96];
        std::snprintf(what, sizeof what,
                      "a binary file, not text (control bytes from byte 0x%02x at offset %zu on)",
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
