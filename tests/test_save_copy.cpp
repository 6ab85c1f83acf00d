// The save on a host without TAP_Hdd_Rename: the copy written beside the
// file, the rewrite in place, and what the next open makes of a copy left
// by a save that stopped. Every test runs with the store changing
// directory and by paths (the host that offers only the listed operations).
#include <string>
#include <vector>

#include "fixture.h"
#include "tapini.h"

namespace
{

const char kFile[] = "kesmor.ini";
const char kSet[] = "/ProgramFiles/Settings/kesmor.ini";
const char kCopy[] = "/ProgramFiles/Settings/kesmor.ini.tmp";
const char kPF[] = "/ProgramFiles/kesmor.ini";
// Of one length, so that the copy holds them without blank lines.
const std::string kOld = "timeout=45\r\nkey_up=10\r\n";
const std::string kNew = "timeout=50\r\nkey_up=15\r\n";
// The rewrite stopped after its first k bytes.
std::string stopped_at(size_t k)
{
    return kNew.substr(0, k) + kOld.substr(k);
}

// A copy of the two texts as the save writes it (both of one length),
// with extra bytes after them that the header's check covers.
std::string copy_of(const std::string &text, const std::string &old, const std::string &extra = "")
{
    std::string body = text + old + extra;
    char head[INI_COPYHEAD];
    uint32_t n =
        INICopyHeader(head, static_cast<uint32_t>(text.size()), static_cast<uint32_t>(old.size()),
                      INIChecksum(body.data(), static_cast<uint32_t>(body.size())));
    return std::string(head, n) + body;
}

std::string file_at(const char *path)
{
    std::string text;
    return sim::read_file(path, &text) ? text : "(missing)";
}

std::string kind_name(bool current_dir)
{
    return current_dir ? "" : "ByPaths";
}

// The store's text and its memory are given back after every test.
class NoRename : public HostTest
{
  protected:
    void TearDown() override
    {
        INICloseFile();
        EXPECT_EQ(TAPDirStackDepth, -1);
        HostTest::TearDown();
    }
};

// ---- a copy left beside the file -----------------------------------------

struct CopyCase {
    const char *name;
    const char *file;  // the settings file in Settings, null: missing
    std::string copy;  // the copy beside it
    const char *after; // the file after the open, null: missing
    const char *text;  // the text the open gives
    int location;      // what the open answers
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::string kCopyOfNew = copy_of(kNew, kOld);
const std::string kHalf = stopped_at(14);
const std::string kCut = kCopyOfNew.substr(0, kCopyOfNew.size() - 5);
const std::string kChanged = std::string(kCopyOfNew).replace(kCopyOfNew.size() - 30, 1, "9");

const CopyCase kCases[] = {
    // Only the rewrite's own states are finished from the copy.
    {"FileUntouched", kOld.c_str(), kCopyOfNew, kNew.c_str(), kNew.c_str(),
     INILOCATION_AtSettingsDir},
    {"FileHalfRewritten", kHalf.c_str(), kCopyOfNew, kNew.c_str(), kNew.c_str(),
     INILOCATION_AtSettingsDir},
    {"FileComplete", kNew.c_str(), kCopyOfNew, kNew.c_str(), kNew.c_str(),
     INILOCATION_AtSettingsDir},
    // The rewrite never deletes, empties or shortens the file: the owner did.
    {"DeletedByTheOwner", nullptr, kCopyOfNew, nullptr, "timeout=7\r\n",
     INILOCATION_AtProgramFilesDir},
    {"EmptiedByTheOwner", "", kCopyOfNew, "", "\r\n", INILOCATION_AtSettingsDir},
    {"OldShortenedByTheOwner", "timeout=45\r\n", kCopyOfNew, "timeout=45\r\n", "timeout=45\r\n",
     INILOCATION_AtSettingsDir},
    {"NewShortenedByTheOwner", "timeout=50\r\n", kCopyOfNew, "timeout=50\r\n", "timeout=50\r\n",
     INILOCATION_AtSettingsDir},
    {"LongerEditByHand", "timeout=50\r\nkey_up=15\r\nkey_f2=5\r\n", kCopyOfNew,
     "timeout=50\r\nkey_up=15\r\nkey_f2=5\r\n", "timeout=50\r\nkey_up=15\r\nkey_f2=5\r\n",
     INILOCATION_AtSettingsDir},
    {"SameLengthEditByHand", "timeout=99\r\nkey_up=99\r\n", kCopyOfNew,
     "timeout=99\r\nkey_up=99\r\n", "timeout=99\r\nkey_up=99\r\n", INILOCATION_AtSettingsDir},
    // A copy that is not whole never goes in place, beside a file it would finish.
    {"CopyCutShort", kOld.c_str(), kCut, kOld.c_str(), kOld.c_str(), INILOCATION_AtSettingsDir},
    {"CopyChanged", kOld.c_str(), kChanged, kOld.c_str(), kOld.c_str(), INILOCATION_AtSettingsDir},
    {"TextsNotOfTheHeadersLength", kOld.c_str(), copy_of(kNew, kOld, "x"), kOld.c_str(),
     kOld.c_str(), INILOCATION_AtSettingsDir},
    {"NotACopy", kOld.c_str(), kNew, kOld.c_str(), kOld.c_str(), INILOCATION_AtSettingsDir},
};

class LeftCopy : public NoRename, public ::testing::WithParamInterface<std::tuple<CopyCase, bool>>
{
};

TEST_P(LeftCopy, FinishesAStoppedRewriteAndNeverBeatsTheOwner)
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
    ASSERT_EQ(INIOpenFile(kFile, nullptr), c.location);
    EXPECT_EQ(std::string(INIBuffer), c.text);
    EXPECT_EQ(file_at(kSet), c.after ? c.after : "(missing)");
    EXPECT_FALSE(sim::exists(kCopy)) << "settled copies go";
    EXPECT_EQ(sim::cwd(), "/");
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftCopy,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<CopyCase, bool>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                    kind_name(std::get<1>(i.param));
                         });

