// The main of every GoogleTest program of the project: one process runs
// the whole program, and each test runs in a child forked from that
// process before any test ran, so that every test starts from the state at
// load (the module's statics included) whatever order or subset runs, and
// a crash or a hang ends only that test. ctest starts the program once
// (per kind of host) instead of once per test.
//
// Each child's output goes to a file of its own; the parent prints one line
// per passed test and the whole output of a test that failed or was
// skipped, then a summary: the counts, each skipped test with the reason it
// gave, each failed one. The status is 1 when a test failed.
//
//   KESMOR_TEST_JOBS      tests run at once (default 1)
//   KESMOR_TEST_TIMEOUT   seconds after which a test counts as hung and is
//                         ended (default 300)
//   KESMOR_TEST_SHOW=all  every test's output, a passed one's too
//   KESMOR_TEST_IN_PROCESS=1, or --gtest_list_tests: GoogleTest's own run,
//                         every test in this process (for a debugger)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// GoogleTest's filter: positive patterns, then after '-' negative ones,
// each list separated by ':', with '*' and '?'.
bool glob(const char *p, const char *s)
{
    if (*p == '\0')
        return *s == '\0';
    if (*p == '*')
        return glob(p + 1, s) || (*s != '\0' && glob(p, s + 1));
    return *s != '\0' && (*p == '?' || *p == *s) && glob(p + 1, s + 1);
}

bool any_of(const std::string &patterns, const std::string &name)
{
    size_t from = 0;
    while (from <= patterns.size()) {
        size_t to = patterns.find(':', from);
        if (to == std::string::npos)
            to = patterns.size();
        if (glob(patterns.substr(from, to - from).c_str(), name.c_str()))
            return true;
        from = to + 1;
    }
    return false;
}

bool selected(const std::string &filter, const std::string &name)
{
    size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty())
        positive = "*";
    if (!any_of(positive, name))
        return false;
    return dash == std::string::npos || !any_of(filter.substr(dash + 1), name);
}

// In the child: the test's outcome and the reason of a skip, for the
// parent, on the descriptor it was given.
class Outcome : public ::testing::EmptyTestEventListener
{
  public:
    explicit Outcome(int fd) : fd_(fd) {}
    void OnTestPartResult(const ::testing::TestPartResult &r) override
    {
        if (r.skipped() && reason_.empty())
            reason_ = r.message();
    }
    void OnTestEnd(const ::testing::TestInfo &t) override
    {
        const ::testing::TestResult *r = t.result();
        std::string line = r->Failed() ? "failed" : r->Skipped() ? "skipped\t" + reason_ : "passed";
        for (char &c : line)
            if (c == '\n')
                c = ' ';
        line += '\n';
        ssize_t n = write(fd_, line.data(), line.size());
        (void)n;
    }

  private:
    int fd_;
    std::string reason_;
};

struct Child {
    pid_t pid;
    std::string name;
    std::string out; // the child's output file
    std::string result;
    double started;
};

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

