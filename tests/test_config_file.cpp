// The settings file as the application uses it: what config_init reads
// from a file's text, how the close of the menu rewrites the text byte for
// byte, where the file is found and written, and what is left on disk when
// the disk, the power or the memory fails during a save. Every save here is
// the module's own: the menu opened by the host's command and closed with
// its key.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "fixture.h"
#include "main.h"
#include "tapini.h"

using namespace std::string_literals;

namespace
{

const char kFile[] = "kesmor.ini";
const char kSettingsPath[] = "/ProgramFiles/Settings/kesmor.ini";
const char kProgramPath[] = "/ProgramFiles/kesmor.ini";
constexpr uint32_t kCloseKey = 0x10017; // the menu's Exit key

using Values = std::vector<std::pair<int, int32_t>>; // entry index, value

// The table as the module loads it, so that every test starts from it
// also when several tests share one process.
struct Snapshot {
    CONFIG table[14];
    Snapshot()
    {
        std::memcpy(table, config, sizeof table);
    }
} const loaded;

class SettingsFile : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        std::memcpy(config, loaded.table, sizeof config);
    }
    // Every sequence of the store ends with nothing held.
    void TearDown() override
    {
        EXPECT_EQ(INIBuffer, nullptr);
        EXPECT_EQ(BufferSize, 0u);
        EXPECT_EQ(TAPDirStackDepth, -1);
        EXPECT_EQ(sim::mem_stats().blocks, 0u);
        EXPECT_EQ(sim::mem_stats().bad_frees, 0u);
        HostTest::TearDown();
    }

    static void load()
    {
        config_init();
    }

    // The settings menu, as the host opens it.
    static void open_menu()
    {
        ASSERT_EQ(TAP_EventHandler(EVT_TAP_COMMAND, 2, 0), 1u);
    }

    // Its close key: the module reads the file again, sets every setting
    // that changed and saves.
    static void close_key()
    {
        EXPECT_EQ(TAP_EventHandler(EVT_KEY, kCloseKey, 0), 0u);
    }

    static void close_menu()
    {
        open_menu();
        close_key();
    }

    // A fresh start's reading of the file: each setting as expected.
    static void expect_reads(const int32_t (&expected)[14])
    {
        CONFIG now[14];
        std::memcpy(now, config, sizeof now);
        std::memcpy(config, loaded.table, sizeof config);
        config_init();
        for (int i = 0; i < 14; i++)
            EXPECT_EQ(config[i].value, expected[i]) << "read back: " << loaded.table[i].name;
        std::memcpy(config, now, sizeof config);
    }

    static void set(const Values &values)
    {
        for (const auto &v : values)
            config[v.first].value = v.second;
    }

    static std::string file(const char *path)
    {
        std::string text;
        finish_stopped_save(); // as the next start reads it
        return sim::read_file(path, &text) ? text : "(missing)";
    }
};

// ---- reading ------------------------------------------------------------

