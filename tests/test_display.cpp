// The jump window, the value format and the message box as the simulated
// receiver records them: regions, texts with their places and colours,
// syncs, memory, and the screen the viewer sees.
#include <string>
#include <vector>

#include "display.h"
#include "fixture.h"
#include "golden.h"
#include "kesmor_version.h"
#include "tap.h"

namespace
{

// The box drawing expected in WindowLifeAsHostCallsInOrder ends with this same colour, so a text's
// background merges with its box.
const uint32_t FILL = 0xff181818;
const uint32_t WHITE = 0xffffffff;
const uint32_t GREEN = 0xff00ff00;
const uint32_t RED = 0xffff0000;

using Display = HostTest;

// The one live region, or a failure when there is not exactly one.
sim::Region only_region()
{
    // The size check only records a failure and lets the test run on, so an empty list must not be
    // indexed. The caller then gets a default Region. With several regions the first one is
    // returned.
    std::vector<sim::Region> r = sim::regions();
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? sim::Region{} : r[0];
}

// noplus picks the row as well as the format: such a case is passed as the first argument of
// display_set and read from the "next:" row, the others as the second argument and read from
// "last:".
struct ValueCase {
    int seconds;
    bool noplus;
    const char *text;
    uint32_t colour;
};

// GoogleTest finds this overload by the argument's type and uses it to name the case in its
// output, instead of dumping the bytes of the struct.
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.seconds << (c.noplus ? " no-plus" : "");
}

class Value : public HostTest, public ::testing::WithParamInterface<ValueCase>
{
};

// Row 0 ("last:") formats with a plus sign, row 1 ("next:") without.
TEST_P(Value, FormatsSignMinutesSecondsAndColour)
{
    const ValueCase &c = GetParam();
    if (c.noplus)
        display_set(c.seconds, 0, 0);
    else
        display_set(0, c.seconds, 0);
    // Each row records its label and then its value, so the six texts alternate: index 1 is the
    // value of "last:", index 3 that of "next:".
    std::vector<sim::Text> t = sim::texts(only_region().handle);
    ASSERT_EQ(t.size(), 6u);
    const sim::Text &v = t[c.noplus ? 3 : 1];
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.fg, c.colour);
    EXPECT_EQ(v.bg, FILL);
    // The plus sign starts at 52, a minus 3 pixels later and a space 4 pixels later, making up for
    // their narrower glyphs. So "+0:59" starts at 52, "-0:05" at 55 and " 0:59" at 56.
    int shift = c.text[0] == ' ' ? 4 : c.text[0] == '-' ? 3 : 0;
    EXPECT_EQ(v.x, 52 + shift) << "digits line up whatever the sign";
}

// Zero gets a space and white even in the row with plus signs. From 100 minutes on the seconds are
// dropped, not rounded: 5999 is 99:59, while 6000 and 6059 both give 100. The last case is the
// smallest int, written as a difference because 2147483648 does not fit an int. Its negation does
// not fit either, so a formatter that negates in int would overflow; 2147483648 / 60 gives
// 35791394 whole minutes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Value,
    ::testing::Values(ValueCase{0, false, " 0:00", WHITE}, ValueCase{0, true, " 0:00", WHITE},
                      ValueCase{59, false, "+0:59", GREEN}, ValueCase{59, true, " 0:59", WHITE},
                      ValueCase{90, false, "+1:30", GREEN}, ValueCase{-5, false, "-0:05", RED},
                      ValueCase{-5, true, "-0:05", RED}, ValueCase{5999, false, "+99:59", GREEN},
                      ValueCase{6000, false, "+100", GREEN}, ValueCase{6059, false, "+100", GREEN},
                      ValueCase{-6000, false, "-100", RED}, ValueCase{59940, true, " 999", WHITE},
                      ValueCase{-2147483647 - 1, false, "-35791394", RED}));

