/*
 * Serves one regular file to libavformat through read and seek callbacks, within the size taken at
 * opening. open() makes the AVIOContext last, so context() is null until it succeeds. Both
 * callbacks work on pos_, since pread leaves the descriptor's own offset alone.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file";
        return false;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = uint64_t(st.st_size);
    if (size_ == 0) {
        *error = path + ": the file is empty";
        return false;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferBytes));
    // The context keeps this as its opaque pointer, so the object must outlive it at the same
    // address.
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

int FileIo::read(void *opaque, uint8_t *buf, int size)
{
    FileIo &f = *static_cast<FileIo *>(opaque);
    if (size <= 0 || f.pos_ >= f.size_ || f.budget_ == 0)
        return AVERROR_EOF;
    uint64_t n = uint64_t(size);
    if (n > f.size_ - f.pos_)
        n = f.size_ - f.pos_;
    // With 65536 bytes asked, 100 left in the file and a budget of 40, n falls to 100, then to 40.
    if (n > f.budget_)
        n = f.budget_;
    ssize_t got = pread(f.fd_, buf, size_t(n), off_t(f.pos_));
    if (got <= 0) // the file shrank since it was opened, or cannot be read
        return got == 0 ? AVERROR_EOF : AVERROR(EIO);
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
