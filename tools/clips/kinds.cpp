#include "kinds.h"

namespace clips
{
namespace
{

// H.264 in a transport stream at 25 frames per second with a key frame
// every 10 s, as the high-definition channels record.
Recipe h264_ts(int seconds)
{
    return Recipe{Codec::H264, Container::Ts, seconds, 25, 250, 2};
}

} // namespace

bool kind(const std::string &name, int seconds, Recipe *recipe)
{
    if (name == "broadcast")
        *recipe = broadcast(seconds);
    else if (name == "download")
        *recipe = download(seconds);
    else if (name == "h264-ts")
        *recipe = h264_ts(seconds);
    else if (name == "h264-ts-wrap") {
        // Its 33-bit timestamps (90 kHz) wrap 100 s in.
        *recipe = h264_ts(seconds);
        recipe->start_frames = (int64_t(1) << 33) / (90000 / 25) - 100 * 25;
    } else if (name == "h264-mp4")
        *recipe = Recipe{Codec::H264, Container::Mp4, seconds, 25, 250, 2};
    else if (name == "hevc-ts")
        *recipe = Recipe{Codec::Hevc, Container::Ts, seconds, 25, 250, 0};
    else
        return false;
    return true;
}

const char *kind_names()
{
    return "broadcast|download|h264-ts|h264-ts-wrap|h264-mp4|hevc-ts";
}

} // namespace clips