TEST_F(Display, JumpWindowRowsAsTheHostRecordsThem)
{
    uint32_t syncs = sim::sync_count();
    // The arguments do not follow the rows: the first fills "next:", the second "last:" and the
    // third "place:". Here 90 turns up as 1:30 in the second row.
    display_set(90, 180, 180);
    sim::Region r = only_region();
    EXPECT_EQ(r.x, 309);
    EXPECT_EQ(r.y, 330);
    EXPECT_EQ(r.w, 102);
    EXPECT_EQ(r.h, 74);
    // However many texts are drawn, the show ends in a single sync. The count is compared with the
    // one taken before, so earlier syncs do not matter.
    EXPECT_EQ(sim::sync_count(), syncs + 1);
    EXPECT_FALSE(sim::sys_osd_element1_on());

    struct Want {
        int x, y;
        const char *text;
        uint32_t fg;
    } want[] = {{6, 6, "last:", WHITE},   {52, 6, "+3:00", GREEN},  {6, 26, "next:", WHITE},
                {56, 26, " 1:30", WHITE}, {6, 46, "place:", WHITE}, {52, 46, "+3:00", GREEN}};
    std::vector<sim::Text> t = sim::texts(r.handle);
    // This must stop the test on a mismatch, because the loop below runs to t.size() and indexes
    // the six entries of want with it.
    ASSERT_EQ(t.size(), 6u);
    for (size_t i = 0; i < t.size(); i++) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(t[i].x, want[i].x);
        EXPECT_EQ(t[i].y, want[i].y);
        // Labels and values share the right limit, the window's width less the margin of 6 that
        // they also keep on the left: 102 - 6 = 96.
        EXPECT_EQ(t[i].right, 96);
        EXPECT_EQ(t[i].text, want[i].text);
        EXPECT_EQ(t[i].fg, want[i].fg);
        EXPECT_EQ(t[i].bg, FILL);
        EXPECT_EQ(t[i].align, 0);
    }
    EXPECT_TRUE(golden_matches("jump_window"));
}

// The host calls that make, show and remove windows, in order; the texts
// are looked at elsewhere.
std::vector<std::string> window_calls()
{
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the very start, so this drops calls by
    // prefix, whatever their arguments are.
    for (const std::string &c : sim::calls())
        if (c.rfind("TAP_SPrint", 0) != 0 && c.rfind("TAP_Osd_PutS", 0) != 0)
            out.push_back(c);
    return out;
}

TEST_F(Display, WindowLifeAsHostCallsInOrder)
{
    const std::string frame = ", 0xff7f7f7f, 0xff7f7f7f, 0xff181818)";
    display_set(90, 180, 180);
    // Memory comes first, then the system's own element goes off, then the region is made. The
    // failure tests below depend on this order: whatever was done before the failing step has to
    // be undone.
    EXPECT_EQ(window_calls(),
              (std::vector<std::string>{"TAP_MemAlloc(8)", "TAP_SysOsdControl(1, 0)",
                                        "TAP_Osd_Create(309, 330, 102, 74, 0, 0x2000)",
                                        "TAP_Osd_Draw3dBoxFill(1, 0, 0, 102, 74" + frame,
                                        "TAP_Osd_Sync()"}));
    sim::calls_clear();
    display_set(45, 90, 270);
    // A second show keeps the region, the box and the memory; apart from the filtered text calls
    // only the sync is left.
    EXPECT_EQ(window_calls(), (std::vector<std::string>{"TAP_Osd_Sync()"}));
    sim::calls_clear();
    display_clear();
    // The sync follows the delete, so the region leaves the screen before the system element comes
    // back. The memory is freed last.
    EXPECT_EQ(window_calls(),
              (std::vector<std::string>{"TAP_Osd_Delete(1)", "TAP_Osd_Sync()",
                                        "TAP_SysOsdControl(1, 1)", "TAP_MemFree(p)"}));
    sim::calls_clear();
    display_msg(KESMOR_PROGRAM_NAME " stopping ..", 2);
    // The message allocates nothing and removes itself before it returns. Its region gets handle
    // 2, the jump window having used 1, and two seconds become a delay of 200 ticks.
    EXPECT_EQ(window_calls(),
              (std::vector<std::string>{"TAP_SysOsdControl(1, 0)",
                                        "TAP_Osd_Create(252, 271, 216, 34, 0, 0x2000)",
                                        "TAP_Osd_Draw3dBoxFill(2, 0, 0, 216, 34" + frame,
                                        "TAP_Osd_Sync()", "TAP_Delay(200)", "TAP_Osd_Delete(2)",
                                        "TAP_Osd_Sync()", "TAP_SysOsdControl(1, 1)"}));
}

