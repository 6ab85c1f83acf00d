// Playback positioning against the simulated receiver: capture of the
// geometry, moves in seconds with their clamps, slot choice and refusals.
#include <ostream>
#include <string>

#include "fixture.h"
#include "jump.h"

namespace
{

using Jump = HostTest;

// A finished recording of 60:00 with 360000 blocks (100 per second).
void hour_recording(uint32_t current)
{
    sim::play_recording(60, 0, 360000, current);
}

struct MoveCase {
    uint32_t current; // block at capture
    int asked;        // seconds
    uint32_t block;   // where the playback goes
    int reached;      // seconds reported back
};

void PrintTo(const MoveCase &c, std::ostream *os)
{
    *os << "from " << c.current << " ask " << c.asked << "s";
}

class JumpMove : public HostTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(JumpMove, MovesAndClampsToTheItem)
{
    const MoveCase &c = GetParam();
    hour_recording(c.current);
    ASSERT_EQ(jump_base(), 1);
    int seconds = c.asked;
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), c.block);
    EXPECT_EQ(seconds, c.reached);
    EXPECT_EQ(sim::normal_depth(), 0);
    EXPECT_TRUE(sim::sys_osd_element1_on());
}

INSTANTIATE_TEST_SUITE_P(Cases, JumpMove,
                         ::testing::Values(MoveCase{1000, 181, 19100, 181},     // inside
                                           MoveCase{1000, -181, 0, -10},        // before start
                                           MoveCase{1050, -181, 0, -11},        // truncation
                                           MoveCase{1050, -10, 50, -10},        // all whole seconds
                                           MoveCase{1000, 3600, 359500, 3585},  // past the end
                                           MoveCase{1000, 0, 1000, 0},          // stays
                                           MoveCase{0xFFFFFFFFu, 0, 0, 0},      // no position
                                           MoveCase{359800, 0, 359500, 0},      // base beyond end
                                           MoveCase{359800, -3595, 0, -3595})); // exactly to 0

TEST_F(Jump, CaptureRefusesWhatCannotBeMeasured)
{
    sim::play_nothing();
    EXPECT_EQ(jump_base(), 0);

    sim::play_recording(0, 0, 360000, 1000); // zero duration
    EXPECT_EQ(jump_base(), 0);
    int seconds = 10;
    EXPECT_EQ(jump_set(&seconds), 0);

    hour_recording(1000);
    sim::play_info().subMode = 1; // byte 3
    EXPECT_EQ(jump_base(), 0);
    hour_recording(1000);
    sim::play_info().trickMode = 1; // byte 1
    EXPECT_EQ(jump_base(), 0);
    EXPECT_EQ(sim::change_count(), 0u);
}

TEST_F(Jump, FewerBlocksThanSecondsCapturesButNeverMoves)
{
    sim::play_recording(1, 40, 50, 10);
    EXPECT_EQ(jump_base(), 1);
    sim::calls_clear();
    int seconds = 5;
    EXPECT_EQ(jump_set(&seconds), 0);
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(sim::count("TAP_ExitNormal"), 0u);
    EXPECT_EQ(sim::change_count(), 0u);
}

TEST_F(Jump, ByteThreeMattersOnlyAtCaptureByteOneAlways)
{
    hour_recording(1000);
    ASSERT_EQ(jump_base(), 1);
    sim::play_info().subMode = 1;
    int seconds = 10;
    EXPECT_EQ(jump_set(&seconds), 1);
    sim::play_info().trickMode = 1;
    sim::calls_clear();
    EXPECT_EQ(jump_set(&seconds), 0);
    EXPECT_EQ(sim::count("TAP_SysOsdControl"), 0u); // host untouched
}