class LeftCopyOfALongerText : public NoRename, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        NoRename::SetUp();
        sim::offer_added_ops(false, GetParam());
    }
};

// A rewrite to a longer text that stopped while the file was brought to
// the new length (the old text and part of O's blanks) is finished the way
// the rewrite goes: O whole, then T, so that a stop in the repair also
// leaves a file that the next open finishes. A refused write of T leaves
// O and no text.
TEST_P(LeftCopyOfALongerText, StoppedWhileLengtheningIsFinishedStepByStep)
{
    const std::string text = "timeout=50\r\nkey_up=15\r\nkey_f1=-90\r\n";
    const std::string o = kOld + std::string(text.size() - kOld.size(), ' ');
    char head[INI_COPYHEAD];
    std::string body = text + o;
    uint32_t n =
        INICopyHeader(head, static_cast<uint32_t>(text.size()), static_cast<uint32_t>(kOld.size()),
                      INIChecksum(body.data(), static_cast<uint32_t>(body.size())));
    const std::string copy = std::string(head, n) + body;
    const std::string lengthening = o.substr(0, kOld.size() + 5);
    ASSERT_TRUE(sim::write_file(kSet, lengthening));
    ASSERT_TRUE(sim::write_file(kCopy, copy));
    sim::disk_fail_nth(sim::DiskOp::Write, 2);
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
    EXPECT_EQ(file_at(kSet), o);
    EXPECT_EQ(file_at(kCopy), copy);
    sim::disk_fail_off();
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(std::string(INIBuffer), text);
    EXPECT_EQ(file_at(kSet), text);
    EXPECT_FALSE(sim::exists(kCopy));
    // The owner's shortened old file beside the same copy is kept.
    INICloseFile();
    ASSERT_TRUE(sim::write_file(kSet, "timeout=45\r\n"));
    ASSERT_TRUE(sim::write_file(kCopy, copy));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(file_at(kSet), "timeout=45\r\n");
    EXPECT_FALSE(sim::exists(kCopy));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeftCopyOfALongerText, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return "NoRename" + kind_name(i.param);
                         });

// Every place the lookup names is repaired, each with its own copy: the
// current directory, /ProgramFiles, Settings and the open's sub-directory
// of Settings.
struct PlaceCase {
    const char *name;
    const char *dir;    // where the stopped rewrite and its copy lie
    const char *subdir; // the open's sub-directory
    int location;
};

const PlaceCase kPlaces[] = {
    {"CurrentDir", "/", nullptr, INILOCATION_AtCurrentDir},
    {"ProgramFiles", "/ProgramFiles/", nullptr, INILOCATION_AtProgramFilesDir},
    {"Settings", "/ProgramFiles/Settings/", "app", INILOCATION_AtSettingsDir},
    {"SubDir", "/ProgramFiles/Settings/app/", "app", INILOCATION_AtAppDir},
};

