#include "pictures.h"

#include "sim.h"

extern "C" {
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

} // namespace

Pictures::Pictures(size_t capacity) : capacity_(capacity)
{
    kept_.reserve(capacity);
}

Pictures::~Pictures()
{
    sws_freeContext(sws_);
}

const uint32_t *Pictures::find(int64_t ts)
{
    for (Kept &k : kept_)
        if (k.pts <= ts && ts < k.end) {
            k.used = ++clock_;
            return k.pixels.data();
        }
    return nullptr;
}

const uint32_t *Pictures::keep(const AVFrame *frame, int64_t end)
{
    for (Kept &k : kept_)
        if (k.pts == frame->pts) { // decoded again after a seek: scaled once
            k.end = end > k.end ? end : k.end;
            k.used = ++clock_;
            return k.pixels.data();
        }
    Kept *slot = nullptr;
    if (kept_.size() < capacity_) {
        kept_.push_back(Kept{kNothing, kNothing, std::vector<uint32_t>(kPixels), 0});
        slot = &kept_.back();
    } else {
        slot = &kept_[0];
        for (Kept &k : kept_)
            slot = k.used < slot->used ? &k : slot;
    }
    if (!scale(frame, &slot->pixels)) {
        slot->pts = slot->end = kNothing;
        slot->used = 0;
        return nullptr;
    }
    slot->pts = frame->pts;
    slot->end = end;
    slot->used = ++clock_;
    return slot->pixels.data();
}

uint64_t Pictures::bytes() const
{
    return kept_.size() * kPixels * sizeof(uint32_t);
}

bool Pictures::scale(const AVFrame *frame, std::vector<uint32_t> *pixels)
{
    if (frame->width <= 0 || frame->height <= 0)
        return false;
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, AVPixelFormat(frame->format), kW,
                                kH, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_)
        return false;
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(pixels->data()), nullptr, nullptr, nullptr};
    int stride[4] = {kW * 4, 0, 0, 0};
    if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, stride) != kH)
        return false;
    for (uint32_t &p : *pixels)
        p |= 0xff000000u;
    scaled_++;
    return true;
}

} // namespace video
} // namespace host