TEST_F(Jump, ChangedPlayModeRefusesWithoutTouchingTheHost)
{
    hour_recording(1000);
    ASSERT_EQ(jump_base(), 1);
    sim::play_nothing();
    sim::calls_clear();
    int seconds = 10;
    EXPECT_EQ(jump_set(&seconds), 0);
    EXPECT_EQ(sim::count("TAP_SysOsdControl") + sim::count("TAP_ExitNormal") +
                  sim::count("TAP_Hdd_ChangePlaybackPos"),
              0u);
}

TEST_F(Jump, OtherRecordingRefusesAfterRestoringNormalState)
{
    hour_recording(1000);
    ASSERT_EQ(jump_base(), 1);
    sim::play_recording(30, 0, 180000, 500); // same play mode, other blocks
    sim::calls_clear();
    int seconds = 10;
    EXPECT_EQ(jump_set(&seconds), 0);
    EXPECT_EQ(sim::count("TAP_Hdd_ChangePlaybackPos"), 0u);
    EXPECT_EQ(sim::count("TAP_EnterNormal"), 1u);
    EXPECT_EQ(sim::normal_depth(), 0);
    EXPECT_TRUE(sim::sys_osd_element1_on());
    EXPECT_EQ(sim::current_block(), 500u);
}

TEST_F(Jump, InProgressTakesTheLowestMatchingSlot)
{
    sim::set_slot(0, 11, 500, 100);
    sim::set_slot(1, 12, 500, 100);
    sim::play_in_progress(2, 7, 1000, 100, 5000);
    ASSERT_EQ(jump_base(), 1);
    int seconds = 100000; // far past the end
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), 99900u); // one second short of 100000
    EXPECT_EQ(seconds, (99900 - 5000) / 100);
    sim::calls_clear();
    seconds = 0;
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::count("TAP_Hdd_GetRecInfo(2, p)"), 1u) << "the check reads the captured slot";

    // With slot 1 matching too, slot 1 is the one captured: clearing it
    // makes the next move refuse although slot 2 still records the item.
    sim::set_slot(1, 7, 1000, 100);
    ASSERT_EQ(jump_base(), 1);
    sim::clear_slot(1);
    EXPECT_EQ(jump_set(&seconds), 0);
}

TEST_F(Jump, SlotFourAndRefusedSlots)
{
    sim::play_in_progress(4, 9, 200, 50, 100); // play mode 3
    EXPECT_EQ(sim::play_info().playMode, 3);
    EXPECT_EQ(jump_base(), 1);

    sim::play_in_progress(4, 9, 200, 50, 100);
    sim::set_slot(4, 10, 200, 50); // slot 4 records something else
    EXPECT_EQ(jump_base(), 0);

    sim::play_in_progress(1, 9, 200, 50, 100);
    sim::clear_slot(1); // no slot among 0..3 matches
    EXPECT_EQ(jump_base(), 0);
}

TEST_F(Jump, RecordingThatStopsRecordingRefusesMoves)
{
    sim::play_in_progress(0, 3, 600, 100, 1000);
    ASSERT_EQ(jump_base(), 1);
    sim::set_slot(0, 3, 0, 100); // recorded duration 0
    int seconds = 10;
    EXPECT_EQ(jump_set(&seconds), 0);
    EXPECT_EQ(sim::normal_depth(), 0);
}

TEST_F(Jump, GrowingRecordingKeepsTheCapturedEnd)
{
    sim::play_in_progress(3, 21, 1000, 100, 90000);
    ASSERT_EQ(jump_base(), 1);
    sim::advance(100 * 60); // one more minute recorded
    int seconds = 5000;
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), 99900u);
    EXPECT_EQ(seconds, (99900 - 90000) / 100);
}

TEST_F(Jump, ClearForgetsTheGeometry)
{
    hour_recording(1000);
    ASSERT_EQ(jump_base(), 1);
    jump_clear();
    int seconds = 10;
    EXPECT_EQ(jump_set(&seconds), 0);
    EXPECT_EQ(sim::change_count(), 0u);
}

} // namespace
