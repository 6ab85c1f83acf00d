// Fuzz target over damaged video files: any bytes are played as a file
// and shown at a spread of positions. Whatever the bytes, the host either
// refuses the file with a message or shows a picture at every position
// within the packet budget, and the memory sanitizers see no read outside
// what the decoder owns.
//
// KESMOR_FUZZ_SEEDS names a folder that receives small clips at start-up,
// for the corpus: MPEG-2 in a transport stream (one of them cut inside a
// group of pictures, with audio ahead of the video), an MP4, and Matroska,
// WebM and NUT files with audio.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "clip.h"
#include "sim.h"
#include "video/video.h"

namespace
{

std::string g_file; // where each input is written to be played

[[noreturn]] void fail(const char *what, const std::string &detail)
{
    fprintf(stderr, "video fuzz: %s\n%s\n", what, detail.c_str());
    __builtin_trap();
}

clips::Recipe with_audio(clips::Codec codec, clips::Container container, int b_frames)
{
    clips::Recipe r{codec, container, 2, 10, 10, b_frames};
    r.audio_lead_ms = 250;
    return r;
}

void write_seeds(const std::string &dir)
{
    struct Seed {
        const char *name;
        clips::Recipe recipe;
    } seeds[] = {
        {"seed.ts", clips::broadcast(2)},
        {"seed.mp4", clips::download(3)},
        {"seed-cut.ts", with_audio(clips::Codec::Mpeg2, clips::Container::Ts, 2)},
        {"seed.mkv", with_audio(clips::Codec::H264, clips::Container::Mkv, 2)},
        {"seed.webm", with_audio(clips::Codec::Vp8, clips::Container::WebM, 0)},
        {"seed.nut", with_audio(clips::Codec::Mpeg4, clips::Container::Nut, 2)},
    };
    seeds[2].recipe.cut_packets = 4;
    for (Seed &s : seeds) {
        s.recipe.width = 64;
        s.recipe.height = 48;
        s.recipe.gop = s.recipe.fps;
        std::string error;
        if (!clips::make(dir + "/" + s.name, s.recipe, &error))
            fail("no seed clip", std::string(s.name) + ": " + error);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *disk = getenv("KESMOR_FUZZ_DISK");
    g_file = std::string(disk ? disk : "/tmp") + "/video-fuzz-" + std::to_string(getpid());
    if (const char *seeds = getenv("KESMOR_FUZZ_SEEDS"))
        write_seeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(g_file.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        fail("cannot write", g_file);
    sim::reset();
    sim::FilePlay how;
    how.block_bytes = 1;
    std::string error;
    if (!sim::play_file(g_file, how, &error)) {
        if (error.empty())
            fail("refused without a message", "");
        return 0;
    }
    uint32_t total = sim::play_info().totalBlock;
    if (total == 0 || total > size)
        fail("blocks beyond the file", std::to_string(total));
    // Forward, back, and the same place twice: every path of the decoder.
    const uint32_t eighths[] = {0, 3, 1, 7, 8, 2, 2, 5, 4};
    for (uint32_t e : eighths) {
        TAP_Hdd_ChangePlaybackPos(uint32_t(uint64_t(total) * e / 8));
        // The picture the screen composes from, without the composing.
        if (!host::video_picture())
            fail("no picture while a file plays", sim::video_problem());
        sim::VideoStats s = sim::video_stats();
        if (s.last_packets > sim::kVideoPacketBudget)
            fail("over the packet budget", std::to_string(s.last_packets));
        uint64_t screen = uint64_t(sim::kScreenW) * sim::kScreenH;
        if (s.cached_bytes > host::video::Decoder::kCachedPictures * screen * 3 / 2 + screen * 4)
            fail("more pictures kept than allowed", std::to_string(s.cached_bytes));
    }
    sim::reset(); // closes the file
    return 0;
}
