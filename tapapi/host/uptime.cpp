// The receiver's "/proc/uptime". The module reads it with plain open(),
// read() and close(), so the simulated receiver owns the file: this
// library defines open() (and open64()) and answers that one path itself,
// with the text the test gave or with ENOENT while the file is missing.
// Every other open goes to the C library's own function unchanged.
//
// The state here is plain data with no constructor: open() can be called
// before anything of this library has run. The names open and open64 are
// meant literally here, whatever file offset size the build chose.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host.h"
#include "sim.h"

namespace host
{
namespace
{

constexpr char kUptimePath[] = "/proc/uptime";
constexpr size_t kMaxText = 4096;

struct Uptime {
    bool present;
    size_t length;
    char text[kMaxText];
};
Uptime g_uptime; // zero at load: missing

using OpenFn = int (*)(const char *, int, ...);
OpenFn g_open, g_open64; // the C library's, found at first use

bool write_all(int fd, const char *text, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n <= 0)
            return false;
        text += n;
        length -= size_t(n);
    }
    return true;
}

// A descriptor that reads the text from its start: an anonymous memory
// file where the kernel has them, else a pipe (the text fits its buffer).
int text_descriptor()
{
    int fd = memfd_create("uptime", MFD_CLOEXEC);
    if (fd >= 0) {
        if (write_all(fd, g_uptime.text, g_uptime.length) && lseek(fd, 0, SEEK_SET) == 0)
            return fd;
        close(fd);
        return -1;
    }
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    bool ok = write_all(ends[1], g_uptime.text, g_uptime.length);
    close(ends[1]);
    if (ok)
        return ends[0];
    close(ends[0]);
    return -1;
}

bool is_uptime(const char *path)
{
    return path && strcmp(path, kUptimePath) == 0;
}

int open_uptime()
{
    if (!g_uptime.present) {
        errno = ENOENT;
        return -1;
    }
    return text_descriptor();
}

bool takes_mode(int flags)
{
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return true;
#endif
    return (flags & O_CREAT) != 0;
}

int pass_on(OpenFn &fn, const char *name, const char *path, int flags, va_list args)
{
    if (!fn)
        fn = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
    if (!fn) {
        errno = ENOSYS;
        return -1;
    }
    if (takes_mode(flags))
        return fn(path, flags, va_arg(args, int));
    return fn(path, flags);
}

} // namespace

void uptime_reset()
{
    g_uptime.present = false;
    g_uptime.length = 0;
}

} // namespace host

extern "C" {

int open(const char *path, int flags, ...)
{
    if (host::is_uptime(path))
        return host::open_uptime();
    va_list args;
    va_start(args, flags);
    int fd = host::pass_on(host::g_open, "open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    if (host::is_uptime(path))
        return host::open_uptime();
    va_list args;
    va_start(args, flags);
    int fd = host::pass_on(host::g_open64, "open64", path, flags, args);
    va_end(args);
    return fd;
}

} // extern "C"

namespace sim
{

void set_uptime_text(const std::string &text)
{
    host::Uptime &u = host::g_uptime;
    u.length = text.size() < host::kMaxText ? text.size() : host::kMaxText;
    memcpy(u.text, text.data(), u.length);
    u.present = true;
}

void set_uptime_missing()
{
    host::g_uptime.present = false;
}

} // namespace sim
