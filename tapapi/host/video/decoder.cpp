// The decoder over FFmpeg's libraries. A picture is asked for by time; the
// answer is the last frame whose time is not after it:
// - a time within a kept picture's frame is answered from it, nothing is
//   decoded or scaled again;
// - a time a little ahead of the decoder's position decodes forward;
// - any other time starts at the last key frame at or before it and
//   decodes only from there. The key frames are learned from the packets
//   read (KeyIndex); where the index does not yet know the last one, the
//   packets before the time are read without decoding them, from a point
//   far enough back, and the index then knows it.
// Every seek's landing is checked: the key frame sought must be the one
// read, else another way of seeking is tried (some containers answer a
// seek to a byte with success and then deliver later packets).
// The file's time axis is its video stream's own: from its first key
// frame (the first frame that can be shown) to the end of its last frame,
// whatever other streams hold, less every leap of its timestamps that the
// opening finds (a splice of a broadcast): no time of the axis lies in a
// gap or after the last frame.
// A file that changes while it is played (cut, written over, removed,
// replaced) is not read on: its pictures are null and problem() says why.
// Each picture demuxes at most sim::kVideoPacketBudget packets and reads at most
// kByteBudget bytes; when the budget runs out the best frame so far is
// shown, and the next picture goes on from where the decoder stopped.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file_io.h"
#include "key_index.h"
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

constexpr uint64_t kByteBudget = 64ull << 20;
constexpr int64_t kProbeBytes = 8 << 20;
constexpr int64_t kForwardMs = 3000;     // decode forward rather than seek up to this far
constexpr int64_t kFirstMarginMs = 1000; // reading back before a time, before any spacing is known
constexpr int kMaxPixels = 4096 * 2304;  // no stream may claim a larger picture
// Packets read at opening for the last frame.
constexpr uint32_t kOpenPackets = 4000;
constexpr uint32_t kFindPackets = 64; // passed over after a seek to a key frame's byte
// Read on from a known key frame up to this many spacings back, or this
// long (at least two spacings): the packets read stay well within budget.
constexpr int64_t kReadOnSpacings = 8;
constexpr int64_t kReadOnMs = 8000;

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

// Why the decoder stopped: a frame came (or, reading packets, one was fed
// or a scan reached its time), the stream ended, the budget ran out, or
// the key frame sought was not where the seek landed.
enum class Next { Frame, End, Budget, Missed };

