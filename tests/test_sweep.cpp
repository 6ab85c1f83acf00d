// The fault sweep: each main sequence of the module (a search with jumps
// and undo, the settings menu's open, change and close, the start with a
// settings file) is run once without faults to count its allocations and
// disk operations, and then once for every one of them with exactly that
// one failing; the menu's close also runs with the disk losing power after
// each of its disk operations. Each run happens in a child process forked
// from the state that the sequence's set-up left (SetUpOnce), so a crash
// is seen as such; no run looks at the screen, so the host draws no pixels.
// After every run: no crash, nothing held, and the settings file holds
// either the old settings or the whole new ones. The menu's close also runs
// with every pair of those faults at once (allocations, disk operations of
// each kind, the disk stopping), each pair in a child process of its own,
// except the pairs that provably run exactly as one of their faults alone
// (can_act, stop_comes_first; the PairPruning tests check both).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "fixture.h"
#include "main.h"
#include "remote_keys.h"
#include "storm_model.h"
#include "tapini.h"

// Every child of the sweep starts from the same parent and would store
// each allocation's whole call stack anew, a copied page each time; two
// frames name the allocation and its caller at a fraction of the cost. An
// error is still found, with the whole stack where it happened;
// ASAN_OPTIONS=malloc_context_size=30 gives the allocations' whole stacks.
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=2";
}

