// The step that plays a video file: the file's length and size make the
// item played, and its frames show under the OSD (screenshots included).
//
//   play file <path> [at <min>:<sec>] [growing <slot> <id> <seconds>]
//                    [blocksize <bytes>]
//
// "growing": a recording in progress on that slot, with that many seconds
// recorded at first, growing one second per second up to the file's end.
// "blocksize": bytes of the file per block (sim::kFileBlockBytes unless given).
// A path is taken as written, from the folder tap_run runs in.
#include <cstdio>

#include "script.h"
#include "sim.h"

namespace runner
{
namespace
{

bool read_start_time(Parser &p, size_t i, uint32_t *ms)
{
    unsigned minutes = 0, seconds = 0;
    char rest = 0;
    if (std::sscanf(p.w[i].c_str(), "%u:%u%c", &minutes, &seconds, &rest) != 2 || minutes > 65535 ||
        seconds > 59)
        return p.fail(quoted(p.w[i]) + " is no time <minutes>:<seconds>");
    *ms = (minutes * 60 + seconds) * 1000;
    return true;
}

bool read_option(Parser &p, size_t *i, sim::FilePlay *how)
{
    size_t option = 0;
    if (!p.choice(*i, {"at", "growing", "blocksize"}, "word here", &option))
        return false;
    size_t values = option == 1 ? 3 : 1;
    if (*i + values >= p.w.size())
        return p.fail("\"" + p.w[*i] + "\" needs " + std::to_string(values) + " value(s)");
    uint32_t v[3] = {0, 0, 0};
    if (option == 0 && !read_start_time(p, *i + 1, &how->start_ms))
        return false;
    for (size_t k = 0; option != 0 && k < values; k++)
        if (!p.number(*i + 1 + k, &v[k]))
            return false;
    if (option == 1) {
        if (v[0] > 4)
            return p.fail("slot " + p.w[*i + 1] + " is not one of 0 to 4");
        if (v[1] > 65535)
            return p.fail("id " + p.w[*i + 2] + " is above 65535");
        how->in_progress = true;
        how->slot = static_cast<uint8_t>(v[0]);
        how->id = static_cast<uint16_t>(v[1]);
        how->recorded_seconds = v[2];
    } else if (option == 2) {
        if (v[0] == 0)
            return p.fail("a block holds at least one byte");
        how->block_bytes = v[0];
    }
    *i += 1 + values;
    return true;
}

} // namespace

bool read_play_file(Parser &p, Action *a)
{
    if (p.w.size() < 3 || p.w[2].empty())
        return p.fail("the video file's path is missing");
    std::string path = p.w[2];
    sim::FilePlay how;
    for (size_t i = 3; i < p.w.size();)
        if (!read_option(p, &i, &how))
            return false;
    *a = [path, how](Run &run, std::string *seen) {
        std::string error;
        if (!sim::play_file(path, how, &error)) {
            *seen = "a video file played, but " + error;
            return false;
        }
        const TYPE_PlayInfo &info = sim::play_info();
        uint32_t seconds = uint32_t(sim::video_stats().length_ms / 1000);
        uint32_t recorded = how.recorded_seconds < 1 ? 1 : how.recorded_seconds;
        recorded = recorded < seconds ? recorded : seconds;
        run.bps = info.totalBlock / (how.in_progress ? recorded : seconds);
        run.growing = how.in_progress;
        run.file = path;
        char length[16];
        std::snprintf(length, sizeof length, "%u:%02u", seconds / 60, seconds % 60);
        run.print("play file " + path + ": " + length + ", " + std::to_string(info.totalBlock) +
                  " blocks" + (how.in_progress ? " recorded so far" : "") + ", from " +
                  position(run, info.currentBlock));
        return true;
    };
    return true;
}

} // namespace runner
