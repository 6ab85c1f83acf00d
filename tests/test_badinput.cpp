// Bad input from the host side: play information with fields at their
// extremes, items near and beyond 2^31 blocks, and event, key and command
// codes the module does not know.
// Each is met by a clear refusal (the key handed back, or the search ended
// with nothing moved and nothing held) or by moves that stay inside the
// item and reach the place the search reports; never by a crash, a division
// by zero or an overflow (the sanitizer build runs these too).
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>

#include "fixture.h"
#include "main.h"
#include "remote_keys.h"
#include "storm_model.h"

namespace
{

constexpr uint32_t kRight = rc::RIGHT, kLeft = rc::LEFT, kUp = rc::UP, kDown = rc::DOWN;
constexpr uint32_t kUndo = rc::UNDO, kClose = rc::CLOSE;

enum class Outcome {
    HandedBack, // refused at capture: the key goes back to the host
    Ended,      // captured, but every move refused: the key is used up, nothing stays
    Moves,      // the playback moves, inside the item, to the place the search reports
};

struct PlayCase {
    const char *name;
    uint8_t mode;
    uint16_t minutes;
    uint8_t seconds;
    uint32_t current, total;
    Outcome outcome;
    uint32_t bps, base; // for Moves: the item's blocks per second and base block, by hand
};

void PrintTo(const PlayCase &c, std::ostream *os)
{
    *os << c.name;
}

// clang-format off
const PlayCase kPlayCases[] = {
    {"no blocks", 2, 60, 0, 0, 0, Outcome::Ended, 0, 0},
    // 4294967295 / 3600 blocks per second.
    {"all blocks", 2, 60, 0, 1000, 0xFFFFFFFFu, Outcome::Moves, 1193046, 1000},
    {"all blocks in one second", 2, 0, 1, 1000, 0xFFFFFFFFu, Outcome::Ended, 0, 0},
    // Five seconds of margin are more than the item: the last block is 0.
    {"2^31-1 blocks per second", 2, 0, 1, 1000, 0x7FFFFFFFu, Outcome::Moves, 0x7FFFFFFFu, 0},
    // 3932159 seconds: 1092 per second, the last block 4294967295 - 5460.
    {"longest duration, all blocks, at the end", 2, 65535, 59, 0xFFFFFFFEu, 0xFFFFFFFFu,
     Outcome::Moves, 1092, 4294961835u},
    {"longest duration, few blocks", 2, 65535, 0, 5, 1000, Outcome::Ended, 0, 0},
    {"zero duration", 2, 0, 0, 1000, 360000, Outcome::HandedBack, 0, 0},
    {"current beyond total", 2, 60, 0, 500000, 360000, Outcome::Moves, 100, 359500},
    {"no current position", 2, 60, 0, 0xFFFFFFFFu, 360000, Outcome::Moves, 100, 0},
    {"255 seconds beyond the minutes", 2, 0, 255, 1000, 25500, Outcome::Moves, 100, 1000},
    {"fewer blocks than seconds", 2, 1, 40, 10, 50, Outcome::Ended, 0, 0},
    {"unknown play mode, zero duration", 255, 0, 0, 10, 50, Outcome::HandedBack, 0, 0},
    {"unknown play mode, all blocks", 255, 1, 0, 0, 0xFFFFFFFFu, Outcome::Moves, 71582788, 0},
    {"recording, no slot carries it", 4, 0, 0, 10, 1000, Outcome::HandedBack, 0, 0},
};
// clang-format on

class BadPlayInfo : public HostTest, public ::testing::WithParamInterface<PlayCase>
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        TAP_Main();
        const PlayCase &c = GetParam();
        sim::play_recording(1, 0, 6000, 0);
        TYPE_PlayInfo &pi = sim::play_info();
        pi.playMode = c.mode;
        pi.svcId = 77; // no recording slot carries it
        pi.durationMin = c.minutes;
        pi.durationSec = c.seconds;
        pi.currentBlock = c.current;
        pi.totalBlock = c.total;
    }

    // One key, with the heap holding exactly the stack and the window after
    // it; a move reaches the block of the place the search then reports
    // (within the second asked beyond it and the second the clamp cuts).
    uint32_t press(uint32_t key)
    {
        const PlayCase &c = GetParam();
        uint32_t moves = sim::change_count();
        uint32_t answer = TAP_EventHandler(EVT_KEY, key, 0);
        EXPECT_EQ(sim::mem_stats().blocks, storm::stack_now().size() + sim::regions().size())
            << "after key 0x" << std::hex << key;
        EXPECT_LE(sim::current_block(), c.total);
        if (c.outcome == Outcome::Moves && place && sim::change_count() > moves) {
            int64_t expected = c.base + static_cast<int64_t>(c.bps) * place->offset;
            EXPECT_LE(std::llabs(sim::current_block() - expected), 2 * static_cast<int64_t>(c.bps))
                << "block " << sim::current_block() << " at place " << place->offset
                << " s, after key 0x" << std::hex << key;
        }
        return answer;
    }
};

