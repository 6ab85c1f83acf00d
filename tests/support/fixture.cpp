/*
 * Gives a test a host of its own before it runs and checks the host's memory afterwards. SetUp
 * points the simulated disk at a folder named after the test before it removes old files, so the
 * removal lands there.
 */
#include "fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "main.h"
#include "tapini.h"

void HostTest::SetUp()
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name();
    const char *lacks = getenv("KESMOR_HOST_LACKS"); // a disk of its own per kind
    if (lacks)
        name += std::string("@") + lacks;
    // A parameterized test has slashes in its name: "Sizes/Grid.Draws/3" becomes
    // "Sizes_Grid.Draws_3", one folder rather than a nested path.
    for (char &c : name)
        if (c == '/')
            c = '_';
    std::string disks = test_out_dir() + "/disk";
    mkdir(disks.c_str(), 0777);
    sim::set_disk_root(disks + "/" + name);
    sim::remove_tree("/ProgramFiles"); // left over from an earlier run
    sim::reset();
}

void HostTest::TearDown()
{
    // Must precede the snapshot, or what the module still holds would count as left over.
    clear();
    sim::MemStats m = sim::mem_stats();
    if (!holds_memory_) {
        EXPECT_EQ(m.blocks, 0u) << "blocks still in use after clear()";
    }
    if (!frees_badly_) {
        EXPECT_EQ(m.bad_frees, 0u) << "frees of blocks not in use";
        EXPECT_EQ(sim::mem_overruns(), 0u) << "blocks written past their end";
    }
}

std::string test_out_dir()
{
    std::string dir = KESMOR_TEST_OUT;
    mkdir(dir.c_str(), 0777);
    return dir;
}

void finish_stopped_save()
{
    INIRecover("kesmor.ini", nullptr);
}

bool host_offers_added_ops()
{
    return sim::offers_rename() && sim::offers_current_dir();
}