class CopyInPlace : public NoRename,
                    public ::testing::WithParamInterface<std::tuple<PlaceCase, bool>>
{
};

TEST_P(CopyInPlace, IsSettledThere)
{
    const PlaceCase &c = std::get<0>(GetParam());
    sim::offer_added_ops(false, std::get<1>(GetParam()));
    const std::string file = std::string(c.dir) + kFile;
    ASSERT_TRUE(sim::write_file(file, kHalf));
    ASSERT_TRUE(sim::write_file(file + ".tmp", kCopyOfNew));
    ASSERT_TRUE(sim::set_cwd("/"));
    ASSERT_EQ(INIOpenFile(kFile, c.subdir), c.location);
    EXPECT_EQ(std::string(INIBuffer), kNew);
    EXPECT_EQ(file_at(file.c_str()), kNew);
    EXPECT_FALSE(sim::exists(file + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(Places, CopyInPlace,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PlaceCase, bool>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                    kind_name(std::get<1>(i.param));
                         });

// ---- refusals of the repair ------------------------------------------------

class Refusal : public NoRename, public ::testing::WithParamInterface<bool>
{
  protected:
    // A rewrite stopped halfway, its copy beside it.
    void SetUp() override
    {
        NoRename::SetUp();
        sim::offer_added_ops(false, GetParam());
        ASSERT_TRUE(sim::write_file(kSet, kHalf));
        ASSERT_TRUE(sim::write_file(kCopy, kCopyOfNew));
    }
    // The number, counted from now, of the open's first TAP_Hdd_Fopen
    // that is call and opens a file (its length is asked next): found in
    // a run of the open on a disk put back after.
    static uint32_t nth_open(const std::string &call)
    {
        sim::calls_clear();
        INIOpenFile(kFile, nullptr);
        INICloseFile();
        const std::vector<std::string> &calls = sim::calls();
        uint32_t n = 0;
        for (size_t i = 0; i + 1 < calls.size(); i++) {
            if (calls[i].rfind("TAP_Hdd_Fopen(", 0) == 0)
                n++;
            if (calls[i] == call && calls[i + 1].rfind("TAP_Hdd_Flen(", 0) == 0)
                break;
        }
        EXPECT_TRUE(sim::write_file(kSet, kHalf) && sim::write_file(kCopy, kCopyOfNew));
        return n;
    }
    // The host's name of a file in Settings, as the store gives it.
    static std::string host_name(const char *path)
    {
        std::string p = path;
        return sim::offers_current_dir() ? p.substr(p.rfind('/') + 1) : p;
    }
    // Nothing was changed on disk: the next open, with nothing failing,
    // finishes the rewrite.
    void expect_left_for_the_next_open()
    {
        EXPECT_EQ(INIBuffer, nullptr) << "no text";
        EXPECT_EQ(file_at(kSet), kHalf);
        EXPECT_EQ(file_at(kCopy), kCopyOfNew);
        EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 0);
        EXPECT_EQ(file_at(kCopy), kCopyOfNew) << "a save of the session wrote over the copy";
        sim::disk_fail_off();
        ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
        EXPECT_EQ(std::string(INIBuffer), kNew);
        EXPECT_EQ(file_at(kSet), kNew);
        EXPECT_FALSE(sim::exists(kCopy));
    }
};

// The file is there, so a failed open of it is no sign that it is missing:
// it is neither finished nor taken for the owner's, and the copy stays.
TEST_P(Refusal, FileThatCannotBeOpenedIsNotReplaced)
{
    std::string open_file = "TAP_Hdd_Fopen(\"" + host_name(kSet) + "\")";
    uint32_t n = nth_open(open_file);
    sim::disk_fail_nth(sim::DiskOp::Open, n);
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
    expect_left_for_the_next_open();
}

// A repair that cannot finish (the copy is not read whole) gives no text,
// and so no save of that session can write over the copy.
TEST_P(Refusal, UnfinishedRepairGivesNoText)
{
    sim::disk_fail_nth(sim::DiskOp::Read, 1); // the first read is the copy's
    EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
    expect_left_for_the_next_open();
}

// One failed open of a copy that is there does not pass it over: a
// second try reads it, and the open gives the finished text, not the
// file that the rewrite left.
TEST_P(Refusal, CopyThatFailsToOpenOnceIsStillSettled)
{
    std::string open_copy = "TAP_Hdd_Fopen(\"" + host_name(kCopy) + "\")";
    sim::disk_fail_nth(sim::DiskOp::Open, nth_open(open_copy));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(std::string(INIBuffer), kNew);
    EXPECT_EQ(file_at(kSet), kNew);
    EXPECT_FALSE(sim::exists(kCopy));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Refusal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return "NoRename" + kind_name(i.param);
                         });