// What read_packet does with the video stream's packets.
enum class Mode {
    Decode, // feed every packet (from a key frame on)
    Find,   // skip up to the key frame sought, and feed it
    Scan,   // only learn the key frames, up to a time
};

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
    std::string problem() const override
    {
        return problem_;
    }
    void set_read_budget(uint64_t bytes) override
    {
        read_budget_ = bytes;
    }

  private:
    bool open_stream(std::string *error);
    void learn_time_axis();
    int64_t read_end_from(int64_t ts);
    int64_t to_ts(int64_t ms) const;
    int64_t span(int64_t ms) const
    {
        return av_rescale_q(ms, AVRational{1, 1000}, tb_);
    }
    struct Probe {
        int64_t pos, dts;
    };
    bool probe(int64_t byte, Probe *out);
    void find_gaps(int64_t end);
    void locate_gap(Probe lo, Probe hi, int64_t rate_num, int64_t rate_den);
    bool jumps(const Probe &a, const Probe &b, int64_t rate_num, int64_t rate_den) const;
    bool can_go_forward(int64_t target) const;
    Next seek_to(int64_t target);
    Next decode_from(const Key &k);
    Next decode_from_landing(int64_t target);
    Next scan_from_landing(int64_t ts, int64_t target);
    bool seek_landing(int64_t ts);
    bool position_at(const Key &k);
    bool try_position(const Key &k);
    bool reopen();
    void fail(const std::string &why);
    // The demuxer is there to be used: the file has not changed, and no
    // reopen has left it closed (one that ran out of budget is tried again
    // at the next picture).
    bool usable() const
    {
        return fmt_ && problem_.empty();
    }
    void reset_decoding();
    Next run_to(int64_t target);
    Next next_frame(AVFrame *out);
    Next read_packet();
    bool take(const AVPacket *p);
    void show(const AVFrame *frame, int64_t end);

    std::string path_;
    std::string problem_; // why the file can no longer be shown, or ""
    FileIo io_;
    AVFormatContext *fmt_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    const AVCodec *decoder_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *best_ = nullptr;  // the last frame not after the last time asked
    AVFrame *ahead_ = nullptr; // the first frame after it
    bool have_best_ = false, have_ahead_ = false;
    bool positioned_ = false; // the decoder is somewhere in the stream
    bool at_end_ = false;     // no frame follows best_ and ahead_
    bool draining_ = false;
    bool waiting_key_ = true;
    bool incomplete_ = false; // the last picture ran out of budget
    Mode mode_ = Mode::Decode;
    Key sought_ = {};                  // Mode::Find
    int64_t scan_to_ = 0;              // Mode::Scan: up to this dts
    int64_t target_ = INT64_MAX;       // the time asked for
    int64_t scan_failed_ = INT64_MIN;  // a target whose reading back ran out of budget
    bool byte_seeks_ = true;           // a key frame is found again at its byte
    uint32_t find_limit_ = UINT32_MAX; // packets Mode::Find may pass over
    int64_t last_pts_ = 0;
    int stream_ = -1;
    AVRational tb_ = {1, 1};
    int64_t start_ts_ = 0;
    int64_t duration_ms_ = 0;
    // Where the timestamps leap forward, as at a splice of a broadcast:
    // the time axis leaves out each gap, from the end of the last frame
    // before it to the first frame after it (in order, not overlapping).
    struct Gap {
        int64_t from, to;
    };
    std::vector<Gap> gaps_;
    uint32_t budget_ = 0;
    uint64_t read_budget_ = kByteBudget; // of each picture
    KeyIndex index_;
    Pictures pictures_{kCachedPictures};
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
    path_ = path;
    if (!io_.open(path, error))
        return false;
    io_.set_budget(kByteBudget);
    packet_ = av_packet_alloc();
    best_ = av_frame_alloc();
    ahead_ = av_frame_alloc();
    if (!packet_ || !best_ || !ahead_) {
        *error = path + ": out of memory";
        return false;
    }
    if (!open_stream(error))
        return false;
    AVStream *st = fmt_->streams[stream_];
    codec_ = avcodec_alloc_context3(decoder_);
    if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0) {
        *error = path + ": out of memory";
        return false;
    }
    codec_->thread_count = 1; // decoding runs on the host's one thread
    codec_->max_pixels = kMaxPixels;
    codec_->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
    int r = avcodec_open2(codec_, decoder_, nullptr);
    if (r < 0) {
        *error = path + ": its video cannot be decoded (" + av_message(r) + ")";
        return false;
    }
    learn_time_axis();
    if (duration_ms_ <= 0) {
        *error = path + ": its length is not known";
        return false;
    }
    return true;
}

bool FfmpegDecoder::open_stream(std::string *error)
{
    fmt_ = avformat_alloc_context();
    if (!fmt_) {
        *error = path_ + ": out of memory";
        return false;
    }
    fmt_->pb = io_.context();
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt_->io_open = refuse_nested_open;
    fmt_->probesize = kProbeBytes;
    fmt_->max_analyze_duration = 5 * AV_TIME_BASE;
    int r = avformat_open_input(&fmt_, "", nullptr, nullptr);
    if (r < 0) { // fmt_ is freed and null
        *error = path_ + ": not a video file that can be read (" + av_message(r) + ")";
        return false;
    }
    if ((r = avformat_find_stream_info(fmt_, nullptr)) < 0) {
        *error = path_ + ": its streams cannot be read (" + av_message(r) + ")";
        return false;
    }
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder_, 0);
    if (stream_ < 0 || (fmt_->streams[stream_]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        *error = path_ + (stream_ == AVERROR_DECODER_NOT_FOUND ? ": no decoder for its video"
                                                               : ": the file holds no video");
        return false;
    }
    for (unsigned k = 0; k < fmt_->nb_streams; k++)
        fmt_->streams[k]->discard = int(k) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    tb_ = fmt_->streams[stream_]->time_base;
    return true;
}

