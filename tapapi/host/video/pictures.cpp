#include "pictures.h"

#include "sim.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace host
{
namespace video
{
namespace
{

constexpr int kW = sim::kScreenW;
constexpr int kH = sim::kScreenH;
constexpr size_t kPixels = size_t(kW) * kH;
constexpr int64_t kNothing = INT64_MIN; // the time range of an entry that holds nothing

// The rows of a w x h picture in YUV 4:2:0 (chroma rounded up), each a
// multiple of 8 bytes: the screen's own rows (720 and 360) need no
// padding, and the scaler makes the same pixels from a frame kept at its
// own size as from the decoder's frame.
int luma_stride(int w)
{
    return (w + 7) & ~7;
}
int chroma_stride(int w)
{
    return ((w + 1) / 2 + 7) & ~7;
}
size_t yuv_bytes(int w, int h)
{
    return size_t(luma_stride(w)) * h + 2 * size_t(chroma_stride(w)) * ((h + 1) / 2);
}

// The planes of a w x h picture in YUV 4:2:0.
void planes(uint8_t *yuv, int w, int h, uint8_t *data[4], int stride[4])
{
    size_t luma = size_t(luma_stride(w)) * h, chroma = size_t(chroma_stride(w)) * ((h + 1) / 2);
    data[0] = yuv;
    data[1] = yuv + luma;
    data[2] = yuv + luma + chroma;
    data[3] = nullptr;
    stride[0] = luma_stride(w);
    stride[1] = stride[2] = chroma_stride(w);
    stride[3] = 0;
}

// Kept as decoded, at its own size: no larger than the screen, the
// screen's layout, and small enough that the kept pictures together with
// the one buffer at the screen's size (to show them from) take less than
// the kept pictures at the screen's size.
bool own_size(const AVFrame *frame, size_t capacity)
{
    if (frame->width > kW || frame->height > kH || frame->format != AV_PIX_FMT_YUV420P)
        return false;
    size_t screen = yuv_bytes(kW, kH);
    return capacity * yuv_bytes(frame->width, frame->height) + screen < capacity * screen;
}

} // namespace

Pictures::Pictures(size_t capacity) : capacity_(capacity), shown_(kPixels, 0xff000000u)
{
    // showing_ points into this vector, so it must not reallocate as entries are added.
    kept_.reserve(capacity);
}

Pictures::~Pictures()
{
    sws_freeContext(to_yuv_);
    sws_freeContext(to_argb_);
}

const uint32_t *Pictures::find(int64_t ts)
{
    // Ranges are half open: with entries 0 to 40 and 40 to 80, ts 40 finds the second.
    for (Kept &k : kept_)
        if (k.pts <= ts && ts < k.end) {
            k.used = ++clock_;
            show(k);
            return shown_.data();
        }
    return nullptr;
}

bool Pictures::keep(const AVFrame *frame, int64_t end)
{
    for (Kept &k : kept_)
        if (k.pts == frame->pts) { // decoded again after a seek: scaled once
            k.end = end > k.end ? end : k.end;
            k.used = ++clock_;
            show(k);
            return true;
        }
    bool own = own_size(frame, capacity_);
    if (own != own_kept_) { // the other kind: the kept ones go
        kept_.clear();
        showing_ = nullptr;
        own_kept_ = own;
    }
    if (!own) // only a picture at its own size is shown through it
        std::vector<uint8_t>().swap(screen_yuv_);
    Kept *slot = nullptr;
    if (kept_.size() < capacity_) {
        kept_.push_back(Kept{kNothing, kNothing, {}, 0, 0, 0});
        slot = &kept_.back();
    } else {
        slot = &kept_[0];
        for (Kept &k : kept_)
            slot = k.used < slot->used ? &k : slot;
    }
    if (showing_ == slot)
        showing_ = nullptr;
    if (!scale(frame, own, slot)) {
        slot->pts = slot->end = kNothing;
        slot->used = 0;
        return false;
    }
    slot->pts = frame->pts;
    slot->end = end;
    slot->used = ++clock_;
    show(*slot);
    return true;
}

uint64_t Pictures::bytes() const
{
    uint64_t n = screen_yuv_.capacity() + kPixels * sizeof(uint32_t);
    for (const Kept &k : kept_)
        n += k.yuv.capacity();
    return n;
}

bool Pictures::scale(const AVFrame *frame, bool own, Kept *k)
{
    if (frame->width <= 0 || frame->height <= 0)
        return false;
    int w = own ? frame->width : kW, h = own ? frame->height : kH;
    // A slot's buffer only grows: a smaller picture leaves the rest unused
    // rather than allocating again.
    if (k->yuv.size() < yuv_bytes(w, h))
        k->yuv.resize(yuv_bytes(w, h));
    k->w = w;
    k->h = h;
    uint8_t *dst[4];
    int stride[4];
    planes(k->yuv.data(), w, h, dst, stride);
    if (own) { // copied as decoded; scaled when shown
        av_image_copy(dst, stride, const_cast<const uint8_t **>(frame->data), frame->linesize,
                      AV_PIX_FMT_YUV420P, w, h);
        scaled_++;
        return true;
    }
    to_yuv_ =
        sws_getCachedContext(to_yuv_, frame->width, frame->height, AVPixelFormat(frame->format), kW,
                             kH, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!to_yuv_)
        return false;
    if (sws_scale(to_yuv_, frame->data, frame->linesize, 0, frame->height, dst, stride) != kH)
        return false;
    scaled_++;
    return true;
}

void Pictures::show(Kept &k)
{
    if (showing_ == &k)
        return;
    to_argb_ = sws_getCachedContext(to_argb_, kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_RGB32,
                                    SWS_POINT, nullptr, nullptr, nullptr);
    if (!to_argb_)
        return;
    uint8_t *src[4];
    int src_stride[4];
    planes(k.yuv.data(), k.w, k.h, src, src_stride);
    if (k.w != kW || k.h != kH) { // to the screen's size first, as any other frame
        to_yuv_ = sws_getCachedContext(to_yuv_, k.w, k.h, AV_PIX_FMT_YUV420P, kW, kH,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!to_yuv_)
            return;
        screen_yuv_.resize(yuv_bytes(kW, kH));
        uint8_t *full[4];
        int full_stride[4];
        planes(screen_yuv_.data(), kW, kH, full, full_stride);
        if (sws_scale(to_yuv_, src, src_stride, 0, k.h, full, full_stride) != kH)
            return;
        planes(screen_yuv_.data(), kW, kH, src, src_stride);
    }
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(shown_.data()), nullptr, nullptr, nullptr};
    int stride[4] = {kW * 4, 0, 0, 0};
    if (sws_scale(to_argb_, src, src_stride, 0, kH, dst, stride) != kH)
        return;
    for (uint32_t &p : shown_)
        p |= 0xff000000u;
    showing_ = &k;
}

} // namespace video
} // namespace host
