// The place stack of a search: binary-search and fixed jumps, clamping at
// both ends, undo, refusals and allocation failures, observed through the
// stack itself and the playback position the simulated receiver was asked
// for.
#include <string>
#include <vector>

#include "display.h"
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

// Undo as the dispatcher does it: the top goes, the one below is restored.
int undo()
{
    PLACE *top = place;
    place = top->below;
    TAP_MemFree(top);
    if (!place) {
        clear();
        return 0;
    }
    return place->set(nullptr);
}

enum Op { RIGHT, LEFT, FIXED, UNDO, RAISE };

struct Step {
    Op op;
    int seconds; // FIXED only
    std::vector<Entry> stack;
    uint32_t block; // where the playback is afterwards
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
        return undo();
    case RAISE: // the dispatcher keeps next at 1 or more
        if (place->next < 1)
            place->next = 1;
        return 1;
    }
    return 0;
}

struct Search {
    const char *name;
    uint16_t minutes; // a finished recording of 100 blocks per second
    uint8_t seconds;
    std::vector<Step> steps;
};

// The recording is played from block 1000; the search starts there.
void start_search(const Search &s)
{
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
        EXPECT_EQ(sim::mem_stats().blocks, step.stack.size()) << "one block per entry";
    }
    clear();
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_EQ(sim::mem_stats().bad_frees, 0u);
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
                {UNDO, 0, {{45, 90, 270}, {90, 180, 180}, FRESH}, 28100},
                {UNDO, 0, {{90, 180, 180}, FRESH}, 19100},
                {UNDO, 0, {FRESH}, 900}, // one second before a place with no jump
                {UNDO, 0, {}, 900}}},    // the stack empties, the playback stays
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
                {UNDO, 0, {{11, 0, 189}, {45, 9, 189}, {90, 180, 180}, FRESH}, 1000 + 18800}}},
        Search{"ZeroSizeJump",
               60,
               0,
               {{FIXED, 1, {{1, 1, 1}, FRESH}, 1200},
                {RIGHT, 0, {{0, 0, 1}, {1, 1, 1}, FRESH}, 1000},
                {RAISE, 0, {{1, 0, 1}, {1, 1, 1}, FRESH}, 1000},
                {RIGHT, 0, {{0, 1, 2}, {1, 0, 1}, {1, 1, 1}, FRESH}, 1300}}}),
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
        display_set(place->next, place->last, place->offset);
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
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_EQ(sim::mem_stats().bad_frees, 0u);
}

TEST_F(Place, ClearIsSafeAtAnyTime)
{
    clear();
    clear();
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(is_up, 0);
    EXPECT_EQ(sim::mem_stats().bad_frees, 0u);
}

// One search as the dispatcher drives it: start, show the window, jump.
// Each operation either moved the playback and changed the top, or
// returned 0 with everything closed.
const Step SEARCH[] = {
    {RIGHT, 0, {}, 0}, {FIXED, -60, {}, 0}, {LEFT, 0, {}, 0}, {UNDO, 0, {}, 0}, {RIGHT, 0, {}, 0}};

void show()
{
    display_set(place->next, place->last, place->offset);
    is_up = 1;
}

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
    show();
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
        show();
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
