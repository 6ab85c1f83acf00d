// The save on a host without TAP_Hdd_Rename: the copy written beside the
// file, and what the next open makes of a copy left by a save that stopped.
// Every row runs with the store changing directory and by paths.
#include <string>

#include "fixture.h"
#include "tapini.h"

namespace
{

const char kFile[] = "kesmor.ini";
const char kSet[] = "/ProgramFiles/Settings/kesmor.ini";
const char kCopy[] = "/ProgramFiles/Settings/kesmor.ini.tmp";
const char kPF[] = "/ProgramFiles/kesmor.ini";
const std::string kOld = "timeout=45\r\nkey_up=10\r\n";
const std::string kNew = "timeout=50\r\nkey_up=15\r\nkey_f1=-90\r\n";

// A copy as the save writes it, of text.
std::string copy_of(const std::string &text)
{
    char head[INI_COPYHEAD];
    uint32_t n = INICopyHeader(head, static_cast<uint32_t>(text.size()),
                               INIChecksum(text.data(), static_cast<uint32_t>(text.size())));
    return std::string(head, n) + text;
}

struct CopyCase {
    const char *name;
    const char *file;     // the settings file in Settings, null: missing
    std::string copy;     // the copy beside it
    std::string expected; // the file after the open, and the text it reads
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

class LeftCopy : public HostTest, public ::testing::WithParamInterface<std::tuple<CopyCase, bool>>
{
  protected:
    void TearDown() override
    {
        INICloseFile();
        HostTest::TearDown();
    }
};

TEST_P(LeftCopy, FinishesAStoppedSaveAndNeverBeatsAnEdit)
{
    const CopyCase &c = std::get<0>(GetParam());
    sim::offer_added_ops(false, std::get<1>(GetParam()));
    ASSERT_TRUE(sim::write_file(kPF, "timeout=7\r\n")); // a place the lookup ranks lower
    if (c.file) {
        ASSERT_TRUE(sim::write_file(kSet, c.file));
    } else {
        ASSERT_TRUE(sim::write_file(kSet, "") && sim::remove_tree(kSet));
    }
    ASSERT_TRUE(sim::write_file(kCopy, c.copy));
    ASSERT_TRUE(sim::set_cwd("/"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(std::string(INIBuffer), c.expected);
    std::string now;
    EXPECT_TRUE(sim::read_file(kSet, &now));
    EXPECT_EQ(now, c.expected);
    EXPECT_FALSE(sim::exists(kCopy)) << "settled copies go";
    EXPECT_EQ(sim::cwd(), "/");
}

const CopyCase kCases[] = {
    {"FileMissing", nullptr, copy_of(kNew), kNew},
    {"FileEmpty", "", copy_of(kNew), kNew},
    {"FileCutShort", "timeout=50\r\nkey_u", copy_of(kNew), kNew},
    {"FileComplete", kNew.c_str(), copy_of(kNew), kNew},
    {"FileUntouched", kOld.c_str(), copy_of(kNew), kOld},
    {"ShorterEditByHand", "timeout=9\r\n", copy_of(kNew), "timeout=9\r\n"},
    {"LongerEditByHand", "timeout=50\r\nkey_up=15\r\nkey_f1=-90\r\nkey_f2=5\r\n", copy_of(kNew),
     "timeout=50\r\nkey_up=15\r\nkey_f1=-90\r\nkey_f2=5\r\n"},
    {"CopyCutShort", kOld.c_str(), copy_of(kNew).substr(0, 30), kOld},
    {"CopyChanged", "timeout=50\r\n", copy_of(kNew).replace(35, 1, "9"), "timeout=50\r\n"},
    {"NotACopy", "timeout=50\r\n", kNew, "timeout=50\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LeftCopy,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<CopyCase, bool>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) ? "" : "ByPaths");
                         });

class SaveCopy : public HostTest
{
  protected:
    void TearDown() override
    {
        INICloseFile();
        HostTest::TearDown();
    }
};

// A length that the host reports wrongly never settles a copy: the file
// one byte short of the copy's text, reported a byte longer, would look
// complete, and the copy that finishes it would go.
TEST_F(SaveCopy, WrongLengthsLeaveTheCopyForTheNextOpen)
{
    sim::offer_added_ops(false, true);
    ASSERT_TRUE(sim::write_file(kSet, kNew.substr(0, kNew.size() - 1)));
    ASSERT_TRUE(sim::write_file(kCopy, copy_of(kNew)));
    sim::disk_fail_nth(sim::DiskOp::LengthLong, 2);
    sim::disk_fail_also(sim::DiskOp::LengthLong, 3);
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
    EXPECT_EQ(INIBuffer, nullptr);
    EXPECT_TRUE(sim::exists(kCopy));
    sim::disk_fail_off();
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(std::string(INIBuffer), kNew);
    INICloseFile();
    EXPECT_FALSE(sim::exists(kCopy));
}

// The save itself: the copy is complete on disk before the file is opened
// for writing, and gone after; with a rename the copy is never made.
TEST_F(SaveCopy, WrittenWholeBeforeTheFileAndRemovedAfter)
{
    sim::offer_added_ops(false, true);
    ASSERT_TRUE(sim::write_file(kSet, kOld));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    INISetInt("timeout", 50);
    sim::calls_clear();
    ASSERT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 1);
    INICloseFile();
    std::string now;
    EXPECT_TRUE(sim::read_file(kSet, &now));
    EXPECT_EQ(now, "timeout=50\r\nkey_up=10\r\n");
    EXPECT_FALSE(sim::exists(kCopy));
    const std::vector<std::string> &calls = sim::calls();
    auto at = [&](const std::string &call) {
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i] == call)
                return static_cast<int>(i);
        return -1;
    };
    int copy_made = at("TAP_Hdd_Create(\"kesmor.ini.tmp\", 0xd0)");
    int file_made = at("TAP_Hdd_Create(\"kesmor.ini\", 0xd0)");
    int copy_gone = -1;
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i] == "TAP_Hdd_Delete(\"kesmor.ini.tmp\")")
            copy_gone = static_cast<int>(i);
    ASSERT_GE(copy_made, 0);
    EXPECT_LT(copy_made, file_made);
    EXPECT_LT(file_made, copy_gone);
    EXPECT_EQ(sim::count("TAP_Hdd_Rename"), 0u);
}

} // namespace
