#include "clip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace clips
{
namespace
{

// Frame numbers wrap at 65536. The screen size is that of the picture read_number samples, not of
// the clip: draw scales the bars to the clip's width, so a clip of another size still reads once
// it fills the screen.
constexpr int kBits = 16;
constexpr int kScreenW = 720, kScreenH = 576;

// The bar code: the number's 16 bits (most significant first) as white or
// black bars across the top quarter, their complement across the second.
void draw(AVFrame *f, int number)
{
    int w = f->width, h = f->height;
    for (int y = 0; y < h; y++) {
        uint8_t *row = f->data[0] + size_t(y) * f->linesize[0];
        for (int x = 0; x < w; x++) {
            // At 720 wide a bar is 45 pixels: x 0 to 44 is bar 0, the top bit. Number 5 has bits 2
            // and 0 set, so bars 13 and 15 are white in the top quarter and black in the second.
            int bar = x * kBits / w;
            bool bit = (number >> (kBits - 1 - bar)) & 1;
            if (y < h / 4)
                row[x] = bit ? 235 : 16;
            else if (y < h / 2)
                row[x] = bit ? 16 : 235;
            else // something that moves, for the encoder to work on
                row[x] = uint8_t(64 + ((x + y + number * 3) % 64) * 2);
        }
    }
    // The two chroma planes have half the width and height in YUV 4:2:0; 128 is neutral, which
    // leaves the picture grey.
    for (int p = 1; p < 3; p++)
        for (int y = 0; y < h / 2; y++)
            for (int x = 0; x < w / 2; x++)
                f->data[p][size_t(y) * f->linesize[p] + x] = 128;
}

// Owns the FFmpeg objects of one encoding run, so that an early return on an error frees them. The
// free calls accept null, so a half-filled Writer can be destroyed too.
struct Writer {
    AVFormatContext *oc = nullptr; // null: packets are counted, not written
    AVCodecContext *c = nullptr;
    AVStream *st = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = nullptr;
    int cut = 0;                 // video packets still to be left out
    int64_t first_pts = -1;      // the least pts of the packets kept so far
    int64_t first_key = -1;      // the pts of the first key frame kept
    int kept = 0;                // video packets kept
    AVCodecContext *a = nullptr; // the audio, if any
    AVStream *ast = nullptr;
    AVFrame *aframe = nullptr;
    int64_t audio_next = 0; // the next audio frame's pts (1/sample rate)
    ~Writer()
    {
        av_frame_free(&frame);
        av_frame_free(&aframe);
        av_packet_free(&pkt);
        avcodec_free_context(&c);
        avcodec_free_context(&a);
        // avformat_free_context does not close the output file, so that comes first, while oc
        // still holds the handle.
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};

bool fail(std::string *error, const std::string &what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    *error = what + ": " + text;
    return false;
}

const char *encoder_name(Codec codec)
{
    switch (codec) {
    case Codec::Mpeg2:
        return "mpeg2video";
    case Codec::H264:
        return "libx264";
    case Codec::Hevc:
        return "libx265";
    case Codec::Vp8:
        return "libvpx";
    case Codec::Mpeg4:
        break;
    }
    return "mpeg4";
}

bool open_encoder(Writer &w, const Recipe &recipe, std::string *error)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(encoder_name(recipe.codec));
    if (!codec)
        return fail(error, std::string("no encoder ") + encoder_name(recipe.codec),
                    AVERROR_ENCODER_NOT_FOUND);
    w.st = w.oc ? avformat_new_stream(w.oc, nullptr) : nullptr;
    w.c = avcodec_alloc_context3(codec);
    if ((w.oc && !w.st) || !w.c)
        return fail(error, "encoder", AVERROR(ENOMEM));
    AVCodecContext *c = w.c;
    c->width = recipe.width;
    c->height = recipe.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, recipe.fps};
    c->framerate = AVRational{recipe.fps, 1};
    c->gop_size = recipe.gop;
    c->max_b_frames = recipe.b_frames;
    // first_packets measures one run and make relies on it for another, so the settings here must
    // give both the same packets.
    c->thread_count = 1;
    if (recipe.codec == Codec::H264) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "20", 0);
        av_opt_set(c->priv_data, "x264-params", "scenecut=0:keyint_min=1", 0);
    } else if (recipe.codec == Codec::Hevc) {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        std::string params =
            "log-level=error:scenecut=0:bframes=" + std::to_string(recipe.b_frames) +
            ":keyint=" + std::to_string(recipe.gop) + ":min-keyint=" + std::to_string(recipe.gop);
        av_opt_set(c->priv_data, "x265-params", params.c_str(), 0);
    } else if (recipe.codec == Codec::Vp8) {
        c->keyint_min = recipe.gop;
        c->bit_rate = 400000;
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    } else {
        // A fixed quantiser of 3 instead of a bit rate; FF_QP2LAMBDA turns it into the unit
        // global_quality uses.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0); // key frames by gop only
        if (recipe.gop > 600) // the encoder's own limit, lifted for a clip of one long group
            c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
    // Such containers keep the codec's headers in the file header, and the encoder must know this
    // before it is opened.
    if (w.oc && (w.oc->oformat->flags & AVFMT_GLOBALHEADER))
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
        return fail(error, "opening the encoder", r);
    if (!w.oc)
        return true;
    // Only a wish: writing the file header may replace it, with 1/90000 in MPEG-TS for one, hence
    // the rescaling of each packet in encode.
    w.st->time_base = c->time_base;
    return avcodec_parameters_from_context(w.st->codecpar, c) >= 0 ||
           fail(error, "stream parameters", AVERROR(EINVAL));
}

