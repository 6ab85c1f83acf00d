// set replaces the file with care: two sets at once lose nothing and say
// what is true, a change made meanwhile by another program is not written
// over, the file keeps its mode and owner, a link is refused, no file of
// anybody else's is touched, and every refusal names its cause.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "pcfile.h"
#include "report.h"
#include "set.h"

namespace
{

using kesmor_ini::PcOp;

// What a set in a child process did, as it reported it.
struct Said {
    int status = -1;
    bool written = false;
    int restarts = -1;
    std::string error;
};

// A set of its own process, started when go is written to.
struct Child {
    pid_t pid = -1;
    int result = -1; // read end of the child's report
};

Child start_set(const std::string &path, const std::string &assignment, int go)
{
    int p[2];
    Child c;
    if (pipe(p) != 0)
        return c;
    c.pid = fork();
    if (c.pid == 0) {
        close(p[0]);
        char start;
        if (go >= 0 && read(go, &start, 1) != 1)
            _exit(100);
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {assignment});
        std::string report = std::to_string(kesmor_ini::exit_status(r)) + (r.written ? "W" : "-") +
                             std::to_string(r.restarts % 10) + r.error;
        ssize_t n = write(p[1], report.data(), report.size());
        _exit(n == ssize_t(report.size()) ? 0 : 101);
    }
    close(p[1]);
    c.result = p[0];
    return c;
}

Said finish(const Child &c)
{
    Said s;
    std::string report;
    char buf[512];
    for (ssize_t n; (n = read(c.result, buf, sizeof buf)) > 0;)
        report.append(buf, size_t(n));
    close(c.result);
    int wstatus = 0;
    waitpid(c.pid, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || report.size() < 3)
        return s;
    s.status = report[0] - '0';
    s.written = report[1] == 'W';
    s.restarts = report[2] - '0';
    s.error = report.substr(3);
    return s;
}

// Starts set on path and, before set reaches the lock, takes the file's
// lock itself and lets set go; returns with the lock held (the handle in
// *held) 300 ms later, while set waits for it.
Child set_behind_lock(const std::string &path, const std::string &assignment, int *held)
{
    int go[2];
    *held = -1;
    if (pipe(go) != 0)
        return Child{};
    Child c = start_set(path, assignment, go[0]); // before the lock: it holds no copy of it
    close(go[0]);
    *held = open(path.c_str(), O_RDWR);
    if (*held < 0 || flock(*held, LOCK_EX) != 0 || write(go[1], "a", 1) != 1) {
        close(go[1]);
        return c;
    }
    close(go[1]);
    usleep(300 * 1000);
    return c;
}

class CheckerReplace : public CheckerTest
{
  protected:
    void TearDown() override
    {
        kesmor_ini::pc_fail_off();
        CheckerTest::TearDown();
    }

    int32_t reads(const std::string &path, const char *key)
    {
        kesmor_ini::Report r = kesmor_ini::check_file(path);
        for (const kesmor_ini::Setting &s : r.settings)
            if (s.key == key)
                return s.value;
        return INT32_MIN;
    }

    std::set<std::string> names() const
    {
        std::set<std::string> out;
        DIR *d = opendir(folder_.c_str());
        for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d))
            if (std::string(e->d_name) != "disk") // the fixture's receiver
                out.insert(e->d_name);
        if (d)
            closedir(d);
        return out;
    }
};

// Two sets of different settings started at the same moment, many times
// over: each reports its change as written, and both changes are in the
// file.
TEST_F(CheckerReplace, TwoSetsAtOnceLoseNothing)
{
    const int kTrials = 200;
    int both = 0;
    for (int trial = 0; trial < kTrials; trial++) {
        std::string path = put("kesmor.ini", "remark=keep me\r\ntimeout=30\r\nkey_up=100\r\n");
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        Child a = start_set(path, "timeout=45", go[0]);
        Child b = start_set(path, "skipmode=1", go[0]);
        close(go[0]);
        ASSERT_EQ(write(go[1], "ab", 2), 2);
        close(go[1]);
        Said sa = finish(a), sb = finish(b);
        ASSERT_EQ(sa.status, 0) << "trial " << trial << ": " << sa.error;
        ASSERT_EQ(sb.status, 0) << "trial " << trial << ": " << sb.error;
        ASSERT_TRUE(sa.written && sb.written) << "trial " << trial;
        std::string text = get("kesmor.ini");
        ASSERT_EQ(reads(path, "timeout"), 45) << "trial " << trial << ": " << text;
        ASSERT_EQ(reads(path, "skipmode"), 1) << "trial " << trial << ": " << text;
        ASSERT_NE(text.find("remark=keep me\r\n"), std::string::npos) << text;
        ASSERT_NE(text.find("key_up=100\r\n"), std::string::npos) << text;
        both++;
    }
    EXPECT_EQ(both, kTrials);
    EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"}));
}

