#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace host
{
namespace video
{
namespace
{

constexpr int kBufferBytes = 64 * 1024;
constexpr size_t kSampleBytes = 4096; // compared at each end when the file has grown

// The path opened from the root (or the working folder) one component at
// a time, each with O_NOFOLLOW: no link is followed anywhere on the way.
// The descriptor, or -1 with a message.
int open_no_links(const std::string &path, std::string *error)
{
    int dir = ::open(path.compare(0, 1, "/") == 0 ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *error = path + ": " + std::strerror(errno);
        return -1;
    }
    size_t at = 0;
    for (;;) {
        size_t slash = path.find('/', at);
        std::string part =
            path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        at = slash == std::string::npos ? path.size() : slash + 1;
        while (at < path.size() && path[at] == '/')
            at++;
        bool last = slash == std::string::npos || at >= path.size();
        if (part.empty() && last) {
            close(dir);
            *error = path + ": not a regular file";
            return -1;
        }
        if (part.empty() || (part == "." && !last))
            continue;
        int fd = last ? openat(dir, part.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)
                      : openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int why = errno;
        struct stat st;
        bool link = fd < 0 && fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode);
        close(dir);
        if (fd < 0) {
            *error = path + ": " +
                     (link ? "\"" + part + "\" is a symbolic link, which is not followed"
                           : std::string(std::strerror(why)));
            return -1;
        }
        if (last)
            return fd;
        dir = fd;
    }
}

} // namespace

FileIo::~FileIo()
{
    // The buffer is freed through the context because libavformat may have replaced the one
    // allocated in open(), and avio_context_free does not release it.
    if (avio_) {
        av_freep(&avio_->buffer);
        avio_context_free(&avio_);
    }
    if (fd_ >= 0)
        close(fd_);
}

bool FileIo::open(const std::string &path, std::string *error)
{
    // Opened without waiting, so that a FIFO or a device cannot block the
    // host: only a regular file is kept, and it is read in blocking mode.
    fd_ = open_no_links(path, error);
    if (fd_ < 0)
        return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file";
        return false;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = uint64_t(st.st_size);
    mtime_ = st.st_mtim;
    if (size_ == 0) {
        *error = path + ": the file is empty";
        return false;
    }
    sample_ = sample();
    if (sample_.empty()) {
        *error = path + ": cannot be read";
        return false;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferBytes));
    if (buffer)
        avio_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &FileIo::read, nullptr,
                                   &FileIo::seek);
    if (!avio_) {
        av_free(buffer);
        *error = path + ": out of memory";
        return false;
    }
    return true;
}

std::string FileIo::sample() const
{
    size_t n = size_t(std::min<uint64_t>(size_, kSampleBytes));
    std::string bytes(2 * n, '\0');
    if (pread(fd_, &bytes[0], n, 0) != ssize_t(n) ||
        pread(fd_, &bytes[n], n, off_t(size_ - n)) != ssize_t(n))
        return "";
    return bytes;
}

std::string FileIo::changed()
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return "it can no longer be read";
    if (st.st_nlink == 0)
        return "it was removed or replaced since it was opened";
    if (short_read_ || uint64_t(st.st_size) < size_)
        return "it was cut short since it was opened";
    if (uint64_t(st.st_size) == size_ && st.st_mtim.tv_sec == mtime_.tv_sec &&
        st.st_mtim.tv_nsec == mtime_.tv_nsec)
        return "";
    // Written to since: bytes appended leave what was opened as it was; a
    // file written over in place (as a copy over it writes) does not, and
    // shows it at its start or at the end of what was opened.
    if (uint64_t(st.st_size) == size_ || sample() != sample_)
        return "it was written over since it was opened";
    mtime_ = st.st_mtim; // appended to: the same file, looked at again only if written again
    return "";
}

int FileIo::read(void *opaque, uint8_t *buf, int size)
{
    FileIo &f = *static_cast<FileIo *>(opaque);
    if (size <= 0 || f.pos_ >= f.size_ || f.budget_ == 0)
        return AVERROR_EOF;
    uint64_t n = uint64_t(size);
    if (n > f.size_ - f.pos_)
        n = f.size_ - f.pos_;
    if (n > f.budget_)
        n = f.budget_;
    ssize_t got = pread(f.fd_, buf, size_t(n), off_t(f.pos_));
    if (got <= 0) { // the file shrank since it was opened, or cannot be read
        f.short_read_ = true;
        return got == 0 ? AVERROR_EOF : AVERROR(EIO);
    }
    f.pos_ += uint64_t(got);
    f.bytes_read_ += uint64_t(got);
    f.budget_ -= uint64_t(got);
    return int(got);
}

int64_t FileIo::seek(void *opaque, int64_t offset, int whence)
{
    FileIo &f = *static_cast<FileIo *>(opaque);
    int64_t base = 0;
    // AVSEEK_FORCE is a flag mixed into whence and is masked off first; AVSEEK_SIZE only asks for
    // the size and leaves pos_ alone.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return int64_t(f.size_);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = int64_t(f.pos_);
        break;
    case SEEK_END:
        base = int64_t(f.size_);
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Bounding offset before the addition keeps base + offset from overflowing. At size 1000,
    // SEEK_CUR from 900 by 200 passes here, and the sum 1100 is refused below.
    if (offset > int64_t(f.size_) || offset < -int64_t(f.size_))
        return AVERROR(EINVAL);
    int64_t to = base + offset;
    if (to < 0 || to > int64_t(f.size_))
        return AVERROR(EINVAL);
    f.pos_ = uint64_t(to);
    return to;
}

} // namespace video
} // namespace host
