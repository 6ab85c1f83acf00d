// The decoder over FFmpeg's libraries. A picture is asked for by time; the
// answer is the last frame whose time is not after it:
// - a time within a kept picture's frame is answered from it, nothing is
//   decoded or scaled again;
// - a time a little ahead of the decoder's position decodes forward;
// - any other time seeks to the key frame before it and decodes forward,
//   dropping frames the decoder marks as corrupt (the codecs themselves
//   hold back frames that need references from before the key frame). A
//   seek that lands after the time (transport streams seek by their
//   timestamps, not by an index), or after the last key frame before it,
//   is retried from earlier points.
// Each picture demuxes at most sim::kVideoPacketBudget packets and reads at most
// kByteBudget bytes; when the budget runs out the best frame so far is
// shown, and the next picture goes on from where the decoder stopped.
#include <cstring>
#include <vector>

#include "file_io.h"
#include "pictures.h"
#include "video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace host
{
namespace video
{
namespace
{

constexpr size_t kPixels = size_t(sim::kScreenW) * sim::kScreenH;
constexpr uint64_t kByteBudget = 64ull << 20;
constexpr int64_t kProbeBytes = 8 << 20;
constexpr int64_t kForwardMs = 3000; // decode forward rather than seek up to this far
constexpr int64_t kSeekMarginsMs[] = {0, 500, 2000, 8000, 32000, 128000};
constexpr int kMaxPixels = 4096 * 2304; // no stream may claim a larger picture

std::string av_message(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// The file opens no other file: playlists, references to external media
// and the like are refused.
int refuse_nested_open(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// Why the decoder stopped: a frame came, the stream ended, the budget ran
// out, or a seek's landing point went past the time asked without a key
// frame (an earlier point is needed).
enum class Next { Frame, End, Budget, Passed };

class FfmpegDecoder : public Decoder
{
  public:
    ~FfmpegDecoder() override;
    bool open(const std::string &path, std::string *error);
    int64_t duration_ms() const override
    {
        return duration_ms_;
    }
    uint64_t bytes() const override
    {
        return io_.size();
    }
    const uint32_t *picture(int64_t ms) override;
    sim::VideoStats stats() const override;

  private:
    bool open_stream(const std::string &path, std::string *error);
    int64_t to_ts(int64_t ms) const;
    bool can_go_forward(int64_t target) const;
    Next seek_to(int64_t target);
    bool start_at(int64_t ts);
    Next run_to(int64_t target);
    Next next_frame(AVFrame *out);
    Next read_packet();
    void show(const AVFrame *frame, int64_t end);

    FileIo io_;
    AVFormatContext *fmt_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *best_ = nullptr;  // the last frame not after the last time asked
    AVFrame *ahead_ = nullptr; // the first frame after it
    bool have_best_ = false, have_ahead_ = false;
    bool positioned_ = false; // the decoder is somewhere in the stream
    bool at_end_ = false;     // no frame follows best_ and ahead_
    bool draining_ = false;
    bool waiting_key_ = true;
    bool incomplete_ = false;           // the last picture ran out of budget
    int64_t give_up_after_ = INT64_MAX; // while waiting for a key frame
    int64_t last_pts_ = 0;
    int stream_ = -1;
    AVRational tb_ = {1, 1};
    int64_t start_ts_ = 0;
    int64_t duration_ms_ = 0;
    uint32_t budget_ = 0;
    Pictures pictures_{kCachedPictures};
    std::vector<uint32_t> black_ = std::vector<uint32_t>(kPixels, 0xff000000u);
    const uint32_t *shown_ = black_.data();
    sim::VideoStats stats_ = {};
};

FfmpegDecoder::~FfmpegDecoder()
{
    av_frame_free(&best_);
    av_frame_free(&ahead_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&fmt_);
}

bool FfmpegDecoder::open(const std::string &path, std::string *error)
{
    av_log_set_level(AV_LOG_FATAL); // damaged streams are expected, not news
    if (!io_.open(path, error))
        return false;
    io_.set_budget(kByteBudget);
    packet_ = av_packet_alloc();
    best_ = av_frame_alloc();
    ahead_ = av_frame_alloc();
    fmt_ = avformat_alloc_context();
    if (!packet_ || !best_ || !ahead_ || !fmt_) {
        *error = path + ": out of memory";
        return false;
    }
    return open_stream(path, error);
}

bool FfmpegDecoder::open_stream(const std::string &path, std::string *error)
{
    fmt_->pb = io_.context();
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt_->io_open = refuse_nested_open;
    fmt_->probesize = kProbeBytes;
    fmt_->max_analyze_duration = 5 * AV_TIME_BASE;
    int r = avformat_open_input(&fmt_, "", nullptr, nullptr);
    if (r < 0) { // fmt_ is freed and null
        *error = path + ": not a video file that can be read (" + av_message(r) + ")";
        return false;
    }
    if ((r = avformat_find_stream_info(fmt_, nullptr)) < 0) {
        *error = path + ": its streams cannot be read (" + av_message(r) + ")";
        return false;
    }
    const AVCodec *codec = nullptr;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || (fmt_->streams[stream_]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        *error = path + (stream_ == AVERROR_DECODER_NOT_FOUND ? ": no decoder for its video"
                                                              : ": the file holds no video");
        return false;
    }
    for (unsigned k = 0; k < fmt_->nb_streams; k++)
        fmt_->streams[k]->discard = int(k) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream *st = fmt_->streams[stream_];
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0) {
        *error = path + ": out of memory";
        return false;
    }
    codec_->thread_count = 1; // decoding runs on the host's one thread
    codec_->max_pixels = kMaxPixels;
    codec_->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
    if ((r = avcodec_open2(codec_, codec, nullptr)) < 0) {
        *error = path + ": its video cannot be decoded (" + av_message(r) + ")";
        return false;
    }
    tb_ = st->time_base;
    if (st->start_time != AV_NOPTS_VALUE)
        start_ts_ = st->start_time;
    else if (fmt_->start_time != AV_NOPTS_VALUE)
        start_ts_ = av_rescale_q(fmt_->start_time, AV_TIME_BASE_Q, tb_);
    if (fmt_->duration > 0)
        duration_ms_ = av_rescale(fmt_->duration, 1000, AV_TIME_BASE);
    else if (st->duration > 0)
        duration_ms_ = av_rescale_q(st->duration, tb_, AVRational{1, 1000});
    if (duration_ms_ <= 0) {
        *error = path + ": its length is not known";
        return false;
    }
    return true;
}

int64_t FfmpegDecoder::to_ts(int64_t ms) const
{
    return start_ts_ + av_rescale_q(ms < 0 ? 0 : ms, AVRational{1, 1000}, tb_);
}

const uint32_t *FfmpegDecoder::picture(int64_t ms)
{
    int64_t target = to_ts(ms);
    stats_.last_packets = 0;
    budget_ = sim::kVideoPacketBudget;
    io_.set_budget(kByteBudget);
    if (const uint32_t *kept = pictures_.find(target))
        return shown_ = kept;
    Next stopped = can_go_forward(target) ? run_to(target) : seek_to(target);
    incomplete_ = stopped == Next::Budget;
    if (have_best_ && best_->pts <= target) {
        int64_t end = have_ahead_ ? ahead_->pts : at_end_ ? INT64_MAX : best_->pts + 1;
        show(best_, end);
    } else if (have_ahead_) { // the time lies before the first frame found
        show(ahead_, ahead_->pts + 1);
    }
    return shown_;
}

bool FfmpegDecoder::can_go_forward(int64_t target) const
{
    if (!positioned_ || (!have_best_ && !have_ahead_))
        return false;
    int64_t from = have_best_ ? best_->pts : ahead_->pts;
    if (have_best_ && have_ahead_ && ahead_->pts <= target)
        from = ahead_->pts;
    // A look that ran out of budget is carried on however far it has to go.
    return from <= target && (incomplete_ || target - from <= to_ts(kForwardMs) - start_ts_);
}

Next FfmpegDecoder::seek_to(int64_t target)
{
    for (int64_t margin : kSeekMarginsMs) {
        int64_t ts = target - (to_ts(margin) - start_ts_);
        bool earliest = ts <= start_ts_;
        if (earliest)
            ts = start_ts_;
        if (!start_at(ts))
            continue;
        give_up_after_ = earliest ? INT64_MAX : target;
        Next n = next_frame(ahead_);
        give_up_after_ = INT64_MAX;
        have_ahead_ = n == Next::Frame;
        if (n == Next::Budget)
            return n;
        if (earliest || (have_ahead_ && ahead_->pts <= target))
            break;
        // Landed after the time, or after the last key frame before it: an
        // earlier point may hold the frame for it.
    }
    return run_to(target);
}

bool FfmpegDecoder::start_at(int64_t ts)
{
    // The start is the file's first byte: a search by timestamps may pass
    // over the first key frame.
    int r = -1;
    if (ts <= start_ts_)
        r = avformat_seek_file(fmt_, -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
    if (r < 0)
        r = avformat_seek_file(fmt_, stream_, INT64_MIN, ts, ts, 0);
    if (r < 0)
        r = av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    stats_.seeks++;
    avcodec_flush_buffers(codec_);
    av_frame_unref(best_);
    av_frame_unref(ahead_);
    have_best_ = have_ahead_ = false;
    at_end_ = draining_ = false;
    waiting_key_ = true;
    positioned_ = r >= 0;
    return positioned_;
}

Next FfmpegDecoder::run_to(int64_t target)
{
    if (!positioned_)
        return Next::End;
    for (;;) {
        if (have_ahead_) {
            if (ahead_->pts > target)
                return Next::Frame;
            av_frame_unref(best_);
            av_frame_move_ref(best_, ahead_);
            have_best_ = true;
            have_ahead_ = false;
        }
        if (at_end_)
            return Next::End;
        Next n = next_frame(ahead_);
        if (n != Next::Frame)
            return n;
        have_ahead_ = true;
    }
}

Next FfmpegDecoder::next_frame(AVFrame *out)
{
    for (;;) {
        int r = avcodec_receive_frame(codec_, out);
        if (r == 0) {
            stats_.frames++;
            int64_t pts = out->best_effort_timestamp;
            pts = pts == AV_NOPTS_VALUE ? last_pts_ + 1 : pts;
            if (out->flags & AV_FRAME_FLAG_CORRUPT) {
                av_frame_unref(out);
                continue;
            }
            out->pts = last_pts_ = pts;
            return Next::Frame;
        }
        if (r == AVERROR_EOF) {
            at_end_ = true;
            return Next::End;
        }
        if (r != AVERROR(EAGAIN)) { // a broken frame: start again at a key frame
            avcodec_flush_buffers(codec_);
            draining_ = false;
            waiting_key_ = true;
        }
        Next got = read_packet();
        if (got != Next::Frame)
            return got;
    }
}

// Feeds the decoder one packet of the video stream (or the end of the
// stream); Frame means "fed".
Next FfmpegDecoder::read_packet()
{
    for (;;) {
        if (draining_) {
            at_end_ = true;
            return Next::End;
        }
        if (budget_ == 0)
            return Next::Budget;
        budget_--; // failed reads count too: a decoder that keeps failing stops
        int r = av_read_frame(fmt_, packet_);
        if (r < 0 && io_.budget_spent()) { // not the end: the next look seeks again
            positioned_ = false;
            return Next::Budget;
        }
        if (r < 0) {
            avcodec_send_packet(codec_, nullptr);
            draining_ = true;
            return Next::Frame;
        }
        stats_.packets++;
        stats_.last_packets++;
        bool ours = packet_->stream_index == stream_;
        if (ours && waiting_key_ && !(packet_->flags & AV_PKT_FLAG_KEY) &&
            packet_->pts != AV_NOPTS_VALUE && packet_->pts > give_up_after_) {
            av_packet_unref(packet_);
            return Next::Passed;
        }
        bool take = ours && (!waiting_key_ || (packet_->flags & AV_PKT_FLAG_KEY));
        if (take) {
            waiting_key_ = false;
            r = avcodec_send_packet(codec_, packet_);
        }
        av_packet_unref(packet_);
        if (take && r >= 0)
            return Next::Frame;
    }
}

void FfmpegDecoder::show(const AVFrame *frame, int64_t end)
{
    if (const uint32_t *picture = pictures_.keep(frame, end))
        shown_ = picture;
}

sim::VideoStats FfmpegDecoder::stats() const
{
    sim::VideoStats s = stats_;
    s.length_ms = uint64_t(duration_ms_);
    s.bytes_read = io_.bytes_read();
    s.cached_bytes = pictures_.bytes();
    s.pictures = pictures_.scaled();
    return s;
}

} // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string &path, std::string *error)
{
    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder);
    if (!d->open(path, error))
        return nullptr;
    return d;
}

bool available()
{
    return true;
}

} // namespace video
} // namespace host