namespace
{

const char kSettingsPath[] = "/ProgramFiles/Settings/kesmor.ini";
const char kOldFile[] = "remark line kept as it is\r\n"
                        "TIMEOUT=45\r\n"
                        "key_f1=-90\r\n"
                        "initcolfn=2\r\n";

struct DiskKind {
    sim::DiskOp op;
    const char *call; // the host operation that counts as this kind
    const char *name; // of the kind, in test names
};
// Every kind of fault the host can arm; the three of TAP_Hdd_Flen are a
// length of 0 (a failed call) and one byte less or more than the file's.
const DiskKind kDiskKinds[] = {
    {sim::DiskOp::Open, "TAP_Hdd_Fopen", "Fopen"},
    {sim::DiskOp::Read, "TAP_Hdd_Fread", "Fread"},
    {sim::DiskOp::Write, "TAP_Hdd_Fwrite", "Fwrite"},
    {sim::DiskOp::Create, "TAP_Hdd_Create", "Create"},
    {sim::DiskOp::Delete, "TAP_Hdd_Delete", "Delete"},
    {sim::DiskOp::Rename, "TAP_Hdd_Rename", "Rename"},
    {sim::DiskOp::Exist, "TAP_Hdd_Exist", "Exist"},
    {sim::DiskOp::ChangeDir, "TAP_Hdd_ChangeDir", "ChangeDir"},
    {sim::DiskOp::Close, "TAP_Hdd_Fclose", "Fclose"},
    {sim::DiskOp::Length, "TAP_Hdd_Flen", "Flen"},
    {sim::DiskOp::LengthShort, "TAP_Hdd_Flen", "FlenShort"},
    {sim::DiskOp::LengthLong, "TAP_Hdd_Flen", "FlenLong"},
    {sim::DiskOp::CurrentDir, "TAP_Hdd_GetCurrentDir", "GetCurrentDir"},
};
static_assert(sizeof kDiskKinds / sizeof kDiskKinds[0] == sim::kDiskOpKinds,
              "every kind of disk fault is swept");

// The first rule that an event of the run broke: the place stack changed by
// one operation at most, and the heap holds its entries and the window.
std::string g_step_error;

void event(uint16_t code, uint32_t param)
{
    std::vector<storm::Entry> before = storm::stack_now();
    TAP_EventHandler(code, param, 0);
    std::vector<storm::Entry> now = storm::stack_now();
    std::string err = storm::stack_step(before, now);
    uint32_t held = static_cast<uint32_t>(now.size() + sim::regions().size());
    if (err.empty() && sim::mem_stats().blocks != held)
        err = "the heap holds " + std::to_string(sim::mem_stats().blocks) + " blocks, not " +
              std::to_string(held);
    if (g_step_error.empty() && !err.empty())
        g_step_error = err;
}

void key(uint32_t code)
{
    event(EVT_KEY, code);
}

void command(uint32_t n)
{
    event(EVT_TAP_COMMAND, n);
}

// One main sequence: what is set up fault-free, and the part that runs
// with the fault armed.
struct Scenario {
    const char *name;
    std::function<void()> setup;
    std::function<void()> run;
    std::function<std::string()> check; // what else must hold afterwards, or null
};

const Scenario kSearch = {
    "search",
    [] {
        TAP_Main();
        sim::play_recording(60, 0, 360000, 100000);
    },
    [] {
        for (uint32_t k : {rc::RIGHT, rc::RIGHT, rc::LEFT, rc::UP, rc::UNDO, rc::UNDO, rc::RIGHT,
                           rc::COLOURS_71XX[3], rc::DOWN, rc::CLOSE})
            key(k);
        key(rc::WINDOW); // the window on a new search without a jump
        key(rc::RIGHT);
        sim::advance(100 * 31);
        event(EVT_IDLE, 0); // the time-out ends it
    },
    nullptr,
};

const Scenario kMenu = {
    "menu",
    [] {
        sim::write_file(kSettingsPath, kOldFile);
        TAP_Main();
    },
    [] {
        command(2);
        key(rc::RIGHT); // remote_type 0 -> 1
        key(rc::DOWN);
        key(rc::DOWN);
        key(rc::RIGHT); // default_jump 180 -> 185
        key(rc::CLOSE);
    },
    // The changed values are live whether or not the save worked.
    [] {
        return config[CFG_REMOTE_TYPE].value == 1 && config[CFG_DEFAULT_JUMP].value == 185
                   ? ""
                   : "the menu's changes were lost";
    },
};

const Scenario kStart = {
    "start",
    [] { sim::write_file(kSettingsPath, kOldFile); },
    [] { TAP_Main(); },
    // A failure can only make a setting keep its default.
    []() -> std::string {
        struct Expect {
            int entry;
            int32_t from_file, fallback;
        };
        static const Expect kRead[] = {
            {CFG_TIMEOUT, 45, 30}, {CFG_KEY_F1, -90, -60}, {CFG_INITCOLFN, 2, 1}};
        for (const Expect &e : kRead) {
            int32_t v = config[e.entry].value;
            if (v != e.from_file && v != e.fallback)
                return "read " + std::string(config[e.entry].name) + " as " + std::to_string(v);
        }
        return config[CFG_DEFAULT_JUMP].value == 180 ? "" : "an entry not in the file changed";
    },
};

// What a run leaves behind, as text for the pipe: the counts of the
// fault-free run, or the first broken rule.
struct Counts {
    uint32_t allocs = 0;
    uint32_t disk_ops = 0;
    std::map<int, uint32_t> by_kind;
    std::vector<std::string> op_calls; // the host operation of each disk operation, in order
    std::string file;                  // the settings file afterwards
    bool file_exists = false;
    bool saves = false; // the file changed
};

std::string file_now(bool *exists)
{
    std::string text;
    finish_stopped_save(); // as the next start reads it
    *exists = sim::read_file(kSettingsPath, &text);
    return text;
}

// Everything given back and every setting within its range.
std::string check_rest()
{
    sim::MemStats m = sim::mem_stats();
    if (m.blocks != 0)
        return std::to_string(m.blocks) + " heap blocks still held";
    if (m.bad_frees != 0 || sim::mem_overruns() != 0)
        return "a bad free or an overrun";
    if (place || is_up || !sim::regions().empty())
        return "a search or a window is left";
    if (INIBuffer || TAPDirStackDepth != -1)
        return "the settings store holds a buffer or a saved directory";
    if (sim::cwd() != "/ProgramFiles")
        return "the current directory moved to " + sim::cwd();
    if (sim::normal_depth() != 0)
        return "TAP_ExitNormal and TAP_EnterNormal do not pair";
    for (int i = 0; i < 14; i++)
        if (config[i].value < config[i].min || config[i].value > config[i].max)
            return "setting out of range: " + std::string(config[i].name);
    return "";
}

// Runs body in a child process started from this process's state and
// returns what it wrote, or why it did not end normally.
std::string in_child(const std::function<std::string()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out = body();
        for (size_t done = 0; done < out.size();) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WEXITSTATUS(status) != 0)
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return out;
}