// The axis runs from the first key frame to the end of the last frame of
// the video stream. What the streams state is the fall-back: the video's
// start and length, else the container's length.
void FfmpegDecoder::learn_time_axis()
{
    AVStream *st = fmt_->streams[stream_];
    if (st->start_time != AV_NOPTS_VALUE)
        start_ts_ = st->start_time;
    else if (fmt_->start_time != AV_NOPTS_VALUE)
        start_ts_ = av_rescale_q(fmt_->start_time, AV_TIME_BASE_Q, tb_);
    int64_t end = AV_NOPTS_VALUE;
    if (st->duration > 0)
        end = start_ts_ + st->duration;
    else if (fmt_->duration > 0)
        end = start_ts_ + av_rescale_q(fmt_->duration, AV_TIME_BASE_Q, tb_);
    // The first key frame: the packets from the start, read as a scan, as
    // far as it lies (a recorder may start far inside a long group of
    // pictures). Only the bytes read bound it: the packets are not decoded.
    budget_ = UINT32_MAX;
    mode_ = Mode::Scan;
    scan_to_ = INT64_MIN;
    positioned_ = true;
    Next n = Next::Frame;
    while (!index_.first() && n == Next::Frame) {
        mode_ = Mode::Scan;
        n = read_packet();
    }
    if (const Key *first = index_.first())
        start_ts_ = first->pts;
    // The last frame: read from a little before the end, then from
    // further back until a packet of the video comes.
    if (end != AV_NOPTS_VALUE) {
        int64_t second = av_rescale_q(1, AVRational{1, 1}, tb_);
        for (int64_t back = second; back <= 64 * second; back *= 8) {
            int64_t last = read_end_from(end - back);
            if (last != AV_NOPTS_VALUE) {
                end = last;
                break;
            }
        }
    }
    if (end != AV_NOPTS_VALUE && end > start_ts_ && (fmt_->iformat->flags & AVFMT_TS_DISCONT))
        find_gaps(end);
    int64_t left_out = 0;
    for (const Gap &g : gaps_)
        left_out += g.to - g.from;
    if (end != AV_NOPTS_VALUE && end - left_out > start_ts_)
        duration_ms_ = av_rescale_q(end - left_out - start_ts_, tb_, AVRational{1, 1000});
    positioned_ = false;
    mode_ = Mode::Decode;
    index_.break_run();
    io_.set_budget(kByteBudget);
}

// The end of the last video frame read from ts on to the end of the file,
// or AV_NOPTS_VALUE when no video packet came.
int64_t FfmpegDecoder::read_end_from(int64_t ts)
{
    if (!seek_landing(ts))
        return AV_NOPTS_VALUE;
    AVStream *st = fmt_->streams[stream_];
    int64_t frame = 1;
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
        frame = av_rescale_q(1, av_inv_q(st->avg_frame_rate), tb_);
    int64_t end = AV_NOPTS_VALUE;
    budget_ = kOpenPackets;
    io_.set_budget(kByteBudget);
    while (budget_ > 0 && av_read_frame(fmt_, packet_) >= 0) {
        budget_--;
        if (packet_->stream_index == stream_ && packet_->pts != AV_NOPTS_VALUE) {
            int64_t e = packet_->pts + (packet_->duration > 0 ? packet_->duration : frame);
            end = end == AV_NOPTS_VALUE || e > end ? e : end;
        }
        av_packet_unref(packet_);
    }
    return end;
}

// A time of the axis as a timestamp of the stream: past each gap that lies
// before it, and never past the recording's end.
int64_t FfmpegDecoder::to_ts(int64_t ms) const
{
    ms = std::max<int64_t>(0, std::min(ms, duration_ms_));
    // Rounded down: in a coarse time base (a frame's tick, as in AVI) a
    // time just before a frame never stands for that frame.
    int64_t ts = start_ts_ + av_rescale_q_rnd(ms, AVRational{1, 1000}, tb_, AV_ROUND_DOWN);
    for (const Gap &g : gaps_)
        if (ts >= g.from)
            ts += g.to - g.from;
    return ts;
}

// The first video packet with a timestamp at or after a byte: its byte and
// its dts. The demuxer is left anywhere.
bool FfmpegDecoder::probe(int64_t byte, Probe *out)
{
    reset_decoding();
    if (avformat_seek_file(fmt_, -1, byte, byte, byte, AVSEEK_FLAG_BYTE) < 0)
        return false;
    for (uint32_t n = 0; n < kFindPackets * 4; n++) {
        if (av_read_frame(fmt_, packet_) < 0)
            return false;
        bool got = packet_->stream_index == stream_ && packet_->dts != AV_NOPTS_VALUE &&
                   packet_->pos >= byte;
        *out = Probe{packet_->pos, packet_->dts};
        av_packet_unref(packet_);
        if (got)
            return true;
    }
    return false;
}

