// A file read for the demuxer through an AVIOContext of our own: every
// read and seek stays within the bytes the file had when it was opened,
// whatever the stream claims, and the bytes read are counted and bounded.
// The file is opened one path component at a time with no symbolic link
// followed, neither in the folders on the way nor at the file itself: a
// link put in place of a recording, or of a folder above it, is refused
// whenever the file is opened. A file that changes while it is read (cut,
// written over, removed or replaced) is noticed, not read on.
#ifndef TAPAPI_HOST_VIDEO_FILE_IO_H
#define TAPAPI_HOST_VIDEO_FILE_IO_H

#include <time.h>

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace host
{
namespace video
{

class FileIo
{
  public:
    FileIo() = default;
    ~FileIo();
    FileIo(const FileIo &) = delete;
    FileIo &operator=(const FileIo &) = delete;

    // Opens the file; false with a message in *error.
    bool open(const std::string &path, std::string *error);
    // Why the file is no longer the one opened, or "": cut short, written
    // over, removed or replaced since. Bytes appended leave it the same.
    std::string changed();
    AVIOContext *context() const
    {
        return avio_;
    }
    uint64_t size() const
    {
        return size_;
    }
    uint64_t bytes_read() const
    {
        return bytes_read_;
    }
    // Reads answer end of file once this many more bytes have been read:
    // a damaged stream cannot make one picture scan the whole file.
    void set_budget(uint64_t bytes)
    {
        budget_ = bytes;
    }
    // The last end of file was the budget's, not the file's.
    bool budget_spent() const
    {
        return budget_ == 0 && pos_ < size_;
    }

  private:
    std::string sample() const;
    static int read(void *opaque, uint8_t *buf, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    int fd_ = -1;
    uint64_t size_ = 0;
    struct timespec mtime_ = {};
    std::string sample_; // the first and last bytes when it was opened
    bool short_read_ = false;
    uint64_t pos_ = 0;
    uint64_t bytes_read_ = 0;
    uint64_t budget_ = UINT64_MAX;
    AVIOContext *avio_ = nullptr;
};

} // namespace video
} // namespace host

#endif
