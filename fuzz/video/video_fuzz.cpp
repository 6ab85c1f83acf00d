// Fuzz target over damaged video files: any bytes are played as a file
// and shown at a spread of positions. Whatever the bytes, the host either
// refuses the file with a message or shows a picture at every position
// within the packet budget, and the memory sanitizers see no read outside
// what the decoder owns.
//
// KESMOR_FUZZ_SEEDS names a folder that receives two small clips (MPEG-2
// in a transport stream, and an MP4) at start-up, for the corpus.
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

void write_seeds(const std::string &dir)
{
    clips::Recipe ts = clips::broadcast(2);
    clips::Recipe mp4 = clips::download(3);
    for (clips::Recipe *s : {&ts, &mp4}) {
        s->width = 64;
        s->height = 48;
        s->gop = s->fps;
    }
    std::string error;
    if (!clips::make(dir + "/seed.ts", ts, &error) || !clips::make(dir + "/seed.mp4", mp4, &error))
        fail("no seed clips", error);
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
            fail("no picture while a file plays", "");
        sim::VideoStats s = sim::video_stats();
        if (s.last_packets > sim::kVideoPacketBudget)
            fail("over the packet budget", std::to_string(s.last_packets));
        if (s.cached_bytes > 8ull * sim::kScreenW * sim::kScreenH * 4)
            fail("more pictures kept than allowed", std::to_string(s.cached_bytes));
    }
    sim::reset(); // closes the file
    return 0;
}