// From a to b the timestamps run far ahead of the bytes: more than four
// times the file's usual rate (rate_num / rate_den per byte), and two
// seconds.
bool FfmpegDecoder::jumps(const Probe &a, const Probe &b, int64_t rate_num, int64_t rate_den) const
{
    int64_t expected = av_rescale(b.pos - a.pos, 4 * rate_num, rate_den);
    return b.dts - a.dts > expected + span(2000);
}

// The gaps of a stream whose container allows its timestamps to leap: its
// dts looked at in 32 places spread over its bytes, the usual rate of
// timestamps per byte the median of theirs; each stretch that runs far
// ahead of it is halved down to a megabyte, and its packets read in turn
// for the leap. (A leap back is not left out: the axis then ends at the
// last timestamp, and every time of it stays within the recording.)
void FfmpegDecoder::find_gaps(int64_t end)
{
    constexpr int kProbes = 32;
    io_.set_budget(kByteBudget);
    std::vector<Probe> probes;
    for (int i = 0; i < kProbes; i++) {
        Probe p;
        if (probe(int64_t(io_.size() * uint64_t(i) / kProbes), &p) &&
            (probes.empty() || p.pos > probes.back().pos))
            probes.push_back(p);
    }
    probes.push_back(Probe{int64_t(io_.size()), end});
    std::vector<std::pair<int64_t, int64_t>> rates; // dts, bytes
    for (size_t i = 1; i < probes.size(); i++)
        if (probes[i].dts >= probes[i - 1].dts)
            rates.emplace_back(probes[i].dts - probes[i - 1].dts,
                               probes[i].pos - probes[i - 1].pos);
    if (rates.size() < 2)
        return;
    auto slower = [](const std::pair<int64_t, int64_t> &a, const std::pair<int64_t, int64_t> &b) {
        return double(a.first) * double(b.second) < double(b.first) * double(a.second);
    };
    std::nth_element(rates.begin(), rates.begin() + long(rates.size() / 2), rates.end(), slower);
    std::pair<int64_t, int64_t> median = rates[rates.size() / 2];
    for (size_t i = 1; i < probes.size(); i++)
        if (jumps(probes[i - 1], probes[i], median.first, median.second))
            locate_gap(probes[i - 1], probes[i], median.first, median.second);
    std::sort(gaps_.begin(), gaps_.end(),
              [](const Gap &a, const Gap &b) { return a.from < b.from; });
}

void FfmpegDecoder::locate_gap(Probe lo, Probe hi, int64_t rate_num, int64_t rate_den)
{
    constexpr int64_t kWindow = 1 << 20;
    while (hi.pos - lo.pos > kWindow) {
        Probe mid;
        if (!probe(lo.pos + (hi.pos - lo.pos) / 2, &mid) || mid.pos <= lo.pos || mid.pos >= hi.pos)
            break;
        (jumps(lo, mid, rate_num, rate_den) ? hi : lo) = mid;
    }
    // The packets of the window: the gap runs from the end of the last
    // frame before the leap to the first frame after it.
    reset_decoding();
    if (avformat_seek_file(fmt_, -1, lo.pos, lo.pos, lo.pos, AVSEEK_FLAG_BYTE) < 0)
        return;
    struct Seen {
        int64_t pts, end;
    };
    std::vector<Seen> seen;
    AVStream *st = fmt_->streams[stream_];
    int64_t frame = 1;
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
        frame = av_rescale_q(1, av_inv_q(st->avg_frame_rate), tb_);
    size_t after_leap = SIZE_MAX;
    for (uint32_t n = 0; n < kOpenPackets && av_read_frame(fmt_, packet_) >= 0; n++) {
        const AVPacket *p = packet_;
        if (p->stream_index == stream_ && p->dts != AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE)
            seen.push_back(Seen{p->pts, p->pts + (p->duration > 0 ? p->duration : frame)});
        bool past = p->pos > hi.pos;
        av_packet_unref(packet_);
        if (past && after_leap == SIZE_MAX)
            after_leap = seen.size() + 16; // a few more, for the frames held back
        if (seen.size() >= after_leap)
            break;
    }
    // The leap is the widest step between the frames' times in the window
    // (in the order shown, whatever order the codec sends them in).
    std::sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) { return a.pts < b.pts; });
    Gap g{0, 0};
    for (size_t i = 1; i < seen.size(); i++)
        if (seen[i].pts - seen[i - 1].end > g.to - g.from)
            g = Gap{seen[i - 1].end, seen[i].pts};
    if (g.to - g.from > span(2000))
        gaps_.push_back(g);
}