// While another program holds the file's lock, set waits, and then works
// on the text that program left.
TEST_F(CheckerReplace, WaitsForTheLockAndReadsWhatItsHolderWrote)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    int fd;
    Child c = set_behind_lock(path, "skipmode=1", &fd);
    ASSERT_GE(fd, 0);
    int wstatus;
    EXPECT_EQ(waitpid(c.pid, &wstatus, WNOHANG), 0) << "set did not wait for the lock";
    const char text[] = "timeout=50\r\n";
    ASSERT_EQ(pwrite(fd, text, sizeof text - 1, 0), ssize_t(sizeof text - 1));
    close(fd); // gives the lock back
    Said s = finish(c);
    EXPECT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(s.restarts, 0) << "the lock was on the file read";
    EXPECT_EQ(get("kesmor.ini"), "timeout=50\r\nskipmode=1\r\n");
}

// A holder that puts a new file in its place before it lets the lock go:
// set locks the new file before it reads anything, so it reads once.
TEST_F(CheckerReplace, LocksTheFileThatTookThePlaceOfTheOneItWaitedFor)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    int fd;
    Child c = set_behind_lock(path, "skipmode=1", &fd);
    ASSERT_GE(fd, 0);
    put("new.ini", "timeout=50\r\n");
    ASSERT_EQ(rename((folder_ + "/new.ini").c_str(), path.c_str()), 0);
    close(fd); // gives the old file's lock back
    Said s = finish(c);
    EXPECT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(s.restarts, 0) << "set read the file that had been replaced";
    EXPECT_EQ(get("kesmor.ini"), "timeout=50\r\nskipmode=1\r\n");
}

// Another program's change between set's read and its rename: set reads
// again and keeps it, or, when the file never holds still, gives up and
// leaves that program's text.
struct Rewrite {
    std::string path;
    bool by_rename; // a new file put in its place, or the same file written over
    int times;      // changes left to make
    int made = 0;
};

void rewrite(void *arg)
{
    Rewrite *w = static_cast<Rewrite *>(arg);
    if (w->made == w->times)
        return;
    w->made++;
    std::string text = "other=" + std::to_string(w->made) + "\r\ntimeout=30\r\n";
    std::string to = w->by_rename ? w->path + ".new" : w->path;
    int fd = open(to.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
        std::abort();
    close(fd);
    if (w->by_rename && rename(to.c_str(), w->path.c_str()) != 0)
        std::abort();
}

TEST_F(CheckerReplace, NeverWritesOverAChangeMadeMeanwhile)
{
    for (bool by_rename : {false, true}) {
        std::string path = put("kesmor.ini", "timeout=30\r\n");
        Rewrite once{path, by_rename, 1};
        kesmor_ini::pc_before_compare(rewrite, &once);
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
        EXPECT_EQ(r.error, "") << by_rename;
        EXPECT_EQ(r.restarts, 1) << by_rename;
        EXPECT_TRUE(r.written);
        EXPECT_EQ(get("kesmor.ini"), "other=1\r\ntimeout=45\r\n") << by_rename;

        put("kesmor.ini", "timeout=30\r\n");
        Rewrite always{path, by_rename, 1000};
        kesmor_ini::pc_before_compare(rewrite, &always);
        r = kesmor_ini::set_file(path, {"timeout=45"});
        EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
        EXPECT_FALSE(r.written);
        EXPECT_NE(r.error.find("another program changed the file each time set had read it (5 "
                               "times)"),
                  std::string::npos)
            << r.error;
        EXPECT_EQ(always.made, 5) << "one read for each of the times said";
        EXPECT_EQ(get("kesmor.ini"), "other=" + std::to_string(always.made) + "\r\ntimeout=30\r\n");
        kesmor_ini::pc_before_compare(nullptr, nullptr);
        EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"}));
    }
}

TEST_F(CheckerReplace, KeepsTheModeAndTheOwner)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    ASSERT_EQ(r.error, "");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(r.notes.empty());
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(get("kesmor.ini"), "timeout=45\r\n");
}