// Silence, in mono at 48 kHz (MP2, or Opus in WebM).
bool open_audio(Writer &w, const Recipe &recipe, std::string *error)
{
    const char *name = recipe.container == Container::WebM ? "libopus" : "mp2";
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return fail(error, std::string("no encoder ") + name, AVERROR_ENCODER_NOT_FOUND);
    w.ast = avformat_new_stream(w.oc, nullptr);
    w.a = avcodec_alloc_context3(codec);
    w.aframe = av_frame_alloc();
    if (!w.ast || !w.a || !w.aframe)
        return fail(error, "audio encoder", AVERROR(ENOMEM));
    w.a->sample_rate = 48000;
    w.a->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&w.a->ch_layout, 1);
    w.a->bit_rate = 64000;
    w.a->time_base = AVRational{1, 48000};
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER)
        w.a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(w.a, codec, nullptr);
    if (r < 0)
        return fail(error, "opening the audio encoder", r);
    w.ast->time_base = w.a->time_base;
    if (avcodec_parameters_from_context(w.ast->codecpar, w.a) < 0)
        return fail(error, "audio parameters", AVERROR(EINVAL));
    w.aframe->format = w.a->sample_fmt;
    // The encoder fixes frame_size when it opens, so the frame is set up only now; MP2 takes 1152
    // samples, 24 ms.
    w.aframe->nb_samples = w.a->frame_size;
    w.aframe->sample_rate = 48000;
    if ((r = av_channel_layout_copy(&w.aframe->ch_layout, &w.a->ch_layout)) < 0 ||
        (r = av_frame_get_buffer(w.aframe, 0)) < 0)
        return fail(error, "audio frames", r);
    av_samples_set_silence(w.aframe->data, 0, w.aframe->nb_samples, 1, w.a->sample_fmt);
    return true;
}

// Writes audio frames until the audio reaches until (1/48000 s), or
// sends the end (until < 0).
bool audio_until(Writer &w, int64_t until, std::string *error)
{
    if (!w.a)
        return true;
    int r = 0;
    for (;;) {
        if (until < 0) {
            r = avcodec_send_frame(w.a, nullptr);
        } else if (w.audio_next < until) {
            // Whole frames only, so the audio may run past until: from 0 to 1920 with 1152 samples
            // a frame, the frames at 0 and 1152 go out and audio_next ends at 2304.
            w.aframe->pts = w.audio_next;
            w.audio_next += w.aframe->nb_samples;
            r = avcodec_send_frame(w.a, w.aframe);
        } else {
            return true;
        }
        if (r < 0)
            return fail(error, "encoding audio", r);
        // pkt is shared with the video. That works because the write takes over the packet's data
        // and leaves pkt blank, and encode calls this only after its own packet is written.
        while ((r = avcodec_receive_packet(w.a, w.pkt)) >= 0) {
            av_packet_rescale_ts(w.pkt, w.a->time_base, w.ast->time_base);
            w.pkt->stream_index = w.ast->index;
            if ((r = av_interleaved_write_frame(w.oc, w.pkt)) < 0)
                return fail(error, "writing audio", r);
        }
        // EAGAIN means the encoder wants another frame, so the loop goes on; EOF comes once the
        // end was sent and all packets are out. No frame may follow that, so the call with until <
        // 0 has to be the last.
        if (r != AVERROR(EAGAIN))
            return r == AVERROR_EOF || fail(error, "encoding audio", r);
    }
}

