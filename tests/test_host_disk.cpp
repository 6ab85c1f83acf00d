// The receiver's disk in a PC folder: file semantics, the sandbox and
// injected faults.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixture.h"

namespace
{

using HostDisk = HostTest;

// The marker tells a missing file from an empty one, which gives "". The path is resolved on the
// receiver's disk, unlike in pc_content.
std::string content(const std::string &receiver_path)
{
    std::string text;
    return sim::read_file(receiver_path, &text) ? text : "<missing>";
}

// The whole text is written as one block, so the count is 1 only when all of it was taken. The
// file must exist already, because TAP_Hdd_Fopen does not create one.
bool put(const char *name, const std::string &text)
{
    TYPE_File *f = TAP_Hdd_Fopen(name);
    if (!f)
        return false;
    uint32_t n = TAP_Hdd_Fwrite(text.data(), uint32_t(text.size()), 1, f);
    TAP_Hdd_Fclose(f);
    return n == 1;
}

// Reads the PC's file system directly, past the simulated disk, so that tests can look outside the
// disk root. The state of in decides, not that of s: copying an empty file sets the fail bit of s
// only, and the result is then "".
std::string pc_content(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
}

TEST_F(HostDisk, FilesAreCreatedWrittenReadAndEmptiedAgain)
{
    EXPECT_EQ(TAP_Hdd_Create("a.ini", ATTR_NORMAL), 1);
    // The short name was resolved against the current directory, which is /ProgramFiles when a
    // test starts.
    EXPECT_EQ(content("/ProgramFiles/a.ini"), "");
    ASSERT_TRUE(put("a.ini", "0123456789"));

    TYPE_File *f = TAP_Hdd_Fopen("a.ini");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(TAP_Hdd_Flen(f), 10u);
    char buf[16] = {};
    // Two blocks of four bytes move the position to 8. The buffer was zeroed, so the string ends
    // after them.
    EXPECT_EQ(TAP_Hdd_Fread(buf, 4, 2, f), 2u);
    EXPECT_EQ(std::string(buf), "01234567");
    // From position 8 the four bytes replace "89" and add two more, which makes the file 12 bytes
    // long and leaves the position at its end.
    EXPECT_EQ(TAP_Hdd_Fwrite("abcd", 4, 1, f), 1u) << "writes at the position, extending";
    EXPECT_EQ(TAP_Hdd_Fread(buf, 1, 1, f), 0u) << "at the end";
    TAP_Hdd_Fclose(f);
    EXPECT_EQ(content("/ProgramFiles/a.ini"), "01234567abcd");

    f = TAP_Hdd_Fopen("/ProgramFiles/a.ini");
    // Twelve bytes hold two blocks of five; the two bytes left over are not counted.
    EXPECT_EQ(TAP_Hdd_Fread(buf, 5, 3, f), 2u) << "only whole blocks count";
    TAP_Hdd_Fclose(f);

    EXPECT_EQ(TAP_Hdd_Create("a.ini", ATTR_NORMAL), 1);
    EXPECT_EQ(content("/ProgramFiles/a.ini"), "") << "creating empties an existing file";
    f = TAP_Hdd_Fopen("a.ini");
    EXPECT_EQ(TAP_Hdd_Fread(buf, 1, 1, f), 0u) << "an empty file is at its end";
    TAP_Hdd_Fclose(f);
    EXPECT_EQ(TAP_Hdd_Fopen("missing.ini"), nullptr);
    EXPECT_EQ(TAP_Hdd_Create("x", 0x12), 0) << "unknown attribute";
}

TEST_F(HostDisk, DirectoriesAndTheCurrentDirectory)
{
    char dir[64];
    EXPECT_EQ(TAP_Hdd_GetCurrentDir(dir, sizeof dir), 1);
    EXPECT_STREQ(dir, "/ProgramFiles");
    // The path has 13 characters and needs 14 bytes with its NUL. On failure the buffer is
    // emptied, not filled with a cut path.
    EXPECT_EQ(TAP_Hdd_GetCurrentDir(dir, 13), 0) << "no room for the NUL";
    EXPECT_STREQ(dir, "");

    EXPECT_EQ(TAP_Hdd_Create("Settings", ATTR_FOLDER), 1);
    EXPECT_EQ(TAP_Hdd_ChangeDir("Settings"), 1);
    TAP_Hdd_GetCurrentDir(dir, sizeof dir);
    EXPECT_STREQ(dir, "/ProgramFiles/Settings");
    EXPECT_EQ(TAP_Hdd_Create("f", ATTR_NORMAL), 1);
    EXPECT_TRUE(sim::exists("/ProgramFiles/Settings/f"));

    EXPECT_EQ(TAP_Hdd_ChangeDir("nowhere"), 0);
    EXPECT_EQ(TAP_Hdd_ChangeDir("f"), 0) << "a file is no directory";
    // Neither failed change moved the current directory.
    EXPECT_EQ(sim::cwd(), "/ProgramFiles/Settings");
    EXPECT_EQ(TAP_Hdd_ChangeDir("../.."), 1);
    TAP_Hdd_GetCurrentDir(dir, sizeof dir);
    EXPECT_STREQ(dir, "/");

    // A folder can be deleted only once it is empty, so its file has to go first.
    EXPECT_EQ(TAP_Hdd_Delete("/ProgramFiles/Settings"), 0) << "not empty";
    EXPECT_EQ(TAP_Hdd_Delete("/ProgramFiles/Settings/f"), 1);
    EXPECT_EQ(TAP_Hdd_Delete("/ProgramFiles/Settings"), 1);
    EXPECT_EQ(TAP_Hdd_Exist("/ProgramFiles/Settings"), 0);
    // The current directory is the root by now, so the name needs no slash.
    EXPECT_EQ(TAP_Hdd_Exist("ProgramFiles"), 1);
}

TEST_F(HostDisk, RenameReplacesOrLeavesBothAsTheyWere)
{
    sim::write_file("/ProgramFiles/new", "new");
    sim::write_file("/ProgramFiles/old", "old");
    // An existing file at the target is replaced, and the source name is gone afterwards.
    EXPECT_EQ(TAP_Hdd_Rename("new", "old"), 1);
    EXPECT_EQ(content("/ProgramFiles/old"), "new");
    EXPECT_FALSE(sim::exists("/ProgramFiles/new"));

    EXPECT_EQ(TAP_Hdd_Rename("new", "old"), 0) << "nothing to move";
    EXPECT_EQ(content("/ProgramFiles/old"), "new");
    EXPECT_EQ(TAP_Hdd_Rename("old", "/ProgramFiles"), 0) << "onto a directory";
    EXPECT_EQ(content("/ProgramFiles/old"), "new");
    // Folders are refused as a source whether the target name is free or is an empty folder, and
    // both folders stay.
    ASSERT_EQ(TAP_Hdd_Create("folder", ATTR_FOLDER), 1);
    ASSERT_EQ(TAP_Hdd_Create("empty", ATTR_FOLDER), 1);
    EXPECT_EQ(TAP_Hdd_Rename("folder", "moved"), 0) << "a folder is not moved";
    EXPECT_EQ(TAP_Hdd_Rename("folder", "empty"), 0) << "nor put in another's place";
    EXPECT_EQ(TAP_Hdd_Exist("folder"), 1);
    EXPECT_EQ(TAP_Hdd_Exist("empty"), 1);
    EXPECT_EQ(TAP_Hdd_Exist("moved"), 0);
}

// Outside the disk root: a folder beside it holding a file, reached from
// inside only through links the module must not be able to follow.
class HostSandbox : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        outside_ = sim::disk_root() + "_outside";
        // The result is ignored because the folder may remain from an earlier test. The secret is
        // written afresh and "made" removed, so each test starts with the same things outside.
        mkdir(outside_.c_str(), 0777);
        std::ofstream(outside_ + "/secret") << "secret";
        unlink((outside_ + "/made").c_str());
        std::string pf = sim::disk_root() + "/ProgramFiles";
        // Three kinds of link: to a folder, to a file, and to a file that does not exist, through
        // which a create would make one outside. symlink fails on a name already taken, so the
        // base set-up must have left these names free.
        ASSERT_EQ(symlink(outside_.c_str(), (pf + "/out").c_str()), 0);
        ASSERT_EQ(symlink((outside_ + "/secret").c_str(), (pf + "/leak").c_str()), 0);
        ASSERT_EQ(symlink((outside_ + "/made").c_str(), (pf + "/dangling").c_str()), 0);
        sim::write_file("/top.txt", "top");
        sim::write_file("/ProgramFiles/mine", "mine");
    }
    std::string outside_;
};