// ---- the save ----------------------------------------------------------------

class SaveCopy : public NoRename, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        NoRename::SetUp();
        sim::offer_added_ops(false, GetParam());
    }
};

// A length that the host reports wrongly never settles a copy: the file
// read as longer or the copy read as longer is not read at all.
TEST_P(SaveCopy, WrongLengthsLeaveTheCopyForTheNextOpen)
{
    ASSERT_TRUE(sim::write_file(kSet, kHalf));
    ASSERT_TRUE(sim::write_file(kCopy, kCopyOfNew));
    for (uint32_t n : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(n);
        sim::disk_fail_nth(sim::DiskOp::LengthLong, n);
        EXPECT_EQ(INIOpenFile(kFile, nullptr), 0);
        EXPECT_EQ(INIBuffer, nullptr);
        EXPECT_EQ(file_at(kSet), kHalf);
        EXPECT_EQ(file_at(kCopy), kCopyOfNew);
        sim::disk_fail_off();
    }
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(std::string(INIBuffer), kNew);
    EXPECT_FALSE(sim::exists(kCopy));
}

// The save itself: the copy is complete on disk before the file is opened
// for writing; the file is written over, never deleted or made anew, and
// a shorter text ends in blank lines up to the old length; the copy goes.
TEST_P(SaveCopy, CopyFirstThenTheFileWrittenOverInPlace)
{
    ASSERT_TRUE(sim::write_file(kSet, "timeout=45\r\nkey_up=100\r\n"));
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    INISetInt("key_up", 7);
    sim::calls_clear();
    ASSERT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 1);
    EXPECT_EQ(file_at(kSet), "timeout=45\r\nkey_up=7\r\n  ");
    EXPECT_FALSE(sim::exists(kCopy));
    std::string file = GetParam() ? "kesmor.ini" : kSet;
    std::string copy = file + ".tmp";
    const std::vector<std::string> &calls = sim::calls();
    auto first = [&](const std::string &call) {
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i] == call)
                return static_cast<int>(i);
        return -1;
    };
    auto last = [&](const std::string &call) {
        int at = -1;
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i] == call)
                at = static_cast<int>(i);
        return at;
    };
    int copy_made = first("TAP_Hdd_Create(\"" + copy + "\", 0xd0)");
    int file_written = -1;
    for (size_t i = 0; i + 1 < calls.size(); i++)
        if (calls[i] == "TAP_Hdd_Fopen(\"" + file + "\")" &&
            calls[i + 1].rfind("TAP_Hdd_Fwrite", 0) == 0 && file_written < 0)
            file_written = static_cast<int>(i);
    ASSERT_GE(copy_made, 0);
    EXPECT_LT(copy_made, file_written);
    EXPECT_LT(file_written, last("TAP_Hdd_Delete(\"" + copy + "\")"));
    EXPECT_EQ(first("TAP_Hdd_Delete(\"" + file + "\")"), -1);
    EXPECT_EQ(first("TAP_Hdd_Create(\"" + file + "\", 0xd0)"), -1);
    EXPECT_EQ(sim::count("TAP_Hdd_Rename"), 0u);
    INICloseFile();
    ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
    EXPECT_EQ(INIGetInt("key_up", 0, 0, 1000), 7);
}