// Renders every glyph once in this process, so that the children share
// the host's kept glyphs instead of each rendering its own.
void warm_glyphs()
{
    std::string every;
    for (int c = 1; c < 256; c++)
        every += static_cast<char>(c);
    sim::text_width(every);
}

void fresh_receiver(const Scenario &s)
{
    sim::remove_tree("/ProgramFiles");
    sim::reset();
    sim::set_rendering(false);
    sim::set_logging(false);
    s.setup();
}

// Every file and folder under a PC folder with its content, as text.
std::string listing(const std::filesystem::path &root)
{
    std::vector<std::string> lines;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        std::string line = e.path().lexically_relative(root).string();
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            line += "=" + std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            line += "/";
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

// The receiver as a sequence's set-up leaves it, made once in the test's
// own process: each run of the sequence is a child forked from that state
// instead of one that repeats the set-up. The set-up runs without faults
// on a deterministic host, so each child starts where a set-up of its own
// would have left it, at a fraction of the cost. The disk is the one part
// that the children share, a folder of the PC's: the set-up's disk is kept
// as a copy beside it and put back as each child starts, through the PC's
// own file calls (which the host does not count), and checked against the
// set-up's listing.
class SetUpOnce
{
  public:
    explicit SetUpOnce(const Scenario &s) : scenario_(&s), root_(sim::disk_root())
    {
        fresh_receiver(s);
        copy_ = root_.string() + ".set-up";
        std::filesystem::remove_all(copy_);
        std::filesystem::copy(root_, copy_, std::filesystem::copy_options::recursive);
        listing_ = listing(root_);
        current_ = this;
        // Once here as well: the put back itself is checked, and under
        // user-mode emulation each child then runs its code as translated
        // here instead of translating it anew.
        std::string restored = restore(s);
        if (!restored.empty())
            ADD_FAILURE() << s.name << ": " << restored;
        // A file the set-up left open would be shared by every child.
        for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (!ec && target.rfind(root_.string(), 0) == 0)
                ADD_FAILURE() << s.name << "'s set-up leaves " << target << " open";
        }
    }
    ~SetUpOnce()
    {
        current_ = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(copy_, ec);
    }
    SetUpOnce(const SetUpOnce &) = delete;
    SetUpOnce &operator=(const SetUpOnce &) = delete;

    // In a child: the disk as the set-up of s left it; "" when it is, or
    // what is wrong.
    static std::string restore(const Scenario &s)
    {
        if (!current_ || current_->scenario_ != &s)
            return std::string("no SetUpOnce for ") + s.name + " in this test";
        for (const auto &e : std::filesystem::directory_iterator(current_->root_))
            std::filesystem::remove_all(e.path());
        std::filesystem::copy(current_->copy_, current_->root_,
                              std::filesystem::copy_options::recursive);
        if (listing(current_->root_) != current_->listing_)
            return "the disk put back differs from the set-up's";
        return "";
    }

  private:
    static SetUpOnce *current_;
    const Scenario *scenario_;
    std::filesystem::path root_, copy_;
    std::string listing_;
};
SetUpOnce *SetUpOnce::current_ = nullptr;