std::string read_all(const std::string &path)
{
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

long env_number(const char *name, long fallback)
{
    const char *v = getenv(name);
    return v && *v ? strtol(v, nullptr, 10) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests) || env_number("KESMOR_TEST_IN_PROCESS", 0) == 1)
        return RUN_ALL_TESTS();

    std::string filter = GTEST_FLAG_GET(filter);
    std::vector<std::string> names;
    ::testing::UnitTest *unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); i++) {
        const ::testing::TestSuite *suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); j++) {
            const ::testing::TestInfo *t = suite->GetTestInfo(j);
            std::string name = std::string(suite->name()) + "." + t->name();
            bool disabled = name.find("DISABLED_") != std::string::npos;
            if ((!disabled || GTEST_FLAG_GET(also_run_disabled_tests)) && selected(filter, name))
                names.push_back(name);
        }
    }

    long jobs = env_number("KESMOR_TEST_JOBS", 1);
    if (jobs < 1)
        jobs = 1;
    double timeout = static_cast<double>(env_number("KESMOR_TEST_TIMEOUT", 300));
    const char *show = getenv("KESMOR_TEST_SHOW");
    bool show_all = show && strcmp(show, "all") == 0;
    char dir_template[] = "/tmp/kesmor-tests.XXXXXX";
    const char *dir = mkdtemp(dir_template);
    if (!dir) {
        perror("mkdtemp");
        return 2;
    }

    std::vector<Child> running;
    std::vector<std::string> skipped, failed;
    size_t next = 0, passed = 0;
    fflush(nullptr);
    while (next < names.size() || !running.empty()) {
        while (next < names.size() && static_cast<long>(running.size()) < jobs) {
            Child c;
            c.name = names[next];
            c.out = std::string(dir) + "/" + std::to_string(next) + ".out";
            std::string result = c.out + ".result";
            c.result = result;
            c.started = now();
            next++;
            c.pid = fork();
            if (c.pid < 0) {
                perror("fork");
                return 2;
            }
            if (c.pid == 0) {
                setpgid(0, 0); // a hung test is ended with what it started
                int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                int res = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (out < 0 || res < 0)
                    _exit(2);
                dup2(out, 1);
                dup2(out, 2);
                close(out);
                GTEST_FLAG_SET(filter, c.name);
                unit->listeners().Append(new Outcome(res));
                int status = RUN_ALL_TESTS();
                fflush(nullptr);
                _exit(status);
            }
            running.push_back(c);
        }
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid == 0) {
            for (Child &c : running)
                if (now() - c.started > timeout) {
                    kill(-c.pid, SIGKILL);
                    kill(c.pid, SIGKILL);
                    c.started = now() + 1e9; // reported once, when it ends
                    FILE *f = fopen(c.result.c_str(), "w");
                    if (f) {
                        fprintf(f, "hung\t%.0f s\n", timeout);
                        fclose(f);
                    }
                }
            usleep(2000);
            continue;
        }
        if (pid < 0) {
            perror("waitpid");
            return 2;
        }
        size_t at = 0;
        while (at < running.size() && running[at].pid != pid)
            at++;
        if (at == running.size())
            continue; // not one of ours
        Child c = running[at];
        running.erase(running.begin() + static_cast<long>(at));
        kill(-c.pid, SIGKILL); // whatever the test left running

        std::string result = read_all(c.result);
        std::string how;
        if (result.rfind("hung", 0) == 0)
            how = "hung: ended after " + result.substr(5, result.find('\n') - 5);
        else if (WIFSIGNALED(status))
            how = "ended by signal " + std::to_string(WTERMSIG(status));
        else if (result.rfind("passed", 0) == 0 && WEXITSTATUS(status) == 0)
            how = "passed";
        else if (result.rfind("skipped", 0) == 0 && WEXITSTATUS(status) == 0)
            how = "skipped";
        else
            how = "failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        long ms = static_cast<long>((now() - c.started) * 1000);
        if (how == "passed") {
            passed++;
            if (show_all) {
                std::string text = read_all(c.out);
                fwrite(text.data(), 1, text.size(), stdout);
            }
            printf("[       OK ] %s (%ld ms)\n", c.name.c_str(), ms);
        } else {
            std::string text = read_all(c.out);
            fwrite(text.data(), 1, text.size(), stdout);
            if (how == "skipped") {
                std::string reason = result.substr(8);
                if (!reason.empty() && reason.back() == '\n')
                    reason.pop_back();
                skipped.push_back(c.name + ": " + (reason.empty() ? "(no reason given)" : reason));
            } else {
                printf("[  FAILED  ] %s: %s (%ld ms)\n", c.name.c_str(), how.c_str(), ms);
                failed.push_back(c.name + ": " + how);
            }
        }
        fflush(stdout);
        unlink(c.out.c_str());
        unlink(c.result.c_str());
    }
    rmdir(dir);

    // The summary names the program and the kind of host it ran on, for a
    // list of the skips of many programs (scripts/test-all greps "skipped: ").
    std::string program = argv[0];
    program = program.substr(program.rfind('/') + 1);
    const char *lacks = getenv("KESMOR_HOST_LACKS");
    if (lacks && *lacks)
        program += std::string(" (host lacks ") + lacks + ")";
    printf("[==========] %s: %zu tests, %zu passed, %zu skipped, %zu failed\n", program.c_str(),
           names.size(), passed, skipped.size(), failed.size());
    for (const std::string &s : skipped)
        printf("skipped: %s %s\n", program.c_str(), s.c_str());
    for (const std::string &f : failed)
        printf("failed: %s %s\n", program.c_str(), f.c_str());
    return failed.empty() ? 0 : 1;
}
