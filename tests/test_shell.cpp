// The application shell: start function, host commands and the event
// dispatcher, observed through the simulated receiver.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "config.h"
#include "fixture.h"
#include "kesmor_version.h"
#include "main.h"
#include "remote_keys.h"

namespace
{

using namespace rc;

// A finished recording of one hour at 100 blocks per second, played from
// 1000 seconds in.
constexpr uint32_t kBase = 100000;

// Test base for the shell: each test starts in the middle of a paused recording with no window
// open, sends events straight to TAP_EventHandler, and then compares the answer, the globals of
// the module and the state of the simulated receiver.
class Shell : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        sim::play_recording(60, 0, 360000, kBase);
        // Paused, because many tests compare the current block exactly after a jump; a playback
        // that ran on would spoil those numbers.
        sim::set_paused(true);
    }
    // An answer of 0 means the module used the key; otherwise the host gets the returned code to
    // act on.
    static uint32_t key(uint32_t code)
    {
        return TAP_EventHandler(EVT_KEY, code, 0);
    }
    static uint32_t command(uint32_t number)
    {
        return TAP_EventHandler(EVT_TAP_COMMAND, number, 0);
    }
    // The parameter is an arbitrary number that the handler has to give back, so a test can tell
    // it from the 0 of a used key.
    static uint32_t idle()
    {
        return TAP_EventHandler(EVT_IDLE, 0x1234, 0);
    }
    // Writes the setting directly, past the menu and the settings file, so it takes effect for the
    // next event sent.
    static void set(int entry, int32_t value)
    {
        config[entry].value = value;
    }

    // The value texts of the jump window's three rows as last drawn;
    // empty when no jump window is on screen.
    static std::vector<std::string> window()
    {
        // Row texts stand at y 6, 26 and 46, which (y - 6) / 20 turns into index 0, 1 and 2. Texts
        // at x 6 are skipped. A later text for the same row replaces an earlier one, so the last
        // drawn wins.
        std::vector<std::string> rows(3);
        for (const sim::Region &r : sim::regions())
            if (r.x == 309 && r.y == 330 && r.w == 102)
                for (const sim::Text &t : sim::texts(r.handle))
                    if (t.x != 6 && (t.y - 6) % 20 == 0 && t.y <= 46)
                        rows[(t.y - 6) / 20] = t.text;
        // A drawn value such as " 0:00" is not empty, so an empty first row means that no matching
        // region was found.
        return rows[0].empty() ? std::vector<std::string>() : rows;
    }
    static bool logged(const std::string &call)
    {
        const std::vector<std::string> &log = sim::calls();
        return std::find(log.begin(), log.end(), call) != log.end();
    }
    // Searches the log of calls and not the screen, so a message is found even after its region is
    // gone. The quotes on both sides make the whole text match, not a part of a longer one.
    static bool shown_text(const std::string &text)
    {
        for (const std::string &c : sim::calls())
            if (c.rfind("TAP_Osd_PutS(", 0) == 0 && c.find('"' + text + '"') != std::string::npos)
                return true;
        return false;
    }
};

// ---- start ----------------------------------------------------------------

struct StartCase {
    const char *uptime; // null: "/proc/uptime" missing
    bool message;
};

// Used by the test framework to describe a case. atof stops at the first blank, so "60.01 1.00"
// prints as 60.010000, and an empty text prints as zero.
std::ostream &operator<<(std::ostream &os, const StartCase &c)
{
    return os << "uptime " << (c.uptime ? std::to_string(std::atof(c.uptime)) : "missing")
              << (c.message ? " message" : " quiet");
}

class ShellStart : public Shell, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(ShellStart, ShowsTheMessageOnlyAfterAMinuteAndReadsTheSettings)
{
    // With a null text nothing is set, and the start function has to cope without the uptime file.
    if (GetParam().uptime)
        sim::set_uptime_text(GetParam().uptime);
    // 7 differs from the default of 30, so finding it in config proves that the file was read.
    sim::write_file("/ProgramFiles/Settings/kesmor.ini", "timeout=7\r\n");
    EXPECT_EQ(TAP_Main(), 1);
    EXPECT_EQ(shown_text(KESMOR_PROGRAM_NAME " starting .."), GetParam().message);
    // The wait belongs to the message: a quiet start must not delay the host.
    EXPECT_EQ(logged("TAP_Delay(200)"), GetParam().message);
    EXPECT_EQ(config[CFG_TIMEOUT].value, 7);
    // The message has to be off the screen again by the time TAP_Main returns.
    EXPECT_TRUE(sim::regions().empty());
}