// What the run part of a sequence did: allocations asked for (those an
// armed fault refused included), disk operations, and calls of each kind.
struct Done {
    uint32_t allocs = 0, disk_ops = 0;
    std::vector<uint32_t> by_kind;
};

// Counters of the host now, to take a Done as a difference of two.
Done host_counters()
{
    Done d;
    sim::MemStats m = sim::mem_stats();
    d.allocs = m.allocs + m.failed;
    d.disk_ops = sim::disk_op_count();
    for (const DiskKind &k : kDiskKinds)
        d.by_kind.push_back(sim::count(k.call));
    return d;
}

std::string done_since(const Done &before)
{
    Done now = host_counters();
    std::ostringstream os;
    os << now.allocs - before.allocs << ' ' << now.disk_ops - before.disk_ops;
    for (size_t i = 0; i < now.by_kind.size(); i++)
        os << ' ' << now.by_kind[i] - before.by_kind[i];
    return os.str();
}

// The operation of a host call as the log writes it, when it is one of
// the disk operations that the host counts (a call of one of the kinds);
// "" for any other call.
std::string disk_op_of(const std::string &call)
{
    std::string name = call.substr(0, call.find('('));
    for (const DiskKind &k : kDiskKinds)
        if (name == k.call)
            return name;
    return "";
}

Counts dry_run(const Scenario &s)
{
    std::string out = in_child([&] {
        std::string restored = SetUpOnce::restore(s);
        if (!restored.empty())
            return restored;
        bool existed = false;
        std::string before = file_now(&existed);
        sim::set_logging(true);
        sim::calls_clear();
        Done start = host_counters();
        s.run();
        std::ostringstream os;
        os << done_since(start);
        std::string ops;
        for (const std::string &call : sim::calls()) {
            std::string op = disk_op_of(call);
            if (!op.empty())
                ops += op + ' ';
        }
        bool exists = false;
        std::string file = file_now(&exists);
        bool saved = exists != existed || file != before;
        os << ' ' << exists << ' ' << saved << ' ' << check_rest().empty() << '\n'
           << ops << '\n'
           << file;
        return os.str();
    });
    Counts c;
    std::istringstream is(out);
    bool rest_ok = false;
    is >> c.allocs >> c.disk_ops;
    for (size_t i = 0; i < sizeof kDiskKinds / sizeof kDiskKinds[0]; i++)
        is >> c.by_kind[static_cast<int>(i)];
    is >> c.file_exists >> c.saves >> rest_ok;
    std::string line;
    std::getline(is, line); // the end of the counts' line
    std::getline(is, line);
    std::istringstream calls(line);
    for (std::string call; calls >> call;)
        c.op_calls.push_back(call);
    size_t nl = out.find('\n');
    nl = nl == std::string::npos ? nl : out.find('\n', nl + 1);
    c.file = nl == std::string::npos ? "" : out.substr(nl + 1);
    EXPECT_TRUE(is && rest_ok) << s.name << ": the fault-free run itself fails: " << out;
    EXPECT_EQ(c.op_calls.size(), c.disk_ops)
        << s.name << ": the log's disk operations are not the ones the host counts";
    return c;
}

// How the runs ended, for the summary.
struct Tally {
    uint32_t runs = 0;
};

// What a fault may also leave: after a refused change of directory, or
// once the disk has stopped, the way back may be refused as well.
enum Fault { kMemory, kDisk, kDirectory };

