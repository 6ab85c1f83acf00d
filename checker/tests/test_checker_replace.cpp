// set replaces the file with care: two sets at once lose nothing and say
// what is true, a change made meanwhile by another program is not written
// over, nor is a file that another program writes in place without a lock,
// the file keeps its mode, owner, access control list and extended
// attributes, a link is refused, no file of anybody else's is touched, a
// set stopped by a signal leaves nothing behind, and every refusal names
// its cause.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "pcfile.h"
#include "report.h"
#include "set.h"
#include "target.h"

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

void say_busy(void *fd)
{
    if (write(*static_cast<int *>(fd), "w", 1) != 1)
        _exit(102);
}

// With busy >= 0, the set writes a byte to it when it finds the lock held.
Child start_set(const std::string &path, const std::string &assignment, int go, int busy = -1)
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
        if (busy >= 0)
            kesmor_ini::pc_on_lock_busy(say_busy, &busy);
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

// A byte from fd within a deadline that only ends a hung test.
bool byte_from(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char b;
    return poll(&p, 1, 120 * 1000) == 1 && read(fd, &b, 1) == 1;
}

// Starts set on path and, before set reaches the lock, takes the file's
// lock itself and lets set go; returns with the lock held (the handle in
// *held) once set has found it held and waits for it.
Child set_behind_lock(const std::string &path, const std::string &assignment, int *held)
{
    int go[2], busy[2];
    *held = -1;
    if (pipe(go) != 0)
        return Child{};
    if (pipe(busy) != 0) {
        close(go[0]);
        close(go[1]);
        return Child{};
    }
    // Started before the lock is taken: it holds no copy of it.
    Child c = start_set(path, assignment, go[0], busy[1]);
    close(go[0]);
    close(busy[1]);
    *held = open(path.c_str(), O_RDWR);
    if (*held < 0 || flock(*held, LOCK_EX) != 0 || write(go[1], "a", 1) != 1 ||
        !byte_from(busy[0])) {
        close(*held);
        *held = -1;
    }
    close(go[1]);
    close(busy[0]);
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

// The lock wait ends at the limit set gives it, as the wait's clock
// measures it: here a clock of the test's, which moves 100 ms a reading,
// so that the limit of 1 s is reached at the tenth reading after the
// first, however long the sleeps between the readings last.
long long g_readings = 0;
long long test_clock()
{
    return 100 * g_readings++;
}

TEST_F(CheckerReplace, GivesUpTheLockAtItsLimitByItsClock)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    int held = open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    g_readings = 0;
    kesmor_ini::pc_lock_clock(test_clock);
    kesmor_ini::pc_lock_wait_ms(1000);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    close(held);
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("another program has held its lock for 1 s"), std::string::npos)
        << r.error;
    EXPECT_EQ(g_readings, 11) << "the start and ten readings while the lock was held";
    EXPECT_EQ(get("kesmor.ini"), "timeout=30\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"}));
}

// The output of a command run by the shell, and its exit status.
std::string shell(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return "popen failed";
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    int s = pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// The access control list and the extended attributes stay; so does the
// mode, whose group bits an access control list's mask makes: the owning
// group gets no right it did not have (here it may only read, while a
// named user may write, so the mask allows writing).
TEST_F(CheckerReplace, KeepsTheAccessControlListAndTheExtendedAttributes)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    int status = -1;
    std::string said = shell("setfacl -m u:65534:rw-,g::r-- '" + path +
                                 "' && setfattr -n "
                                 "user.origin -v receiver '" +
                                 path + "'",
                             &status);
    ASSERT_EQ(status, 0) << said << " (Debian packages acl and attr)";
    std::string acl = shell("getfacl -cnp '" + path + "'");
    std::string attributes = shell("getfattr --absolute-names -d '" + path + "'");
    ASSERT_NE(acl.find("user:65534:rw-"), std::string::npos) << acl;
    ASSERT_NE(acl.find("mask::rw-"), std::string::npos) << acl;
    ASSERT_NE(attributes.find("user.origin=\"receiver\""), std::string::npos) << attributes;
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(get("kesmor.ini"), "timeout=45\r\n");
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(shell("getfacl -cnp '" + path + "'"), acl);
    EXPECT_EQ(shell("getfattr --absolute-names -d '" + path + "'"), attributes);
}

