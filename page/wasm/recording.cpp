// The page's video decoder: the owner's recording, opened in the page and
// decoded by the browser. The host's own play model (video/play.cpp) maps
// the playback's block to a time in the file exactly as the PC host does;
// this decoder only answers that time to the page's script, which decodes
// the frame shown at it and writes it into the picture here. Until then the
// picture shown is the one before (black at first), as the PC host shows
// its last good frame.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osd.h"
#include "sim.h"
#include "video/video.h"

namespace host
{
namespace video
{
namespace
{

constexpr size_t kPixels = size_t(sim::kScreenW) * sim::kScreenH;

// The recording the page opened: its name, its time axis from the first
// key frame to the end of the last frame, and its size.
struct Opened {
    std::string name;
    int64_t duration_ms = 0;
    uint64_t bytes = 0;
    std::vector<uint32_t> picture = std::vector<uint32_t>(kPixels, 0xff000000u);
    double wanted_ms = -1; // the time the host last asked a picture for
};

Opened &opened()
{
    static Opened o;
    return o;
}

class PageDecoder : public Decoder
{
  public:
    int64_t duration_ms() const override
    {
        return opened().duration_ms;
    }
    uint64_t bytes() const override
    {
        return opened().bytes;
    }
    const uint32_t *picture(int64_t ms) override
    {
        Opened &o = opened();
        o.wanted_ms = double(ms);
        return o.picture.data();
    }
    sim::VideoStats stats() const override
    {
        sim::VideoStats s = {};
        s.length_ms = uint64_t(opened().duration_ms);
        return s;
    }
    // The page's script reads the file and names what is wrong with it in
    // the page; the host always has the picture here to show.
    std::string problem() const override
    {
        return std::string();
    }
    // The script reads from the key frame to the picture only, in slices.
    void set_read_budget(uint64_t) override {}
};

} // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string &path, std::string *error)
{
    const Opened &o = opened();
    if (o.name.empty() || path != o.name) {
        *error = path + ": no recording of that name is open in this page (open one with "
                        "\"Try it on your recording\")";
        return nullptr;
    }
    return std::unique_ptr<Decoder>(new PageDecoder);
}

bool available()
{
    return true;
}

} // namespace video
} // namespace host

extern "C" {

// The recording the page's script opened: "play file <name>" then plays it.
// duration_ms and bytes as doubles (exact up to 2^53).
EMSCRIPTEN_KEEPALIVE void page_recording_open(const char *name, double duration_ms, double bytes)
{
    host::video::Opened &o = host::video::opened();
    o.name = name;
    o.duration_ms = int64_t(duration_ms);
    o.bytes = uint64_t(bytes);
    std::fill(o.picture.begin(), o.picture.end(), 0xff000000u);
    o.wanted_ms = -1;
    host::screen_picture_changed();
}

// The time the host shows now, in ms from the first key frame, after the
// screen is composed for the playback's position; -1 when it shows no
// recording of the page's.
EMSCRIPTEN_KEEPALIVE double page_recording_wanted()
{
    sim::screen_pixels(); // composing asks the decoder for the position's picture
    return sim::video_stats().length_ms ? host::video::opened().wanted_ms : -1;
}

// The blocks of what plays now (of the owner's recording: its size in
// blocks), as a double (exact up to 2^53).
EMSCRIPTEN_KEEPALIVE double page_recording_blocks()
{
    return double(sim::play_info().totalBlock);
}

// The picture the script writes a decoded frame into: 720 x 576 ARGB.
EMSCRIPTEN_KEEPALIVE uint32_t *page_recording_picture()
{
    return host::video::opened().picture.data();
}

// The script wrote a new picture: the screen shows it at its next look.
EMSCRIPTEN_KEEPALIVE void page_recording_shown()
{
    host::screen_picture_changed();
}

} // extern "C"
