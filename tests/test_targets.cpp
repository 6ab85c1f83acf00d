// Results that must not depend on the target: the receiver is a 32-bit
// MIPS, the PC a 64-bit x86-64, and these programs run on both (the MIPS
// build under emulation) with the same expectations. Each case sits where
// the two differ: the width of long in a number conversion, block
// arithmetic beyond 2^31 that a 32-bit type would wrap, and the byte layout
// of a host record.
#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>

#include "fixture.h"
#include "jump.h"
#include "tapini.h"

namespace
{

// ---- settings numbers beyond 32 bits ---------------------------------------

// A value is read from all its digits in arithmetic that is the same on
// every target (a C library's unsigned long is 32 bits on the receiver and
// 64 on the PC), and a number beyond the 32-bit range never wraps: it is
// clamped to the setting's highest value when positive, its lowest when
// negative. The range here is that of the fixed-jump settings.
struct NumberCase {
    const char *name;
    const char *value;
    int32_t read;
};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.value;
}

class BigNumber : public HostTest, public ::testing::WithParamInterface<NumberCase>
{
};

constexpr int32_t kLowest = -59940;
constexpr int32_t kHighest = 59940;

TEST_P(BigNumber, ReadsTheSameOnEveryTarget)
{
    const NumberCase &c = GetParam();
    ASSERT_TRUE(
        sim::write_file("/ProgramFiles/Settings/kesmor.ini", std::string("n=") + c.value + "\r\n"));
    ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(INIGetInt("n", 7, kLowest, kHighest), c.read);
    INICloseFile();
}

const NumberCase kNumbers[] = {
    {"InRange", "-90", -90},
    {"TwelveDigitsWithZeros", "000000000180", 180},
    {"HighestSigned", "2147483647", kHighest},
    {"OneBeyondSigned", "2147483648", kHighest}, // a 32-bit reading turns it negative
    {"AllOnes", "4294967295", kHighest},         // a 32-bit reading gives -1
    {"FiveBillion", "5000000000", kHighest},     // a 64-bit reading gives 705032704
    {"ElevenDigits", "99999999999", kHighest},
    {"LeadingZeros", "00000000004294967297", kHighest}, // every digit is read
    {"LowestSigned", "-2147483648", kLowest},
    {"BelowLowestSigned", "-2147483649", kLowest}, // a 32-bit reading turns it positive
    {"MinusAllOnes", "-4294967295", kLowest},      // a 32-bit reading gives 1
    {"MinusBeyondUnsigned", "-4294967296", kLowest},
};

INSTANTIATE_TEST_SUITE_P(Values, BigNumber, ::testing::ValuesIn(kNumbers),
                         [](const ::testing::TestParamInfo<NumberCase> &i) {
                             return std::string(i.param.name);
                         });

// ---- block arithmetic beyond 2^31 -----------------------------------------

// A 10-hour recording of 40000 blocks per second: a jump of 59940 seconds
// is 2397600000 blocks, beyond 2^31. The target block is computed without
// wrapping on every target, so a long jump clamps at the end it points to.
struct WrapCase {
    const char *name;
    int asked;      // seconds
    uint32_t block; // where the playback goes
    int reached;    // seconds reported back
};

void PrintTo(const WrapCase &c, std::ostream *os)
{
    *os << c.asked << " s";
}

class BlockWrap : public HostTest, public ::testing::WithParamInterface<WrapCase>
{
};

using Targets = HostTest;

constexpr uint32_t kBps = 40000;
constexpr uint32_t kTotal = 36000u * kBps;     // 1440000000
constexpr uint32_t kLast = kTotal - 5u * kBps; // 1439800000
constexpr uint32_t kBase = 1000000;

TEST_P(BlockWrap, ClampsAtTheEndTheJumpPointsTo)
{
    const WrapCase &c = GetParam();
    sim::play_recording(600, 0, kTotal, kBase);
    ASSERT_EQ(jump_base(), 1);
    int seconds = c.asked;
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), c.block);
    EXPECT_EQ(seconds, c.reached);
}

const WrapCase kWraps[] = {
    // 1000000 + 1200000000 stays below 2^31.
    {"Below2To31", 30000, kBase + 30000u * kBps, 30000},
    // 2398600000 lies beyond the last block: the last block, and 59940 -
    // (2398600000 - 1439800000) / 40000 seconds. (Read as a signed 32-bit
    // number it would send the playback to block 0.)
    {"ForwardBeyond2To31", 59940, kLast, 59940 - 23970},
    // 1000000 - 2397600000 lies before the start: block 0, and -59940 -
    // (-2396600000 / 40000) seconds.
    {"BackwardBeyond2To31", -59940, 0, -59940 + 59915},
};