// One run with arm() called after the set-up; returns the broken rule.
// When done is given it receives what the run part did, counted before
// anything afterwards touches the disk.
std::string faulty_run(const Scenario &s, Fault fault, const std::function<void()> &arm,
                       const Counts &clean, Tally *tally, Done *done = nullptr)
{
    tally->runs++;
    std::string result = in_child([&]() -> std::string {
        std::string restored = SetUpOnce::restore(s);
        if (!restored.empty())
            return restored;
        bool existed = false;
        std::string before = file_now(&existed);
        Done start = host_counters();
        arm();
        s.run();
        std::string counted = done_since(start) + "\n";
        sim::mem_fail_off();
        sim::disk_fail_off();
        std::string err = g_step_error.empty() ? check_rest() : g_step_error;
        if (fault == kDirectory && err.rfind("the current directory", 0) == 0)
            err = "";
        if (err.empty() && s.check)
            err = s.check();
        if (!err.empty())
            return counted + err;
        bool exists = false;
        std::string file = file_now(&exists);
        bool old_file = exists == existed && file == before;
        bool new_file = exists == clean.file_exists && file == clean.file;
        if (old_file || (clean.saves && new_file))
            return counted;
        return counted + "the settings file holds neither the old nor the new settings:\n" + file;
    });
    size_t nl = result.find('\n');
    if (nl == std::string::npos)
        return result; // the child did not end normally
    if (done) {
        std::istringstream is(result.substr(0, nl));
        done->by_kind.assign(sizeof kDiskKinds / sizeof kDiskKinds[0], 0);
        is >> done->allocs >> done->disk_ops;
        for (uint32_t &n : done->by_kind)
            is >> n;
    }
    return result.substr(nl + 1);
}

void PrintTo(const Scenario *s, std::ostream *os)
{
    *os << s->name;
}

class Sweep : public HostTest, public ::testing::WithParamInterface<const Scenario *>
{
};

TEST_P(Sweep, EveryAllocationAndDiskOperationMayFail)
{
    const Scenario &s = *GetParam();
    SetUpOnce set_up(s);
    Counts clean = dry_run(s);
    Tally tally;
    for (uint32_t n = 1; n <= clean.allocs; n++)
        EXPECT_EQ(faulty_run(
                      s, kMemory, [n] { sim::mem_fail_nth(n); }, clean, &tally),
                  "")
            << s.name << ": allocation " << n << " of " << clean.allocs << " fails";
    for (size_t k = 0; k < sizeof kDiskKinds / sizeof kDiskKinds[0]; k++) {
        Fault fault = kDiskKinds[k].op == sim::DiskOp::ChangeDir ? kDirectory : kDisk;
        for (uint32_t n = 1; n <= clean.by_kind[static_cast<int>(k)]; n++)
            EXPECT_EQ(
                faulty_run(
                    s, fault, [k, n] { sim::disk_fail_nth(kDiskKinds[k].op, n); }, clean, &tally),
                "")
                << s.name << ": " << kDiskKinds[k].name << " number " << n << " fails";
    }
    for (uint32_t n = 0; clean.saves && n <= clean.disk_ops; n++)
        EXPECT_EQ(faulty_run(
                      s, kDirectory, [n] { sim::disk_halt_after(n); }, clean, &tally),
                  "")
            << s.name << ": the disk stops after " << n << " of " << clean.disk_ops
            << " operations";
    printf("sweep %s: %u allocations, %u disk operations, %u faulty runs\n", s.name, clean.allocs,
           clean.disk_ops, tally.runs);
    // Each sequence does reach the host's heap, and the two with a settings
    // file its disk; the menu's close writes the file.
    EXPECT_GT(clean.allocs, 0u);
    EXPECT_EQ(clean.saves, GetParam() == &kMenu);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Sweep, ::testing::Values(&kSearch, &kMenu, &kStart),
                         [](const ::testing::TestParamInfo<const Scenario *> &p) {
                             return std::string(p.param->name);
                         });

// ---- pairs of faults in the menu's close ------------------------------------

// One fault of a pair: an allocation, a disk operation of a kind, or the
// disk stopping after n operations; n counted from the start of the run.
struct OneFault {
    enum Type { Alloc, Disk, Halt } type;
    size_t kind; // index into kDiskKinds, for Disk
    uint32_t n;
};

