// The store's own functions: where a file is found and written for each
// location code, how the text grows, how keys are cut, the directory stack
// and sizes that do not fit.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "tapini.h"

namespace
{

const char kFile[] = "kesmor.ini";

class Store : public HostTest
{
  protected:
    void TearDown() override
    {
        INICloseFile();
        EXPECT_EQ(sim::mem_stats().blocks, 0u);
        EXPECT_EQ(sim::mem_stats().bad_frees, 0u);
        HostTest::TearDown();
    }

    static void make(const std::vector<std::string> &paths)
    {
        for (const std::string &p : paths)
            ASSERT_TRUE(sim::write_file(p, "x"));
    }

    static bool logged(const std::string &call)
    {
        for (const std::string &entry : sim::calls())
            if (entry == call)
                return true;
        return false;
    }

    static std::string text()
    {
        return INIBuffer ? std::string(INIBuffer) : "(none)";
    }
};

// ---- finding ----------------------------------------------------------------

struct LocateCase {
    const char *name;
    std::vector<std::string> files;
    const char *cwd;
    const char *subdir;
    int code;
    const char *cwd_after;
};

void PrintTo(const LocateCase &c, std::ostream *os)
{
    *os << c.name;
}

class Locate : public Store, public ::testing::WithParamInterface<LocateCase>
{
};

TEST_P(Locate, CodeAndDirectoryLeft)
{
    const LocateCase &c = GetParam();
    make(c.files);
    ASSERT_TRUE(sim::set_cwd(c.cwd));
    EXPECT_EQ(INILocateFile(kFile, c.subdir), c.code);
    if (sim::offers_current_dir()) {
        EXPECT_EQ(sim::cwd(), c.cwd_after);
    } else { // the store's place, and the current directory never changes
        EXPECT_EQ(sim::cwd(), c.cwd);
        EXPECT_EQ(INIPlace, c.cwd_after == std::string(c.cwd) ? "" : std::string(c.cwd_after));
    }
    EXPECT_EQ(TAPDirStackDepth, -1);
}

const char kData[] = "/DataFiles/x";
const char kPF[] = "/ProgramFiles/kesmor.ini";
const char kSet[] = "/ProgramFiles/Settings/kesmor.ini";
const char kSub[] = "/ProgramFiles/Settings/sub/kesmor.ini";

const LocateCase kLocates[] = {
    {"Nowhere", {}, "/ProgramFiles", nullptr, 0, "/ProgramFiles"},
    {"NowhereFromElsewhere",
     {kData, "/ProgramFiles/Settings/sub/x"},
     "/DataFiles",
     "sub",
     0,
     "/DataFiles"},
    {"CurrentWinsOutright",
     {"/DataFiles/kesmor.ini", kSet, kSub},
     "/DataFiles",
     "sub",
     2,
     "/DataFiles"},
    {"ProgramFiles", {kData, kPF}, "/DataFiles", nullptr, 5, "/ProgramFiles"},
    {"ProgramFilesBesideSettings",
     {kData, kPF, "/ProgramFiles/Settings/x"},
     "/DataFiles",
     nullptr,
     5,
     "/ProgramFiles"},
    {"SettingsOverProgramFiles",
     {kData, kPF, kSet},
     "/DataFiles",
     nullptr,
     4,
     "/ProgramFiles/Settings"},
    {"SubDirOverSettings",
     {kData, kSet, kSub},
     "/DataFiles",
     "sub",
     3,
     "/ProgramFiles/Settings/sub"},
    {"SubDirWithoutFile",
     {kData, kPF, "/ProgramFiles/Settings/sub/x"},
     "/DataFiles",
     "sub",
     5,
     "/ProgramFiles"},
    {"MissingSubDir", {kData, kSet}, "/DataFiles", "none", 4, "/ProgramFiles/Settings"},
    {"AbsoluteSubDirIgnored",
     {kData, "/sub/kesmor.ini", kSet},
     "/DataFiles",
     "/sub",
     4,
     "/ProgramFiles/Settings"},
    {"EmptySubDirIgnored", {kData, kSub}, "/DataFiles", "", 0, "/DataFiles"},
};

INSTANTIATE_TEST_SUITE_P(Places, Locate, ::testing::ValuesIn(kLocates),
                         [](const ::testing::TestParamInfo<LocateCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(Store, OpenReportsWhereAndComesBack)
{
    make({kData, kSet});
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    EXPECT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(text(), "x\r\n");
    EXPECT_EQ(BufferSize, 1024u);
    EXPECT_EQ(sim::cwd(), "/DataFiles");
    EXPECT_EQ(TAPDirStackDepth, -1);
    INICloseFile();

    EXPECT_EQ(INIOpenFile("other.ini", nullptr), INILOCATION_NewFile);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(BufferSize, 512u);
    EXPECT_EQ(sim::cwd(), "/DataFiles");
}

// ---- saving -------------------------------------------------------------------

struct SaveCase {
    const char *name;
    int code;
    const char *subdir;
    const char *written; // the file that holds the text, null: none
    const char *made;    // the last directory created, null: none
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.name;
}

class Save : public Store, public ::testing::WithParamInterface<SaveCase>
{
};

std::string parent(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

const char *const kCandidates[] = {"/DataFiles/kesmor.ini", kPF, kSet, kSub};

TEST_P(Save, WritesWhereTheCodeSays)
{
    const SaveCase &c = GetParam();
    make({kData});
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_NewFile);
    INISetString("a", "1");
    EXPECT_EQ(INISaveFile(kFile, c.code, c.subdir), c.written ? 1 : 0);
    EXPECT_EQ(sim::cwd(), "/DataFiles");
    EXPECT_EQ(TAPDirStackDepth, -1);
    for (const char *path : kCandidates) {
        std::string content;
        bool here = c.written && std::string(path) == c.written;
        EXPECT_EQ(sim::read_file(path, &content), here) << path;
        if (here) {
            EXPECT_EQ(content, "a=1\r\n");
        }
        EXPECT_FALSE(sim::exists(std::string(path) + ".tmp")) << path;
    }
    if (!c.written) {
        EXPECT_FALSE(sim::exists("/ProgramFiles/Settings"));
    } else {
        // By paths (no current directory) the host gets the whole path.
        std::string at = sim::offers_current_dir() || c.code == 2 ? "" : parent(c.written) + "/";
        EXPECT_TRUE(logged("TAP_Hdd_Create(\"" + at + "kesmor.ini.tmp\", 0xd0)"));
    }
    if (c.made) {
        std::string at = sim::offers_current_dir() ? "" : parent(parent(c.written)) + "/";
        EXPECT_TRUE(logged("TAP_Hdd_Create(\"" + at + c.made + "\", 0xe0)"));
    }
}

const SaveCase kSaves[] = {
    {"NotFoundCountsAsProgramFiles", 0, nullptr, kPF, nullptr},
    {"NewFileCountsAsProgramFiles", 1, nullptr, kPF, nullptr},
    {"CurrentDir", 2, nullptr, "/DataFiles/kesmor.ini", nullptr},
    {"SubDirCreated", 3, "sub", kSub, "sub"},
    {"SubDirMissing", 3, nullptr, nullptr, nullptr},
    {"SubDirEmpty", 3, "", nullptr, nullptr},
    {"SettingsCreated", 4, nullptr, kSet, "Settings"},
    {"ProgramFiles", 5, nullptr, kPF, nullptr},
    {"CodeTooHigh", 6, nullptr, nullptr, nullptr},
    {"CodeNegative", -1, nullptr, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Codes, Save, ::testing::ValuesIn(kSaves),
                         [](const ::testing::TestParamInfo<SaveCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(Store, SaveReplacesAStaleTemporaryAndNeedsAText)
{
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 0);
    EXPECT_FALSE(sim::exists("/ProgramFiles/Settings"));

    ASSERT_TRUE(sim::write_file("/ProgramFiles/Settings/kesmor.ini.tmp", "stale text, longer"));
    ASSERT_TRUE(sim::write_file(kSet, "old=1\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    INISetInt("old", -2147483647 - 1);
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 1);
    std::string content;
    ASSERT_TRUE(sim::read_file(kSet, &content));
    EXPECT_EQ(content, "old=-2147483648\r\n");
    EXPECT_FALSE(sim::exists("/ProgramFiles/Settings/kesmor.ini.tmp"));
}

// A leftover temporary of any kind never blocks a save: what can be removed
// is, and otherwise the next temporary name is taken.
struct StaleCase {
    const char *name;
    void (*make)(const std::string &pc_path); // the leftover, at its path on the PC
    bool stays;                               // it cannot be removed
};

void PrintTo(const StaleCase &c, std::ostream *os)
{
    *os << c.name;
}

class StaleTemporary : public Store, public ::testing::WithParamInterface<StaleCase>
{
};

TEST_P(StaleTemporary, NeverBlocksASave)
{
    const std::string stale = "/ProgramFiles/Settings/kesmor.ini.tmp";
    ASSERT_TRUE(sim::write_file(kSet, "old=1\r\n"));
    GetParam().make(sim::disk_root() + stale);
    for (int save = 1; save <= 2; save++) { // and the next save too
        SCOPED_TRACE(save);
        ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
        INISetInt("old", save + 1);
        EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 1);
        INICloseFile();
        std::string content;
        ASSERT_TRUE(sim::read_file(kSet, &content));
        EXPECT_EQ(content, "old=" + std::to_string(save + 1) + "\r\n");
        EXPECT_EQ(sim::exists(stale), GetParam().stays);
        EXPECT_FALSE(sim::exists(stale + "1"));
    }
}

const StaleCase kStale[] = {
    {"File", [](const std::string &p) { ASSERT_TRUE(std::ofstream(p) << "stale"); }, false},
    {"EmptyDirectory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, false},
    {"DirectoryWithAFile",
     [](const std::string &p) {
         ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
         ASSERT_TRUE(std::ofstream(p + "/x") << "x");
     },
     true},
    {"LinkToNowhere",
     [](const std::string &p) { ASSERT_EQ(symlink("/nonexistent", p.c_str()), 0); }, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, StaleTemporary, ::testing::ValuesIn(kStale),
                         [](const ::testing::TestParamInfo<StaleCase> &i) {
                             return std::string(i.param.name);
                         });

// ---- "no file" only when certain ----------------------------------------------

// A refused step of the search makes "not found" uncertain: no text is made,
// so nothing can be saved over a file that the search could not see. A
// place that is really missing keeps the search certain.
TEST_F(Store, RefusedSearchStepGivesNoText)
{
    SKIP_UNLESS_HOST_OFFERS_ADDED_OPS();
    make({kData, kSet});
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    for (int step : {1, 2}) { // the change into "/ProgramFiles", into "Settings"
        SCOPED_TRACE(step);
        sim::disk_fail_nth(sim::DiskOp::ChangeDir, step);
        EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
        EXPECT_EQ(INIBuffer, nullptr);
        EXPECT_EQ(sim::cwd(), "/DataFiles");
        sim::disk_fail_off();
    }

    // A refused existence check: the file is opened to see whether it is
    // there, and closed again.
    uint32_t closes = sim::count("TAP_Hdd_Fclose");
    sim::disk_fail_nth(sim::DiskOp::Exist, 3);                         // the file in "Settings"
    EXPECT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir); // opened all the same
    EXPECT_EQ(text(), "x\r\n");
    EXPECT_EQ(sim::count("TAP_Hdd_Fclose") - closes, 2u); // after the check and after the read
    INICloseFile();

    sim::remove_tree("/ProgramFiles/Settings");
    sim::disk_fail_nth(sim::DiskOp::ChangeDir, 2); // "Settings" is missing anyway
    EXPECT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_NewFile);
}

// A text made for want of a file is not saved where a search now finds one,
// wherever that is; the file stays as it was.
TEST_F(Store, MadeTextNeverReplacesAFileFoundAtSaveTime)
{
    for (const char *path : {kPF, kSet, "/DataFiles/kesmor.ini"}) {
        SCOPED_TRACE(path);
        make({kData});
        ASSERT_TRUE(sim::set_cwd("/DataFiles"));
        ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_NewFile);
        INISetString("a", "1");
        ASSERT_TRUE(sim::write_file(path, "mine=1\r\n"));
        EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 0);
        INICloseFile();
        std::string content;
        ASSERT_TRUE(sim::read_file(path, &content));
        EXPECT_EQ(content, "mine=1\r\n");
        EXPECT_EQ(sim::exists(kSet), std::string(path) == kSet);
        sim::remove_tree(path);
    }
    // A sub-directory given as an absolute path lies outside the search;
    // the file there is looked for once more where the text would go.
    make({kData});
    ASSERT_TRUE(sim::write_file("/DataFiles/kesmor.ini", "mine=1\r\n"));
    ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_NewFile);
    INISetString("a", "1");
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtAppDir, "/DataFiles"), 0);
    INICloseFile();
    std::string content;
    ASSERT_TRUE(sim::read_file("/DataFiles/kesmor.ini", &content));
    EXPECT_EQ(content, "mine=1\r\n");
    // A second search that could not look into "/ProgramFiles" is no proof
    // either: the file there would lose its lines to the made text written
    // into "Settings", which is read first.
    sim::remove_tree("/DataFiles/kesmor.ini");
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_NewFile);
    INISetString("a", "1");
    ASSERT_TRUE(sim::write_file(kPF, "mine=1\r\n"));
    sim::disk_fail_nth(sim::DiskOp::ChangeDir, 1);
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 0);
    sim::disk_fail_off();
    INICloseFile();
    EXPECT_FALSE(sim::exists(kSet));
}