TEST_F(HostSandbox, DotDotStopsAtTheRootAndPcPathsAreReceiverPaths)
{
    // Starting in /ProgramFiles, the first ".." reaches the root and the other three stay there,
    // so this names /top.txt.
    EXPECT_EQ(TAP_Hdd_Exist("../../../../top.txt"), 1);
    EXPECT_EQ(TAP_Hdd_ChangeDir("/../../.."), 1);
    EXPECT_EQ(sim::cwd(), "/");
    std::string pc_secret = outside_ + "/secret";
    // An absolute PC path is looked up below the disk root like any other name, where its folders
    // are missing.
    EXPECT_EQ(TAP_Hdd_Exist(pc_secret.c_str()), 0);
    EXPECT_EQ(TAP_Hdd_Create(pc_secret.c_str(), ATTR_NORMAL), 0) << "its folders do not exist";
    EXPECT_EQ(pc_content(pc_secret), "secret");
}

struct Escape {
    const char *name;
    // Each attempt turns its call's own result into "let through", so one assertion serves calls
    // that return numbers and calls that return handles.
    std::function<bool()> attempt; // true when the host let it through
};

void PrintTo(const Escape &c, std::ostream *os)
{
    *os << c.name;
}

class HostSandboxEscapes : public HostSandbox, public ::testing::WithParamInterface<Escape>
{
};