std::string name_of(const OneFault &f)
{
    switch (f.type) {
    case OneFault::Alloc:
        return "allocation " + std::to_string(f.n);
    case OneFault::Disk:
        return std::string(kDiskKinds[f.kind].name) + " number " + std::to_string(f.n);
    default:
        return "the disk stopping after " + std::to_string(f.n) + " operations";
    }
}

// Every single fault of the fault-free run, allocations first, then the
// disk operations kind by kind, then the stops.
std::vector<OneFault> every_fault(const Counts &clean)
{
    std::vector<OneFault> out;
    for (uint32_t n = 1; n <= clean.allocs; n++)
        out.push_back({OneFault::Alloc, 0, n});
    for (size_t k = 0; k < sizeof kDiskKinds / sizeof kDiskKinds[0]; k++)
        for (uint32_t n = 1; n <= clean.by_kind.at(static_cast<int>(k)); n++)
            out.push_back({OneFault::Disk, k, n});
    for (uint32_t n = 0; n <= clean.disk_ops; n++)
        out.push_back({OneFault::Halt, 0, n});
    return out;
}

// Arms one fault; second: the other fault of a pair of one kind.
void arm(const OneFault &f, bool second)
{
    switch (f.type) {
    case OneFault::Alloc:
        second ? sim::mem_fail_also(f.n) : sim::mem_fail_nth(f.n);
        break;
    case OneFault::Disk:
        second ? sim::disk_fail_also(kDiskKinds[f.kind].op, f.n)
               : sim::disk_fail_nth(kDiskKinds[f.kind].op, f.n);
        break;
    case OneFault::Halt:
        sim::disk_halt_after(f.n);
        break;
    }
}

void arm_pair(const OneFault &a, const OneFault &b)
{
    arm(a, false);
    arm(b, a.type == b.type && a.kind == b.kind);
}

bool moves_directory(const OneFault &f)
{
    return f.type == OneFault::Halt ||
           (f.type == OneFault::Disk && kDiskKinds[f.kind].op == sim::DiskOp::ChangeDir);
}

// The pairs whose first fault is of one type (and, for disk operations,
// one kind), each with every fault after it in every_fault's order, so
// that the parameters together take every pair once. Two stops are not a
// pair: the first one stops everything.
struct PairGroup {
    OneFault::Type type;
    size_t kind;
};

void PrintTo(const PairGroup &g, std::ostream *os)
{
    *os << g.type << "/" << g.kind;
}

// The menu's close as every pair test starts from it: the set-up made
// once, the fault-free run and every single fault of that run.
class MenuPairs : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        warm_glyphs();
        set_up_ = std::make_unique<SetUpOnce>(kMenu);
        clean_ = dry_run(kMenu);
        ASSERT_TRUE(clean_.saves);
        faults_ = every_fault(clean_);
    }
    void TearDown() override
    {
        set_up_.reset();
        HostTest::TearDown();
    }
    std::unique_ptr<SetUpOnce> set_up_;
    Counts clean_;
    std::vector<OneFault> faults_;
};

class PairSweep : public MenuPairs, public ::testing::WithParamInterface<PairGroup>
{
};

// Whether fault f can act at all in a run that did what done says: the
// n-th allocation or operation of its kind must be asked for, and a stop
// after n operations needs more than n of them. The host is
// deterministic, so a pair whose second fault cannot act in the run of the
// first alone runs exactly as that run: the sweep checks that run once
// instead of once per such partner.
bool can_act(const OneFault &f, const Done &done)
{
    switch (f.type) {
    case OneFault::Alloc:
        return f.n <= done.allocs;
    case OneFault::Disk:
        return f.n <= done.by_kind.at(f.kind);
    default:
        return f.n < done.disk_ops;
    }
}