// A text that could not take one of its changes is not saved: the file
// would hold some of the changes and not others.
TEST_F(Store, TextThatLostAChangeIsNotSaved)
{
    ASSERT_TRUE(sim::write_file(kSet, "a=1\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    INISetString("b", "2");
    INISetString("c", std::string(4096, 'v').c_str()); // beyond one growth step
    EXPECT_EQ(text(), "a=1\r\nb=2\r\n");
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 0);
    INICloseFile();
    std::string content;
    ASSERT_TRUE(sim::read_file(kSet, &content));
    EXPECT_EQ(content, "a=1\r\n");
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir); // a new text starts afresh
    INISetString("b", "2");
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 1);
}

// ---- changing the text --------------------------------------------------------

struct GrowCase {
    const char *name;
    const char *key; // "a" replaces the one line, any other key appends
    uint32_t length; // of the value
    uint32_t size;   // BufferSize after; 0: refused, the text unchanged
};

void PrintTo(const GrowCase &c, std::ostream *os)
{
    *os << c.name;
}

class Grow : public Store, public ::testing::WithParamInterface<GrowCase>
{
};

// From "a=1\r\n" in a buffer of 1024: an appended line needs its length plus
// one, a replaced one plus two, and the buffer grows by at most one step.
TEST_P(Grow, AtMostOneStep)
{
    const GrowCase &c = GetParam();
    ASSERT_TRUE(sim::write_file(kSet, "a=1\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    ASSERT_EQ(BufferSize, 1024u);
    std::string value(c.length, 'v');
    INISetString(c.key, value.c_str());
    std::string line = std::string(c.key) + "=" + value + "\r\n";
    std::string expected = !c.size ? "a=1\r\n" : *c.key == 'a' ? line : "a=1\r\n" + line;
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(BufferSize, c.size ? c.size : 1024u);
}

const GrowCase kGrows[] = {
    {"AppendFits", "k", 1014, 1024},         {"AppendGrows", "k", 1015, 2048},
    {"AppendGrowsToEdge", "k", 2038, 2048},  {"AppendTooLong", "k", 2039, 0},
    {"ReplaceFits", "a", 1018, 1024},        {"ReplaceGrows", "a", 1019, 2048},
    {"ReplaceGrowsToEdge", "a", 2042, 2048}, {"ReplaceTooLong", "a", 2043, 0},
};

INSTANTIATE_TEST_SUITE_P(Lengths, Grow, ::testing::ValuesIn(kGrows),
                         [](const ::testing::TestParamInfo<GrowCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(Store, KeysAreCutForTheSearchButWrittenWhole)
{
    std::string cut(78, 'k');
    std::string whole = cut + "_and_more_after_the_cut";
    ASSERT_TRUE(sim::write_file(kSet, "x=0\r\n" + cut + "=12\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(INIGetInt(whole.c_str(), 0, -100, 100), 12);
    INISetString(whole.c_str(), "34");
    EXPECT_EQ(text(), "x=0\r\n" + whole + "=34\r\n");
    EXPECT_EQ(INIGetInt(cut.substr(0, 77).c_str(), 5, -100, 100), 5); // "k...k=" is not "k...kk="
}

TEST_F(Store, NullsAndNoTextChangeNothing)
{
    INISetString("a", "1");
    INISetInt("a", 1);
    EXPECT_EQ(INIBuffer, nullptr);
    EXPECT_EQ(sim::mem_stats().allocs, 0u);
    EXPECT_EQ(INIGetInt("timeout", 30, 1, 59940), 30);

    ASSERT_TRUE(sim::write_file(kSet, "a=1\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    INISetString(nullptr, "2");
    INISetString("a", nullptr);
    EXPECT_EQ(text(), "a=1\r\n");
    EXPECT_EQ(INIGetInt(nullptr, 7, 1, 9), 0);
    EXPECT_EQ(INIGetInt("a", 7, 5, 9), 5);
    EXPECT_EQ(INIGetInt("a", 7, 5, 4), 4); // lowest first, then highest
}

// ---- the directory stack ------------------------------------------------------

TEST_F(Store, StackHoldsSixteenAndPopsInReverse)
{
    if (!sim::offers_current_dir())
        GTEST_SKIP() << "the host cannot say which directory to push";
    std::vector<std::string> dirs;
    for (int i = 0; i < 17; i++) {
        dirs.push_back("/d" + std::to_string(i));
        make({dirs.back() + "/x"});
    }
    for (int i = 0; i < 16; i++) {
        ASSERT_TRUE(sim::set_cwd(dirs[i]));
        EXPECT_EQ(HDD_TAP_PushDir(), 1);
    }
    ASSERT_TRUE(sim::set_cwd(dirs[16]));
    EXPECT_EQ(HDD_TAP_PushDir(), 0);
    EXPECT_EQ(TAPDirStackDepth, 15);
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0); // no way back could be saved
    EXPECT_EQ(INIBuffer, nullptr);
    for (int i = 15; i >= 0; i--) {
        HDD_TAP_PopDir();
        EXPECT_EQ(sim::cwd(), dirs[i]);
    }
    EXPECT_EQ(TAPDirStackDepth, -1);
    HDD_TAP_PopDir();
    EXPECT_EQ(sim::cwd(), dirs[0]);
    EXPECT_EQ(TAPDirStackDepth, -1);
}

TEST_F(Store, PathsLongerThanAnEntryAreNotPushed)
{
    if (!sim::offers_current_dir())
        GTEST_SKIP() << "the host cannot say which directory to push";
    std::string fits = "/ProgramFiles/" + std::string(199 - 14, 'p');
    std::string too_long = fits + "q";
    make({fits + "/x", too_long + "/kesmor.ini"});
    ASSERT_TRUE(sim::set_cwd(fits));
    EXPECT_EQ(HDD_TAP_PushDir(), 1);
    EXPECT_EQ(std::string(TAPDirStack[0]), fits);

    ASSERT_TRUE(sim::set_cwd(too_long));
    EXPECT_EQ(HDD_TAP_PushDir(), 0);
    EXPECT_EQ(TAPDirStackDepth, 0);
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtCurrentDir, nullptr), 0);
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
    EXPECT_EQ(sim::cwd(), too_long);
    HDD_TAP_PopDir();
    EXPECT_EQ(sim::cwd(), fits);
}

// Without TAP_Hdd_GetCurrentDir the stack cannot push the current
// directory; the store never changes it then and names files by their
// paths, so the settings are still read and saved where the lookup says,
// and a full stack still refuses the store's own places.
TEST_F(Store, WithoutCurrentDirTheStoreWorksByPaths)
{
    sim::offer_added_ops(sim::offers_rename(), false);
    make({kData, kPF});
    ASSERT_TRUE(sim::set_cwd("/DataFiles"));
    EXPECT_EQ(HDD_TAP_PushDir(), 0);
    EXPECT_EQ(TAPDirStackDepth, -1);
    ASSERT_TRUE(sim::write_file(kPF, "a=1\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtProgramFilesDir);
    EXPECT_EQ(text(), "a=1\r\n");
    INISetString("a", "2");
    EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 1);
    INICloseFile();
    std::string content;
    EXPECT_TRUE(sim::read_file(kSet, &content));
    EXPECT_EQ(content, "a=2\r\n");
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(text(), "a=2\r\n");
    INICloseFile();
    EXPECT_EQ(sim::count("TAP_Hdd_ChangeDir"), 0u);
    EXPECT_EQ(sim::cwd(), "/DataFiles");
    EXPECT_EQ(std::string(INIPlace), "");
    EXPECT_EQ(TAPDirStackDepth, -1);

    for (int i = 0; i < TAPDIR_DEPTH; i++)
        ASSERT_EQ(INIPushPlace(), 1);
    EXPECT_EQ(INIPushPlace(), 0);
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0); // no way back could be saved
    TAPDirStackDepth = -1;
}

TEST_F(Store, ChangeDirTakesAbsoluteAndRelativePaths)
{
    make({"/ProgramFiles/Settings/x"});
    EXPECT_EQ(HDD_ChangeDir("Settings"), 1);
    EXPECT_EQ(sim::cwd(), "/ProgramFiles/Settings");
    EXPECT_EQ(HDD_ChangeDir("/"), 1);
    EXPECT_EQ(sim::cwd(), "/");
    EXPECT_EQ(HDD_ChangeDir("/ProgramFiles/Settings/x"), 0); // a file
    EXPECT_EQ(HDD_ChangeDir(""), 0);
    EXPECT_EQ(HDD_ChangeDir(nullptr), 0);
    EXPECT_EQ(sim::cwd(), "/");
}

// ---- sizes that do not fit ----------------------------------------------------

// The host reports a length that a disk can hold but the buffer's 32-bit
// size cannot: the host's own length operation is wrapped for the test,
// since a real file of 4 GiB would take that much memory in the host.
uint32_t reported_length;
uint32_t (*host_flen)(TYPE_File *);
uint32_t huge_flen(TYPE_File *file)
{
    host_flen(file);
    return reported_length;
}

TEST_F(Store, FileTooLongForTheBufferIsUnreadable)
{
    ASSERT_TRUE(sim::write_file(kSet, "timeout=45\r\n"));
    host_flen = TAP_Hdd_Flen;
    TAP_Hdd_Flen = huge_flen;
    for (uint32_t length : {0xFFFFFE00u, 0xFFFFFFFFu}) {
        reported_length = length;
        EXPECT_EQ(INIOpenFile(kFile, nullptr), 0) << length;
        EXPECT_EQ(INIBuffer, nullptr);
        EXPECT_EQ(TAPDirStackDepth, -1);
    }
    TAP_Hdd_Flen = host_flen;
    EXPECT_EQ(sim::mem_stats().allocs, 0u);
    EXPECT_EQ(sim::count("TAP_Hdd_Fclose"), 2u);
}

} // namespace