// A file that has changed since it was opened is not read on: what its
// demuxer and decoder know of it no longer holds.
const uint32_t *FfmpegDecoder::picture(int64_t ms)
{
    std::string why = problem_.empty() ? io_.changed() : "";
    if (!why.empty())
        fail(why);
    if (!problem_.empty())
        return nullptr;
    int64_t target = to_ts(ms);
    stats_.last_packets = 0;
    budget_ = sim::kVideoPacketBudget;
    io_.set_budget(read_budget_);
    if (!fmt_ && !reopen()) // the last one's reopen ran out of budget
        return problem_.empty() ? pictures_.shown() : nullptr;
    if (const uint32_t *kept = pictures_.find(target))
        return kept;
    target_ = target;
    Next stopped = can_go_forward(target) ? run_to(target) : seek_to(target);
    incomplete_ = stopped == Next::Budget;
    if (have_best_ && best_->pts <= target) {
        int64_t end = have_ahead_ ? ahead_->pts : at_end_ ? INT64_MAX : best_->pts + 1;
        show(best_, end);
        // Kept as a picture now: only its time is needed, and its buffers
        // go back to the decoder.
        int64_t pts = best_->pts;
        av_frame_unref(best_);
        best_->pts = pts;
    } else if (have_ahead_) { // the time lies before the first frame found
        show(ahead_, ahead_->pts + 1);
    }
    why = problem_.empty() ? io_.changed() : "";
    if (!why.empty())
        fail(why);
    return problem_.empty() ? pictures_.shown() : nullptr;
}

void FfmpegDecoder::fail(const std::string &why)
{
    if (problem_.empty())
        problem_ = path_ + ": " + why + "; the stand-in picture is shown";
    positioned_ = false; // and every way into the stream now stops at once
}

bool FfmpegDecoder::can_go_forward(int64_t target) const
{
    if (!positioned_ || mode_ != Mode::Decode || (!have_best_ && !have_ahead_))
        return false;
    int64_t from = have_best_ ? best_->pts : ahead_->pts;
    if (have_best_ && have_ahead_ && ahead_->pts <= target)
        from = ahead_->pts;
    if (from > target)
        return false;
    // A look that ran out of budget is carried on however far it has to go.
    if (incomplete_)
        return true;
    // Decoding on is never more than decoding from the last key frame
    // before the time when that key frame is behind the decoder; with a
    // later one known, or likely (more than a spacing ahead), seek.
    const Key *k = index_.last_at_or_before(target);
    if (k && k->pts > from)
        return false;
    if (k && KeyIndex::covers(*k, target))
        return true;
    int64_t limit = span(kForwardMs);
    int64_t gap = index_.spacing();
    return target - from <= (gap > 0 && gap < limit ? gap : limit);
}

Next FfmpegDecoder::seek_to(int64_t target)
{
    const Key *k = index_.last_at_or_before(target);
    if (!k && index_.first()) // before the first frame: the first is shown
        k = index_.first();
    if (!k)
        return decode_from_landing(target);
    int64_t gap = index_.spacing();
    // Known to be the last one, or likely (nearer than any spacing seen).
    if (KeyIndex::covers(*k, target) || target - k->pts < gap || target == scan_failed_ ||
        k->pts > target)
        return decode_from(*k);
    // Read back from a point far enough back: from the known key frame when
    // it is a few spacings back (a seek to its byte is cheaper than one to
    // a time), else from a spacing and a quarter back (a seek to a time in
    // a transport stream lands near it, not always before it).
    int64_t margin = gap > 0 ? gap + gap / 4 : span(kFirstMarginMs);
    int64_t read_on = std::max(2 * gap, std::min(kReadOnSpacings * gap, span(kReadOnMs)));
    if (gap > 0 && target - k->pts <= read_on)
        margin = target - k->pts;
    Key known = *k; // a copy: the index grows while reading
    for (;;) {
        int64_t from = target - margin;
        Next n = from <= known.pts
                     ? (position_at(known) ? (mode_ = Mode::Scan, scan_to_ = target, run_to(target))
                                           : Next::End)
                     : scan_from_landing(from, target);
        if (n == Next::Budget) {
            scan_failed_ = target;
            return n;
        }
        const Key *found = index_.last_at_or_before(target);
        if (found && (KeyIndex::covers(*found, target) || from <= known.pts))
            return decode_from(*found);
        if (!usable())
            return Next::End;
        if (found)
            known = *found;
        margin *= 2;
    }
}