struct ReadCase {
    const char *name;
    std::string text; // the file in the settings directory
    Values expected;  // every other entry keeps its default
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class Reads : public SettingsFile, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(Reads, EachSettingFromTheText)
{
    ASSERT_TRUE(sim::write_file(kSettingsPath, GetParam().text));
    load();
    int32_t expected[14];
    for (int i = 0; i < 14; i++)
        expected[i] = loaded.table[i].value;
    for (const auto &v : GetParam().expected)
        expected[v.first] = v.second;
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(config[i].value, expected[i]) << loaded.table[i].name;
}

const ReadCase kReads[] = {
    {"Empty", "", {}},
    {"AllKeys",
     "remote_type=1\r\nskipmode=1\r\ndefault_jump=240\r\nkey_up=300\r\nkey_down=-300\r\n"
     "key_f1=-90\r\nkey_f2=-10\r\nkey_f3=10\r\nkey_f4=90\r\ntimeout=45\r\nclosetime=5\r\n"
     "initlr=0\r\ninitupdn=3\r\ninitcolfn=2\r\n",
     {{0, 1},
      {1, 1},
      {2, 240},
      {3, 300},
      {4, -300},
      {5, -90},
      {6, -10},
      {7, 10},
      {8, 90},
      {9, 45},
      {10, 5},
      {11, 0},
      {12, 3},
      {13, 2}}},
    {"KeyInAnyCase", "TIMEOUT=45\r\nKey_F1=-90\r\n", {{9, 45}, {5, -90}}},
    {"BlanksAroundEquals", "timeout = 45\r\n", {}},
    {"BlankAfterValue", "timeout=45 \r\n", {}},
    {"PlusSign", "timeout=+45\r\n", {}},
    {"EmptyValue", "timeout=\r\n", {}},
    {"LoneMinus", "timeout=-\r\n", {}},
    {"BlankInsideValue", "timeout=4 5\r\n", {}},
    {"LettersInValue", "timeout=45s\r\nkey_up=0x10\r\n", {}},
    {"BelowLowest", "timeout=0\r\nkey_up=-70000\r\n", {{9, 1}, {3, -59940}}},
    {"AboveHighest",
     "remote_type=5\r\ninitlr=3\r\nkey_down=70000\r\n",
     {{0, 1}, {11, 2}, {4, 59940}}},
    {"Negative", "key_f1=-90\r\nclosetime=-0\r\n", {{5, -90}}},
    {"LetterBeforeKey", "xtimeout=45\r\n", {}},
    {"SecondOccurrenceCounts", "xtimeout=45\r\ntimeout=50\r\n", {{9, 50}}},
    {"KeyAfterBlankOrTab", "mode=1 timeout=45\r\nx\tkey_up=7\r\n", {{9, 45}, {3, 7}}},
    {"OnlyFirstOccurrence", "timeout=10\r\ntimeout=20\r\n", {{9, 10}}},
    {"TwelveDigits", "default_jump=000000000180\r\n", {{2, 180}}},
    {"LineFeedsAlone", "timeout=45\nkey_up=7\n", {{9, 45}, {3, 7}}},
    {"CarriageReturnsAlone", "timeout=45\rkey_up=7\r", {{9, 45}, {3, 7}}},
    {"LineFeedsThenPair", "timeout=45\nkey_up=7\r\n", {{9, 45}, {3, 7}}},
    {"LoneReturnThenText", "timeout=45\rmore\nkey_up=7\r\n", {{3, 7}}},
    {"NoLineEndAtEnd", "key_up=7\r\ntimeout=45", {{9, 45}, {3, 7}}},
    {"ReturnsOnlyNoLineEndAtEnd", "timeout=45\rkey_up=100", {{9, 45}, {3, 100}}},
    {"LineFeedsOnlyNoLineEndAtEnd", "timeout=12345678901x\nkey_up=100", {{9, 59940}, {3, 100}}},
    {"TextEndsAtNul", "timeout=45\0key_up=7\r\n"s, {{9, 45}}},
    // Numbers beyond 32 bits go to the end of the range their sign points
    // to, and a positive run of digits never reads as a negative number.
    {"AllOnes", "timeout=4294967295\r\nkey_up=-4294967295\r\n", {{9, 59940}, {3, -59940}}},
    {"Beyond31Bits", "key_up=2147483648\r\nkey_down=-2147483649\r\n", {{3, 59940}, {4, -59940}}},
    {"ElevenDigits", "timeout=99999999999\r\nkey_f1=-9999999999\r\n", {{9, 59940}, {5, -59940}}},
    // 2^32 + 45 and -(2^32 + 10): a count that wrapped at 32 bits would read 45 and -10.
    {"PastTwoToThe32", "timeout=4294967341\r\nkey_up=-4294967306\r\n", {{9, 59940}, {3, -59940}}},
    {"ManyDigits", "key_up=123456789012345678901234567890\r\n", {{3, 59940}}},
    {"DigitsBeyondTheExaminedOnes", "timeout=12345678901x\r\n", {{9, 59940}}},
    // A lone return before the first line feed: the value runs to that line
    // feed and is checked in full.
    {"ReturnAfterLineFeedUnlimited", "key_up=123456789012x\nnext\r\n", {}},
    // A byte-order mark at the very start is no part of the first key; one
    // anywhere else is text like any other.
    {"MarkBeforeFirstKey", "\xEF\xBB\xBFtimeout=45\r\nkey_up=100\r\n", {{9, 45}, {3, 100}}},
    {"MarkOnlyAtTheStart", "x\r\n\xEF\xBB\xBFtimeout=45\r\n\xEF\xBB\xBF", {}},
    {"HalfAMark", "\xEF\xBBxtimeout=45\r\n", {}}, // not "\xEF\xBBx" and a key
};

INSTANTIATE_TEST_SUITE_P(Texts, Reads, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(SettingsFile, NoFileLeavesTheDefaultsAndWritesNothing)
{
    load();
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(config[i].value, loaded.table[i].value) << loaded.table[i].name;
    EXPECT_FALSE(sim::exists("/ProgramFiles/Settings"));
    EXPECT_FALSE(sim::exists(kProgramPath));
}

// ---- rewriting ----------------------------------------------------------

struct RewriteCase {
    const char *name;
    bool present;       // a file exists before
    std::string before; // its text
    Values changes;     // values set in the menu
    std::string after;  // the file's text after the close
};

void PrintTo(const RewriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class Rewrites : public SettingsFile, public ::testing::WithParamInterface<RewriteCase>
{
};

// The file byte for byte, and how a fresh start reads it: every changed
// setting its new value, every other one what it read before the save.
TEST_P(Rewrites, ByteForByteAndReadsBack)
{
    const RewriteCase &c = GetParam();
    if (c.present) {
        ASSERT_TRUE(sim::write_file(kSettingsPath, c.before));
    }
    load();
    set(c.changes);
    int32_t expected[14];
    for (int i = 0; i < 14; i++)
        expected[i] = config[i].value;
    close_menu();
    EXPECT_TRUE(saved_as(file(kSettingsPath), c.after, c.present ? c.before.size() : 0));
    expect_reads(expected);
}

// clang-format off
const RewriteCase kRewrites[] = {
    {"FirstFileInTableOrder", false, "", {{9, 45}, {5, -90}},
     "key_f1=-90\r\ntimeout=45\r\n"},
    {"FirstFileOnlyChanged", false, "", {{13, 2}, {0, 1}, {3, 185}, {4, -180}},
     "remote_type=1\r\nkey_up=185\r\ninitcolfn=2\r\n"},
    {"KeyTakesItsOwnSpelling", true, "TIMEOUT=45\r\n", {{9, 50}},
     "timeout=50\r\n"},
    {"OtherLinesStayInPlace", true, "; remark\r\nfoo=bar\r\n\r\nkey_up=10\r\nend\r\n", {{3, 20}},
     "; remark\r\nfoo=bar\r\n\r\nkey_up=20\r\nend\r\n"},
    {"UnfoundLineStays", true, "timeout = 45\r\n", {{9, 50}},
     "timeout = 45\r\ntimeout=50\r\n"},
    {"OnlyFirstRewritten", true, "timeout=10\r\ntimeout=20\r\n", {{9, 11}},
     "timeout=11\r\ntimeout=20\r\n"},
    {"SkipsUncountedOccurrence", true, "xtimeout=1\r\ntimeout=45\r\n", {{9, 50}},
     "xtimeout=1\r\ntimeout=50\r\n"},
    {"MidLineKey", true, "mode=1 timeout=45\r\n", {{9, 50}},
     "mode=1 timeout=50\r\n"},
    {"InvalidValueReplaced", true, "timeout=abc\r\n", {{9, 45}},
     "timeout=45\r\n"},
    {"RemarkAfterValueReplaced", true, "timeout=45 seconds\r\n", {{9, 50}},
     "timeout=50\r\n"},
    {"LongValueReplaced", true, "default_jump=000000000180\r\nx\r\n", {{2, 185}},
     "default_jump=185\r\nx\r\n"},
    {"LastLineGetsItsEnd", true, "a=1\r\ntimeout=45", {{3, 5}},
     "a=1\r\ntimeout=45\r\nkey_up=5\r\n"},
    {"EmptyFileBeginsWithEmptyLine", true, "", {{9, 45}},
     "\r\ntimeout=45\r\n"},
    {"LineFeedsKept", true, "x\ntimeout=45\nkey_up=10\n", {{9, 7}, {3, 11}},
     "x\ntimeout=7\nkey_up=11\n"},
    {"CarriageReturnsKept", true, "timeout=45\rkey_up=10\r", {{3, 15}},
     "timeout=45\rkey_up=15\r"},
    // New lines take the form of the text's last line end: a line feed
    // after values ended by lone returns would make them run on to it, a
    // return after values ended by lone line feeds would lift the bound of
    // eleven examined characters (timeout reads 59940 before and after).
    {"ReturnsOnlyGetReturns", true, "timeout=45\rkey_up=100\r", {{5, -90}},
     "timeout=45\rkey_up=100\rkey_f1=-90\r"},
    {"ReturnsOnlyLastLineGetsAReturn", true, "timeout=45\rkey_up=100", {{5, -90}},
     "timeout=45\rkey_up=100\rkey_f1=-90\r"},
    {"LineFeedsOnlyGetLineFeeds", true, "x\ntimeout=12345678901x\n", {{3, 5}},
     "x\ntimeout=12345678901x\nkey_up=5\n"},
    {"LineFeedsOnlyLastLineGetsALineFeed", true, "timeout=12345678901x\nx=1", {{3, 5}},
     "timeout=12345678901x\nx=1\nkey_up=5\n"},
    {"PairAfterLoneReturnsGetsPairs", true, "timeout=45\rx=1\r\n", {{3, 5}},
     "timeout=45\rx=1\r\nkey_up=5\r\n"},
    // A value that runs on over a lone return to a later line feed reads as
    // invalid; its rewrite ends the new value with a line feed and keeps
    // the rest, so that the new value reads.
    {"LoneReturnEndsTheReplacedValue", true, "timeout=45\rmore\nx=1\r\n", {{9, 31}},
     "timeout=31\n\rmore\nx=1\r\n"},
    {"ReturnsOnlyWithAppendedLineFirst", true, "timeout=45\rkey_up=10\r", {{0, 1}, {9, 46}},
     "timeout=46\rkey_up=10\rremote_type=1\r"},
    // Another key after a blank or tab in the old value keeps its setting:
    // the rest of the line goes on a line of its own, ended as the old one.
    {"SecondKeyOnTheLineKept", true, "timeout=45 key_up=100\r\n", {{9, 31}},
     "timeout=31\r\n key_up=100\r\n"},
    {"SecondKeyAfterTabAndWords", true, "timeout=45 s\tkey_up=100\r\nz\r\n", {{9, 31}},
     "timeout=31\r\n s\tkey_up=100\r\nz\r\n"},
    {"SecondKeyOnReturnsOnlyLine", true, "timeout=45 key_up=100\r", {{9, 31}, {3, 7}},
     "timeout=31\r key_up=7\r"},
    {"SecondKeyOnLineFeedLine", true, "timeout=45 key_up=100\n", {{9, 31}},
     "timeout=31\n key_up=100\n"},
    {"SecondKeyBeforeARunOnReturn", true, "timeout=45 key_up=100\rmore\n", {{9, 31}},
     "timeout=31\n key_up=100\rmore\n"},
    {"SecondKeyStraightAfterTab", true, "timeout=45\tkey_up=100\r\n", {{9, 31}},
     "timeout=31\r\n\tkey_up=100\r\n"},
    // An "=" with no word before it is no key: the rest goes with the value.
    {"EqualsWithoutAKeyReplaced", true, "timeout=45 =5 s\r\n", {{9, 31}},
     "timeout=31\r\n"},
    {"TextAfterNulDropped", true, "timeout=45\0rest"s, {{9, 50}},
     "timeout=50\r\n"},
    // A byte-order mark stays in front of the first line, whose key it is
    // no part of.
    {"MarkKeptBeforeTheReplacedKey", true, "\xEF\xBB\xBFtimeout=45\r\nkey_up=100\r\n",
     {{9, 46}, {5, -90}}, "\xEF\xBB\xBFtimeout=46\r\nkey_up=100\r\nkey_f1=-90\r\n"},
    {"MarkAloneGetsItsLineEnd", true, "\xEF\xBB\xBF", {{9, 46}},
     "\xEF\xBB\xBF\r\ntimeout=46\r\n"},
    {"ReplaceAndAppend", true, "key_f4=60\r\nkey_up=1\r\n", {{3, 2}, {13, 3}, {1, 1}},
     "key_f4=60\r\nkey_up=2\r\nskipmode=1\r\ninitcolfn=3\r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Texts, Rewrites, ::testing::ValuesIn(kRewrites),
                         [](const ::testing::TestParamInfo<RewriteCase> &i) {
                             return std::string(i.param.name);
                         });

// ---- where ----------------------------------------------------------------

TEST_F(SettingsFile, ReadFromProgramFilesSavedToSettingsCreated)
{
    ASSERT_TRUE(sim::write_file("/DataFiles/other.rec", "x"));
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    const std::string old = "; mine\r\ntimeout=45\r\n";
    ASSERT_TRUE(sim::write_file(kProgramPath, old));
    load();
    EXPECT_EQ(config[CFG_TIMEOUT].value, 45);
    EXPECT_EQ(sim::cwd(), "/DataFiles");

    config[CFG_TIMEOUT].value = 50;
    close_menu();
    EXPECT_EQ(sim::cwd(), "/DataFiles");
    EXPECT_EQ(file(kSettingsPath), "; mine\r\ntimeout=50\r\n");
    EXPECT_EQ(file(kProgramPath), old);

    config[CFG_TIMEOUT].value = 0;
    load(); // the settings directory's file is the one read from now on
    EXPECT_EQ(config[CFG_TIMEOUT].value, 50);
}

TEST_F(SettingsFile, CurrentDirectoryWinsButSavesGoToSettings)
{
    ASSERT_TRUE(sim::write_file("/DataFiles/kesmor.ini", "timeout=10\r\n"));
    ASSERT_TRUE(sim::write_file(kSettingsPath, "timeout=20\r\n"));
    ASSERT_TRUE(sim::write_file(kProgramPath, "timeout=30\r\n"));
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    load();
    EXPECT_EQ(config[CFG_TIMEOUT].value, 10);

    config[CFG_TIMEOUT].value = 11;
    close_menu();
    EXPECT_EQ(file("/DataFiles/kesmor.ini"), "timeout=10\r\n");
    EXPECT_EQ(file(kSettingsPath), "timeout=11\r\n");
    load();
    EXPECT_EQ(config[CFG_TIMEOUT].value, 10);
    EXPECT_EQ(sim::cwd(), "/DataFiles");
}

TEST_F(SettingsFile, SettingsDirectoryOverProgramFiles)
{
    ASSERT_TRUE(sim::write_file(kSettingsPath, "timeout=20\r\n"));
    ASSERT_TRUE(sim::write_file(kProgramPath, "timeout=30\r\n"));
    ASSERT_TRUE(sim::write_file("/DataFiles/x", ""));
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    load();
    EXPECT_EQ(config[CFG_TIMEOUT].value, 20);
}

// ---- failures -------------------------------------------------------------

const char kOld[] = "; kept\r\ntimeout=45\r\nkey_up=10\r\n";
const char kNew[] = "; kept\r\ntimeout=50\r\nkey_up=15\r\n";

class SaveFailure : public SettingsFile
{
  protected:
    // The old file on disk, read, and two settings changed in the menu.
    void prepare()
    {
        ASSERT_TRUE(sim::write_file(kSettingsPath, kOld));
        ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
        load();
        ASSERT_EQ(config[CFG_TIMEOUT].value, 45);
        set({{CFG_TIMEOUT, 50}, {CFG_KEY_UP, 15}});
    }

    // The settings file is whole: the old text or the new one. A close
    // whose save failed keeps the changes for the next one, which then
    // writes the new text.
    void expect_whole_then_new(bool powered)
    {
        std::string now = file(kSettingsPath);
        EXPECT_TRUE(now == kOld || now == kNew) << now;
        if (powered) { // without power the way back fails too
            EXPECT_EQ(sim::cwd(), "/ProgramFiles");
        }
        EXPECT_EQ(TAPDirStackDepth, -1);
        EXPECT_EQ(sim::mem_stats().blocks, 0u);
        EXPECT_EQ(sim::mem_stats().bad_frees, 0u);
        ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
        close_menu();
        EXPECT_EQ(file(kSettingsPath), kNew);
    }
};

using sim::DiskOp;

struct FaultCase {
    DiskOp op;
    uint32_t nth;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << static_cast<int>(c.op) << "/" << c.nth;
}

class DiskFault : public SaveFailure, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(DiskFault, LeavesTheOldFileOrTheNewOne)
{
    prepare();
    open_menu();
    sim::disk_fail_nth(GetParam().op, GetParam().nth);
    close_key();
    sim::disk_fail_off();
    expect_whole_then_new(true);
}

std::vector<FaultCase> fault_cases()
{
    std::vector<FaultCase> cases;
    for (DiskOp op : {DiskOp::Open, DiskOp::Read, DiskOp::Write, DiskOp::Create, DiskOp::Delete,
                      DiskOp::Rename, DiskOp::Exist, DiskOp::Close, DiskOp::Length,
                      DiskOp::LengthShort, DiskOp::LengthLong, DiskOp::CurrentDir})
        for (uint32_t n = 1; n <= 3; n++)
            cases.push_back({op, n});
    return cases;
}

std::string fault_name(const ::testing::TestParamInfo<FaultCase> &info)
{
    static const char *const names[] = {
        "Open",      "Read",  "Write",  "Create",      "Delete",     "Rename",    "Exist",
        "ChangeDir", "Close", "Length", "LengthShort", "LengthLong", "CurrentDir"};
    return std::string(names[static_cast<int>(info.param.op)]) + "_" +
           std::to_string(info.param.nth);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, DiskFault, ::testing::ValuesIn(fault_cases()), fault_name);

// A length of the file that the file contradicts, at the open of the
// menu's close: 0 (a failed call), one byte short, or one byte short with
// the read of the byte after it failing as well. The close reads no text
// and saves nothing, and the file keeps every line; read as the length
// says, its save would hold only the changed line, or lose the last byte.
TEST_F(SettingsFile, LengthTheFileContradictsSavesNothing)
{
    const std::string old = "remark=keep me\r\ntimeout=45\r\nkey_up=100\r\nother=1\r\n";
    struct Case {
        const char *name;
        DiskOp length;
        bool read_fails; // the read of the byte after the length fails too
    };
    const Case kCases[] = {{"zero", DiskOp::Length, false},
                           {"short", DiskOp::LengthShort, false},
                           {"zero, next byte not read", DiskOp::Length, true},
                           {"short, next byte not read", DiskOp::LengthShort, true}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim::write_file(kSettingsPath, old));
        std::memcpy(config, loaded.table, sizeof config);
        load();
        config[CFG_TIMEOUT].value = 46;
        open_menu();
        sim::disk_fail_nth(c.length, 1);
        if (c.read_fails) // the zero length reads nothing before the probe
            sim::disk_fail_nth(DiskOp::Read, c.length == DiskOp::Length ? 1 : 2);
        close_key();
        sim::disk_fail_off();
        EXPECT_EQ(file(kSettingsPath), old);
        close_menu();
        EXPECT_EQ(file(kSettingsPath), "remark=keep me\r\ntimeout=46\r\nkey_up=100\r\nother=1\r\n");
    }
}

TEST_F(SaveFailure, PowerLossAfterEveryDiskOperation)
{
    prepare();
    open_menu();
    uint32_t before = sim::disk_op_count();
    close_key();
    ASSERT_EQ(file(kSettingsPath), kNew);
    uint32_t total = sim::disk_op_count() - before;
    ASSERT_GT(total, 5u);
    for (uint32_t n = 0; n < total; n++) {
        SCOPED_TRACE("halt after " + std::to_string(n));
        std::memcpy(config, loaded.table, sizeof config);
        prepare();
        open_menu();
        sim::disk_halt_after(n);
        close_key();
        sim::disk_fail_off();
        expect_whole_then_new(false);
        ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
        load(); // the next start reads the new settings
        EXPECT_EQ(config[CFG_TIMEOUT].value, 50);
        EXPECT_EQ(config[CFG_KEY_UP].value, 15);
    }
}

// Two refusals in the search (the change into "Settings", then the check
// whether it is there) make the close take the file for missing; its save
// finds the file after all, and the close starts over from it: the file
// gets the changes and keeps its other lines.
TEST_F(SaveFailure, MadeTextMeetingTheFileStartsOver)
{
    SKIP_UNLESS_HOST_OFFERS_ADDED_OPS();
    prepare();
    open_menu();
    sim::disk_fail_nth(sim::DiskOp::ChangeDir, 2);
    sim::disk_fail_nth(sim::DiskOp::Exist, 3);
    close_key();
    sim::disk_fail_off();
    EXPECT_EQ(file(kSettingsPath), kNew);
}

// Refused in turn: the text of the file, then each replaced line's new
// text. A save that would lose one of the changes is not made at all.
// Without a rename the save itself allocates too (the old file read, the
// copy, the file read back); refused there, it leaves the old file or a
// copy that the next start finishes.
TEST_F(SaveFailure, NoMemoryAtEachAllocation)
{
    prepare();
    open_menu();
    uint32_t before = sim::mem_stats().allocs;
    close_key();
    ASSERT_EQ(file(kSettingsPath), kNew);
    uint32_t allocs = sim::mem_stats().allocs - before;
    if (sim::offers_rename()) {
        ASSERT_EQ(allocs, 3u);
    } else {
        ASSERT_GT(allocs, 3u);
    }
    for (uint32_t n = 1; n <= allocs; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::memcpy(config, loaded.table, sizeof config);
        prepare();
        open_menu();
        sim::mem_fail_nth(n);
        close_key();
        sim::mem_fail_off();
        if (n <= 3) {
            EXPECT_EQ(file(kSettingsPath), kOld);
        }
        expect_whole_then_new(true);
    }
}

TEST_F(SettingsFile, NoMemoryWhileLoadingGivesDefaults)
{
    ASSERT_TRUE(sim::write_file(kSettingsPath, "timeout=45\r\n"));
    sim::mem_fail_nth(1);
    load();
    EXPECT_EQ(config[CFG_TIMEOUT].value, 30);
    EXPECT_EQ(sim::mem_stats().failed, 1u);
}

} // namespace