TEST_F(Display, SecondShowDrawsOverTheSameWindowWithoutAllocating)
{
    display_set(90, 180, 180);
    sim::Region first = only_region();
    sim::MemStats before = sim::mem_stats();
    uint32_t syncs = sim::sync_count();
    display_set(45, -45, 135);
    sim::Region second = only_region();
    EXPECT_EQ(second.handle, first.handle);
    EXPECT_EQ(sim::count("TAP_Osd_Create"), 1u);
    EXPECT_EQ(sim::sync_count(), syncs + 1);
    EXPECT_EQ(sim::mem_stats().allocs, before.allocs);
    std::vector<sim::Text> all = sim::texts(second.handle);
    // The record keeps the texts that were drawn over, so the second show's six follow the first
    // six. Its values are at 6 + 1, 6 + 3 and 6 + 5. The three different arguments also tell
    // "last:" from "place:", which 180 twice cannot.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[7].text, "-0:45");
    EXPECT_EQ(all[7].x, 55);
    EXPECT_EQ(all[9].text, " 0:45");
    EXPECT_EQ(all[11].text, "+2:15");
}

TEST_F(Display, ClearDeletesTheWindowAndGivesEverythingBack)
{
    display_set(90, 180, 180);
    uint32_t syncs = sim::sync_count();
    display_clear();
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::sync_count(), syncs + 1);
    EXPECT_TRUE(sim::sys_osd_element1_on());
    sim::MemStats m = sim::mem_stats();
    // No block is left and none was freed wrongly, so the window's memory went back exactly once.
    EXPECT_EQ(m.blocks, 0u);
    EXPECT_EQ(m.bad_frees, 0u);

    sim::calls_clear();
    display_clear(); // empty slot: the host is not touched
    EXPECT_TRUE(sim::calls().empty());
    display_set(1, 1, 1); // the slot is usable again
    EXPECT_EQ(sim::regions().size(), 1u);
}

TEST_F(Display, NoMemoryForTheWindowDrawsNothingAndRecovers)
{
    // Only the first allocation from here on fails. It comes before the system element and the
    // region are touched, so nothing may change on the screen, and display_clear must find no
    // window to delete.
    sim::mem_fail_nth(1);
    uint32_t syncs = sim::sync_count();
    display_set(90, 180, 180);
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::count("TAP_Osd_Create"), 0u);
    EXPECT_EQ(sim::count("TAP_Osd_PutS"), 0u);
    EXPECT_EQ(sim::sync_count(), syncs);
    EXPECT_TRUE(sim::sys_osd_element1_on());
    display_clear();
    EXPECT_EQ(sim::count("TAP_Osd_Delete"), 0u);

    display_set(90, 180, 180);
    EXPECT_EQ(sim::regions().size(), 1u);
}

TEST_F(Display, NoRegionForTheWindowDrawsNothingHoldsNothingAndRecovers)
{
    // By now the memory is taken and the system element is off, so display_set has to undo both.
    // The second display_set shows that the failed one left the slot free.
    sim::osd_create_fail_nth(1);
    uint32_t syncs = sim::sync_count();
    display_set(90, 180, 180);
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::count("TAP_Osd_PutS"), 0u);
    EXPECT_EQ(sim::sync_count(), syncs);
    EXPECT_TRUE(sim::sys_osd_element1_on());
    EXPECT_EQ(sim::mem_stats().blocks, 0u) << "the window's memory goes back at once";

    display_set(90, 180, 180);
    EXPECT_EQ(sim::regions().size(), 1u);
}

const char START[] = KESMOR_PROGRAM_NAME " starting ..";

// The box stands only while the message holds the application in
// TAP_Delay; the test looks at the screen from inside that wait.
void (*host_delay)(uint32_t);
// These are copies, because display_msg has deleted its region by the time the test can check
// anything.
std::vector<sim::Region> regions_in_wait;
std::vector<sim::Text> texts_in_wait;
uint32_t syncs_in_wait;
std::string capture_in_wait; // golden name to capture, empty for none

void observing_delay(uint32_t ticks)
{
    regions_in_wait = sim::regions();
    // Emptied at each wait, so that a message without a region does not show the texts of the one
    // before.
    texts_in_wait.clear();
    if (!regions_in_wait.empty())
        texts_in_wait = sim::texts(regions_in_wait[0].handle);
    syncs_in_wait = sim::sync_count();
    if (!capture_in_wait.empty()) {
        EXPECT_TRUE(golden_capture(capture_in_wait));
    }
    // The wait is passed on to the host's own function, so the simulated ticks still advance and
    // the tests can measure them.
    host_delay(ticks);
}