Next FfmpegDecoder::decode_from(const Key &k)
{
    Key copy = k;
    if (!position_at(copy))
        return Next::End;
    mode_ = Mode::Decode;
    return run_to(target_);
}

// No key frame known at all: decoding starts where the demuxer lands, at
// the first key frame read from there. A landing that gives no frame at or
// before the target (it lay after the target's key frame, as in a demuxer
// that lands on the very packet asked for, inside a group of pictures) is
// tried again from further back, as far as the start.
Next FfmpegDecoder::decode_from_landing(int64_t target)
{
    int64_t margin = 0;
    for (;;) {
        int64_t from = margin >= target - start_ts_ ? start_ts_ : target - margin;
        if (!seek_landing(from))
            return Next::End;
        mode_ = Mode::Decode;
        Next n = run_to(target);
        if (have_best_ || n == Next::Budget || !usable() || from <= start_ts_)
            return n;
        margin = std::max<int64_t>(1, margin ? 2 * margin : span(kFirstMarginMs));
    }
}

// Reads packets from a landing at or before ts up to the target, learning
// the key frames; Frame when the scan reached the target.
Next FfmpegDecoder::scan_from_landing(int64_t ts, int64_t target)
{
    if (!seek_landing(ts))
        return Next::End;
    mode_ = Mode::Scan;
    scan_to_ = target;
    return run_to(target);
}

bool FfmpegDecoder::seek_landing(int64_t ts)
{
    if (!usable())
        return false;
    reset_decoding();
    // A demuxer that finds no key frame at or before ts refuses the seek
    // (AVI, before its first key frame): the first key frame after ts is
    // the landing then. (A range that ends at ts would only repeat the
    // backward seek.)
    int r = av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = avformat_seek_file(fmt_, stream_, ts, ts, INT64_MAX, 0);
    positioned_ = r >= 0;
    return positioned_;
}

void FfmpegDecoder::reset_decoding()
{
    stats_.seeks++;
    avcodec_flush_buffers(codec_);
    av_frame_unref(best_);
    av_frame_unref(ahead_);
    have_best_ = have_ahead_ = false;
    at_end_ = draining_ = false;
    waiting_key_ = true;
    index_.break_run();
}

// The demuxer at the key frame k, its packet fed to the decoder. Each way
// of getting there is checked by the packets that follow.
bool FfmpegDecoder::position_at(const Key &k)
{
    if (!usable())
        return false;
    const AVInputFormat *f = fmt_->iformat;
    if (k.pos >= 0 && byte_seeks_ && !(f->flags & AVFMT_NO_BYTE_SEEK)) {
        reset_decoding();
        find_limit_ = kFindPackets;
        bool found = avformat_seek_file(fmt_, -1, k.pos, k.pos, k.pos, AVSEEK_FLAG_BYTE) >= 0 &&
                     try_position(k);
        find_limit_ = UINT32_MAX;
        if (found)
            return true;
        byte_seeks_ = false; // this container's demuxer does not read on from a byte
    }
    int64_t ts = (f->flags & AVFMT_SEEK_TO_PTS) || k.dts == AV_NOPTS_VALUE ? k.pts : k.dts;
    if (seek_landing(ts) && try_position(k))
        return true;
    const Key *first = index_.first();
    if (usable() && first && first->pts == k.pts && reopen() && try_position(k))
        return true;
    positioned_ = false;
    return false;
}

bool FfmpegDecoder::try_position(const Key &k)
{
    positioned_ = true;
    mode_ = Mode::Find;
    sought_ = k;
    Next n = read_packet();
    mode_ = Mode::Decode;
    positioned_ = n == Next::Frame;
    return positioned_;
}