TEST_P(HostSandboxEscapes, LinksOutOfTheRootAreNeverFollowed)
{
    EXPECT_FALSE(GetParam().attempt());
    // A refusal in the return value is not enough: the outside files, the file offered to the
    // renames and the current directory must be unchanged too.
    EXPECT_EQ(pc_content(outside_ + "/secret"), "secret");
    EXPECT_EQ(pc_content(outside_ + "/made"), "<missing>");
    EXPECT_EQ(content("/ProgramFiles/mine"), "mine");
    EXPECT_EQ(sim::cwd(), "/ProgramFiles");
}

// The last argument names each case after its field. GoogleTest accepts only letters, digits and
// underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Names, HostSandboxEscapes,
    ::testing::Values(
        Escape{"exist_through", [] { return TAP_Hdd_Exist("out/secret") != 0; }},
        Escape{"exist_link", [] { return TAP_Hdd_Exist("leak") != 0; }},
        Escape{"open_through", [] { return TAP_Hdd_Fopen("out/secret") != nullptr; }},
        Escape{"open_link", [] { return TAP_Hdd_Fopen("leak") != nullptr; }},
        Escape{"create_through", [] { return TAP_Hdd_Create("out/made", ATTR_NORMAL) != 0; }},
        Escape{"create_dangling", [] { return TAP_Hdd_Create("dangling", ATTR_NORMAL) != 0; }},
        Escape{"empty_link", [] { return TAP_Hdd_Create("leak", ATTR_NORMAL) != 0; }},
        Escape{"delete_through", [] { return TAP_Hdd_Delete("out/secret") != 0; }},
        Escape{"rename_out", [] { return TAP_Hdd_Rename("mine", "out/made") != 0; }},
        Escape{"rename_in", [] { return TAP_Hdd_Rename("out/secret", "mine") != 0; }},
        Escape{"changedir", [] { return TAP_Hdd_ChangeDir("out") != 0; }}),
    [](const ::testing::TestParamInfo<Escape> &p) { return std::string(p.param.name); });

TEST_F(HostDisk, NullNamesFail)
{
    EXPECT_EQ(TAP_Hdd_Exist(nullptr), 0);
    EXPECT_EQ(TAP_Hdd_Fopen(nullptr), nullptr);
    EXPECT_EQ(TAP_Hdd_Create(nullptr, ATTR_NORMAL), 0);
    EXPECT_EQ(TAP_Hdd_Delete(nullptr), 0);
    EXPECT_EQ(TAP_Hdd_Rename(nullptr, "a"), 0);
    EXPECT_EQ(TAP_Hdd_Rename("a", nullptr), 0);
    EXPECT_EQ(TAP_Hdd_ChangeDir(nullptr), 0);
    // The call log writes a null name as 0. front() is the first call of this test, so nothing may
    // be logged before it.
    EXPECT_EQ(sim::calls().front(), "TAP_Hdd_Exist(0)");
}