// The limit is tested from both sides: 60.00 is still quiet, 60.01 shows the message. A missing or
// empty uptime counts as quiet.
INSTANTIATE_TEST_SUITE_P(Uptimes, ShellStart,
                         ::testing::Values(StartCase{"60.00 1.00\n", false},
                                           StartCase{"60.01 1.00\n", true},
                                           StartCase{"3600.00 1.00\n", true},
                                           StartCase{nullptr, false}, StartCase{"", false}));

TEST_F(Shell, StartsWithDefaultsWithoutASettingsFile)
{
    EXPECT_EQ(TAP_Main(), 1);
    EXPECT_EQ(config[CFG_TIMEOUT].value, 30);
}

// ---- host commands and other events ----------------------------------------

struct CommandCase {
    uint32_t number;
    uint32_t answer;
};

std::ostream &operator<<(std::ostream &os, const CommandCase &c)
{
    return os << "command " << c.number << " -> " << c.answer;
}

class ShellCommand : public Shell, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(ShellCommand, AnswersWithoutActing)
{
    EXPECT_EQ(command(GetParam().number), GetParam().answer);
    EXPECT_FALSE(sim::exited());
    EXPECT_TRUE(sim::regions().empty());
}

// Commands 1 and 2 are left out because they do act; they have tests of their own below. The
// largest 32-bit number checks that an unknown command gets 0.
INSTANTIATE_TEST_SUITE_P(Numbers, ShellCommand,
                         ::testing::Values(CommandCase{0, 0}, CommandCase{3, 0x01000003},
                                           CommandCase{4, 0}, CommandCase{5, 1}, CommandCase{6, 1},
                                           CommandCase{7, 0}, CommandCase{0xffffffffu, 0}));

TEST_F(Shell, StopCommandEndsTheSearchSilently)
{
    // A running search gives the command a window to remove and memory to release.
    ASSERT_EQ(key(RIGHT), 0u);
    EXPECT_EQ(command(1), 1u);
    EXPECT_TRUE(sim::exited());
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_FALSE(shown_text(KESMOR_PROGRAM_NAME " stopping .."));
}

TEST_F(Shell, SettingsCommandOpensTheMenuAndKeepsTheSearch)
{
    ASSERT_EQ(key(RIGHT), 0u);
    EXPECT_EQ(command(2), 1u);
    // is_up stays 1 although the single region left is the menu's. The settings key behaves
    // differently: there is_up drops to 0.
    EXPECT_EQ(is_up, 1);
    ASSERT_EQ(sim::regions().size(), 1u);
    EXPECT_TRUE(shown_text("Skipping mode"));
    EXPECT_NE(place, nullptr);
}

TEST_F(Shell, IdleAndUnknownEventsAnswerTheirParameter)
{
    EXPECT_EQ(idle(), 0x1234u);
    EXPECT_EQ(TAP_EventHandler(0x0200, 77, 0), 77u);
    EXPECT_EQ(sim::change_count(), 0u);
}

TEST_F(Shell, UpperBitsOfTheEventCodeAreIgnored)
{
    EXPECT_EQ(TAP_EventHandler(0x00010000u | EVT_KEY, RIGHT, 0), 0u);
    EXPECT_EQ(sim::change_count(), 1u) << "a key event with bits above the code";
    EXPECT_EQ(TAP_EventHandler(0xffff0000u | EVT_TAP_COMMAND, 3, 0), 0x01000003u);
    // The default time-out of 30 seconds is 3000 ticks, so 3100 ticks later the next idle event is
    // past it.
    sim::advance(100u * 31);
    EXPECT_EQ(TAP_EventHandler(0x80000000u | EVT_IDLE, 9, 0), 9u);
    EXPECT_EQ(is_up, 0) << "an idle event with bits above the code closes the window";
}

// ---- the window's time-out ---------------------------------------------------

