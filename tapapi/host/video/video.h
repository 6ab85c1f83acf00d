// Video files in the replacement host: the decoder behind the picture
// under the OSD while a file is played.
#ifndef TAPAPI_HOST_VIDEO_VIDEO_H
#define TAPAPI_HOST_VIDEO_VIDEO_H

#include <cstdint>
#include <memory>
#include <string>

#include "sim.h"

namespace host
{

// The played file's frame at the playback position, 720 x 576 ARGB, or
// null when no file is played or the file played has changed since it was
// opened (the screen then shows its stand-in; sim::video_problem says
// why). Black until a first frame is decoded, and the last good frame
// when a later one cannot be had.
const uint32_t *video_picture();
// The playback has moved, or another item is played, since the last
// video_picture(): a screen composed then shows a frame no longer current.
bool video_moved();

namespace video
{

// One open video file. Every read stays within the bytes the file had when
// it was opened; the work per picture is bounded (sim::kVideoPacketBudget).
class Decoder
{
  public:
    // Pictures kept for positions shown before (an undo shows one again;
    // an older place is decoded again, from its key frame).
    static constexpr size_t kCachedPictures = 3;

    // Null with a message for the viewer in *error when the file cannot be
    // played (missing, empty, not video, no known length).
    static std::unique_ptr<Decoder> open(const std::string &path, std::string *error);
    virtual ~Decoder() = default;
    virtual int64_t duration_ms() const = 0;
    virtual uint64_t bytes() const = 0;
    // The frame shown at ms from the start of the file: the last frame
    // whose time is not after it. Null once the file has changed since it
    // was opened (cut, written over, removed, replaced): problem() then
    // says so, and the file is not read again.
    virtual const uint32_t *picture(int64_t ms) = 0;
    virtual sim::VideoStats stats() const = 0;
    virtual std::string problem() const = 0;
    // The bytes each picture may read from the file (64 MiB unless set):
    // a damaged stream cannot make one picture scan the whole file.
    virtual void set_read_budget(uint64_t bytes) = 0;
};

// The build decodes video (FFmpeg was found).
bool available();

} // namespace video
} // namespace host

#endif
