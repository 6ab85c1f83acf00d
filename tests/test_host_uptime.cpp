// The receiver's "/proc/uptime" as code linked with the host reads it, and
// as code loaded at run time (like a module) reads it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fixture.h"

namespace
{

using HostUptime = HostTest;

// What open/read/close give for "/proc/uptime", or "<errno N>".
std::string read_uptime()
{
    int fd = open("/proc/uptime", O_RDONLY);
    // errno is read straight after the failed open, before another call can change it.
    if (fd < 0)
        return "<errno " + std::to_string(errno) + ">";
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    // read adds no terminator, so the string is built from the length. An empty file gives "",
    // which stays distinct from the text for a missing one.
    return n < 0 ? "<read failed>" : std::string(buf, size_t(n));
}

// The text read_uptime gives when the file does not exist.
const std::string kMissing = "<errno " + std::to_string(ENOENT) + ">";

TEST_F(HostUptime, TheFileIsTheSimulatedOne)
{
    EXPECT_EQ(read_uptime(), kMissing) << "missing after reset";
    sim::set_uptime_text("6001.25 12000.50\n");
    EXPECT_EQ(read_uptime(), "6001.25 12000.50\n");
    EXPECT_EQ(read_uptime(), "6001.25 12000.50\n") << "every open reads from the start";
    // Empty is not the same as missing: the open must still succeed.
    sim::set_uptime_text("");
    EXPECT_EQ(read_uptime(), "");
    sim::set_uptime_missing();
    EXPECT_EQ(read_uptime(), kMissing);
    sim::set_uptime_text("1.00 1.00\n");
    sim::reset();
    EXPECT_EQ(read_uptime(), kMissing);
}

TEST_F(HostUptime, CodeLoadedAtRunTimeReadsTheSameFile)
{
    Dl_info info;
    // dladdr names the loaded file that holds this function; cutting its path at the last slash
    // leaves the directory where the probe library is expected.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(TAP_MemAlloc), &info), 0); // a host function
    std::string dir(info.dli_fname);
    dir.erase(dir.rfind('/'));
    // RTLD_NOW resolves all functions at load, so an unresolved one fails here and not in the
    // middle of the test.
    void *probe = dlopen((dir + "/libtap_uptime_probe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    using ReadFn = int (*)(char *, int);
    auto read_fn = reinterpret_cast<ReadFn>(dlsym(probe, "tap_probe_read_uptime"));
    ASSERT_NE(read_fn, nullptr);

    char buf[64];
    EXPECT_EQ(read_fn(buf, sizeof buf), -1);
    sim::set_uptime_text("123.45 99.00\n");
    // 6 + 1 + 5 characters and the newline make 13. The comparison below also needs the probe to
    // end the text with a zero.
    ASSERT_EQ(read_fn(buf, sizeof buf), 13);
    EXPECT_STREQ(buf, "123.45 99.00\n");
    dlclose(probe);
}

TEST_F(HostUptime, OtherPathsReachTheSystemWithTheirMode)
{
    sim::set_uptime_text("5.00 5.00\n");
    std::string path = test_out_dir() + "/host_uptime_mode.tmp";
    // A file left by an earlier run would make the O_EXCL open fail.
    unlink(path.c_str());
    // With a mask of 0 the mode arrives unchanged; a mask of 077 would turn 0640 into 0600. The
    // old mask is put back before any ASSERT can leave the test.
    mode_t mask = umask(0);
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0640);
    umask(mask);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_size, 1);
    unlink(path.c_str());
    errno = 0;
    // The system refuses a trailing slash on a regular file with ENOTDIR, so this error shows that
    // the call went through to it.
    EXPECT_EQ(open("/proc/uptime/", O_RDONLY), -1) << "only the exact path is simulated";
    EXPECT_EQ(errno, ENOTDIR);
}

} // namespace