// Where the owner cannot be kept (a user who is not root), the change is
// made and the note says who owns the new file.
TEST_F(CheckerReplace, SaysSoWhenTheOwnerCannotBeKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user's";
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    ASSERT_EQ(chown(path.c_str(), 65534, 0), 0);
    kesmor_ini::pc_fail_next(PcOp::Chown, EPERM);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("belonged to user 65534; the new one belongs to you (user 0)"),
              std::string::npos)
        << r.notes[0];
    std::string out;
    kesmor_ini::print_text(r, &out);
    EXPECT_NE(out.find("note: the file belonged to user 65534"), std::string::npos) << out;
    EXPECT_EQ(get("kesmor.ini"), "timeout=45\r\n");

    // The user cannot be kept, the group can: the note names the user only.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    kesmor_ini::pc_fail_next(PcOp::Chown, EPERM);
    r = kesmor_ini::set_file(path, {"timeout=50"});
    ASSERT_EQ(r.error, "");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 65534u);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].find("and group"), std::string::npos) << r.notes[0];
}

// A new file with the same bytes put in the file's place meanwhile (by a
// program that also gave it a mode of its own) is that program's file: set
// reads it again and keeps its mode.
void replace_alike(void *arg)
{
    const std::string &path = *static_cast<std::string *>(arg);
    std::string copy = path + ".new";
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char text[] = "timeout=30\r\n";
    if (fd < 0 || write(fd, text, sizeof text - 1) != ssize_t(sizeof text - 1) ||
        fchmod(fd, 0600) != 0)
        std::abort();
    close(fd);
    if (rename(copy.c_str(), path.c_str()) != 0)
        std::abort();
    kesmor_ini::pc_before_compare(nullptr, nullptr); // once
}

TEST_F(CheckerReplace, AFileOfTheSameBytesPutInItsPlaceIsReadAgain)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    kesmor_ini::pc_before_compare(replace_alike, &path);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.restarts, 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the mode of the file that took its place";
    EXPECT_EQ(get("kesmor.ini"), "timeout=45\r\n");
}

// A link put in the file's place while set worked is refused when set
// reads again: it locks no file through a link.
void put_link(void *arg)
{
    const std::string &path = *static_cast<std::string *>(arg);
    std::string target = path + ".target";
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char text[] = "timeout=30\r\n";
    if (fd < 0 || write(fd, text, sizeof text - 1) != ssize_t(sizeof text - 1))
        std::abort();
    close(fd);
    if (unlink(path.c_str()) != 0 || symlink(target.c_str(), path.c_str()) != 0)
        std::abort();
    kesmor_ini::pc_before_compare(nullptr, nullptr); // once
}

TEST_F(CheckerReplace, ALinkPutInTheFilesPlaceMeanwhileIsRefused)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    kesmor_ini::pc_before_compare(put_link, &path);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("a symbolic link"), std::string::npos) << r.error;
    EXPECT_EQ(get("kesmor.ini.target"), "timeout=30\r\n");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A link is not followed: neither the file it leads to nor the link
