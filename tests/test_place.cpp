// The place stack of a search: binary-search and fixed jumps, clamping at
// both ends, undo with its after-jump step, refusals and allocation
// failures, observed through the stack itself, the jump window with its
// time-out and the playback position the simulated receiver was asked for.
#include <string>
#include <vector>

#include "config.h"
#include "fixture.h"
#include "jump.h"
#include "main.h"
#include "tap.h"

namespace
{

struct Entry {
    int next, last, offset;
    bool operator==(const Entry &o) const
    {
        return next == o.next && last == o.last && offset == o.offset;
    }
};

std::ostream &operator<<(std::ostream &os, const Entry &e)
{
    return os << "(" << e.next << ", " << e.last << ", " << e.offset << ")";
}

std::vector<Entry> stack_top_first()
{
    std::vector<Entry> out;
    for (PLACE *p = place; p; p = p->below)
        out.push_back({p->next, p->last, p->offset});
    return out;
}

// RIGHT, LEFT and FIXED are the bare place operations; UNDO is the whole
// undo, AFTER the after-jump step on its own (as after the window key),
// TICK moves the clock on without moving the playback.
enum Op { RIGHT, LEFT, FIXED, UNDO, AFTER, TICK };

struct Step {
    Op op;
    int seconds; // FIXED: the jump; TICK: hundredths of a second
    std::vector<Entry> stack;
    uint32_t block;     // where the playback is afterwards
    bool shown = false; // the jump window is on screen afterwards
    uint32_t armed = 0; // display_timeout afterwards (0 until first armed)
};

int run(const Step &s)
{
    switch (s.op) {
    case RIGHT:
        return place->jump(+1);
    case LEFT:
        return place->jump(-1);
    case FIXED:
        return place->setinc(s.seconds);
    case UNDO:
        return stack_undo();
    case AFTER:
        after_jump(GROUP_NONE, false);
        return place ? 1 : 0;
    case TICK:
        sim::set_tick(sim::tick() + static_cast<uint32_t>(s.seconds));
        return 1;
    }
    return 0;
}

struct Search {
    const char *name;
    uint16_t minutes; // a finished recording of 100 blocks per second
    uint8_t seconds;
    std::vector<Step> steps;
    int32_t closetime = 0; // the setting during the search
};

// The recording is played from block 1000; the search starts there. The
// window's timeout is 30 seconds: armed at the tick plus 3000.
void start_search(const Search &s)
{
    config[CFG_CLOSETIME].value = s.closetime;
    sim::play_recording(s.minutes, s.seconds, (s.minutes * 60u + s.seconds) * 100u, 1000);
    ASSERT_EQ(jump_base(), 1);
    stack_push();
    ASSERT_EQ(stack_top_first(), (std::vector<Entry>{{180, 0, 0}}));
}

void PrintTo(const Search &s, std::ostream *os)
{
    *os << s.name;
}

class PlaceStack : public HostTest, public ::testing::WithParamInterface<Search>
{
};

TEST_P(PlaceStack, StackAndPlaybackAfterEachOperation)
{
    const Search &s = GetParam();
    start_search(s);
    for (size_t i = 0; i < s.steps.size(); i++) {
        const Step &step = s.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        int expected = step.stack.empty() ? 0 : 1;
        EXPECT_EQ(run(step), expected);
        EXPECT_EQ(stack_top_first(), step.stack);
        EXPECT_EQ(sim::current_block(), step.block);
        EXPECT_EQ(is_up, step.shown ? 1 : 0);
        EXPECT_EQ(sim::regions().size(), step.shown ? 1u : 0u);
        EXPECT_EQ(display_timeout, step.armed);
        // Blocks of the stack, and one for the window while it is shown.
        EXPECT_EQ(sim::mem_stats().blocks, step.stack.size() + (step.shown ? 1 : 0));
    }
    clear();
    EXPECT_EQ(place, nullptr);
}

const Entry FRESH{180, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Searches, PlaceStack,
    ::testing::Values(
        Search{"HalvingThenUndoToTheFreshEntry",
               60,
               0,
               {{RIGHT, 0, {{90, 180, 180}, FRESH}, 19100},
                {RIGHT, 0, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100},
                {LEFT, 0, {{22, -45, 225}, {45, 90, 270}, {90, 180, 180}, FRESH}, 23400},
                {UNDO, 0, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100, true, 3000},
                {UNDO, 0, {{90, 180, 180}, FRESH}, 19100, true, 3000},
                // one second before a place with no jump
                {UNDO, 0, {FRESH}, 900, true, 3000},
                // the stack empties, the playback stays
                {UNDO, 0, {}, 900, false, 3000}}},
        Search{"UndoRearmsTheWindowTimeout",
               60,
               0,
               {{RIGHT, 0, {{90, 180, 180}, FRESH}, 19100},
                {RIGHT, 0, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100},
                {TICK, 700, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100},
                {UNDO, 0, {{90, 180, 180}, FRESH}, 19100, true, 3700},
                {TICK, 250, {{90, 180, 180}, FRESH}, 19100, true, 3700},
                {UNDO, 0, {FRESH}, 900, true, 3950}}},
        Search{
            "UndoWithinClosetimeEndsTheSearch",
            60,
            0,
            {{RIGHT, 0, {{90, 180, 180}, FRESH}, 19100},
             {RIGHT, 0, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100},
             {UNDO, 0, {{90, 180, 180}, FRESH}, 19100, true, 3000}, // 180 > 90: shown
             {RIGHT, 0, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100, true, 3000},
             {LEFT, 0, {{22, -45, 225}, {45, 90, 270}, {90, 180, 180}, FRESH}, 23400, true, 3000},
             // back to a jump of 90 seconds, within closetime: the search ends there
             {UNDO, 0, {}, 28100, false, 3000}},
            90},
        Search{"FixedJumpThenBinaryJumpHalves",
               60,
               0,
               {{RIGHT, 0, {{90, 180, 180}, FRESH}, 19100},
                {FIXED, 180, {{180, 180, 360}, {90, 180, 180}, FRESH}, 37100},
                {LEFT, 0, {{45, -90, 270}, {180, 180, 360}, {90, 180, 180}, FRESH}, 27900}}},
        Search{"FixedJumpClampedAtTheStart",
               60,
               0,
               {{FIXED, -180, {{180, -9, -9}, FRESH}, 0},
                {FIXED, 30, {{30, 30, 21}, {180, -9, -9}, FRESH}, 3200}}},
        Search{"ClampedNearTheEnd", // last block 20000
               3,
               25,
               {{RIGHT, 0, {{90, 180, 180}, FRESH}, 19100},
                {RIGHT, 0, {{45, 9, 189}, {90, 180, 180}, FRESH}, 20000},
                {RIGHT, 0, {{11, 0, 189}, {45, 9, 189}, {90, 180, 180}, FRESH}, 20000},
                {RIGHT, 0, {{5, 0, 189}, {11, 0, 189}, {45, 9, 189}, {90, 180, 180}, FRESH}, 20000},
                {UNDO,
                 0,
                 {{11, 0, 189}, {45, 9, 189}, {90, 180, 180}, FRESH},
                 1000 + 18800,
                 true,
                 3000}}},
        Search{"ZeroSizeJump",
               60,
               0,
               {{FIXED, 1, {{1, 1, 1}, FRESH}, 1200},
                {RIGHT, 0, {{0, 0, 1}, {1, 1, 1}, FRESH}, 1000},
                // the after-jump step keeps next at 1 or more
                {AFTER, 0, {{1, 0, 1}, {1, 1, 1}, FRESH}, 1000, true, 3000},
                {RIGHT, 0, {{0, 1, 2}, {1, 0, 1}, {1, 1, 1}, FRESH}, 1300, true, 3000}}},
        // 3 seconds of 100 blocks, played from beyond its end: the end margin of
        // 5 seconds leaves block 0 as the only place, where the search starts.
        Search{"ItemShorterThanItsEndMargin", 0, 3, {{RIGHT, 0, {{90, -1, -1}, FRESH}, 0}}},
        Search{"AfterJumpKeepsNextAtMost999Minutes", // last block 359500
               60,
               0,
               {{FIXED, 60000, {{60000, 3584, 3584}, FRESH}, 359500},
                {AFTER, 0, {{59940, 3584, 3584}, FRESH}, 359500, true, 3000}}}),
    [](const ::testing::TestParamInfo<Search> &p) { return std::string(p.param.name); });

using Place = HostTest;

TEST_F(Place, RefusedFirstMoveEndsTheSearch)
{
    struct {
        const char *what;
        Op op;
    } cases[] = {{"binary", RIGHT}, {"fixed", FIXED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim::play_recording(60, 0, 360000, 1000);
        ASSERT_EQ(jump_base(), 1);
        stack_push();
        show_window();
        sim::play_nothing(); // the item has gone: every move is refused
        EXPECT_EQ(run(Step{c.op, 60, {}, 0}), 0);
        EXPECT_EQ(place, nullptr);
        EXPECT_TRUE(sim::regions().empty()) << "clear closes the window";
        EXPECT_EQ(sim::mem_stats().blocks, 0u);
        EXPECT_EQ(sim::change_count(), 0u);
        int seconds = 0;
        EXPECT_EQ(jump_set(&seconds), 0) << "the geometry is forgotten";
    }
}

TEST_F(Place, RefusedUndoEndsTheSearch)
{
    sim::play_recording(60, 0, 360000, 1000);
    ASSERT_EQ(jump_base(), 1);
    stack_push();
    ASSERT_EQ(place->jump(+1), 1);
    sim::play_recording(30, 0, 180000, 500); // another item
    EXPECT_EQ(stack_undo(), 0);
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

TEST_F(Place, ClearIsSafeAtAnyTime)
{
    clear();
    clear();
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(is_up, 0);
}

TEST_F(Place, ClearEndsEverythingOfTheSearch)
{
    sim::play_recording(60, 0, 360000, 1000);
    ASSERT_EQ(jump_base(), 1);
    stack_push();
    ASSERT_EQ(place->jump(+1), 1);
    show_window();
    clear();
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(is_up, 0);
    EXPECT_TRUE(sim::regions().empty());
    uint32_t moves = sim::change_count();
    int seconds = 60;
    EXPECT_EQ(jump_set(&seconds), 0) << "the same item plays on, but the geometry is forgotten";
    EXPECT_EQ(sim::change_count(), moves);
}

// One search as the dispatcher drives it: start, show the window, jump.
// Each operation either moved the playback and changed the top, or
// returned 0 with everything closed.
const Step SEARCH[] = {
    {RIGHT, 0, {}, 0}, {FIXED, -60, {}, 0}, {LEFT, 0, {}, 0}, {UNDO, 0, {}, 0}, {RIGHT, 0, {}, 0}};

// Runs SEARCH; returns how many allocations it made.
uint32_t consistent_search()
{
    uint32_t allocs = sim::mem_stats().allocs;
    sim::play_recording(60, 0, 360000, 100000);
    if (jump_base() != 1)
        return 0;
    stack_push();
    if (!place)
        return sim::mem_stats().allocs - allocs;
    show_window();
    for (const Step &s : SEARCH) {
        std::vector<Entry> before = stack_top_first();
        uint32_t moves = sim::change_count();
        if (run(s) == 0) {
            EXPECT_EQ(place, nullptr);
            EXPECT_EQ(is_up, 0);
            EXPECT_TRUE(sim::regions().empty());
            break;
        }
        EXPECT_NE(place, nullptr);
        if (!place)
            break;
        EXPECT_EQ(sim::change_count(), moves + 1);
        EXPECT_NE(stack_top_first(), before);
        show_window();
    }
    return sim::mem_stats().allocs - allocs;
}

TEST_F(Place, AllocationFailureAnywhereLeavesAConsistentState)
{
    uint32_t n = consistent_search();
    clear();
    ASSERT_GT(n, 3u);
    for (uint32_t k = 1; k <= n; k++) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        sim::reset();
        sim::mem_fail_nth(k);
        consistent_search();
        EXPECT_EQ(sim::mem_stats().failed, 1u);
        clear();
        sim::MemStats m = sim::mem_stats();
        EXPECT_EQ(m.blocks, 0u);
        EXPECT_EQ(m.bad_frees, 0u);
        EXPECT_TRUE(sim::regions().empty());
    }
}

} // namespace
