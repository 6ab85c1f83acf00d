/*
 * Finds pictures through a sorted list of key frames. open() prepares the decoder and reads the
 * file to its end to fill the list; picture() then seeks to a key frame, decodes forward and
 * scales the chosen frame into argb_. It needs a successful open() first, and the pointer it
 * returns shows the next picture after the next call.
 */
#include "bench_anchor.h"

#include <algorithm>

Anchor::~Anchor()
{
    // These calls accept null, so an open() that stopped half-way is cleaned up here too.
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_frame_free(&best_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&fmt_);
}

bool Anchor::open(const std::string &path, std::string *error)
{
    const AVCodec *codec = nullptr;
    *error = path + ": the anchor cannot open it";
    if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(fmt_, nullptr) < 0)
        return false;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0)
        return false;
    // Packets of the other streams are dropped in the demuxer, which spares both the indexing and
    // the later seeks.
    for (unsigned k = 0; k < fmt_->nb_streams; k++)
        fmt_->streams[k]->discard = int(k) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    tb_ = fmt_->streams[stream_]->time_base;
    codec_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    best_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_ || !best_ ||
        avcodec_parameters_to_context(codec_, fmt_->streams[stream_]->codecpar) < 0)
        return false;
    codec_->thread_count = 1;
    if (avcodec_open2(codec_, codec, nullptr) < 0)
        return false;
    return index();
}

bool Anchor::index()
{
    while (av_read_frame(fmt_, packet_) >= 0) {
        // A key frame without a timestamp cannot be searched for and is left out.
        if (packet_->stream_index == stream_ && (packet_->flags & AV_PKT_FLAG_KEY) &&
            packet_->pts != AV_NOPTS_VALUE)
            keys_.push_back(Key{packet_->pts, packet_->pos});
        av_packet_unref(packet_);
    }
    // picture() does a binary search and takes the front key as time zero, so the list must be
    // sorted and not empty.
    std::sort(keys_.begin(), keys_.end(), [](const Key &a, const Key &b) { return a.pts < b.pts; });
    return !keys_.empty();
}

const uint32_t *Anchor::picture(int64_t ms)
{
    // With a time base of 1/90000, 2000 ms become 180000 ticks after the first key frame.
    int64_t target = keys_.front().pts + av_rescale_q(ms, AVRational{1, 1000}, tb_);
    // With keys at 0, 180000 and 360000, a target of 200000 finds 360000, and the step back gives
    // 180000.
    auto after = std::upper_bound(keys_.begin(), keys_.end(), target,
                                  [](int64_t t, const Key &k) { return t < k.pts; });
    const Key &key = after == keys_.begin() ? keys_.front() : *(after - 1);
    if (!(fmt_->iformat->flags & AVFMT_NO_BYTE_SEEK) && key.pos >= 0)
        av_seek_frame(fmt_, -1, key.pos, AVSEEK_FLAG_BYTE);
    else
        av_seek_frame(fmt_, stream_, key.pts, AVSEEK_FLAG_BACKWARD);
    // Drops frames left from the old position and lets a drained decoder accept packets again.
    avcodec_flush_buffers(codec_);
    av_frame_unref(best_);
    bool started = false, done = false;
    while (!done) {
        int r = av_read_frame(fmt_, packet_);
        if (r < 0) {
            // A null packet at the end of the file makes the decoder release the frames it still
            // holds.
            avcodec_send_packet(codec_, nullptr);
            done = true;
        } else if (packet_->stream_index == stream_) {
            started = started || (packet_->flags & AV_PKT_FLAG_KEY);
            if (started)
                avcodec_send_packet(codec_, packet_);
        }
        av_packet_unref(packet_);
        while (avcodec_receive_frame(codec_, frame_) == 0) {
            int64_t pts = frame_->best_effort_timestamp;
            // With frames at 0, 40, 80 and 120 and a target of 100, the one at 120 ends the loop
            // and 80 stays in best_. A later frame is taken only when there is none before it.
            if (pts > target && best_->data[0]) {
                done = true;
                av_frame_unref(frame_);
                break;
            }
            // The move overwrites its destination without releasing it, so the old frame's buffers
            // must go first.
            av_frame_unref(best_);
            av_frame_move_ref(best_, frame_);
            if (pts > target) {
                done = true;
                break;
            }
        }
    }
    // Without a decoded frame the buffer is returned as it stands: the previous picture, or zeros
    // at first.
    if (!best_->data[0])
        return argb_.data();
    sws_ =
        sws_getCachedContext(sws_, best_->width, best_->height, AVPixelFormat(best_->format), 720,
                             576, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t *dst[4] = {reinterpret_cast<uint8_t *>(argb_.data()), nullptr, nullptr, nullptr};
    int stride[4] = {720 * 4, 0, 0, 0};
    if (sws_)
        sws_scale(sws_, best_->data, best_->linesize, 0, best_->height, dst, stride);
    return argb_.data();
}
