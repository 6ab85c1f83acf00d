// Virtual time, the host's state and what the simulated receiver plays.
#include <cstring>

#include "fixture.h"

namespace
{

using HostTime = HostTest;
using HostPlay = HostTest;

// Tells whether the bytes from offset from up to, but not including, to all equal value; an empty
// range gives true. The tests fill a record with 0xEE first, so a byte the host left unwritten is
// found.
bool all_bytes(const void *record, size_t from, size_t to, uint8_t value)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(record);
    for (size_t k = from; k < to; k++)
        if (bytes[k] != value)
            return false;
    return true;
}

TEST_F(HostTime, WaitsMoveTheTickWhichWrapsAtTwoToThe32)
{
    EXPECT_EQ(TAP_GetTick(), 0u);
    sim::play_recording(60, 0, 360000, 1000);
    // Placed 0x100 ticks before the wrap, so the delay of 0x180 crosses it and ends at 0x80.
    sim::set_tick(0xFFFFFF00u);
    EXPECT_EQ(sim::current_block(), 1000u) << "setting the tick does not play";
    TAP_Delay(0x180);
    EXPECT_EQ(TAP_GetTick(), 0x80u);
    TAP_Sleep(20);
    EXPECT_EQ(sim::tick(), 0x94u);
    // The two waits add up to 0x180 + 20 = 0x194 ticks. The position counts on through the wrap
    // because it follows the time passed, not the tick's value.
    EXPECT_EQ(sim::current_block(), 1000u + 0x194u) << "waiting plays on, 1 block per tick";
}

TEST_F(HostTime, StateIsReportedAndExitIsRemembered)
{
    // Neither 9 is an expected answer, so both values must really be written by the call.
    uint32_t state = 9, sub = 9;
    TAP_GetState(&state, &sub);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(sub, 0x1fu);
    sim::set_state(2, 7);
    TAP_GetState(&state, &sub);
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(sub, 7u);
    EXPECT_FALSE(sim::exited());
    TAP_Exit();
    EXPECT_TRUE(sim::exited());
    sim::reset();
    EXPECT_FALSE(sim::exited());
}

TEST_F(HostPlay, FinishedRecordingAdvancesWithExactCarryAndStopsAtItsEnd)
{
    // 1 min 40 s is 100 seconds for 50 blocks. Each advance of 100 ticks is one second: after
    // three the position is 1.5, reported as 1, and the carried half makes 2 on the fourth.
    sim::play_recording(1, 40, 50, 0); // half a block per second
    for (int k = 0; k < 3; k++)
        sim::advance(100);
    EXPECT_EQ(sim::current_block(), 1u);
    sim::advance(100);
    EXPECT_EQ(sim::current_block(), 2u);

    sim::play_recording(60, 0, 360000, 1000); // 100 blocks per second
    // A hundred steps of one tick must give the same as one step of a hundred, with nothing lost
    // to rounding.
    for (int k = 0; k < 100; k++)
        sim::advance(1);
    EXPECT_EQ(sim::current_block(), 1100u);
    sim::set_paused(true);
    sim::advance(500);
    EXPECT_EQ(sim::current_block(), 1100u);
    sim::set_paused(false);
    // Added in 32 bits, 1100 + 0xFFFFFFFF would wrap to 1099; the position must stop at the
    // recording's last block instead.
    sim::advance(0xFFFFFFFFu);
    EXPECT_EQ(sim::current_block(), 360000u);
}

TEST_F(HostPlay, RecordingsInProgressGrowPlayedOrNot)
{
    // Slot 0 records service 5, 600 seconds so far at 100 blocks per second, and is played from
    // block 1000. Its total is seconds times rate.
    sim::play_in_progress(0, 5, 600, 100, 1000);
    // This slot records but is not played, to show that growth does not depend on playback.
    sim::set_slot(3, 9, 10, 20);
    sim::advance(250);
    TYPE_RecInfo rec;
    TAP_Hdd_GetRecInfo(0, &rec);
    EXPECT_EQ(rec.svcId, 5);
    // 250 ticks are 2.5 seconds; only whole seconds count, so 600 becomes 602 and the blocks 602 *
    // 100.
    EXPECT_EQ(rec.duration, 602u);
    EXPECT_EQ(rec.totalBlock, 60200u);
    TAP_Hdd_GetRecInfo(3, &rec);
    EXPECT_EQ(rec.duration, 12u);
    sim::advance(50); // the carried half second completes one
    TAP_Hdd_GetRecInfo(3, &rec);
    EXPECT_EQ(rec.duration, 13u);
    TYPE_PlayInfo info;
    TAP_Hdd_GetPlayInfo(&info);
    EXPECT_EQ(info.totalBlock, 60300u);
    // 300 ticks in all at 100 blocks per second move the position by 300.
    EXPECT_EQ(info.currentBlock, 1300u);

    // 100 seconds at 10 blocks are 1000, so the position starts level with the total. Ten seconds
    // later both are 1100.
    sim::play_in_progress(1, 6, 100, 10, 1000); // at the live edge
    sim::advance(1000);
    EXPECT_EQ(sim::current_block(), 1100u) << "never ahead of what is recorded";
    EXPECT_EQ(sim::play_info().totalBlock, 1100u);

    // The slot goes on to record another service: the item played is
    // finished at what it had.
    sim::set_slot(1, 7, 200, 10);
    // Slot 1 now holds 200 * 10 blocks of service 7; none of that, nor its further growth, may
    // reach the item being played.
    sim::advance(500);
    EXPECT_EQ(sim::play_info().totalBlock, 1100u);
}

