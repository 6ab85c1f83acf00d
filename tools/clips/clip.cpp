#include "clip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace clips
{
namespace
{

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
    for (int p = 1; p < 3; p++)
        for (int y = 0; y < h / 2; y++)
            for (int x = 0; x < w / 2; x++)
                f->data[p][size_t(y) * f->linesize[p] + x] = 128;
}

struct Writer {
    AVFormatContext *oc = nullptr;
    AVCodecContext *c = nullptr;
    AVStream *st = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = nullptr;
    ~Writer()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&c);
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
    w.st = avformat_new_stream(w.oc, nullptr);
    w.c = avcodec_alloc_context3(codec);
    if (!w.st || !w.c)
        return fail(error, "encoder", AVERROR(ENOMEM));
    AVCodecContext *c = w.c;
    c->width = recipe.width;
    c->height = recipe.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, recipe.fps};
    c->framerate = AVRational{recipe.fps, 1};
    c->gop_size = recipe.gop;
    c->max_b_frames = recipe.b_frames;
    c->thread_count = 1;
    if (recipe.codec == Codec::H264) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "20", 0);
        av_opt_set(c->priv_data, "x264-params", "scenecut=0:keyint_min=1", 0);
    } else {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0); // key frames by gop only
        if (recipe.gop > 600) // the encoder's own limit, lifted for a clip of one long group
            c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
        return fail(error, "opening the encoder", r);
    w.st->time_base = c->time_base;
    return avcodec_parameters_from_context(w.st->codecpar, c) >= 0 ||
           fail(error, "stream parameters", AVERROR(EINVAL));
}

// Sends a frame (null: the end) and writes what the encoder gives back.
bool encode(Writer &w, AVFrame *frame, std::string *error)
{
    int r = avcodec_send_frame(w.c, frame);
    if (r < 0)
        return fail(error, "encoding", r);
    while ((r = avcodec_receive_packet(w.c, w.pkt)) >= 0) {
        if (w.pkt->duration == 0) // so that the container's length counts the last frame
            w.pkt->duration = 1;
        av_packet_rescale_ts(w.pkt, w.c->time_base, w.st->time_base);
        w.pkt->stream_index = w.st->index;
        if ((r = av_interleaved_write_frame(w.oc, w.pkt)) < 0)
            return fail(error, "writing", r);
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF || fail(error, "encoding", r);
}

} // namespace

Recipe broadcast(int seconds)
{
    return Recipe{Codec::Mpeg2, Container::Ts, seconds, 25, 12, 2};
}

Recipe download(int seconds)
{
    if (avcodec_find_encoder_by_name("libx264"))
        return Recipe{Codec::H264, Container::Mp4, seconds, 10, 100, 3};
    return Recipe{Codec::Mpeg4, Container::Mp4, seconds, 10, 100, 0};
}

const char *name(const Recipe &recipe)
{
    if (recipe.container == Container::Ts)
        return recipe.codec == Codec::Mpeg2 ? "MPEG-2 in MPEG-TS" : "MPEG-TS";
    return recipe.codec == Codec::H264 ? "H.264 in MP4" : "MPEG-4 in MP4";
}

bool make(const std::string &path, const Recipe &recipe, std::string *error)
{
    Writer w;
    const char *format = recipe.container == Container::Ts ? "mpegts" : "mp4";
    int r = avformat_alloc_output_context2(&w.oc, nullptr, format, path.c_str());
    if (r < 0)
        return fail(error, path, r);
    if (!open_encoder(w, recipe, error))
        return false;
    if ((r = avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail(error, path, r);
    if ((r = avformat_write_header(w.oc, nullptr)) < 0)
        return fail(error, "writing the header", r);
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    if (!w.frame || !w.pkt)
        return fail(error, "frames", AVERROR(ENOMEM));
    w.frame->format = w.c->pix_fmt;
    w.frame->width = recipe.width;
    w.frame->height = recipe.height;
    if ((r = av_frame_get_buffer(w.frame, 0)) < 0)
        return fail(error, "frames", r);
    int frames = recipe.seconds * recipe.fps + recipe.extra_frames;
    for (int n = 0; n < frames; n++) {
        if ((r = av_frame_make_writable(w.frame)) < 0)
            return fail(error, "frames", r);
        draw(w.frame, n);
        int64_t jump = recipe.jump_after >= 0 && n > recipe.jump_after ? recipe.jump_seconds : 0;
        w.frame->pts = n + jump * recipe.fps;
        if (!encode(w, w.frame, error))
            return false;
    }
    if (!encode(w, nullptr, error))
        return false;
    if ((r = av_write_trailer(w.oc)) < 0)
        return fail(error, "writing the trailer", r);
    return true;
}

std::string cached(const std::string &dir, const Recipe &recipe, std::string *error)
{
    char name[160];
    std::snprintf(name, sizeof name, "/clip2-%d-%d-%ds+%d-%dfps-g%d-b%d-%dx%d-j%d+%d.%s",
                  int(recipe.codec), int(recipe.container), recipe.seconds, recipe.extra_frames,
                  recipe.fps, recipe.gop, recipe.b_frames, recipe.width, recipe.height,
                  recipe.jump_after, recipe.jump_seconds,
                  recipe.container == Container::Ts ? "ts" : "mp4");
    mkdir(dir.c_str(), 0777);
    std::string path = dir + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    // Made under a name of its own and renamed: another process sees the
    // whole clip or none.
    std::string part = path + "." + std::to_string(getpid()) + ".part";
    if (!make(part, recipe, error) || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return "";
    }
    return path;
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
        int x = (2 * bar + 1) * kScreenW / (2 * kBits);
        bool bit = bright(x, kScreenH / 8);
        if (bit == bright(x, 3 * kScreenH / 8))
            return -1; // a bar and its complement must differ
        number = number << 1 | int(bit);
    }
    return number;
}

} // namespace clips