// One disk operation that an armed fault must refuse without a trace. The
// file a.txt holds "abc"; open_first gives the operation an open handle.
struct Fault {
    const char *name;
    // The kind of operation the fault is armed for; run must carry out an operation of that kind,
    // or the fault is never met.
    sim::DiskOp op;
    bool open_first;
    std::function<bool(TYPE_File *)> run; // true when the operation succeeded
};

void PrintTo(const Fault &c, std::ostream *os)
{
    *os << c.name;
}

class HostDiskFaults : public HostTest, public ::testing::WithParamInterface<Fault>
{
};

TEST_P(HostDiskFaults, TheArmedOperationFailsAndChangesNothing)
{
    const Fault &c = GetParam();
    // The first round runs with the fault armed, the second repeats the operation without one. The
    // second shows that the fault strikes once, and that the operation can succeed at all.
    for (int round = 0; round < 2; round++) {
        // Both files are put back before each round, since a successful operation may change or
        // remove a.txt or make b.txt.
        sim::write_file("/ProgramFiles/a.txt", "abc");
        sim::remove_tree("/ProgramFiles/b.txt");
        // The handle is opened before the fault is armed, so that the fault can only strike inside
        // run.
        TYPE_File *f = c.open_first ? TAP_Hdd_Fopen("a.txt") : nullptr;
        if (round == 0)
            sim::disk_fail_nth(c.op, 1);
        bool ok = c.run(f);
        EXPECT_EQ(ok, round == 1) << (round ? "the fault is spent" : "armed");
        if (round == 0) {
            EXPECT_EQ(content("/ProgramFiles/a.txt"), "abc");
            EXPECT_FALSE(sim::exists("/ProgramFiles/b.txt"));
            EXPECT_EQ(sim::cwd(), "/ProgramFiles");
        }
        // The close case has closed its handle in run already, and a handle must not be closed
        // twice.
        if (f && c.op != sim::DiskOp::Close)
            TAP_Hdd_Fclose(f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ops, HostDiskFaults,
    ::testing::Values(Fault{"open", sim::DiskOp::Open, false,
                            [](TYPE_File *) {
                                TYPE_File *f = TAP_Hdd_Fopen("a.txt");
                                TAP_Hdd_Fclose(f);
                                return f != nullptr;
                            }},
                      Fault{"read", sim::DiskOp::Read, true,
                            [](TYPE_File *f) {
                                char buf[4] = {};
                                // Three bytes go into a zeroed buffer of four, so strcmp always
                                // finds a NUL.
                                uint32_t n = TAP_Hdd_Fread(buf, 3, 1, f);
                                return n == 1 && std::strcmp(buf, "abc") == 0;
                            }},
                      Fault{"write", sim::DiskOp::Write, true,
                            [](TYPE_File *f) { return TAP_Hdd_Fwrite("xyz", 3, 1, f) == 1; }},
                      Fault{"close", sim::DiskOp::Close, true,
                            [](TYPE_File *f) {
                                // "xyz" is as long as "abc" and replaces all of it. The close is
                                // judged by the file: written data reaches it only on a close that
                                // succeeds, so the armed round still finds "abc".
                                TAP_Hdd_Fwrite("xyz", 3, 1, f);
                                TAP_Hdd_Fclose(f);
                                return content("/ProgramFiles/a.txt") == "xyz";
                            }},
                      Fault{"create", sim::DiskOp::Create, false,
                            [](TYPE_File *) { return TAP_Hdd_Create("b.txt", ATTR_NORMAL) == 1; }},
                      Fault{"delete", sim::DiskOp::Delete, false,
                            [](TYPE_File *) {
                                return TAP_Hdd_Delete("a.txt") == 1 &&
                                       !sim::exists("/ProgramFiles/a.txt");
                            }},
                      Fault{"rename", sim::DiskOp::Rename, false,
                            [](TYPE_File *) { return TAP_Hdd_Rename("a.txt", "b.txt") == 1; }},
                      Fault{"exist", sim::DiskOp::Exist, false,
                            [](TYPE_File *) { return TAP_Hdd_Exist("a.txt") == 1; }},
                      Fault{"changedir", sim::DiskOp::ChangeDir, false,
                            [](TYPE_File *) {
                                bool ok = TAP_Hdd_ChangeDir("/") == 1;
                                // A successful change leads to the root, so the directory is put
                                // back for the short names and checks of the loop.
                                sim::set_cwd("/ProgramFiles");
                                return ok;
                            }},
                      Fault{"length", sim::DiskOp::Length, true,
                            [](TYPE_File *f) { return TAP_Hdd_Flen(f) == 3u; }},
                      Fault{"lengthshort", sim::DiskOp::LengthShort, true,
                            [](TYPE_File *f) { return TAP_Hdd_Flen(f) == 3u; }},
                      Fault{"lengthlong", sim::DiskOp::LengthLong, true,
                            [](TYPE_File *f) { return TAP_Hdd_Flen(f) == 3u; }},
                      Fault{"currentdir", sim::DiskOp::CurrentDir, false,
                            [](TYPE_File *) {
                                // The buffer starts with other text, so a call that reports
                                // success without filling it does not pass.
                                char dir[32] = "x";
                                return TAP_Hdd_GetCurrentDir(dir, sizeof dir) == 1 &&
                                       std::strcmp(dir, "/ProgramFiles") == 0;
                            }}),
    [](const ::testing::TestParamInfo<Fault> &p) { return std::string(p.param.name); });

TEST_F(HostDisk, FaultsCountOnlyTheirOwnKind)
{
    sim::write_file("/ProgramFiles/a.txt", "abc");
    // Armed for the second Exist. The Delete between does not count, so the first Exist answers
    // truly, the second fails and the third is right again.
    sim::disk_fail_nth(sim::DiskOp::Exist, 2);
    TAP_Hdd_Delete("zzz");
    EXPECT_EQ(TAP_Hdd_Exist("a.txt"), 1);
    EXPECT_EQ(TAP_Hdd_Exist("a.txt"), 0);
    EXPECT_EQ(TAP_Hdd_Exist("a.txt"), 1);
}

// What each fault of TAP_Hdd_Flen answers for a file of three bytes, and
// for an empty one (where one byte less is still 0); a fault armed as the
// second call lets the first one answer the truth.
TEST_F(HostDisk, LengthFaultsAnswerZeroOrALengthTheFileContradicts)
{
    struct Case {
        sim::DiskOp op;
        uint32_t three, empty;
    };
    // Short is one byte less and long one byte more: 3 becomes 2 or 4. For the empty file the
    // short answer stops at 0 instead of wrapping round below it.
    const Case kCases[] = {
        {sim::DiskOp::Length, 0, 0},
        {sim::DiskOp::LengthShort, 2, 0},
        {sim::DiskOp::LengthLong, 4, 1},
    };
    sim::write_file("/ProgramFiles/a.txt", "abc");
    sim::write_file("/ProgramFiles/e.txt", "");
    TYPE_File *a = TAP_Hdd_Fopen("a.txt");
    TYPE_File *e = TAP_Hdd_Fopen("e.txt");
    for (const Case &c : kCases) {
        SCOPED_TRACE(int(c.op));
        // The first call answers truly, the second meets the fault, and the third shows that it is
        // spent.
        sim::disk_fail_nth(c.op, 2);
        EXPECT_EQ(TAP_Hdd_Flen(a), 3u);
        EXPECT_EQ(TAP_Hdd_Flen(a), c.three);
        EXPECT_EQ(TAP_Hdd_Flen(a), 3u);
        sim::disk_fail_nth(c.op, 1);
        EXPECT_EQ(TAP_Hdd_Flen(e), c.empty);
    }
    // Both faults are armed for the same call. The plain failure is armed last and decides the
    // answer.
    sim::disk_fail_nth(sim::DiskOp::LengthLong, 1);
    sim::disk_fail_nth(sim::DiskOp::Length, 1);
    EXPECT_EQ(TAP_Hdd_Flen(a), 0u) << "a failure wins over a wrong length";
    TAP_Hdd_Fclose(a);
    TAP_Hdd_Fclose(e);
}

// Runs body in a child process; its exit status 0 is success, any other
// status the number of the check that failed.
int in_child(const std::function<int()> &body)
{
    // Output still in the buffers would be copied into the child by fork, so it is flushed first.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 100 plus the signal's number, for example 111 for signal 11,
    // which stays clear of the small numbers the checks return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A file that the process may read but not write opens for reading: it
// reads, every write fails and the file stays as it was; a file that may
// not even be read does not open. The superuser may write every file, so
// as root the child runs as the unprivileged user 65534, on a disk in a
// folder that user can reach.
TEST_F(HostDisk, FileThatMayNotBeWrittenOpensForReadingOnly)
{
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char folder[] = "/tmp/kesmor-readonly.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp opens the folder to its owner only; another user needs these rights to enter it.
    ASSERT_EQ(chmod(folder, 0755), 0);
    // The new disk root and the change of user stay in the child, so the parent goes on with its
    // own. Assertions made there would not reach the parent's results either, hence the numbered
    // returns.
    int failed = in_child([&folder] {
        sim::set_disk_root(folder);
        sim::reset();
        std::string pc = std::string(folder) + "/ProgramFiles/";
        // The files are made and their modes set before the user changes, since afterwards the
        // child would no longer own them and chmod would fail.
        if (!sim::write_file("/ProgramFiles/ro.ini", "timeout=45\r\n") ||
            !sim::write_file("/ProgramFiles/none.ini", "x") ||
            chmod((pc + "ro.ini").c_str(), 0444) != 0 || chmod((pc + "none.ini").c_str(), 0) != 0)
            return 1;
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 2;
        TYPE_File *f = TAP_Hdd_Fopen("ro.ini");
        if (!f)
            return 3;
        char buf[16] = {};
        int result = 0;
        // The line has 10 characters plus CR and LF, 12 bytes in all, read here as one block.
        if (TAP_Hdd_Flen(f) != 12 || TAP_Hdd_Fread(buf, 12, 1, f) != 1 ||
            std::string(buf) != "timeout=45\r\n")
            result = 4;
        else if (TAP_Hdd_Fwrite("x", 1, 1, f) != 0)
            result = 5;
        TAP_Hdd_Fclose(f);
        // Later checks run only while result is 0, so the parent learns the first one that failed.
        if (!result && content("/ProgramFiles/ro.ini") != "timeout=45\r\n")
            result = 6;
        if (!result && TAP_Hdd_Fopen("none.ini") != nullptr)
            result = 7;
        return result;
    });
    EXPECT_EQ(failed, 0);
    // Deleting needs rights on the folder, not on the files, so the parent can remove even the
    // file with mode 0.
    std::string rm = std::string("rm -rf ") + folder;
    EXPECT_EQ(system(rm.c_str()), 0);
}

TEST_F(HostDisk, AfterPowerLossNothingChangesAndUnclosedWritesAreLost)
{
    sim::write_file("/ProgramFiles/a.txt", "abc");
    uint32_t before = sim::disk_op_count();
    TYPE_File *f = TAP_Hdd_Fopen("a.txt");
    // Written but not closed: the data is still pending when the power goes, and the close further
    // down can no longer store it.
    TAP_Hdd_Fwrite("xyz", 3, 1, f);
    // Two more operations are carried out, the Delete and the first Exist. Those after them fail.
    sim::disk_halt_after(2);
    EXPECT_EQ(TAP_Hdd_Delete("b"), 0); // missing anyway; counts as one
    EXPECT_EQ(TAP_Hdd_Exist("a.txt"), 1);
    EXPECT_EQ(TAP_Hdd_Exist("a.txt"), 0) << "power is gone";
    EXPECT_EQ(TAP_Hdd_Delete("a.txt"), 0);
    EXPECT_EQ(TAP_Hdd_Create("c", ATTR_NORMAL), 0);
    TAP_Hdd_Fclose(f);
    EXPECT_EQ(content("/ProgramFiles/a.txt"), "abc");
    EXPECT_FALSE(sim::exists("/ProgramFiles/c"));
    // Failed operations count too: open and write before the halt was set, two more until the
    // power went, then Exist, Delete, Create and the close, 2 + 2 + 4 = 8. The sim:: look-ups are
    // not counted and still work without power.
    EXPECT_EQ(sim::disk_op_count() - before, 8u);

    sim::reset();
    EXPECT_EQ(TAP_Hdd_Exist("a.txt"), 1) << "reset brings the power back";
}

} // namespace
