// Pictures made from decoded frames, scaled to the screen and kept for the
// times they stand for, so that a position shown before (an undo goes back
// to one) is shown again without decoding or scaling anything.
#ifndef TAPAPI_HOST_VIDEO_PICTURES_H
#define TAPAPI_HOST_VIDEO_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace host
{
namespace video
{

class Pictures
{
  public:
    explicit Pictures(size_t capacity);
    ~Pictures();
    Pictures(const Pictures &) = delete;
    Pictures &operator=(const Pictures &) = delete;

    // The kept picture whose frame stands at ts (from its own time up to
    // the next frame's), or null.
    const uint32_t *find(int64_t ts);
    // The picture of a frame standing from its pts up to end (exclusive),
    // scaled to 720 x 576 ARGB once: a frame kept already only has its end
    // moved on. The least recently used picture makes room. Null when the
    // frame cannot be scaled.
    const uint32_t *keep(const AVFrame *frame, int64_t end);
    uint64_t bytes() const;
    uint32_t scaled() const
    {
        return scaled_;
    }

  private:
    struct Kept {
        int64_t pts, end;
        std::vector<uint32_t> pixels;
        uint64_t used;
    };
    bool scale(const AVFrame *frame, std::vector<uint32_t> *pixels);

    size_t capacity_;
    std::vector<Kept> kept_;
    uint64_t clock_ = 0;
    uint32_t scaled_ = 0;
    SwsContext *sws_ = nullptr;
};

} // namespace video
} // namespace host

#endif
