// What the session reports as playing after each kind of play step: the
// rate, whether it grows, how far short of its end a jump stops and what a
// jump may reach; and where the running search began.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "runner.h"
#include "sim.h"
#ifdef KESMOR_HAVE_CLIPS
#include "clip.h"
#endif

namespace
{

struct PlayCase {
    const char *step;
    uint32_t blocks_per_second;
    bool growing;
    uint32_t end_margin;
    uint32_t reach;
};

std::ostream &operator<<(std::ostream &out, const PlayCase &c)
{
    return out << c.step;
}

class Playing : public ::testing::TestWithParam<PlayCase>
{
};

TEST_P(Playing, AsTheStepSetItUp)
{
    runner::Session s;
    s.set_trace([](const std::string &) {});
    s.set_out_dir(KESMOR_RUNNER_OUT);
    std::string error;
    ASSERT_TRUE(s.load(KESMOR_MODULE_FILE, &error)) << error;
    // Something else plays first, so that every field must change.
    ASSERT_EQ(s.step("play growing 2 9 300 40 at 100").code, runner::RUN_OK);
    ASSERT_EQ(s.step("play recording 10:00 30000 at 0").code, runner::RUN_OK);
    ASSERT_EQ(s.step(GetParam().step).code, runner::RUN_OK);
    runner::Playing p = s.playing();
    EXPECT_EQ(p.blocks_per_second, GetParam().blocks_per_second);
    EXPECT_EQ(p.growing, GetParam().growing);
    EXPECT_EQ(p.end_margin, GetParam().end_margin);
    EXPECT_EQ(p.reach, GetParam().reach);
    EXPECT_EQ(p.file, "");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Playing,
    ::testing::Values(PlayCase{"play recording 60:00 360000 at 0", 100, false, 5, 3595},
                      PlayCase{"play growing 1 7 600 50 at 0", 50, true, 1, 599},
                      PlayCase{"play nothing", 0, false, 5, 0}));

TEST(PlayingAfterRestart, NothingPlaysUntilAPlayStep)
{
    runner::Session s;
    s.set_trace([](const std::string &) {});
    s.set_out_dir(KESMOR_RUNNER_OUT);
    std::string error;
    ASSERT_TRUE(s.load(KESMOR_MODULE_FILE, &error)) << error;
    ASSERT_EQ(s.step("play growing 1 7 600 50 at 0").code, runner::RUN_OK);
    ASSERT_EQ(s.step("restart").code, runner::RUN_OK);
    EXPECT_EQ(s.playing().blocks_per_second, 0u);
    EXPECT_FALSE(s.playing().growing);
}

// What a jump may reach, and where the running search began, as the
// session reports them while time passes and the search goes on.
class Reach : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s.set_trace([](const std::string &) {});
        s.set_out_dir(KESMOR_RUNNER_OUT);
        std::string error;
        ASSERT_TRUE(s.load(KESMOR_MODULE_FILE, &error)) << error;
        step("start");
#if KESMOR_MODULE_EXPORTS_ALL
        ASSERT_TRUE(s.search().readable);
#else
        ASSERT_FALSE(s.search().readable);
        GTEST_SKIP() << "the receiver's build exports only its entry points and identity: "
                        "no search can be known";
#endif
    }
    void step(const std::string &line)
    {
        ASSERT_EQ(s.step(line).code, runner::RUN_OK) << line;
    }
    runner::Session s;
};

// A recording still being recorded grows while it plays; the module keeps
// the end it captured when the search began, until the search is over.
TEST_F(Reach, AGrowingRecordingKeepsTheEndCapturedWhenTheSearchBegan)
{
    step("play growing 1 7 600 50 at 1000");
    EXPECT_EQ(s.playing().reach, 599u);
    step("wait 1000");
    EXPECT_EQ(s.playing().reach, 609u) << "no search: the end as it grows";
    EXPECT_TRUE(s.search().places.empty());
    uint32_t block = sim::current_block();
    step("key Right");
    ASSERT_FALSE(s.search().places.empty());
    EXPECT_EQ(s.search().base_block, block);
    step("wait 1000");
    EXPECT_EQ(s.playing().reach, 609u) << "the search keeps its captured end";
    step("key Left");
    EXPECT_EQ(s.playing().reach, 609u);
    EXPECT_EQ(s.search().base_block, block) << "a later jump keeps the base";
    EXPECT_EQ(s.search().places.size(), 3u);
    step("key close");
    EXPECT_TRUE(s.search().places.empty());
    EXPECT_EQ(s.playing().reach, 619u) << "the search is over: the end as it grows";
    step("restart");
    EXPECT_EQ(s.search().base_block, 0u) << "a restart forgets the last search";
}

// A finished recording's end stays where it is: five seconds short of it,
// with a search or without one.
TEST_F(Reach, AFinishedRecordingReachesFiveSecondsShortOfItsEnd)
{
    step("play recording 60:00 360000 at 120000");
    EXPECT_EQ(s.playing().reach, 3595u);
    step("key Right");
    ASSERT_FALSE(s.search().places.empty());
    EXPECT_EQ(s.search().base_block, 120000u);
    EXPECT_EQ(s.playing().reach, 3595u);
    step("play recording 10:00 60000 at 0");
    EXPECT_EQ(s.playing().reach, 595u) << "another item, finished: its own end";
}

#ifdef KESMOR_HAVE_CLIPS
// A video file: finished, or played while it is still being recorded.
TEST(PlayingFile, FinishedOrInProgressAsTheStepSays)
{
    std::string error;
    clips::Recipe recipe = clips::broadcast(20);
    recipe.width = 64;
    recipe.height = 48;
    mkdir(KESMOR_RUNNER_OUT, 0755);
    mkdir(KESMOR_RUNNER_OUT "/clips", 0755);
    std::string clip = clips::cached(KESMOR_RUNNER_OUT "/clips", recipe, &error);
    ASSERT_FALSE(clip.empty()) << error;
    runner::Session s;
    s.set_trace([](const std::string &) {});
    s.set_out_dir(KESMOR_RUNNER_OUT);
    ASSERT_TRUE(s.load(KESMOR_MODULE_FILE, &error)) << error;
    ASSERT_EQ(s.step("play file " + clip).code, runner::RUN_OK);
    EXPECT_EQ(s.playing().file, clip);
    EXPECT_FALSE(s.playing().growing);
    EXPECT_EQ(s.playing().end_margin, 5u);
    EXPECT_GT(s.playing().blocks_per_second, 0u);
    ASSERT_EQ(s.step("play file " + clip + " growing 1 7 10").code, runner::RUN_OK);
    EXPECT_TRUE(s.playing().growing);
    EXPECT_EQ(s.playing().end_margin, 1u);
    ASSERT_EQ(s.step("play nothing").code, runner::RUN_OK);
    EXPECT_EQ(s.playing().file, "");
    // Blocks so large that the file has fewer of them than seconds: no
    // jump could be told apart, so the host refuses it.
    struct stat st;
    ASSERT_EQ(stat(clip.c_str(), &st), 0);
    runner::Outcome o =
        s.step("play file " + clip + " blocksize " + std::to_string(st.st_size / 5));
    EXPECT_EQ(o.code, runner::RUN_FAILED);
    EXPECT_NE(o.message.find("fewer blocks"), std::string::npos) << o.message;
    EXPECT_EQ(s.playing().file, "");
}
#endif

} // namespace
