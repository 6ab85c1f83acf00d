// A video file as the item played: its length and blocks set up the play
// model as any simulated recording, and the playback position picks the
// frame shown under the OSD.
#include <cstdio>

#include "host.h"
#include "video.h"

namespace host
{
namespace
{

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr uint32_t kMaxMinutes = 0xFFFF;

struct Played {
    std::unique_ptr<video::Decoder> decoder;
    uint32_t generation = 0; // of the play model when the file was set up
    bool in_progress = false;
    uint32_t total_blocks = 0;
    uint32_t blocks_per_second = 0; // of a recording in progress
    uint32_t shown_block = 0;       // the position of the last picture
    uint32_t shown_generation = 0;
    bool told = false; // the file's problem was written out
};

Played &played()
{
    static Played p;
    return p;
}

// The geometry of the item; false with a message when the file's length
// and size make no item the receiver could play.
bool geometry(const video::Decoder &d, const sim::FilePlay &how, const std::string &path,
              uint32_t *total, std::string *error)
{
    uint64_t seconds = uint64_t(d.duration_ms()) / 1000;
    uint64_t blocks = how.block_bytes ? d.bytes() / how.block_bytes : 0;
    if (seconds == 0)
        *error = path + ": shorter than one second";
    else if (seconds / 60 > kMaxMinutes)
        *error = path + ": longer than the receiver's play information can state";
    else if (blocks < seconds)
        *error = path + ": fewer blocks of " + std::to_string(how.block_bytes) +
                 " bytes than seconds, too few to jump by (a smaller block size plays it)";
    else if (blocks > 0xFFFFFFFEu)
        *error = path + ": more blocks of " + std::to_string(how.block_bytes) +
                 " bytes than a block number can count";
    else {
        *total = uint32_t(blocks);
        return true;
    }
    return false;
}

} // namespace

void video_reset()
{
    played() = Played{};
}

bool video_moved()
{
    const Played &p = played();
    return p.decoder &&
           (p.shown_generation != playback_generation() || p.shown_block != sim::current_block());
}

const uint32_t *video_picture()
{
    Played &p = played();
    p.shown_generation = playback_generation();
    p.shown_block = sim::current_block();
    if (!p.decoder || p.generation != playback_generation())
        return nullptr;
    uint64_t block = sim::current_block();
    block = block == kNoPosition ? 0 : block;
    uint64_t ms = p.in_progress ? block * 1000 / p.blocks_per_second
                                : block * uint64_t(p.decoder->duration_ms()) / p.total_blocks;
    const uint32_t *picture = p.decoder->picture(int64_t(ms));
    if (!picture && !p.told) { // said once, where the program's messages go
        std::fprintf(stderr, "libtap: %s\n", p.decoder->problem().c_str());
        p.told = true;
    }
    return picture;
}

} // namespace host

namespace sim
{

bool play_file(const std::string &path, const FilePlay &how, std::string *error)
{
    std::string ignored;
    error = error ? error : &ignored;
    if (how.in_progress && how.slot > 4) {
        *error = "a recording in progress is made on slot 0 to 4";
        return false;
    }
    std::unique_ptr<host::video::Decoder> d = host::video::Decoder::open(path, error);
    uint32_t total = 0;
    if (!d || !host::geometry(*d, how, path, &total, error))
        return false;
    uint64_t ms = uint64_t(d->duration_ms());
    uint32_t seconds = uint32_t(ms / 1000);
    uint64_t start = how.start_ms < ms ? how.start_ms : ms;
    host::Played &p = host::played();
    p = host::Played{};
    if (how.in_progress) {
        uint32_t bps = total / seconds;
        uint32_t recorded = how.recorded_seconds < 1 ? 1 : how.recorded_seconds;
        recorded = recorded < seconds ? recorded : seconds;
        uint64_t current = (start * bps + 999) / 1000; // the block that shows start
        current = current < uint64_t(recorded) * bps ? current : uint64_t(recorded) * bps;
        play_in_progress(how.slot, how.id, recorded, bps, uint32_t(current));
        host::playback_limit_slot(how.slot, seconds);
        p.blocks_per_second = bps;
    } else {
        play_recording(uint16_t(seconds / 60), uint8_t(seconds % 60), total,
                       uint32_t((start * total + ms - 1) / ms)); // the block that shows start
        host::playback_set_rate(uint64_t(total) * 10, ms); // blocks per tick of the exact length
    }
    p.decoder = std::move(d);
    p.in_progress = how.in_progress;
    p.total_blocks = total;
    p.generation = host::playback_generation();
    return true;
}

bool video_available()
{
    return host::video::available();
}

std::string video_problem()
{
    const host::Played &p = host::played();
    if (!p.decoder || p.generation != host::playback_generation())
        return "";
    return p.decoder->problem();
}

VideoStats video_stats()
{
    const host::Played &p = host::played();
    if (!p.decoder || p.generation != host::playback_generation())
        return VideoStats{};
    return p.decoder->stats();
}

} // namespace sim