// A fresh demuxer from the file's first byte: the start of any container,
// whatever its seeks do. It must find the video stream that was decoded;
// when it cannot, the file is not shown again.
bool FfmpegDecoder::reopen()
{
    avformat_close_input(&fmt_);
    AVIOContext *pb = io_.context();
    std::string why;
    if (avio_seek(pb, 0, SEEK_SET) < 0 || (pb->eof_reached = 0, !open_stream(&why))) {
        if (io_.budget_spent()) { // not the file's fault: the next picture opens it again
            avformat_close_input(&fmt_);
            positioned_ = false;
        } else {
            fail(why.empty() ? "it can no longer be read from its start"
                             : why.substr(path_.size() + 2));
        }
        return false;
    }
    const AVCodecParameters *now = fmt_->streams[stream_]->codecpar;
    if (now->codec_id != codec_->codec_id || now->width != codec_->width ||
        now->height != codec_->height) {
        fail("its video is no longer the one opened");
        return false;
    }
    reset_decoding();
    return true;
}

Next FfmpegDecoder::run_to(int64_t target)
{
    if (!positioned_ || !usable())
        return Next::End;
    if (mode_ == Mode::Scan) {
        for (;;) {
            Next n = read_packet();
            if (n != Next::Frame || mode_ != Mode::Scan)
                return n;
        }
    }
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

// Reads one packet of the video stream (or the end of the stream) and
// does with it what the mode says; Frame means "fed" (Decode, Find) or
// "read" (Scan, which becomes Decode once past its time).
Next FfmpegDecoder::read_packet()
{
    for (;;) {
        if (!fmt_)
            return Next::End;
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
            index_.end_of_stream();
            if (mode_ != Mode::Decode)
                return mode_ == Mode::Find ? Next::Missed : Next::End;
            avcodec_send_packet(codec_, nullptr);
            draining_ = true;
            return Next::Frame;
        }
        stats_.packets++;
        stats_.last_packets++;
        bool fed = false;
        Next n = Next::Frame;
        if (packet_->stream_index == stream_) {
            bool key = packet_->flags & AV_PKT_FLAG_KEY;
            int64_t at = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            if (key && packet_->pts != AV_NOPTS_VALUE)
                index_.key(packet_->pts, at, packet_->pos);
            else if (at != AV_NOPTS_VALUE)
                index_.packet(at);
            if (mode_ == Mode::Scan) {
                if (at != AV_NOPTS_VALUE && at > scan_to_) {
                    av_packet_unref(packet_);
                    mode_ = Mode::Decode;
                    return Next::Frame;
                }
            } else if (mode_ == Mode::Find) {
                if (find_limit_ > 0)
                    find_limit_--;
                if (key && packet_->pts == sought_.pts) {
                    mode_ = Mode::Decode;
                    fed = take(packet_);
                } else if ((key && packet_->pts != AV_NOPTS_VALUE && packet_->pts > sought_.pts) ||
                           (at != AV_NOPTS_VALUE && sought_.dts != AV_NOPTS_VALUE &&
                            at > sought_.dts) ||
                           find_limit_ == 0) {
                    n = Next::Missed; // landed after it, or far before
                }
            } else {
                fed = take(packet_);
            }
        }
        av_packet_unref(packet_);
        if (fed || n != Next::Frame)
            return n;
    }
}

// Feeds a packet of the video stream to the decoder, from a key frame on.
bool FfmpegDecoder::take(const AVPacket *p)
{
    bool key = p->flags & AV_PKT_FLAG_KEY;
    if (waiting_key_ && !key)
        return false;
    waiting_key_ = false;
    stats_.fed++;
    return avcodec_send_packet(codec_, p) >= 0;
}

void FfmpegDecoder::show(const AVFrame *frame, int64_t end)
{
    pictures_.keep(frame, end);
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
} // namespace video
} // namespace host

// The plugin's one entry, which the host looks up when it loads it
// (loader.cpp): a decoder of the file, or null with the reason in *error.
extern "C" __attribute__((visibility("default"))) host::video::Decoder *
tap_video_open(const std::string &path, std::string *error)
{
    std::unique_ptr<host::video::FfmpegDecoder> d(new host::video::FfmpegDecoder);
    if (!d->open(path, error))
        return nullptr;
    return d.release();
}
