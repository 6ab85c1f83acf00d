// The host's call log: how each call is written, and the counts that keep
// going with the formatting off.
#include <functional>

#include "fixture.h"

namespace
{

using HostLog = HostTest;

// One row of the table: call is run, logged is the exact text its last log entry must have, and
// name labels the row in test names and failure messages.
struct Entry {
    const char *name;
    std::function<void()> call;
    const char *logged;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Entry's namespace;
// failures then show the row's name instead of a dump of the struct.
void PrintTo(const Entry &e, std::ostream *os)
{
    *os << e.name;
}

class HostLogEntries : public HostTest, public ::testing::WithParamInterface<Entry>
{
};

TEST_P(HostLogEntries, WritesTheCallAsItWasMade)
{
    GetParam().call();
    // This has to be an ASSERT: it leaves the test when the log is empty, where back() would be
    // undefined.
    ASSERT_FALSE(sim::calls().empty());
    // Only the newest entry is compared, so the "alloc" row, which makes two calls, is judged by
    // its TAP_MemFree alone.
    EXPECT_EQ(sim::calls().back(), GetParam().logged);
}

// The rows pass the addresses of these two objects. The log writes such a pointer as p, so the
// expected texts do not depend on where the objects lie; a null pointer is written as 0.
TYPE_RecInfo g_rec;
char g_buf[32];

// Strings are logged in quotes with their escapes undone, and TAP_SPrint also shows its result.
// The last lambda turns each name into a test name suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Calls, HostLogEntries,
    ::testing::Values(
        Entry{"alloc", [] { TAP_MemFree(TAP_MemAlloc(16)); }, "TAP_MemFree(p)"},
        Entry{"free_null", [] { TAP_MemFree(nullptr); }, "TAP_MemFree(0)"},
        Entry{"tick", [] { TAP_GetTick(); }, "TAP_GetTick()"},
        Entry{"delay", [] { TAP_Delay(200); }, "TAP_Delay(200)"},
        Entry{"create", [] { TAP_Osd_Create(309, 330, 102, 74, 0, 0x2000); },
              "TAP_Osd_Create(309, 330, 102, 74, 0, 0x2000)"},
        Entry{"box",
              [] { TAP_Osd_Draw3dBoxFill(1, 0, 0, 102, 74, 0xff7f7f7f, 0xff7f7f7f, 0xff181818); },
              "TAP_Osd_Draw3dBoxFill(1, 0, 0, 102, 74, 0xff7f7f7f, 0xff7f7f7f, 0xff181818)"},
        Entry{"puts",
              [] { TAP_Osd_PutS(1, 6, 26, -4, "next:", 0xffffffff, 0xff181818, 0, 0, 0, 1); },
              "TAP_Osd_PutS(1, 6, 26, -4, \"next:\", 0xffffffff, 0xff181818, 0, 0, 0, 1)"},
        Entry{"plane", [] { TAP_Osd_GetPlaneBaseInfo(nullptr, 0); },
              "TAP_Osd_GetPlaneBaseInfo(0, 0)"},
        Entry{"recinfo", [] { TAP_Hdd_GetRecInfo(2, &g_rec); }, "TAP_Hdd_GetRecInfo(2, p)"},
        Entry{"position", [] { TAP_Hdd_ChangePlaybackPos(4294967295u); },
              "TAP_Hdd_ChangePlaybackPos(4294967295)"},
        Entry{"exist", [] { TAP_Hdd_Exist("kesmor.ini"); }, "TAP_Hdd_Exist(\"kesmor.ini\")"},
        Entry{"mkfile", [] { TAP_Hdd_Create("kesmor.ini", ATTR_NORMAL); },
              "TAP_Hdd_Create(\"kesmor.ini\", 0xd0)"},
        Entry{"rename", [] { TAP_Hdd_Rename("a", nullptr); }, "TAP_Hdd_Rename(\"a\", 0)"},
        Entry{"sprint", [] { TAP_SPrint(g_buf, "%c%d:%02d", '+', 3, 0); },
              "TAP_SPrint(p, \"%c%d:%02d\") = \"+3:00\""}),
    [](const ::testing::TestParamInfo<Entry> &p) { return std::string(p.param.name); });

TEST_F(HostLog, CountsByNameOrByWholeEntry)
{
    TAP_Hdd_GetRecInfo(2, &g_rec);
    TAP_Hdd_GetRecInfo(2, &g_rec);
    TAP_Hdd_GetRecInfo(3, &g_rec);
    // The slots asked for are 2, 2 and 3: the bare name matches all three calls, the whole entry
    // only two.
    EXPECT_EQ(sim::count("TAP_Hdd_GetRecInfo"), 3u);
    EXPECT_EQ(sim::count("TAP_Hdd_GetRecInfo(2, p)"), 2u);
    EXPECT_EQ(sim::count("TAP_Hdd_GetRec"), 0u) << "no prefix match";
    sim::calls_clear();
    TAP_Hdd_GetRecInfo(3, &g_rec);
    EXPECT_EQ(sim::count("TAP_Hdd_GetRecInfo"), 1u);
    EXPECT_EQ(sim::calls().size(), 1u);
    // Stays 0 if the name is missing from the totals, which then fails the check below. The
    // expected 4 is three calls before calls_clear and one after.
    uint32_t since_reset = 0;
    for (const auto &c : sim::call_counts())
        if (c.first == "TAP_Hdd_GetRecInfo")
            since_reset = c.second;
    EXPECT_EQ(since_reset, 4u) << "clearing the log does not clear the totals";
}

TEST_F(HostLog, WithLoggingOffOnlyTheCountsGoOn)
{
    sim::set_logging(false);
    for (int k = 0; k < 1000; k++)
        TAP_GetTick();
    EXPECT_TRUE(sim::calls().empty());
    EXPECT_EQ(sim::count("TAP_GetTick"), 1000u);
    sim::reset();
    TAP_GetTick();
    EXPECT_EQ(sim::calls().size(), 1u) << "reset switches logging back on";
}

} // namespace
