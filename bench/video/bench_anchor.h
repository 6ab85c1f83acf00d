// The benchmark's anchor for seeking: an exact seek from a key-frame index
// built beforehand by reading the whole file. A picture at a time starts
// at the last key frame at or before it (at its byte where the container
// allows, else by av_seek_frame to its timestamp, backward), decodes to
// the frame and converts it to the screen's 720 x 576 ARGB, as the host
// shows it.
#ifndef TAPAPI_HOST_VIDEO_BENCH_ANCHOR_H
#define TAPAPI_HOST_VIDEO_BENCH_ANCHOR_H

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

class Anchor
{
  public:
    ~Anchor();
    bool open(const std::string &path, std::string *error);
    // The frame at ms from the first key frame, 720 x 576 ARGB.
    const uint32_t *picture(int64_t ms);

  private:
    struct Key {
        int64_t pts, pos;
    };
    bool index();
    AVFormatContext *fmt_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr, *best_ = nullptr;
    SwsContext *sws_ = nullptr;
    int stream_ = -1;
    AVRational tb_ = {1, 1};
    std::vector<Key> keys_;
    std::vector<uint32_t> argb_ = std::vector<uint32_t>(720 * 576);
};

#endif