// Whether the stop b comes before the disk fault a could act: fewer than
// a.n operations of a's kind are among the first b.n of the fault-free
// run. The pair's run is then the fault-free run up to the stop, a
// unfired, and after it every operation fails, a's as well, and the host
// fails a stopped disk's operation exactly as an armed one: the pair runs
// as the stop alone, which the single sweep checks.
bool stop_comes_first(const OneFault &a, const OneFault &b, const Counts &clean)
{
    if (a.type != OneFault::Disk || b.type != OneFault::Halt)
        return false;
    uint32_t before = 0; // operations of a's kind before the stop
    for (uint32_t i = 0; i < b.n && i < clean.op_calls.size(); i++)
        before += clean.op_calls[i] == kDiskKinds[a.kind].call;
    return before < a.n;
}

Fault fault_of(const OneFault &f)
{
    return moves_directory(f) ? kDirectory : f.type == OneFault::Alloc ? kMemory : kDisk;
}

// The menu's close with arm() called after the set-up, as text: what the
// run did (as done_since), the allocations an armed fault refused, every
// host call in order and the settings file afterwards.
std::string traced_run(const std::function<void()> &arm)
{
    return in_child([&] {
        std::string restored = SetUpOnce::restore(kMenu);
        if (!restored.empty())
            return restored;
        sim::set_logging(true);
        sim::calls_clear();
        Done start = host_counters();
        uint32_t refused = sim::mem_stats().failed;
        arm();
        kMenu.run();
        std::ostringstream os;
        os << done_since(start) << '\n' << sim::mem_stats().failed - refused << " refused\n";
        sim::mem_fail_off();
        sim::disk_fail_off();
        for (const std::string &call : sim::calls())
            os << call << '\n';
        os << "in " << sim::cwd() << ": " << check_rest() << '\n';
        bool exists = false;
        std::string file = file_now(&exists);
        os << exists << '\n' << file;
        return os.str();
    });
}

class PairPruning : public MenuPairs
{
};

// The pruning of the pair sweep (can_act) skips only pairs whose second
// fault cannot act: for every first fault, the first partner of each type
// that can_act turns away (where an off-by-one would show) runs, armed
// with it, exactly as the first fault alone.
TEST_F(PairPruning, APrunedPartnerLeavesTheRunAsTheFirstFaultAlone)
{
    const std::vector<OneFault> &faults = faults_;
    uint32_t checked = 0;
    for (size_t i = 0; i < faults.size(); i++) {
        const OneFault &a = faults[i];
        std::string alone = traced_run([&a] { arm(a, false); });
        Done done;
        done.by_kind.assign(sizeof kDiskKinds / sizeof kDiskKinds[0], 0);
        std::istringstream is(alone);
        is >> done.allocs >> done.disk_ops;
        for (uint32_t &n : done.by_kind)
            is >> n;
        ASSERT_TRUE(is) << name_of(a) << " alone: " << alone.substr(0, 200);
        bool seen[3] = {false, false, false};
        for (size_t j = i + 1; j < faults.size(); j++) {
            const OneFault &b = faults[j];
            if ((a.type == OneFault::Halt && b.type == OneFault::Halt) || seen[b.type] ||
                can_act(b, done))
                continue;
            seen[b.type] = true;
            checked++;
            EXPECT_EQ(traced_run([&a, &b] { arm_pair(a, b); }), alone)
                << "the pair sweep skips " << name_of(a) << " with " << name_of(b)
                << ", yet the second one acts";
        }
    }
    printf("pair pruning: %u pruned pairs run\n", checked);
    EXPECT_GT(checked, 0u);
}

