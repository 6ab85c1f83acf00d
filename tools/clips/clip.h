// Test clips: video files whose every frame carries its own number as a
// bar code, made with libavcodec's encoders so that no sample file is
// needed. A clip's frame n lies at n / fps seconds (plus any jump of its
// timestamps).
#ifndef TOOLS_CLIPS_CLIP_H
#define TOOLS_CLIPS_CLIP_H

#include <cstdint>
#include <functional>
#include <string>

namespace clips
{

enum class Codec { Mpeg2, H264, Mpeg4, Hevc, Vp8 };
enum class Container { Ts, Mp4, Mkv, WebM, Nut, Avi };

struct Recipe {
    Codec codec;
    Container container;
    int seconds;
    int fps;
    int gop;          // frames from one key frame to the next
    int b_frames = 0; // between reference frames
    int width = 192, height = 144;
    int extra_frames = 0; // beyond the whole seconds
    // Timestamps jump forward by jump_seconds after frame jump_after (-1:
    // never), as at a splice in a broadcast.
    int jump_after = -1;
    int jump_seconds = 0;
    // The first cut_packets video packets (in decoding order) are left
    // out, as when a recorder starts inside a group of pictures.
    int cut_packets = 0;
    // An audio stream starting this long before the video's first packet
    // (-1: no audio).
    int audio_lead_ms = -1;
    // The first frame's timestamp, in frames: a transport stream's 33-bit
    // timestamps wrap within a clip that starts close enough to 2^33 / 90 kHz.
    int64_t start_frames = 0;
};

// MPEG-2 in a transport stream, as a receiver records.
Recipe broadcast(int seconds);
// H.264 in MP4 when libavcodec has libx264, else MPEG-4 part 2 in MP4.
Recipe download(int seconds);
const char *name(const Recipe &recipe);
// The number of the clip's first frame that can be shown: its first key
// frame (after a cut, later than frames whose references were cut off).
// -1 when the encoder cannot be run.
int first_frame(const Recipe &recipe);

bool make(const std::string &path, const Recipe &recipe, std::string *error);
// The clip of that recipe in folder dir, made there on first use (safe for
// test processes that run at once). Its path, or "" with *error.
std::string cached(const std::string &dir, const Recipe &recipe, std::string *error);

// The frame number a 720 x 576 picture shows, read from its bar code; -1
// when the picture carries none.
int read_number(const std::function<uint32_t(int x, int y)> &pixel);

} // namespace clips

#endif