// A folder whose default access control list would give a new file one:
// the file had none, and the new one has none either.
TEST_F(CheckerReplace, GivesNoAccessControlListTheFileDidNotHave)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    int status = -1;
    std::string said = shell("setfacl -d -m u:65534:rw- '" + folder_ + "'", &status);
    ASSERT_EQ(status, 0) << said << " (Debian package acl)";
    std::string before = shell("getfacl -cnp '" + path + "'");
    ASSERT_EQ(before.find("65534"), std::string::npos) << before;
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(shell("getfacl -cnp '" + path + "'"), before);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// An attribute that cannot be given to the new file: nothing is changed,
// nothing is left, and the message names the attribute.
TEST_F(CheckerReplace, RefusesWhereAnAttributeCannotBeKept)
{
    std::string path = put("kesmor.ini", "timeout=30\r\n");
    int status = -1;
    std::string said = shell("setfattr -n user.origin -v receiver '" + path + "'", &status);
    ASSERT_EQ(status, 0) << said << " (Debian package attr)";
    kesmor_ini::pc_fail_next(PcOp::Attribute, EPERM);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("its extended attribute user.origin cannot be given to the new file: "
                           "no permission; the file is unchanged"),
              std::string::npos)
        << r.error;
    EXPECT_EQ(get("kesmor.ini"), "timeout=30\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"}));
}

// A new text longer than the checker reads is not written: check and set
// would refuse the file afterwards.
TEST_F(CheckerReplace, NeverWritesAFileItWouldRefuseToRead)
{
    std::string remark = "; " + std::string(kesmor_ini::kMaxFileBytes - 6, 'r') + "\r\n";
    ASSERT_EQ(remark.size(), kesmor_ini::kMaxFileBytes - 2);
    std::string path = put("kesmor.ini", remark);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("the new text would be " +
                           std::to_string(kesmor_ini::kMaxFileBytes + 10) +
                           " bytes, more than the 1 MiB that kesmor-ini reads"),
              std::string::npos)
        << r.error;
    EXPECT_TRUE(get("kesmor.ini") == remark) << "the file changed";
    EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"}));
}

// Another program rewrites the file in place without a lock (empties it,
// writes half, pauses, writes the rest) while set changes it, from a
// different moment each time, its pause now shorter, now longer than set's: the file always ends
// with every setting the other program wrote, and set's change is in it whenever set says so.
TEST_F(CheckerReplace, AnUnlockedInPlaceWriterLosesNothing)
{
    const std::string text = "remark=keep me\r\ntimeout=30\r\nkey_up=100\r\n";
    kesmor_ini::pc_settle({2000, 20, 10000});
    int written = 0;
    for (int trial = 0; trial < 200; trial++) {
        std::string path = put("kesmor.ini", text);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t writer = fork();
        if (writer == 0) {
            close(go[1]);
            char start;
            if (read(go[0], &start, 1) != 1)
                _exit(100);
            // Every tenth writer pauses for longer than set does.
            timespec first{0, (trial % 20) * 250000L},
                pause{0, trial % 10 == 9 ? 60000000L : 2000000L};
            nanosleep(&first, nullptr);
            int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
            size_t half = text.size() / 2 + trial % 7;
            if (fd < 0 || write(fd, text.data(), half) != ssize_t(half))
                _exit(101);
            nanosleep(&pause, nullptr);
            ssize_t rest = ssize_t(text.size() - half);
            _exit(write(fd, text.data() + half, size_t(rest)) == rest && close(fd) == 0 ? 0 : 102);
        }
        close(go[0]);
        ASSERT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"skipmode=1"});
        int wstatus = 0;
        ASSERT_EQ(waitpid(writer, &wstatus, 0), writer);
        ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "trial " << trial;
        std::string now = get("kesmor.ini");
        ASSERT_EQ(reads(path, "timeout"), 30) << "trial " << trial << ": " << now;
        ASSERT_EQ(reads(path, "key_up"), 100) << "trial " << trial << ": " << now;
        ASSERT_NE(now.find("remark=keep me\r\n"), std::string::npos) << "trial " << trial;
        ASSERT_TRUE(now == text || now == text + "skipmode=1\r\n")
            << "trial " << trial << ": " << now;
        if (r.written && now != text)
            written++;
    }
    EXPECT_GT(written, 0) << "set never made its change";
    EXPECT_EQ(names(), (std::set<std::string>{".", "..", "kesmor.ini"}));
}

