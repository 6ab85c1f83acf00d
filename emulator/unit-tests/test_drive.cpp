// The emulator's drive as the page sees it: what plays (its rate, whether
// it grows, how far short of its end a jump stops and what a jump may
// reach, the file's name) as the session reports it, and the base of a
// running search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app.h"
#include "drive.h"
#include "sim.h"
#ifdef KESMOR_HAVE_CLIPS
#include "clip.h"
#endif

namespace
{

class Drive : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(drive.start(TEST_MODULE, &error)) << error;
    }
    void step(const std::string &line)
    {
        std::string error;
        ASSERT_TRUE(drive.step(line, &error)) << line << ": " << error;
    }
    emu::Drive drive;
};

TEST_F(Drive, ReportsWhatPlaysAsTheSessionSetItUp)
{
    step("play growing 1 7 600 50 at 1000");
    EXPECT_EQ(drive.blocks_per_second(), 50u);
    EXPECT_TRUE(drive.growing());
    EXPECT_EQ(drive.end_margin(), 1u);
    EXPECT_EQ(drive.reach(), 599u);
    EXPECT_EQ(drive.file(), "");
    step("play recording 60:00 360000 at 120000");
    EXPECT_EQ(drive.blocks_per_second(), 100u);
    EXPECT_FALSE(drive.growing());
    EXPECT_EQ(drive.end_margin(), 5u);
    EXPECT_EQ(drive.reach(), 3595u);
}

// The base is where the search began; later jumps of it leave it there.
TEST_F(Drive, SearchBaseStaysWhereTheSearchBegan)
{
    step("play recording 60:00 360000 at 120000");
    step("key Right");
    size_t places = drive.places().size();
    ASSERT_GT(places, 0u);
    EXPECT_EQ(drive.search_base(), 120000u);
    step("key Right");
    EXPECT_EQ(drive.places().size(), places + 1);
    EXPECT_EQ(drive.search_base(), 120000u);
}

// The viewer's remote, as the session keeps it, also over a restart.
TEST_F(Drive, RemoteAsTheLastRemoteStepSetIt)
{
    EXPECT_EQ(drive.remote(), app::REMOTE_71XX);
    step("remote 24XX");
    EXPECT_EQ(drive.remote(), app::REMOTE_24XX);
    step("restart");
    EXPECT_EQ(drive.remote(), app::REMOTE_24XX);
    step("remote 71XX");
    EXPECT_EQ(drive.remote(), app::REMOTE_71XX);
}

#ifdef KESMOR_HAVE_CLIPS
TEST_F(Drive, NamesTheFilePlayedWithoutItsFolder)
{
    std::string error;
    clips::Recipe recipe = clips::broadcast(20);
    recipe.width = 64;
    recipe.height = 48;
    mkdir(TEST_OUT, 0755);
    mkdir(TEST_OUT "/clips", 0755);
    std::string clip = clips::cached(TEST_OUT "/clips", recipe, &error);
    ASSERT_FALSE(clip.empty()) << error;
    step("play file " + clip + " growing 1 7 10");
    EXPECT_EQ(drive.file(), clip.substr(clip.rfind('/') + 1));
    EXPECT_TRUE(drive.growing());
    EXPECT_EQ(drive.end_margin(), 1u);
}
#endif

} // namespace