TEST_P(BadPlayInfo, RefusesClearlyOrMovesToThePlaceShown)
{
    const PlayCase &c = GetParam();
    uint32_t answer = press(kRight);
    switch (c.outcome) {
    case Outcome::HandedBack:
        EXPECT_EQ(answer, kRight);
        break;
    case Outcome::Ended:
        EXPECT_EQ(answer, 0u);
        break;
    case Outcome::Moves:
        EXPECT_EQ(answer, 0u);
        EXPECT_EQ(is_up, 1);
        // Every kind of move on the same item: all of them must stay inside.
        for (uint32_t k : {kRight, kLeft, kUp, kDown, kDown, kUndo, kUndo, kLeft, kLeft, kUndo})
            EXPECT_EQ(press(k), 0u) << "key 0x" << std::hex << k;
        press(kClose);
        break;
    }
    EXPECT_EQ(sim::change_count() > 0, c.outcome == Outcome::Moves);
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(is_up, 0);
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_EQ(sim::normal_depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Extremes, BadPlayInfo, ::testing::ValuesIn(kPlayCases),
                         [](const ::testing::TestParamInfo<PlayCase> &p) {
                             std::string name = p.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---- long items: what each jump did ----------------------------------------

// Items near and beyond 2^31 blocks, and one recorded at one block per
// second for 2^31 seconds. For each, the geometry worked out by hand (blocks
// per second, base block, last reachable block) and the first key's result;
// then a run of jumps and undos, after each of which the block reached
// agrees with the place the search reports (within the second asked beyond
// it and the second the clamp truncates), stays inside the item, and the
// jump the window shows is the one the blocks made, in its direction.
struct LongCase {
    const char *name;
    bool in_progress; // a recording in progress on slot 0 at bps blocks per second
    uint16_t minutes; // finished: its duration; in progress: unused
    uint32_t size;    // finished: total blocks; in progress: seconds recorded
    uint32_t current; // the block played when the search begins
    uint32_t key;     // the first key
    uint32_t bps, base, last;
    uint32_t first_block; // where the first key goes
    int32_t first_jump;   // and the jump it shows as "last:"
};

void PrintTo(const LongCase &c, std::ostream *os)
{
    *os << c.name;
}

class LongItem : public HostTest, public ::testing::WithParamInterface<LongCase>
{
  protected:
    // The value text last drawn after label in the jump window.
    static std::string shown(const char *label)
    {
        std::vector<sim::Region> r = sim::regions();
        if (r.empty())
            return "";
        std::vector<sim::Text> t = sim::texts(r.back().handle);
        std::string value;
        for (size_t i = 0; i + 1 < t.size(); i++)
            if (t[i].text == label)
                value = t[i + 1].text;
        return value;
    }

    // After a jump or an undo that left the search running.
    void check_place(const LongCase &c, int64_t before, bool jumped)
    {
        int64_t block = sim::current_block();
        int64_t bps = c.bps;
        int64_t expected = c.base + bps * place->offset;
        EXPECT_LE(block, c.last);
        EXPECT_LE(std::llabs(block - expected), 2 * bps)
            << "block " << block << " against place " << place->offset << " s";
        if (!jumped)
            return;
        int64_t moved = block - before;
        EXPECT_LE(std::llabs(moved - bps * place->last), 4 * bps)
            << "moved " << moved << " blocks, the window says " << place->last << " s";
        std::string last = shown("last:");
        ASSERT_FALSE(last.empty());
        if (moved > 4 * bps) {
            EXPECT_EQ(last[0], '+') << last;
        } else if (moved < -4 * bps) {
            EXPECT_EQ(last[0], '-') << last;
        }
    }
};

TEST_P(LongItem, EachJumpMovesTheBlocksItShows)
{
    const LongCase &c = GetParam();
    TAP_Main();
    if (c.in_progress)
        sim::play_in_progress(0, 7, c.size, c.bps, c.current);
    else
        sim::play_recording(c.minutes, 0, c.size, c.current);
    ASSERT_EQ(TAP_EventHandler(EVT_KEY, c.key, 0), 0u);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(sim::current_block(), c.first_block);
    EXPECT_EQ(place->last, c.first_jump);
    check_place(c, c.base, true);
    for (uint32_t k : {kRight, kLeft, kUp, kDown, kDown, kUndo, kLeft, kRight, kUndo, kUndo}) {
        int64_t before = sim::current_block();
        ASSERT_EQ(TAP_EventHandler(EVT_KEY, k, 0), 0u) << std::hex << k;
        ASSERT_NE(place, nullptr) << std::hex << k;
        check_place(c, before, k != kUndo);
    }
    clear();
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

// clang-format off
const LongCase kLongCases[] = {
    // 15 hours at 40000 blocks per second: 2160000000 blocks, last 2159800000.
    {"FifteenHoursBeyond2To31", false, 900, 2160000000u, 1000000, kRight,
     40000, 1000000, 2159800000u, 1000000 + 181 * 40000, 180},
    // 2^31 - 1 blocks in 15 hours: 39768 per second, last 2147284807; from
    // 100 seconds before it, the first 180 seconds are cut to 99.
    {"JustBelow2To31AtTheEnd", false, 900, 2147483647u, 2147284807u - 100 * 39768, kRight,
     39768, 2147284807u - 100 * 39768, 2147284807u, 2147284807u, 99},
    // 4000000000 blocks in 15 hours: 74074 per second, from block 3000000000.
    {"Beyond2To31Both", false, 900, 4000000000u, 3000000000u, kRight,
     74074, 3000000000u, 3999629630u, 3000000000u + 181 * 74074, 180},
    // All 2^32 - 1 blocks: 79536 per second, last 4294569615; a start past
    // it begins there, and Left goes back 181 seconds.
    {"AllBlocksFromTheLast", false, 900, 4294967295u, 4294967294u, kLeft,
     79536, 4294569615u, 4294569615u, 4294569615u - 181 * 79536, -180},
    // Recording in progress, 2^31 seconds at one block per second, from
    // 181 blocks before its end: the first jump is cut to 179.
    {"InProgress2To31Seconds", true, 0, 2147483648u, 2147483467u, kRight,
     1, 2147483467u, 2147483647u, 2147483647u, 179},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Items, LongItem, ::testing::ValuesIn(kLongCases),
                         [](const ::testing::TestParamInfo<LongCase> &p) {
                             return std::string(p.param.name);
                         });

using BadInput = HostTest;

// Where the start lies beyond the item, the search starts at its last
// reachable block; a jump forward stays there, and the one second asked
// beyond the offset shows as a jump of -1 that was actually made.
TEST_F(BadInput, StartBeyondTheItemIsTakenAsItsLastBlock)
{
    TAP_Main();
    sim::play_recording(60, 0, 360000, 0);
    sim::play_info().currentBlock = 500000;
    EXPECT_EQ(TAP_EventHandler(EVT_KEY, kRight, 0), 0u);
    EXPECT_EQ(sim::current_block(), 359500u);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->last, -1);
    EXPECT_EQ(place->offset, -1);
    clear();
}

// A slot whose recording holds no seconds yet, and one whose blocks per
// second are beyond any sensible rate, are refused or ended.
TEST_F(BadInput, RecordingSlotsAtTheirExtremes)
{
    TAP_Main();
    sim::play_in_progress(0, 7, 60, 100, 0);
    sim::set_slot(0, 7, 0, 100); // the same recording, now at 0 seconds
    EXPECT_EQ(TAP_EventHandler(EVT_KEY, kRight, 0), kRight);

    sim::play_in_progress(4, 9, 1, 0, 0); // slot 4 with no blocks at all
    EXPECT_EQ(TAP_EventHandler(EVT_KEY, kRight, 0), 0u);
    EXPECT_EQ(sim::change_count(), 0u);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

// Random event codes that are none of idle, key and command, random key
// codes outside the key map in both window states, and host commands of 7
// and above: answered as such, and nothing on the host changes.
TEST_F(BadInput, UnknownCodesChangeNothing)
{
    TAP_Main();
    sim::play_recording(60, 0, 360000, 100000);
    std::set<uint32_t> mapped(std::begin(storm::kKeys), std::end(storm::kKeys));
    std::mt19937 rng(20261222);
    for (int shown = 0; shown < 2; shown++) {
        if (shown) {
            ASSERT_EQ(TAP_EventHandler(EVT_KEY, 0x1001e, 0), 0u); // the window, on a new search
        }
        std::vector<storm::Entry> stack = storm::stack_now();
        uint32_t allocs = sim::mem_stats().allocs, syncs = sim::sync_count();
        for (int i = 0; i < 3000; i++) {
            uint16_t code = static_cast<uint16_t>(rng());
            uint32_t param = rng();
            if (code != EVT_IDLE && code != EVT_KEY && code != EVT_TAP_COMMAND) {
                EXPECT_EQ(TAP_EventHandler(code, param, 0), param)
                    << "event 0x" << std::hex << code;
            }
            if (!mapped.count(param)) {
                EXPECT_EQ(TAP_EventHandler(EVT_KEY, param, 0), param)
                    << "key 0x" << std::hex << param;
            }
            uint32_t command = 7 + param % 0xFFFFFFF0u;
            EXPECT_EQ(TAP_EventHandler(EVT_TAP_COMMAND, command, 0), 0u) << "command " << command;
        }
        EXPECT_TRUE(storm::stack_now() == stack);
        EXPECT_EQ(sim::change_count(), 0u);
        EXPECT_EQ(sim::mem_stats().allocs, allocs);
        EXPECT_EQ(sim::sync_count(), syncs);
        EXPECT_EQ(is_up, shown);
        EXPECT_FALSE(sim::exited());
    }
    clear();
}

} // namespace