// Sends a frame (null: the end) and writes what the encoder gives back,
// less the packets the cut leaves out.
bool encode(Writer &w, AVFrame *frame, std::string *error)
{
    int r = avcodec_send_frame(w.c, frame);
    if (r < 0)
        return fail(error, "encoding", r);
    while ((r = avcodec_receive_packet(w.c, w.pkt)) >= 0) {
        // Packets are dropped in decoding order, as the encoder gives them out; the rest keep
        // their timestamps.
        if (w.cut > 0) {
            w.cut--;
            av_packet_unref(w.pkt);
            continue;
        }
        w.kept++;
        // With B-frames the first packet kept need not be the earliest shown: for pts 3, 1, 2 the
        // result is 1.
        if (w.first_pts < 0 || w.pkt->pts < w.first_pts)
            w.first_pts = w.pkt->pts;
        if (w.first_key < 0 && (w.pkt->flags & AV_PKT_FLAG_KEY))
            w.first_key = w.pkt->pts;
        if (!w.oc) {
            av_packet_unref(w.pkt);
            continue;
        }
        if (w.pkt->duration == 0) // so that the container's length counts the last frame
            w.pkt->duration = 1;
        // Worked out before the rescaling and the write, which change the packet. At 25 fps a dts
        // of 26 gives 49920. A negative value would make audio_until end the audio, which the
        // extra second in encode_all is there to prevent.
        int64_t until = av_rescale_q(w.pkt->dts, w.c->time_base, AVRational{1, 48000});
        av_packet_rescale_ts(w.pkt, w.c->time_base, w.st->time_base);
        w.pkt->stream_index = w.st->index;
        if ((r = av_interleaved_write_frame(w.oc, w.pkt)) < 0)
            return fail(error, "writing", r);
        if (!audio_until(w, until, error))
            return false;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF || fail(error, "encoding", r);
}

// The frames of a recipe, encoded and written (or counted when w.oc is
// null, up to stop_after kept packets).
bool encode_all(Writer &w, const Recipe &recipe, int stop_after, std::string *error)
{
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    if (!w.frame || !w.pkt)
        return fail(error, "frames", AVERROR(ENOMEM));
    w.frame->format = w.c->pix_fmt;
    w.frame->width = recipe.width;
    w.frame->height = recipe.height;
    int r = av_frame_get_buffer(w.frame, 0);
    if (r < 0)
        return fail(error, "frames", r);
    w.cut = recipe.cut_packets;
    // With audio ahead of the video, the video's timestamps start a
    // second in, so that no timestamp is negative.
    int64_t offset = (recipe.audio_lead_ms >= 0 ? recipe.fps : 0) + recipe.start_frames;
    int frames = recipe.seconds * recipe.fps + recipe.extra_frames;
    for (int n = 0; n < frames && (stop_after <= 0 || w.kept < stop_after); n++) {
        if ((r = av_frame_make_writable(w.frame)) < 0)
            return fail(error, "frames", r);
        draw(w.frame, n);
        int64_t jump = recipe.jump_after >= 0 && n > recipe.jump_after ? recipe.jump_seconds : 0;
        w.frame->pts = n + jump * recipe.fps + offset;
        if (!encode(w, w.frame, error))
            return false;
    }
    return encode(w, nullptr, error);
}

} // namespace

Recipe broadcast(int seconds)
{
    return Recipe{Codec::Mpeg2, Container::Ts, seconds, 25, 12, 2};
}

Recipe download(int seconds)
{
    // An FFmpeg built without libx264 gets the MPEG-4 recipe, so the codec, and with it the file
    // name in cached, depends on the machine.
    if (avcodec_find_encoder_by_name("libx264"))
        return Recipe{Codec::H264, Container::Mp4, seconds, 10, 100, 3};
    return Recipe{Codec::Mpeg4, Container::Mp4, seconds, 10, 100, 0};
}

const char *name(const Recipe &recipe)
{
    static const char *const codecs[] = {"MPEG-2", "H.264", "MPEG-4", "HEVC", "VP8"};
    static const char *const containers[] = {"MPEG-TS", "MP4", "Matroska", "WebM", "NUT", "AVI"};
    static char text[5][6][24];
    int c = int(recipe.codec), f = int(recipe.container);
    std::snprintf(text[c][f], sizeof text[c][f], "%s in %s", codecs[c], containers[f]);
    return text[c][f];
}