class Message : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The host's function is saved and replaced after the base set-up and put back before the
        // base tear-down, so HostTest meets the original in both. TAP_Delay is a variable holding
        // a function, which makes the swap possible.
        host_delay = TAP_Delay;
        TAP_Delay = observing_delay;
        // These globals outlive a test, so each test starts by clearing what the last one left.
        regions_in_wait.clear();
        capture_in_wait.clear();
    }
    void TearDown() override
    {
        TAP_Delay = host_delay;
        HostTest::TearDown();
    }
};

TEST_F(Message, StartMessageBoxCentredAndGoneAfterItsTime)
{
    capture_in_wait = "start_message";
    uint32_t syncs = sim::sync_count();
    uint32_t t0 = sim::tick();
    display_msg(START, 2);
    EXPECT_EQ(sim::tick() - t0, 200u);

    ASSERT_EQ(regions_in_wait.size(), 1u);
    sim::Region r = regions_in_wait[0];
    // Centred on a screen 720 wide: (720 - 216) / 2 = 252.
    EXPECT_EQ(r.x, 252);
    EXPECT_EQ(r.y, 271);
    EXPECT_EQ(r.w, 216);
    EXPECT_EQ(r.h, 34);
    ASSERT_EQ(texts_in_wait.size(), 1u);
    const sim::Text &t = texts_in_wait[0];
    EXPECT_EQ(t.x, 6);
    EXPECT_EQ(t.y, 6);
    EXPECT_EQ(t.right, 210);
    EXPECT_EQ(t.text, START);
    EXPECT_EQ(t.fg, WHITE);
    EXPECT_EQ(t.bg, FILL);
    EXPECT_EQ(t.align, 1);
    // One sync shows the box before the wait. The second, counted below, comes after it and takes
    // the box away.
    EXPECT_EQ(syncs_in_wait, syncs + 1);

    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::sync_count(), syncs + 2);
    EXPECT_TRUE(sim::sys_osd_element1_on());
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_TRUE(golden_check("start_message"));
}

TEST_F(Message, WaitsAtLeastOneSecond)
{
    // A second is 100 ticks, and durations below one, negative ones included, count as one.
    struct {
        int duration;
        uint32_t ticks;
    } cases[] = {{-3, 100}, {0, 100}, {1, 100}, {2, 200}, {7, 700}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.duration);
        uint32_t t0 = sim::tick();
        display_msg(START, c.duration);
        EXPECT_EQ(sim::tick() - t0, c.ticks);
    }
}

TEST_F(Message, NoRegionDrawsNothingButStillWaits)
{
    uint32_t syncs = sim::sync_count();
    uint32_t t0 = sim::tick();
    display_msg("", 1); // a box of width 0: the host gives no region
    // The moved clock proves that the wait took place; the empty region list alone would not,
    // since SetUp empties it too.
    EXPECT_EQ(sim::tick() - t0, 100u);
    EXPECT_TRUE(regions_in_wait.empty());
    EXPECT_EQ(sim::count("TAP_Osd_Create"), 1u);
    EXPECT_EQ(sim::count("TAP_Osd_Draw3dBoxFill") + sim::count("TAP_Osd_PutS") +
                  sim::count("TAP_Osd_Delete"),
              0u);
    EXPECT_EQ(sim::sync_count(), syncs);
    EXPECT_TRUE(sim::sys_osd_element1_on());
}

TEST_F(Message, TooLongTextStaysInsideTheScreen)
{
    std::string text(100, 'x');
    display_msg(text.c_str(), 1);
    ASSERT_EQ(regions_in_wait.size(), 1u);
    sim::Region r = regions_in_wait[0];
    // The box is cut to the full width instead of starting left of the screen, and the text limit
    // follows it: 720 - 6 = 714.
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, 720);
    ASSERT_EQ(texts_in_wait.size(), 1u);
    EXPECT_EQ(texts_in_wait[0].right, 714);
    EXPECT_EQ(texts_in_wait[0].align, 1);

    std::string widest(80, 'y'); // exactly the screen
    display_msg(widest.c_str(), 1);
    ASSERT_EQ(regions_in_wait.size(), 1u);
    EXPECT_EQ(regions_in_wait[0].x, 0);
    EXPECT_EQ(regions_in_wait[0].w, 720);
}

} // namespace