// A host that refuses to write over the file (the first write to it, the
// one after the copy's, fails): the save fails, the file keeps the old
// text, and its copy goes, since there is nothing to finish. A longer text
// (refused at the step to the longer length) and one of the same length.
TEST_P(SaveCopy, RefusedWriteOverTheFileLeavesItAndNoCopy)
{
    const std::string old = "timeout=45\r\n";
    for (const char *key : {"key_up", "timeout"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(sim::write_file(kSet, old));
        ASSERT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
        INISetInt(key, 50);
        sim::disk_fail_nth(sim::DiskOp::Write, 2);
        EXPECT_EQ(INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr), 0);
        sim::disk_fail_off();
        INICloseFile();
        EXPECT_FALSE(sim::exists(kCopy));
        EXPECT_EQ(file_at(kSet), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return "NoRename" + kind_name(i.param);
                         });

// ---- the owner's change after a power loss -----------------------------------

// What the owner does to the file while the receiver is off.
enum Owner { kDeletes, kEmpties, kDropsTheLastSetting };

// The file without its last line that holds a setting (and that line's end).
std::string without_last_setting(const std::string &text)
{
    size_t eq = text.rfind('=');
    if (eq == std::string::npos)
        return text;
    size_t start = text.find_last_of("\r\n", eq);
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = text.find('\n', eq);
    end = end == std::string::npos ? text.size() : end + 1;
    return text.substr(0, start) + text.substr(end);
}

struct OwnerSave {
    const char *name;
    const char *old;
    std::vector<std::pair<const char *, int32_t>> changes;
};

void PrintTo(const OwnerSave &s, std::ostream *os)
{
    *os << s.name;
}

const OwnerSave kOwnerSaves[] = {
    {"Longer",
     "; kept\r\ntimeout=45\r\nkey_f1=-90\r\n",
     {{"timeout", 50}, {"key_up", 15}, {"initcolfn", 2}}},
    {"Shorter", "; kept\r\ntimeout=45\r\nkey_f1=-90\r\ninitlr=1\r\n", {{"key_f1", 5}}},
};

class OwnersChange : public NoRename,
                     public ::testing::WithParamInterface<std::tuple<OwnerSave, bool>>
{
  protected:
    // The old file, opened and changed, then saved with the disk stopping
    // after halt operations (none: no stop); the disk operations it made.
    uint32_t save(uint32_t halt)
    {
        const OwnerSave &s = std::get<0>(GetParam());
        sim::disk_fail_off();
        sim::remove_tree("/ProgramFiles/Settings");
        EXPECT_TRUE(sim::write_file(kSet, s.old));
        EXPECT_EQ(INIOpenFile(kFile, nullptr), INILOCATION_AtSettingsDir);
        for (const auto &change : s.changes)
            INISetInt(change.first, change.second);
        uint32_t before = sim::disk_op_count();
        if (halt != kNoStop)
            sim::disk_halt_after(halt);
        INISaveFile(kFile, INILOCATION_AtSettingsDir, nullptr);
        INICloseFile();
        sim::disk_fail_off();
        sim::set_cwd("/ProgramFiles");
        return sim::disk_op_count() - before;
    }
    static constexpr uint32_t kNoStop = 0xFFFFFFFFu;
};

// Wherever the power was lost in the save, an owner who then deletes the
// file, empties it or deletes its last setting keeps that change at the
// next start, and no copy is left.
TEST_P(OwnersChange, KeptAfterAPowerLossAtEveryDiskOperation)
{
    sim::offer_added_ops(false, std::get<1>(GetParam()));
    uint32_t total = save(kNoStop);
    ASSERT_GT(total, 10u);
    for (uint32_t n = 0; n <= total; n++) {
        for (Owner owner : {kDeletes, kEmpties, kDropsTheLastSetting}) {
            SCOPED_TRACE("stop after " + std::to_string(n) + ", owner's change " +
                         std::to_string(owner));
            save(n);
            std::string left = file_at(kSet);
            ASSERT_NE(left, "(missing)") << "the save never leaves the file missing";
            std::string mine = owner == kEmpties ? "" : without_last_setting(left);
            if (owner == kDeletes)
                ASSERT_TRUE(sim::remove_tree(kSet));
            else
                ASSERT_TRUE(sim::write_file(kSet, mine));
            int location = INIOpenFile(kFile, nullptr);
            INICloseFile();
            if (owner == kDeletes) {
                EXPECT_EQ(location, INILOCATION_NewFile);
                EXPECT_FALSE(sim::exists(kSet));
            } else {
                EXPECT_EQ(location, INILOCATION_AtSettingsDir);
                EXPECT_EQ(file_at(kSet), mine);
            }
            EXPECT_FALSE(sim::exists(kCopy));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, OwnersChange,
                         ::testing::Combine(::testing::ValuesIn(kOwnerSaves), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<OwnerSave, bool>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                    kind_name(std::get<1>(i.param));
                         });

} // namespace