// At one block per second an item can outlast the seconds a search counts
// in: a move goes at most 2000000000 seconds either way from the base block,
// so that the place stack's sums stay within 32 bits.
TEST_F(Targets, FarthestMoveIsTwoBillionSecondsEachWay)
{
    struct Far {
        uint32_t current;
        int asked;
        uint32_t block;
        int reached;
    };
    const Far kFar[] = {
        {0, 2147483647, 2000000000u, 2000000000},
        {0, -5, 0, 0},
        {3900000000u, -2147483647 - 1, 1900000000u, -2000000000},
        {3900000000u, 99999999, 3999999999u, 99999999},
    };
    for (const Far &f : kFar) {
        SCOPED_TRACE(f.asked);
        sim::play_in_progress(0, 9, 4000000000u, 1, f.current);
        ASSERT_EQ(jump_base(), 1); // last block 3999999999
        int seconds = f.asked;
        ASSERT_EQ(jump_set(&seconds), 1);
        EXPECT_EQ(sim::current_block(), f.block);
        EXPECT_EQ(seconds, f.reached);
    }
}

// Hours-long jumps at fast block rates move the whole way: the bound of
// 2000000000 seconds is as many blocks as 32 bits could not hold at these
// rates. (Its block count cut to 32 bits is 276447232 blocks at 50000
// blocks per second and 552894464 at 100000, each about 5529 seconds, and
// would stop these jumps there.)
TEST_F(Targets, FarJumpAtAFastRateIsNotCutShort)
{
    struct Far {
        uint16_t minutes;
        uint32_t total; // blocks: minutes * 60 * the rate
        uint32_t current;
        int asked;
        uint32_t block;
    };
    const Far kFar[] = {
        {300, 900000000u, 0, 14400, 720000000u},
        {300, 900000000u, 899750000u, -14400, 179750000u}, // from the last block back
        {600, 3600000000u, 0, 32400, 3240000000u},
        {600, 3600000000u, 3599500000u, -32400, 359500000u},
    };
    for (const Far &f : kFar) {
        SCOPED_TRACE(std::to_string(f.total / (f.minutes * 60u)) + " blocks per second, " +
                     std::to_string(f.asked) + " s");
        sim::play_recording(f.minutes, 0, f.total, f.current);
        ASSERT_EQ(jump_base(), 1);
        int seconds = f.asked;
        ASSERT_EQ(jump_set(&seconds), 1);
        EXPECT_EQ(sim::current_block(), f.block);
        EXPECT_EQ(seconds, f.asked);
    }
}

// Five seconds of end margin at 1073741822 blocks per second are more
// blocks than 32 bits hold: this 4-second recording is shorter than its
// margin, so every move stays at block 0. (Counted in 32 bits, the margin
// would wrap to 1073741814 blocks and let the move go 1073741822 blocks.)
TEST_F(Targets, EndMarginOfAFastItemDoesNotWrap)
{
    sim::play_recording(0, 4, 4294967290u, 0);
    ASSERT_EQ(jump_base(), 1);
    int seconds = 1;
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), 0u);
    EXPECT_EQ(seconds, 0);
}

INSTANTIATE_TEST_SUITE_P(Jumps, BlockWrap, ::testing::ValuesIn(kWraps),
                         [](const ::testing::TestParamInfo<WrapCase> &i) {
                             return std::string(i.param.name);
                         });

// ---- the play information as bytes ---------------------------------------

void put16(uint8_t *at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void put32(uint8_t *at, uint32_t v)
{
    put16(at, uint16_t(v));
    put16(at + 2, uint16_t(v >> 16));
}

using PlayInfoImage = HostTest;

// The host's record written byte by byte at the fields' offsets, every
// byte that is not a field filled with a pattern: the module finds the
// duration, the position and the size where the host put them.
TEST_F(PlayInfoImage, FieldsSitAtTheirByteOffsets)
{
    uint8_t image[308];
    memset(image, 0xA5, sizeof image);
    image[0] = 2; // a finished recording
    image[1] = 0;
    image[3] = 0;
    put16(image + 4, 0x1234);
    put16(image + 6, 0x0102); // 258 minutes
    image[8] = 30;            // and 30 seconds: 15510 seconds
    put32(image + 12, 0x00012345);
    put32(image + 16, 15510u * 70u); // 70 blocks per second
    ASSERT_EQ(sizeof(TYPE_PlayInfo), sizeof image);

    sim::play_recording(1, 0, 6000, 0);
    memcpy(&sim::play_info(), image, sizeof image);
    ASSERT_EQ(jump_base(), 1);
    int seconds = 100;
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), 0x00012345u + 7000u);
    EXPECT_EQ(seconds, 100);

    seconds = 15510; // clamped 5 seconds short of the end
    ASSERT_EQ(jump_set(&seconds), 1);
    EXPECT_EQ(sim::current_block(), 15505u * 70u);
    EXPECT_EQ(seconds, 15510 - (0x12345 + 70 * 5) / 70);
}

} // namespace