// The other pruning (stop_comes_first) skips only pairs that run as their
// stop alone: for each stop, the fault of each kind of the first operation
// that the stop fails, the first partner that the pruning turns away
// (where an off-by-one would show), runs armed with the stop exactly as
// the stop alone.
TEST_F(PairPruning, APairWhoseStopComesFirstRunsAsTheStopAlone)
{
    const Counts &clean = clean_;
    const std::vector<OneFault> &faults = faults_;
    uint32_t checked = 0;
    for (const OneFault &b : faults) {
        if (b.type != OneFault::Halt || b.n >= clean.op_calls.size())
            continue;
        std::string alone = traced_run([&b] { arm(b, false); });
        for (size_t k = 0; k < sizeof kDiskKinds / sizeof kDiskKinds[0]; k++) {
            if (clean.op_calls[b.n] != kDiskKinds[k].call)
                continue;
            auto first = std::find_if(faults.begin(), faults.end(), [&](const OneFault &a) {
                return a.type == OneFault::Disk && a.kind == k && stop_comes_first(a, b, clean);
            });
            if (first == faults.end())
                continue;
            checked++;
            const OneFault &a = *first;
            EXPECT_EQ(traced_run([&a, &b] { arm_pair(a, b); }), alone)
                << "the pair sweep skips " << name_of(a) << " with " << name_of(b)
                << ", yet the pair does not run as the stop alone";
        }
    }
    printf("pair pruning: %u pairs with a stop that comes first run\n", checked);
    EXPECT_GT(checked, 0u);
}

TEST_P(PairSweep, EveryPairOfFaultsInTheMenusClose)
{
    const Counts &clean = clean_;
    const std::vector<OneFault> &faults = faults_;
    Tally tally;
    uint32_t alike = 0;   // pairs that run as their first fault alone
    uint32_t stopped = 0; // pairs that run as their stop alone
    for (size_t i = 0; i < faults.size(); i++) {
        const OneFault &a = faults[i];
        if (a.type != GetParam().type || (a.type == OneFault::Disk && a.kind != GetParam().kind))
            continue;
        Done done;
        EXPECT_EQ(faulty_run(
                      kMenu, fault_of(a), [&a] { arm(a, false); }, clean, &tally, &done),
                  "")
            << name_of(a) << " fails alone";
        for (size_t j = i + 1; j < faults.size(); j++) {
            const OneFault &b = faults[j];
            if (a.type == OneFault::Halt && b.type == OneFault::Halt)
                continue;
            if (!can_act(b, done)) {
                alike++;
                continue;
            }
            if (stop_comes_first(a, b, clean)) {
                stopped++;
                continue;
            }
            Fault fault = moves_directory(a) || moves_directory(b) ? kDirectory : kDisk;
            EXPECT_EQ(faulty_run(
                          kMenu, fault, [&a, &b] { arm_pair(a, b); }, clean, &tally),
                      "")
                << name_of(a) << " and " << name_of(b) << " fail";
        }
    }
    printf("pair sweep: %u runs; %u pairs ran as their first fault alone, %u as their stop "
           "alone\n",
           tally.runs, alike, stopped);
    // Every group but the stops (the last ones in the order) has faults of
    // its own; a host without an added operation makes no call that it
    // would fail.
    sim::DiskOp op = kDiskKinds[GetParam().kind].op;
    bool never_called = GetParam().type == OneFault::Disk &&
                        ((op == sim::DiskOp::Rename && !sim::offers_rename()) ||
                         ((op == sim::DiskOp::ChangeDir || op == sim::DiskOp::CurrentDir) &&
                          !sim::offers_current_dir()));
    if (GetParam().type != OneFault::Halt && !never_called) {
        EXPECT_GT(tally.runs, 0u);
    }
}

std::vector<PairGroup> pair_groups()
{
    std::vector<PairGroup> out = {{OneFault::Alloc, 0}};
    for (size_t k = 0; k < sizeof kDiskKinds / sizeof kDiskKinds[0]; k++)
        out.push_back({OneFault::Disk, k});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Menu, PairSweep, ::testing::ValuesIn(pair_groups()),
                         [](const ::testing::TestParamInfo<PairGroup> &p) {
                             if (p.param.type == OneFault::Alloc)
                                 return std::string("Allocation");
                             return std::string(kDiskKinds[p.param.kind].name);
                         });

} // namespace