namespace
{

// The timestamps of the first packets kept (the least of them, and the
// first key frame's), counted as in a clip without audio. False when the
// encoder cannot be run.
bool first_packets(const Recipe &recipe, int64_t *least, int64_t *key)
{
    if (recipe.cut_packets == 0) { // a clip starts with its key frame 0
        *least = *key = 0;
        return true;
    }
    Writer w;
    std::string error;
    if (!open_encoder(w, recipe, &error))
        return false;
    // A group of pictures after the cut holds a key frame, and the packets
    // right after the cut the least timestamp.
    if (!encode_all(w, recipe, recipe.gop + recipe.b_frames + 2, &error) || w.first_pts < 0 ||
        w.first_key < 0)
        return false;
    int64_t offset = (recipe.audio_lead_ms >= 0 ? recipe.fps : 0) + recipe.start_frames;
    *least = w.first_pts - offset;
    *key = w.first_key - offset;
    return true;
}

} // namespace

int first_frame(const Recipe &recipe)
{
    int64_t least = 0, key = 0;
    return first_packets(recipe, &least, &key) ? int(key) : -1;
}

bool make(const std::string &path, const Recipe &recipe, std::string *error)
{
    static const char *const formats[] = {"mpegts", "mp4", "matroska", "webm", "nut", "avi"};
    int64_t first = 0, key = 0;
    if (!first_packets(recipe, &first, &key))
        return fail(error, "the first frames", AVERROR(EINVAL));
    Writer w;
    int r = avformat_alloc_output_context2(&w.oc, nullptr, formats[int(recipe.container)],
                                           path.c_str());
    if (r < 0)
        return fail(error, path, r);
    if (!open_encoder(w, recipe, error))
        return false;
    if (recipe.audio_lead_ms >= 0) {
        if (!open_audio(w, recipe, error))
            return false;
        w.audio_next = (int64_t(first) + recipe.fps + recipe.start_frames) * 48000 / recipe.fps -
                       int64_t(recipe.audio_lead_ms) * 48;
    }
    if ((r = avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail(error, path, r);
    if ((r = avformat_write_header(w.oc, nullptr)) < 0)
        return fail(error, "writing the header", r);
    int frames = recipe.seconds * recipe.fps + recipe.extra_frames;
    int64_t end =
        (int64_t(frames) + (recipe.audio_lead_ms >= 0 ? recipe.fps : 0) + recipe.start_frames) *
        48000 / recipe.fps;
    if (!encode_all(w, recipe, 0, error) || !audio_until(w, end, error) ||
        !audio_until(w, -1, error))
        return false;
    if ((r = av_write_trailer(w.oc)) < 0)
        return fail(error, "writing the trailer", r);
    return true;
}

std::string cached(const std::string &dir, const Recipe &recipe, std::string *error)
{
    static const char *const extensions[] = {"ts", "mp4", "mkv", "webm", "nut", "avi"};
    char name[200];
    std::snprintf(name, sizeof name,
                  "/clip-" KESMOR_CLIP_MAKER
                  "-%d-%d-%ds+%d-%dfps-g%d-b%d-%dx%d-j%d+%d-c%d-a%d-s%lld.%s",
                  int(recipe.codec), int(recipe.container), recipe.seconds, recipe.extra_frames,
                  recipe.fps, recipe.gop, recipe.b_frames, recipe.width, recipe.height,
                  recipe.jump_after, recipe.jump_seconds, recipe.cut_packets, recipe.audio_lead_ms,
                  static_cast<long long>(recipe.start_frames), extensions[int(recipe.container)]);
    mkdir(dir.c_str(), 0777);
    std::string path = dir + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    // Made under a name of its own and linked to its name: another process
    // sees the whole clip or none, and a clip that another process made
    // meanwhile is kept, never replaced under a player that has it open
    // (which would take it for a changed recording).
    std::string part = path + "." + std::to_string(getpid()) + ".part";
    bool made = make(part, recipe, error);
    bool named = made && (link(part.c_str(), path.c_str()) == 0 || errno == EEXIST);
    if (made && !named)
        *error = path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return named ? path : "";
}

int read_number(const std::function<uint32_t(int x, int y)> &pixel)
{
    auto bright = [&](int x, int y) {
        uint32_t p = pixel(x, y);
        int sum = int((p >> 16) & 0xff) + int((p >> 8) & 0xff) + int(p & 0xff);
        return sum > 3 * 128;
    };
    int number = 0;
    for (int bar = 0; bar < kBits; bar++) {
        // The middle of a bar, away from its edges: x is 22 for bar 0 and 697 for bar 15. The
        // rows, 72 and 216, are the middles of the top two quarters.
        int x = (2 * bar + 1) * kScreenW / (2 * kBits);
        bool bit = bright(x, kScreenH / 8);
        if (bit == bright(x, 3 * kScreenH / 8))
            return -1; // a bar and its complement must differ
        number = number << 1 | int(bit);
    }
    return number;
}

} // namespace clips