// One state to report: play sets it up, and mode and id are the playMode and svcId expected from
// it.
struct ModeCase {
    const char *name;
    void (*play)();
    uint8_t mode;
    uint16_t id;
};

// Makes failures name the case, as the struct's raw bytes would say little.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class HostPlayModes : public HostTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(HostPlayModes, PlayInfoFillsTheWholeRecordEveryCall)
{
    GetParam().play();
    TYPE_PlayInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(TAP_Hdd_GetPlayInfo(&info), 1);
    EXPECT_EQ(info.playMode, GetParam().mode);
    EXPECT_EQ(info.svcId, GetParam().id);
    // The OR is zero only if all three fields are.
    EXPECT_EQ(info.trickMode | info.reserved2 | info.subMode, 0);
    // The offsets come from the struct itself, so the reserved bytes are checked right up to byte
    // 12 here and to the record's end below.
    EXPECT_TRUE(all_bytes(&info, offsetof(TYPE_PlayInfo, reserved9), 12, 0));
    EXPECT_TRUE(all_bytes(&info, offsetof(TYPE_PlayInfo, reserved20), sizeof info, 0));
}

// Slots 0 and 3 report mode 4 but slot 4 reports 3. A finished recording reports id 1, while a
// slot gives the service it records.
INSTANTIATE_TEST_SUITE_P(
    Items, HostPlayModes,
    ::testing::Values(ModeCase{"nothing", [] { sim::play_nothing(); }, 0, 0},
                      ModeCase{"finished", [] { sim::play_recording(3, 7, 500, 1); }, 2, 1},
                      ModeCase{"slot0", [] { sim::play_in_progress(0, 40, 9, 9, 0); }, 4, 40},
                      ModeCase{"slot3", [] { sim::play_in_progress(3, 41, 9, 9, 0); }, 4, 41},
                      ModeCase{"slot4", [] { sim::play_in_progress(4, 42, 9, 9, 0); }, 3, 42}),
    [](const ::testing::TestParamInfo<ModeCase> &p) { return std::string(p.param.name); });

TEST_F(HostPlay, FinishedRecordingReportsItsDurationAndBlocks)
{
    sim::play_recording(61, 59, 1234, 77);
    TYPE_PlayInfo info;
    TAP_Hdd_GetPlayInfo(&info);
    EXPECT_EQ(info.durationMin, 61);
    EXPECT_EQ(info.durationSec, 59);
    EXPECT_EQ(info.currentBlock, 77u);
    EXPECT_EQ(info.totalBlock, 1234u);
}

TEST_F(HostPlay, RecInfoOfAnIdleOrUnknownSlotIsAllZero)
{
    // Slot 2 is busy, so an answer taken from the wrong slot would not be all zero.
    sim::set_slot(2, 3, 50, 10);
    for (uint8_t slot : {uint8_t(1), uint8_t(5), uint8_t(255)}) {
        TYPE_RecInfo rec;
        std::memset(&rec, 0xEE, sizeof rec);
        TAP_Hdd_GetRecInfo(slot, &rec);
        EXPECT_TRUE(all_bytes(&rec, 0, sizeof rec, 0)) << "slot " << int(slot);
    }
}

TEST_F(HostPlay, ChangingThePositionClampsAndIsCounted)
{
    sim::play_recording(10, 0, 6000, 0);
    EXPECT_EQ(TAP_Hdd_ChangePlaybackPos(2500), 1);
    EXPECT_EQ(sim::current_block(), 2500u);
    TAP_Hdd_ChangePlaybackPos(999999);
    EXPECT_EQ(sim::current_block(), 6000u);
    // The clamped request counts as well as the exact one.
    EXPECT_EQ(sim::change_count(), 2u);
    TAP_ExitNormal();
    TAP_ExitNormal();
    TAP_EnterNormal();
    // Two exits less one entry leave a depth of 1.
    EXPECT_EQ(sim::normal_depth(), 1);
}

TEST_F(HostPlay, PokedRecordHoldsUntilTimeMovesTheModel)
{
    sim::play_in_progress(2, 8, 100, 10, 500);
    // play_info gives access to the host's own record, so a test can write values the model would
    // not produce.
    sim::play_info().totalBlock = 7;
    sim::play_info().trickMode = 3;
    TYPE_PlayInfo info;
    TAP_Hdd_GetPlayInfo(&info);
    EXPECT_EQ(info.totalBlock, 7u);
    sim::advance(100);
    TAP_Hdd_GetPlayInfo(&info);
    // One second on, the total is 101 * 10 and the position 500 + 10; the poked 7 is overwritten,
    // not added to.
    EXPECT_EQ(info.totalBlock, 1010u) << "the slot's total is written again";
    EXPECT_EQ(info.trickMode, 3) << "what the model does not own stays";
    EXPECT_EQ(info.currentBlock, 510u);

    sim::play_info().currentBlock = 0xFFFFFFFFu; // no position: nothing moves
    sim::advance(100);
    EXPECT_EQ(sim::current_block(), 0xFFFFFFFFu);
}

} // namespace
