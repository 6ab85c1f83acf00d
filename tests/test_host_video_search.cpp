// A search through the module over a real video file: after every jump
// the picture under the OSD is the frame at the position the jump window
// reports.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "main.h"
#include "remote_keys.h"

#ifdef KESMOR_TEST_CLIPS
#include "clip.h"

namespace
{

int shown()
{
    return clips::read_number([](int x, int y) { return sim::screen_pixel(x, y); });
}

// A value of the jump window (row 2: "place:") in seconds,
// as last drawn; false when no window shows.
bool window_value(int row, int *seconds)
{
    bool found = false;
    for (const sim::Region &r : sim::regions())
        for (const sim::Text &t : sim::texts(r.handle))
            if (t.y == 20 * row + 6 && t.x != 6 && t.text.find(':') != std::string::npos) {
                int minutes = std::atoi(t.text.c_str() + 1);
                int secs = std::atoi(t.text.c_str() + t.text.find(':') + 1);
                *seconds = (t.text[0] == '-' ? -1 : 1) * (minutes * 60 + secs);
                found = true;
            }
    return found;
}

struct Search {
    const char *name;
    clips::Recipe recipe;
    bool in_progress;
};

void PrintTo(const Search &s, std::ostream *os)
{
    *os << s.name;
}

class VideoSearch : public HostTest, public ::testing::WithParamInterface<Search>
{
};

TEST_P(VideoSearch, EveryJumpShowsTheFrameAtThePositionReached)
{
    const Search &s = GetParam();
    std::string error;
    std::string path = clips::cached(test_out_dir() + "/clips", s.recipe, &error);
    ASSERT_FALSE(path.empty()) << error;
    sim::FilePlay how;
    how.start_ms = 40000;
    how.block_bytes = 1;
    how.in_progress = s.in_progress;
    how.recorded_seconds = 200;
    ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
    sim::set_paused(true);
    TAP_Osd_Sync();
    int start = shown();
    ASSERT_NEAR(start, 40 * s.recipe.fps, 1);

    // The module counts floor(blocks / whole seconds) blocks per second;
    // its seconds stray from the file's by that rounding.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    double exact_bps = s.in_progress ? std::floor(double(st.st_size) / s.recipe.seconds)
                                     : double(st.st_size) * 1000 / sim::video_stats().length_ms;
    double module_bps = std::floor(double(st.st_size) / s.recipe.seconds);
    double stray = 1 - module_bps / exact_bps;

    double base = sim::current_block();
    const uint32_t keys[] = {rc::RIGHT, rc::RIGHT, rc::LEFT, rc::UNDO, rc::UNDO, rc::LEFT,
                             rc::LEFT,  rc::RIGHT, rc::UP,   rc::DOWN, rc::UNDO};
    for (uint32_t key : keys) {
        TAP_EventHandler(EVT_KEY, key, 0);
        int offset = 0;
        ASSERT_TRUE(window_value(2, &offset)) << "a jump window after key " << std::hex << key;
        // The module places the playback within a second of the place it
        // shows (one second beyond it in the direction of travel, unless
        // clamped); where it went, in its own seconds, picks the frame.
        double at = (double(sim::current_block()) - base) / module_bps;
        EXPECT_NEAR(at, offset, 1.0 + 1e-9) << "after key " << std::hex << key;
        double frames = 1 + std::fabs(at) * stray * s.recipe.fps;
        EXPECT_NEAR(shown(), start + at * s.recipe.fps, frames)
            << "at " << at << " s after key " << std::hex << key;
        EXPECT_LE(sim::video_stats().last_packets, sim::kVideoPacketBudget);
    }
}

// With the host's own block size a file of a low bit rate still has
// enough blocks per second that the module's whole number of them keeps a
// jump true to its seconds: Right moves the picture by 3:00 (and the one
// second beyond) to within one percent.
TEST_F(HostTest, DefaultBlockSizeKeepsAJumpTrueToItsSeconds)
{
    clips::Recipe recipe = clips::broadcast(240);
    std::string error;
    std::string path = clips::cached(test_out_dir() + "/clips", recipe, &error);
    ASSERT_FALSE(path.empty()) << error;
    sim::FilePlay how;
    how.start_ms = 40000;
    ASSERT_TRUE(sim::play_file(path, how, &error)) << error;
    sim::set_paused(true);
    TAP_Osd_Sync();
    int start = shown();
    TAP_EventHandler(EVT_KEY, rc::RIGHT, 0);
    double want = 181.0 * recipe.fps;
    EXPECT_NEAR(shown() - start, want, 0.01 * want + 1);
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoSearch,
                         ::testing::Values(Search{"broadcast", clips::broadcast(240), false},
                                           Search{"download", clips::download(240), false},
                                           Search{"growing", clips::broadcast(240), true}),
                         [](const ::testing::TestParamInfo<Search> &p) {
                             return std::string(p.param.name);
                         });

} // namespace

#endif // KESMOR_TEST_CLIPS