// The window is armed at start + 100 * timeout; an idle event at that very
// tick leaves it open, one tick later closes it, also across the 2^32 wrap.
class ShellTimeout : public Shell, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(ShellTimeout, ClosesOneTickAfterTheArmedTick)
{
    set(CFG_TIMEOUT, 1);
    sim::set_tick(GetParam());
    ASSERT_EQ(key(RIGHT), 0u);
    // Unsigned addition wraps: a start of 0xffffffff - 50 arms tick 49, and 0xffffff9c arms tick 0
    // exactly.
    uint32_t armed = GetParam() + 100u;
    EXPECT_EQ(display_timeout, armed);
    // For the two late starts this tick still lies before the wrap while the armed tick is a small
    // number behind it. A plain "now greater than armed" would close the window here, 60 ticks
    // early.
    sim::set_tick(armed - 60);
    idle();
    EXPECT_EQ(is_up, 1);
    sim::set_tick(armed);
    idle();
    EXPECT_EQ(is_up, 1);
    EXPECT_FALSE(window().empty());
    sim::set_tick(armed + 1);
    idle();
    EXPECT_EQ(is_up, 0);
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(Starts, ShellTimeout,
                         ::testing::Values(5000u, 0xffffffffu - 50u, 0xffffff9cu));

TEST_F(Shell, EveryJumpRestartsTheTimeout)
{
    set(CFG_TIMEOUT, 2);
    ASSERT_EQ(key(RIGHT), 0u);
    sim::set_tick(150);
    ASSERT_EQ(key(RIGHT), 0u);
    // Counted from the second press: 150 + 2 * 100.
    EXPECT_EQ(display_timeout, 350u);
}

// ---- gates ahead of the key map ---------------------------------------------

TEST_F(Shell, KeysGoToTheHostOutsideTheNormalState)
{
    ASSERT_EQ(key(RIGHT), 0u);
    // The normal state is the pair 0 and 0x1f. The rows miss it in the first number or in the
    // second, the closest by a single bit (0x1e).
    const uint32_t states[][2] = {{1, 0x1f}, {0, 0}, {0, 0x1e}, {2, 0x1f}};
    for (const auto &s : states) {
        sim::set_state(s[0], s[1]);
        uint32_t changes = sim::change_count();
        // With a search running, undo would be used if it got through, so getting the code back
        // shows that the gate comes first.
        EXPECT_EQ(key(UNDO), UNDO) << s[0] << "/" << s[1];
        EXPECT_EQ(key(RIGHT), RIGHT);
        EXPECT_EQ(sim::change_count(), changes);
    }
    // Back in the normal state the search is still there, and undo takes back its jump.
    sim::set_state(0, 0x1f);
    EXPECT_EQ(key(UNDO), 0u);
}

TEST_F(Shell, KeysGoToTheHostWhileAnotherDisplayShows)
{
    // A single filled pixel on a sampled point is enough to hold keys back; the later one at x 357
    // is one pixel beside it and goes unnoticed.
    sim::plane0_fill(356, 376, 1, 1, 0xff102030);
    EXPECT_EQ(key(RIGHT), RIGHT);
    EXPECT_EQ(command(2), 1u);  // commands are still served
    EXPECT_EQ(key(DOWN), DOWN); // the open menu does not see it
    sim::plane0_clear();
    sim::plane0_fill(357, 376, 1, 1, 0xff102030); // off the sampled grid
    EXPECT_EQ(key(RIGHT), 0u);
    EXPECT_EQ(sim::change_count(), 0u); // taken by the menu
}

// ---- key map and group settings ------------------------------------------

struct MapCase {
    int entry; // setting changed from its default
    int32_t value;
    bool shown; // the window is open before the key
    uint32_t code;
    bool used;  // answer 0, else the key handed back
    bool moved; // the playback moved
    int16_t up; // is_up afterwards
};

std::ostream &operator<<(std::ostream &os, const MapCase &c)
{
    return os << "entry " << c.entry << "=" << c.value << (c.shown ? " shown" : " hidden")
              << " key 0x" << std::hex << c.code;
}

class ShellKeyMap : public Shell, public ::testing::WithParamInterface<MapCase>
{
};

TEST_P(ShellKeyMap, MapsTheKeyByGroupSettingAndWindowState)
{
    const MapCase &c = GetParam();
    // The window is opened before the setting changes, so that the setting under test cannot
    // influence the opening.
    if (c.shown) {
        ASSERT_EQ(key(WINDOW), 0u);
    }
    set(c.entry, c.value);
    // Taken after the window is open, so that only changes caused by the tested key count.
    uint32_t changes = sim::change_count();
    EXPECT_EQ(key(c.code), c.used ? 0u : c.code);
    EXPECT_EQ(sim::change_count() > changes, c.moved);
    EXPECT_EQ(is_up, c.up);
}

// One setting differs from its default per row. For the group settings, 0 hands the key back, 1
// uses it only while the window shows, 2 also uses it without a window and opens one, and 3 jumps
// without opening one. A key whose own jump is 0 is handed back too.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShellKeyMap,
    ::testing::Values(MapCase{CFG_INITLR, 0, false, RIGHT, false, false, 0},
                      MapCase{CFG_INITLR, 0, true, LEFT, false, false, 1},
                      MapCase{CFG_INITLR, 1, false, RIGHT, false, false, 0},
                      MapCase{CFG_INITLR, 1, true, RIGHT, true, true, 1},
                      MapCase{CFG_INITLR, 2, false, LEFT, true, true, 1},
                      MapCase{CFG_INITUPDN, 3, false, UP, true, true, 0}, // fixed: no window
                      MapCase{CFG_INITUPDN, 3, true, UP, true, true, 1},  // like "On Always"
                      MapCase{CFG_KEY_UP, 0, false, UP, false, false, 0},
                      MapCase{CFG_KEY_UP, 0, true, UP, false, false, 1},
                      MapCase{CFG_INITCOLFN, 1, false, RED_71XX, false, false, 0},
                      MapCase{CFG_INITCOLFN, 1, true, RED_71XX, true, true, 1},
                      MapCase{CFG_INITCOLFN, 3, false, RED_71XX, true, true, 0},
                      MapCase{CFG_INITCOLFN, 2, false, RED_24XX, false, false, 0}, // other model
                      MapCase{CFG_INITCOLFN, 2, true, RED_24XX, false, false, 1},
                      MapCase{CFG_REMOTE_TYPE, 1, true, RED_24XX, true, true, 1},
                      MapCase{CFG_REMOTE_TYPE, 1, true, RED_71XX, false, false, 1},
                      MapCase{CFG_REMOTE_TYPE, 1, true, GREEN_24XX, true, true, 1},
                      MapCase{CFG_SKIPMODE, 1, false, RIGHT, true, true, 0},
                      MapCase{CFG_INITLR, 0, false, STOP, false, false, 0},
                      MapCase{CFG_INITLR, 0, false, UNDO, false, false, 0},
                      MapCase{CFG_INITLR, 0, false, CLOSE, false, false, 0},
                      MapCase{CFG_INITLR, 0, false, HANDOVER, false, false, 0},
                      MapCase{CFG_INITLR, 0, true, HANDOVER, false, false, 0}, // closes, handed on
                      MapCase{CFG_INITLR, 0, true, HANDOVER_2, false, false, 0},
                      MapCase{CFG_INITLR, 0, true, CLOSE, true, false, 0},
                      MapCase{CFG_INITLR, 0, true, WINDOW, true, false, 0},
                      MapCase{CFG_INITLR, 0, true, 0x10001, false, false, 1})); // unmapped

