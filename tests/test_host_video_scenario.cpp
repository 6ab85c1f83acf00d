// The runner's step that plays a video file: a scenario over a made clip
// whose screenshots show the frames the jumps reached, and a file that
// cannot be played failing the step with the reason.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "runner.h"

#ifdef KESMOR_TEST_CLIPS
#include "clip.h"
#endif

namespace
{

class VideoScenario : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        session.set_trace([](const std::string &) {});
        session.set_out_dir(test_out_dir() + "/video-scenario");
        std::string error;
        ASSERT_TRUE(session.load(KESMOR_MODULE_FILE, &error)) << error;
    }
    runner::Session session;
};

TEST_F(VideoScenario, AFileThatCannotBePlayedFailsTheStepWithTheReason)
{
    std::string path = test_out_dir() + "/no-such-clip.ts";
    runner::Outcome o = session.run("missing.scn", "start\nplay file " + path + "\n");
    EXPECT_EQ(o.code, runner::RUN_FAILED);
    EXPECT_NE(o.message.find(path), std::string::npos) << o.message;
    o = session.step("play file x.ts growing 5 1 10");
    EXPECT_EQ(o.code, runner::RUN_BAD_INPUT);
    EXPECT_NE(o.message.find("slot 5 is not one of 0 to 4"), std::string::npos) << o.message;
    o = session.step("play file x.ts at 1:75");
    EXPECT_EQ(o.code, runner::RUN_BAD_INPUT);
}

#ifdef KESMOR_TEST_CLIPS

int frame_in(const std::string &png)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str()))
        return -2;
    image.format = PNG_FORMAT_BGRA; // as ARGB words on this machine
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (image.width != 720 || image.height != 576 ||
        !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return -2;
    return clips::read_number([&](int x, int y) { return pixels[size_t(y) * 720 + x]; });
}

TEST_F(VideoScenario, ScreenshotsShowTheFramesTheJumpsReached)
{
    std::string error;
    std::string clip = clips::cached(test_out_dir() + "/clips", clips::broadcast(240), &error);
    ASSERT_FALSE(clip.empty()) << error;
    runner::Outcome o = session.run("file.scn", "start\n"
                                                "play file " +
                                                    clip +
                                                    " at 0:40 blocksize 1\n"
                                                    "pause on\n"
                                                    "screenshot 01-playing\n"
                                                    "key Right\n"
                                                    "expect window +3:00 \" 1:30\" +3:00\n"
                                                    "screenshot 02-right\n"
                                                    "key Left\n"
                                                    "screenshot 03-left\n"
                                                    "key undo\n"
                                                    "screenshot 04-undo\n");
    ASSERT_EQ(o.code, runner::RUN_OK) << o.message;
    ASSERT_EQ(session.screenshots().size(), 4u);
    // 40 s in; Right stands at +181 s, Left (by the next step, 90 s) at
    // +89 s, one second short of its place +90, and undo at +181 s again;
    // 25 frames per second.
    const int frames[] = {1000, 1000 + 181 * 25, 1000 + 89 * 25, 1000 + 181 * 25};
    for (size_t k = 0; k < 4; k++)
        EXPECT_NEAR(frame_in(session.screenshots()[k]), frames[k], 1) << session.screenshots()[k];
}

#endif

} // namespace
