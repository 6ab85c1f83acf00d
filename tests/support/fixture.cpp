#include "fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "main.h"
#include "tapini.h"

// Each test, and each run of it, on a fresh empty disk: a folder made for
// it alone, so that no run sees what another one left or is doing. The
// folder of a test that passed is removed; a failed one's stays to be
// looked at.
void HostTest::SetUp()
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name();
    const char *lacks = getenv("KESMOR_HOST_LACKS");
    if (lacks)
        name += std::string("@") + lacks;
    for (char &c : name)
        if (c == '/')
            c = '_';
    std::string disks = test_out_dir() + "/disk";
    mkdir(disks.c_str(), 0777);
    std::string folder = disks + "/" + name + ".XXXXXX";
    ASSERT_NE(mkdtemp(&folder[0]), nullptr) << "no disk folder for " << name;
    disk_ = folder;
    sim::set_disk_root(disk_);
    sim::reset();
}

void HostTest::TearDown()
{
    clear();
    sim::MemStats m = sim::mem_stats();
    if (!holds_memory_) {
        EXPECT_EQ(m.blocks, 0u) << "blocks still in use after clear()";
    }
    if (!frees_badly_) {
        EXPECT_EQ(m.bad_frees, 0u) << "frees of blocks not in use";
        EXPECT_EQ(sim::mem_overruns(), 0u) << "blocks written past their end";
    }
    std::error_code ignored;
    if (!disk_.empty() && !HasFailure())
        std::filesystem::remove_all(disk_, ignored);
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

::testing::AssertionResult saved_as(const std::string &file, const std::string &text,
                                    size_t old_length)
{
    size_t length = sim::offers_rename() ? text.size() : std::max(text.size(), old_length);
    bool ok = file.size() == length && file.compare(0, text.size(), text) == 0 &&
              file.find_first_not_of(" \r\n", text.size()) == std::string::npos;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the file holds \"" << file << "\", not \"" << text
                                         << "\" (of " << length << " bytes)";
}

uint32_t writes_per_save(size_t text_length, size_t old_length)
{
    // Without a rename: the copy, the old file brought to the new length
    // when that is longer, and the text.
    if (sim::offers_rename())
        return 1;
    return text_length > old_length ? 3 : 2;
}
