// Bad input from the host side: play information with fields at their
// extremes, and event, key and command codes the module does not know.
// Each is met by a clear refusal (the key handed back, or the search ended
// with nothing moved and nothing held) or by moves that stay inside the
// item; never by a crash, a division by zero or an overflow (the sanitizer
// build runs these too).
#include <ostream>
#include <random>
#include <set>

#include "fixture.h"
#include "main.h"
#include "storm_model.h"

namespace
{

constexpr uint32_t kRight = 0x10015, kLeft = 0x1000f, kUp = 0x10012, kDown = 0x1001d;
constexpr uint32_t kUndo = 0x1000b, kClose = 0x10017;

enum class Outcome {
    HandedBack, // refused at capture: the key goes back to the host
    Ended,      // captured, but every move refused: the key is used up, nothing stays
    Moves,      // the playback moves, inside the item
};

struct PlayCase {
    const char *name;
    uint8_t mode;
    uint16_t minutes;
    uint8_t seconds;
    uint32_t current, total;
    Outcome outcome;
};

void PrintTo(const PlayCase &c, std::ostream *os)
{
    *os << c.name;
}

const PlayCase kPlayCases[] = {
    {"no blocks", 2, 60, 0, 0, 0, Outcome::Ended},
    {"all blocks", 2, 60, 0, 1000, 0xFFFFFFFFu, Outcome::Moves},
    {"all blocks in one second", 2, 0, 1, 1000, 0xFFFFFFFFu, Outcome::Ended},
    {"2^31-1 blocks per second", 2, 0, 1, 1000, 0x7FFFFFFFu, Outcome::Moves},
    {"longest duration, all blocks, at the end", 2, 65535, 59, 0xFFFFFFFEu, 0xFFFFFFFFu,
     Outcome::Moves},
    {"longest duration, few blocks", 2, 65535, 0, 5, 1000, Outcome::Ended},
    {"zero duration", 2, 0, 0, 1000, 360000, Outcome::HandedBack},
    {"current beyond total", 2, 60, 0, 500000, 360000, Outcome::Moves},
    {"no current position", 2, 60, 0, 0xFFFFFFFFu, 360000, Outcome::Moves},
    {"255 seconds beyond the minutes", 2, 0, 255, 1000, 25500, Outcome::Moves},
    {"fewer blocks than seconds", 2, 1, 40, 10, 50, Outcome::Ended},
    {"unknown play mode, zero duration", 255, 0, 0, 10, 50, Outcome::HandedBack},
    {"unknown play mode, all blocks", 255, 1, 0, 0, 0xFFFFFFFFu, Outcome::Moves},
    {"recording, no slot carries it", 4, 0, 0, 10, 1000, Outcome::HandedBack},
};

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

    // One key, with the heap holding exactly the stack and the window after it.
    uint32_t press(uint32_t key)
    {
        uint32_t answer = TAP_EventHandler(EVT_KEY, key, 0);
        EXPECT_EQ(sim::mem_stats().blocks, storm::stack_now().size() + sim::regions().size())
            << "after key 0x" << std::hex << key;
        EXPECT_LE(sim::current_block(), GetParam().total);
        return answer;
    }
};

TEST_P(BadPlayInfo, RefusesClearlyOrMovesInsideTheItem)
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