TEST_F(Shell, WindowKeyOpensOnANewSearchWhateverTheSettings)
{
    set(CFG_SKIPMODE, 1);
    set(CFG_INITLR, 0);
    EXPECT_EQ(key(WINDOW), 0u);
    // The rows are the last jump, the next step and the sum of the jumps. A new search has made no
    // jump and offers the default step of 180 seconds.
    EXPECT_EQ(window(), (std::vector<std::string>{" 0:00", " 3:00", " 0:00"}));
    EXPECT_EQ(sim::change_count(), 0u);
    set(CFG_INITLR, 2);
    EXPECT_EQ(key(RIGHT), 0u); // skipping mode "Fixed": the jump closes it
    EXPECT_EQ(is_up, 0);
    sim::play_nothing();
    EXPECT_EQ(key(WINDOW), WINDOW);
}

// ---- searches -------------------------------------------------------------

TEST_F(Shell, BinarySearchShowsEachStepAndUndoesDownToTheEnd)
{
    EXPECT_EQ(key(RIGHT), 0u);
    // 180 seconds are 18000 blocks; the landing is one second, 100 blocks, further in the
    // direction of travel.
    EXPECT_EQ(sim::current_block(), kBase + 18100);
    EXPECT_EQ(window(), (std::vector<std::string>{"+3:00", " 1:30", "+3:00"}));
    EXPECT_EQ(key(LEFT), 0u);
    // The sum is 180 - 90 = 90 seconds, and the next step is half of 90.
    EXPECT_EQ(window(), (std::vector<std::string>{"-1:30", " 0:45", "+1:30"}));
    EXPECT_EQ(key(UNDO_2), 0u);
    // Undo travels forward to the 180-second mark, so the extra second is added again and the
    // block equals that of the first jump.
    EXPECT_EQ(sim::current_block(), kBase + 18100);
    EXPECT_EQ(window(), (std::vector<std::string>{"+3:00", " 1:30", "+3:00"}));
    EXPECT_EQ(key(UNDO_3), 0u);
    EXPECT_EQ(sim::current_block(), kBase - 100); // one second before the start
    EXPECT_EQ(window(), (std::vector<std::string>{" 0:00", " 3:00", " 0:00"}));
    uint32_t changes = sim::change_count();
    // Nothing is left to undo, so the key ends the search: the window closes and its memory is
    // released.
    EXPECT_EQ(key(UNDO), 0u);
    EXPECT_EQ(sim::change_count(), changes); // the playback stays
    EXPECT_EQ(is_up, 0);
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

TEST_F(Shell, NextNeverShowsBelowOneSecond)
{
    set(CFG_DEFAULT_JUMP, 5);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(key(RIGHT), 0u);
    // Halving drops fractions: the jumps are 5, 2 and 1, which add up to 8. Half of 1 would be 0,
    // and the step is held at 1.
    EXPECT_EQ(window(), (std::vector<std::string>{"+0:01", " 0:01", "+0:08"}));
    EXPECT_EQ(place->next, 1);
}

TEST_F(Shell, ClosetimeEndsTheSearchAtTheFirstSmallJump)
{
    set(CFG_CLOSETIME, 10);
    // The steps after 180, each half of the one before without fractions. 11 still leaves the
    // window open; the following 5 is below the limit of 10 and closes it.
    const int32_t jumps[] = {180, 90, 45, 22, 11};
    for (int32_t size : jumps) {
        ASSERT_EQ(key(RIGHT), 0u);
        ASSERT_EQ(is_up, 1) << size;
    }
    uint32_t before = sim::current_block();
    EXPECT_EQ(key(RIGHT), 0u);
    // No extra second here: the block before already contains it, since the jumps of a search add
    // up from its start.
    EXPECT_EQ(sim::current_block(), before + 500); // the 5-second jump is made
    EXPECT_EQ(is_up, 0);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

TEST_F(Shell, FixedSkippingModeJumpsTheFullStepEveryTime)
{
    set(CFG_SKIPMODE, 1);
    ASSERT_EQ(key(RIGHT), 0u);
    ASSERT_EQ(key(RIGHT), 0u);
    // Here the extra second counts twice, unlike in a binary search, where a second jump builds on
    // the exact sum.
    EXPECT_EQ(sim::current_block(), kBase + 2 * 18100); // each from where it landed
    EXPECT_EQ(is_up, 0);
    EXPECT_TRUE(sim::regions().empty());
}

// ---- keys of the shown window ----------------------------------------------

TEST_F(Shell, SettingsKeyOpensTheMenuWhichReopensTheWindowOnClose)
{
    ASSERT_EQ(key(RIGHT), 0u);
    EXPECT_EQ(key(SETTINGS), 0u);
    EXPECT_EQ(is_up, 0);
    ASSERT_EQ(sim::regions().size(), 1u);
    // The width tells the menu from the jump window, which is 102 wide.
    EXPECT_EQ(sim::regions()[0].w, 302);
    EXPECT_EQ(key(CLOSE), 0u); // the menu closes with the window key ...
    EXPECT_EQ(is_up, 1);       // ... which opens the window on a new search
    EXPECT_EQ(window(), (std::vector<std::string>{" 0:00", " 3:00", " 0:00"}));
    ASSERT_EQ(key(SETTINGS), 0u);
    sim::play_nothing();
    // The menu closes and passes on the window key. With nothing playing that key is not used, so
    // the host receives WINDOW and not the SETTINGS that was pressed.
    EXPECT_EQ(key(SETTINGS), WINDOW);
}

TEST_F(Shell, ColourKeyPassesTheOpenMenu)
{
    set(CFG_INITCOLFN, 2);
    ASSERT_EQ(command(2), 1u);
    EXPECT_EQ(key(RED_71XX), 0u);
    // The default red jump is 60 seconds back: 6000 blocks and the extra second, this time
    // backwards.
    EXPECT_EQ(sim::current_block(), kBase - 6100);
    EXPECT_EQ(is_up, 1);
}

TEST_F(Shell, StopKeyShowsTheMessageThenExits)
{
    // Without a window the stop key belongs to the host and must not end the module.
    EXPECT_EQ(key(STOP), STOP);
    EXPECT_FALSE(sim::exited());
    ASSERT_EQ(key(RIGHT), 0u);
    EXPECT_EQ(key(STOP), 0u);
    EXPECT_TRUE(sim::exited());
    EXPECT_TRUE(shown_text(KESMOR_PROGRAM_NAME " stopping .."));
    EXPECT_TRUE(logged("TAP_Delay(200)"));
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

// ---- host memory runs out -------------------------------------------------

// Without memory for a search's entries the key is used up and nothing
// moves; nothing stays allocated, and the next press works as usual.
struct MemCase {
    uint32_t code;
    uint32_t failing; // which allocation of the key fails
};

std::ostream &operator<<(std::ostream &os, const MemCase &c)
{
    return os << "key 0x" << std::hex << c.code << std::dec << " allocation " << c.failing;
}

class ShellMemory : public Shell, public ::testing::WithParamInterface<MemCase>
{
};

TEST_P(ShellMemory, FailedAllocationUsesTheKeyAndMovesNothing)
{
    sim::mem_fail_nth(GetParam().failing);
    EXPECT_EQ(key(GetParam().code), 0u);
    // Exactly one failure proves that the key really reached the chosen allocation and did not go
    // on to a second failing one.
    EXPECT_EQ(sim::mem_stats().failed, 1u);
    sim::mem_fail_off();
    EXPECT_EQ(sim::change_count(), 0u);
    EXPECT_EQ(is_up, 0);
    EXPECT_EQ(place, nullptr);
    // When the second allocation fails, the first has already succeeded and must be given back.
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_EQ(key(RIGHT), 0u);
    EXPECT_EQ(sim::current_block(), kBase + 18100);
}

// The jump keys are also run with their second allocation failing; the window key is tested with
// the first alone.
INSTANTIATE_TEST_SUITE_P(Keys, ShellMemory,
                         ::testing::Values(MemCase{RIGHT, 1}, MemCase{UP, 1}, MemCase{WINDOW, 1},
                                           MemCase{RIGHT, 2}, MemCase{UP, 2}));

// Each colour key of each remote model jumps by its own setting: the
// settings differ, so a key taken for another shows as a wrong move.
TEST_F(Shell, EachColourKeyOfEachRemoteJumpsByItsOwnSetting)
{
    set(CFG_INITCOLFN, 2); // On Always
    // Gives the four keys 60, 120, 180 and 240 seconds.
    for (int i = 0; i < 4; i++)
        set(CFG_KEY_F1 + i, 60 * (i + 1));
    for (int remote = 0; remote < 2; remote++) {
        SCOPED_TRACE(remote ? "24XX" : "71XX");
        set(CFG_REMOTE_TYPE, remote);
        const uint32_t *codes = remote ? rc::COLOURS_24XX : rc::COLOURS_71XX;
        for (int i = 0; i < 4; i++) {
            // Ends the search of the previous key, so that each key is measured from kBase and not
            // from an earlier landing.
            clear();
            sim::play_recording(60, 0, 360000, kBase);
            sim::set_paused(true);
            key(codes[i]);
            // The tolerance of 200 blocks covers the extra second, while neighbouring settings lie
            // 6000 blocks apart. The conversion to double keeps a backward move from wrapping as
            // an unsigned difference would.
            EXPECT_NEAR(double(sim::current_block()) - kBase, 6000.0 * (i + 1), 200.0)
                << "colour key " << i;
        }
    }
}

} // namespace
