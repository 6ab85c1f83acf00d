/*
 * Serves screen-sized pictures by time from a small cache. A lookup matches the time against the
 * ranges of the entries held, and a new frame is scaled to YUV into a free or the longest unused
 * entry. Both paths end by converting the chosen entry into one shared ARGB buffer, so the pointer
 * handed out stays the same while its pixels change. A counter stamped on each use gives the age
 * of the entries.
 */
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
// At 720 x 576 this is 414720 + 2 * 103680 = 622080 bytes.
constexpr size_t kYuvBytes = kPixels * 3 / 2; // Y, then U and V at half width and height
constexpr int64_t kNothing = INT64_MIN;       // the time range of an entry that holds nothing

// The planes of a kept picture.
void planes(uint8_t *yuv, uint8_t *data[4], int stride[4])
{
    data[0] = yuv;
    data[1] = yuv + kPixels;
    data[2] = yuv + kPixels + kPixels / 4;
    data[3] = nullptr;
    stride[0] = kW;
    stride[1] = stride[2] = kW / 2;
    stride[3] = 0;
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
    Kept *slot = nullptr;
    if (kept_.size() < capacity_) {
        kept_.push_back(Kept{kNothing, kNothing, std::vector<uint8_t>(kYuvBytes), 0});
        slot = &kept_.back();
    } else {
        slot = &kept_[0];
        for (Kept &k : kept_)
            slot = k.used < slot->used ? &k : slot;
    }
    // The entry's pixels are about to be overwritten; still marked as shown, it would make show()
    // return early and leave the old picture.
    if (showing_ == slot)
        showing_ = nullptr;
    if (!scale(frame, &slot->yuv)) {
        // An empty range matches no time, and use 0 makes this entry the first to be replaced.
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
    return kept_.size() * kYuvBytes + kPixels * sizeof(uint32_t);
}

bool Pictures::scale(const AVFrame *frame, std::vector<uint8_t> *yuv)
{
    if (frame->width <= 0 || frame->height <= 0)
        return false;
    uint8_t *dst[4];
    int stride[4];
    planes(yuv->data(), dst, stride);
    if (frame->width == kW && frame->height == kH && frame->format == AV_PIX_FMT_YUV420P) {
        // Already the screen's size and layout: copied, not scaled.
        av_image_copy(dst, stride, const_cast<const uint8_t **>(frame->data), frame->linesize,
                      AV_PIX_FMT_YUV420P, kW, kH);
        scaled_++;
        return true;
    }
    // Reuses the context while the frame's size and format stay the same, and replaces it when
    // they change.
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
    planes(k.yuv.data(), src, src_stride);
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(shown_.data()), nullptr, nullptr, nullptr};
    int stride[4] = {kW * 4, 0, 0, 0};
    if (sws_scale(to_argb_, src, src_stride, 0, kH, dst, stride) != kH)
        return;
    // Sets alpha to full in each pixel, whatever the conversion wrote there.
    for (uint32_t &p : shown_)
        p |= 0xff000000u;
    // Set only after a full conversion, so a failed one is tried again.
    showing_ = &k;
}

} // namespace video
} // namespace host