// A file that keeps changing is left to the program that changes it: the
// writer empties it and writes a text that ends inside a line, so that
// however the two programs are scheduled, set never sees it whole within
// the quiet time (an hour here, so that no pause of the writer outlasts it).
TEST_F(CheckerReplace, GivesUpOnAFileThatKeepsChanging)
{
    std::string path = put("kesmor.ini", "timeout=30\r\nkey_up=10");
    kesmor_ini::pc_settle({3600000, 5, 300});
    pid_t writer = fork();
    if (writer == 0) {
        for (int i = 0; i < 2000; i++) {
            std::string text = "timeout=30\r\nkey_up=" + std::to_string(i % 90 + 10);
            int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
                _exit(1);
            close(fd);
            timespec t{0, 1000000L};
            nanosleep(&t, nullptr);
        }
        _exit(0);
    }
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("another program kept changing the file for 0.3 s; nothing was changed"),
              std::string::npos)
        << r.error;
    EXPECT_EQ(get("kesmor.ini").find("timeout=45"), std::string::npos);
}

// An empty file changed just now is what a writer that empties the file
// and then writes leaves while it pauses: set waits for the quiet time and
// gives up rather than take it, however long it reads the same.
TEST_F(CheckerReplace, WaitsOutAFileEmptiedJustNow)
{
    std::string path = put("kesmor.ini", "");
    kesmor_ini::pc_settle({3600000, 5, 300});
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45"});
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE);
    EXPECT_NE(r.error.find("another program kept changing the file"), std::string::npos) << r.error;
    EXPECT_EQ(get("kesmor.ini"), "");
    // Once it is older than the quiet time, the empty file is the owner's.
    kesmor_ini::pc_settle({1, 5, 300});
    r = kesmor_ini::set_file(path, {"timeout=45"});
    EXPECT_TRUE(r.written) << r.error;
    EXPECT_EQ(reads(path, "timeout"), 45);
}

// Entries of a folder but . and ..
std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> out;
    DIR *d = opendir(folder.c_str());
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            out.insert(e->d_name);
    if (d)
        closedir(d);
    return out;
}

// set stopped by SIGINT, SIGTERM or SIGHUP at many moments of its work
// leaves neither its working copy nor a new file beside the settings file,
// and the file holds the old text or the new one. SIGKILL cannot be held
// back: what it leaves beside the file, the next set removes.
TEST_F(CheckerReplace, LeavesNothingBehindWhenStopped)
{
    std::string scratch = folder_ + "/scratch", files = folder_ + "/files";
    ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(files.c_str(), 0700), 0);
    const std::string path = files + "/kesmor.ini";
    int killed_by_signal = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL})
        for (int moment = 0; moment < 120; moment++) {
            put("files/kesmor.ini", "remark=keep me\r\ntimeout=30\r\n");
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            pid_t pid = fork();
            if (pid == 0) {
                close(ready[0]);
                setenv("TMPDIR", scratch.c_str(), 1);
                if (write(ready[1], "r", 1) != 1)
                    _exit(100);
                for (int i = 0;; i++)
                    kesmor_ini::set_file(path, {i % 2 ? "timeout=45" : "timeout=50"});
            }
            close(ready[1]);
            ASSERT_TRUE(byte_from(ready[0]));
            close(ready[0]);
            timespec wait{0, (moment % 40) * 50000L + (moment / 40) * 1000000L};
            nanosleep(&wait, nullptr);
            ASSERT_EQ(kill(pid, sig), 0);
            int wstatus = 0;
            ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << sig;
            killed_by_signal++;
            std::string text = get("files/kesmor.ini");
            ASSERT_EQ(text.find("remark=keep me\r\ntimeout="), 0u) << text;
            if (sig == SIGKILL) {
                kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"key_up=5"});
                ASSERT_EQ(r.error, "") << "moment " << moment;
                std::string command = "rm -rf '" + scratch + "'/*";
                ASSERT_EQ(std::system(command.c_str()), 0); // SIGKILL leaves the working copy
            }
            ASSERT_EQ(entries(scratch), std::set<std::string>{})
                << "signal " << sig << ", moment " << moment;
            ASSERT_EQ(entries(files), std::set<std::string>{"kesmor.ini"})
                << "signal " << sig << ", moment " << moment;
        }
    EXPECT_EQ(killed_by_signal, 480);
}

} // namespace
