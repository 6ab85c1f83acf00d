// Pictures made from decoded frames, kept for the times they stand for, so
// that a position shown before (an undo goes back to one) is shown again
// without decoding anything. A kept picture is YUV 4:2:0 (a quarter of
// the screen's ARGB bytes and a half more at the screen's size): a frame
// of that layout no larger than the screen, and small enough that this
// saves memory (below about two thirds of the screen's pixels with three
// kept), is kept at its own size and scaled to the screen's each time it
// is shown (the same two steps, so the same pixels, as a frame kept at
// the screen's size); any other frame is scaled once to the screen's
// size. The kept pictures are all of one kind: a frame of the other kind
// (a stream whose frames change size) lets the kept ones go, so that they
// never take more than three pictures at the screen's size. Only the
// picture shown is ARGB.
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

    // Shows the kept picture whose frame stands at ts (from its own time
    // up to the next frame's) and returns it, or null.
    const uint32_t *find(int64_t ts);
    // Keeps and shows the picture of a frame standing from its pts up to
    // end (exclusive): a frame kept already only has its end moved on. The
    // least recently used picture makes room. False (and the picture
    // shown stays) when the frame cannot be scaled.
    bool keep(const AVFrame *frame, int64_t end);
    // The picture shown, 720 x 576 ARGB: black until a first one.
    const uint32_t *shown() const
    {
        return shown_.data();
    }
    uint64_t bytes() const;
    uint32_t scaled() const
    {
        return scaled_;
    }

  private:
    struct Kept {
        int64_t pts, end;
        std::vector<uint8_t> yuv;
        uint64_t used;
        int w, h; // of the picture in yuv
    };
    bool scale(const AVFrame *frame, bool own, Kept *k);
    void show(Kept &k);

    size_t capacity_;
    std::vector<Kept> kept_;
    std::vector<uint32_t> shown_;
    std::vector<uint8_t> screen_yuv_; // a smaller kept picture at the screen's size
    const Kept *showing_ = nullptr;   // the entry shown_ was made from
    uint64_t clock_ = 0;
    uint32_t scaled_ = 0;
    bool own_kept_ = false; // the kept pictures are at their own size
    SwsContext *to_yuv_ = nullptr;
    SwsContext *to_argb_ = nullptr;
};

} // namespace video
} // namespace host

#endif