// changes. A file of several names is not parted from the others.
TEST_F(CheckerReplace, RefusesALinkAndAFileOfSeveralNames)
{
    std::string target = put("passwd", "root:x:0:0\n");
    std::string plink = folder_ + "/plink.ini";
    ASSERT_EQ(symlink(target.c_str(), plink.c_str()), 0);
    kesmor_ini::SetResult r = kesmor_ini::set_file(plink, {"timeout=45"});
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("a symbolic link; set changes a file only under its own name"),
              std::string::npos)
        << r.error;
    EXPECT_EQ(get("passwd"), "root:x:0:0\n");
    struct stat st;
    ASSERT_EQ(lstat(plink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    std::string path = put("kesmor.ini", "timeout=30\r\n");
    ASSERT_EQ(link(path.c_str(), (folder_ + "/other.ini").c_str()), 0);
    r = kesmor_ini::set_file(path, {"timeout=45"});
    EXPECT_NE(r.error.find("2 names (hard links)"), std::string::npos) << r.error;
    EXPECT_EQ(get("other.ini"), "timeout=30\r\n");
}

// The user's own kesmor.ini.tmp (the name the module's save uses on the
// receiver) and every other file beside the settings file stay as they are.
TEST_F(CheckerReplace, TouchesNoOtherFile)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    put("kesmor.ini.tmp", "mine\n");
    put("kesmor.ini.tmp1", "mine too\n");
    std::set<std::string> before = names();
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(names(), before);
    EXPECT_EQ(get("kesmor.ini.tmp"), "mine\n");
    EXPECT_EQ(get("kesmor.ini.tmp1"), "mine too\n");
    EXPECT_EQ(get("kesmor.ini"), "timeout=45\r\n");
}

// A name of 255 characters, the most a file system takes: the new file
// has a short name of its own, so the change is made.
TEST_F(CheckerReplace, ChangesAFileOfTheLongestName)
{
    for (size_t length : {250u, 255u}) {
        std::string name(length - 4, 'k');
        name += ".ini";
        std::string path = put(name, "timeout=30\r\n");
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
        EXPECT_EQ(r.error, "") << length;
        EXPECT_EQ(get(name), "timeout=45\r\n") << length;
    }
}

// Each failure of the PC's file system: the file unchanged, nothing left
// beside it, and the cause in the message.
TEST_F(CheckerReplace, NamesTheCauseOfEveryFailure)
{
    struct Fault {
        PcOp op;
        int err;
        const char *says;
    } faults[] = {
        {PcOp::Create, ENOSPC, "the new file cannot be made beside it: the disk is full"},
        {PcOp::Create, ENAMETOOLONG, "the name is too long for the file system"},
        {PcOp::Create, EACCES, "no permission"},
        {PcOp::Write, ENOSPC, "the new text cannot be written beside it: the disk is full"},
        {PcOp::Write, EDQUOT, "the disk quota is used up"},
        {PcOp::Sync, EIO, "the disk reported an input/output error"},
        {PcOp::Chmod, EPERM, "cannot be given the old one's permissions: no permission"},
        {PcOp::Rename, EROFS, "cannot take the old one's place: the file system is read-only"},
        {PcOp::Lock, ENOLCK, "cannot be locked against a second change: system error"},
    };
    for (const Fault &f : faults) {
        std::string path = put("kesmor.ini", "timeout=30\r\n");
        kesmor_ini::pc_fail_next(f.op, f.err);
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
        kesmor_ini::pc_fail_off();
        EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE) << f.says;
        EXPECT_FALSE(r.written) << f.says;
        EXPECT_NE(r.error.find(f.says), std::string::npos) << r.error;
        EXPECT_EQ(get("kesmor.ini"), "timeout=30\r\n") << f.says;
        EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"})) << f.says;
    }
}

// A file that may only be read: check reads it; set refuses it and says
// why. Run as another user than the file's owner when run as root, who may
// write anything.
TEST_F(CheckerReplace, ChecksAFileThatMayOnlyBeRead)
{
    std::string path = put("kesmor.ini", "timeout=45\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        kesmor_ini::Report r = kesmor_ini::check_file(path);
        if (!r.error.empty() || r.settings.size() != 14 || r.settings[9].value != 45)
            _exit(11);
        kesmor_ini::SetResult s = kesmor_ini::set_file(path, {"timeout=50"});
        _exit(s.error.find("the file is not writable: no permission") == 0 ? 0 : 12);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "10: no other user, 11: check, 12: set";
    EXPECT_EQ(get("kesmor.ini"), "timeout=45\r\n");
}

} // namespace
