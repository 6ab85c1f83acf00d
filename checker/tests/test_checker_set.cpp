// set: the file changed as the menu's close changes it, refusals that
// change nothing, and the old or the new file after every disk fault.
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "report.h"
#include "set.h"
#include "sim.h"
#include "values.h"

namespace
{

using Args = std::vector<std::string>;

struct Case {
    const char *what;
    const char *before;
    Args args;
    const char *after; // the same as before when refused or nothing changed
    int status;
    const char *says; // part of the error, for a refusal
};

const Case kCases[] = {
    {"replaces the first line in place, key in its own case",
     "; x\r\nTIMEOUT=10\r\ntimeout=20\r\n",
     {"timeout=45"},
     "; x\r\ntimeout=45\r\ntimeout=20\r\n",
     0,
     ""},
    {"appends in the order given",
     "; mine\r\n",
     {"timeout=45", "key_f1=-90"},
     "; mine\r\ntimeout=45\r\nkey_f1=-90\r\n",
     0,
     ""},
    {"keeps a line's own line end",
     "timeout=10\nkey_up=5\n",
     {"timeout=45"},
     "timeout=45\nkey_up=5\n",
     0,
     ""},
    {"ends the last line first", "timeout=10", {"key_up=5"}, "timeout=10\r\nkey_up=5\r\n", 0, ""},
    {"appends with line feeds alone to such a file",
     "timeout=10\nkey_up=5\n",
     {"key_f1=-90"},
     "timeout=10\nkey_up=5\nkey_f1=-90\n",
     0,
     ""},
    {"appends with lone carriage returns to such a file",
     "timeout=45\rkey_up=100\r",
     {"key_f1=-90"},
     "timeout=45\rkey_up=100\rkey_f1=-90\r",
     0,
     ""},
    {"ends an unended last line as the file's other lines",
     "timeout=45\rkey_up=100",
     {"key_f1=-90"},
     "timeout=45\rkey_up=100\rkey_f1=-90\r",
     0,
     ""},
    {"appends in the form of the last line end of a mixed file",
     "timeout=45\nkey_up=100\r\n",
     {"key_f1=-90"},
     "timeout=45\nkey_up=100\r\nkey_f1=-90\r\n",
     0,
     ""},
    {"ends a value that ran on past a lone carriage return",
     "timeout=45\rkey_up=5\n",
     {"timeout=44"},
     "timeout=44\n\rkey_up=5\n",
     0,
     ""},
    {"keeps a second setting of the line on a line of its own",
     "timeout=45 key_up=100\r\n",
     {"timeout=31"},
     "timeout=31\r\n key_up=100\r\n",
     0,
     ""},
    {"mends an invalid value", "timeout=45 # s\r\n", {"timeout=45"}, "timeout=45\r\n", 0, ""},
    {"takes a label",
     "",
     {"initcolfn=fixed", "remote_type=24XX"},
     "\r\ninitcolfn=3\r\nremote_type=1\r\n",
     0,
     ""},
    {"keeps a byte-order mark and reads the key after it",
     "\xEF\xBB\xBFtimeout=10\r\nkey_up=5\r\n",
     {"timeout=45", "key_f1=-90"},
     "\xEF\xBB\xBFtimeout=45\r\nkey_up=5\r\nkey_f1=-90\r\n",
     0,
     ""},
    {"writes nothing when the module reads it so",
     "timeout=30\r\n",
     {"timeout=30"},
     "timeout=30\r\n",
     0,
     ""},
    {"writes nothing for a default", "", {"key_up=180"}, "", 0, ""},
    {"refuses an unknown key",
     "timeout=10\r\n",
     {"key_up=5", "timout=45"},
     "timeout=10\r\n",
     2,
     "'timout' is not a setting of the module (did you mean timeout?)"},
    {"refuses a value out of range",
     "timeout=10\r\n",
     {"timeout=0"},
     "timeout=10\r\n",
     2,
     "0 is out of range: timeout takes 1 to 59940 seconds"},
    {"refuses a label of another setting",
     "",
     {"initlr=Fixed"},
     "",
     2,
     "'Fixed' is not a value of the setting"},
    {"refuses a plus sign", "", {"timeout=+5"}, "", 2, "not a whole number of seconds"},
    {"refuses a key given twice", "", {"timeout=5", "TIMEOUT=6"}, "", 2, "timeout is given twice"},
    {"refuses a missing '='", "", {"timeout"}, "", 2, "'timeout' is not KEY=VALUE"},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class CheckerSet : public CheckerTest, public ::testing::WithParamInterface<Case>
{
};

// After a change the module reads every value asked for.
void expect_reads(const std::string &path, const Args &args)
{
    kesmor_ini::Report after = kesmor_ini::check_file(path);
    ASSERT_EQ(after.error, "");
    for (const std::string &a : args) {
        int entry = kesmor_ini::find_entry(a.substr(0, a.find('=')));
        int32_t wanted = 0;
        std::string error;
        ASSERT_TRUE(kesmor_ini::parse_value(entry, a.substr(a.find('=') + 1), &wanted, &error));
        for (const kesmor_ini::Setting &s : after.settings)
            if (s.entry == entry) {
                EXPECT_EQ(s.value, wanted) << a;
            }
    }
}

TEST_P(CheckerSet, ChangesTheFileAsTheMenuWould)
{
    const Case &c = GetParam();
    std::string path = put("kesmor.ini", c.before);
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, c.args);
    EXPECT_EQ(kesmor_ini::exit_status(r), c.status) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(get("kesmor.ini"), c.after);
    EXPECT_EQ(r.written, std::string(c.before) != c.after);
    EXPECT_FALSE(present("kesmor.ini.tmp"));
    if (c.status == 0)
        expect_reads(path, c.args);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckerSet, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             std::string name;
                             for (const char *p = i.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

using CheckerSetInput = CheckerTest;

// The settings the change leaves alone read as before: the line after a
// value that ran on, and the second setting of a line.
TEST_F(CheckerSetInput, LeavesTheOtherSettingsOfTheLineReadingAsBefore)
{
    struct {
        std::string before, change;
        int other;         // the entry of the setting left alone
        int32_t other_was; // what it read before
    } cases[] = {
        {"timeout=45\rkey_up=5\n", "timeout=44", 3, 5},
        {"timeout=45 key_up=100\r\n", "timeout=31", 3, 100},
        {"timeout=45 ; key_up=100\r\n", "timeout=31", 3, 100},
    };
    for (const auto &c : cases) {
        std::string path = put("kesmor.ini", c.before);
        ASSERT_EQ(kesmor_ini::check_file(path).settings[size_t(c.other)].value, c.other_was);
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {c.change});
        EXPECT_EQ(kesmor_ini::exit_status(r), 0) << c.before << ": " << r.error;
        expect_reads(path, {c.change});
        EXPECT_EQ(kesmor_ini::check_file(path).settings[size_t(c.other)].value, c.other_was)
            << c.before << " became " << get("kesmor.ini");
    }
}

TEST_F(CheckerSetInput, RefusesAMissingFileOrADirectory)
{
    kesmor_ini::SetResult r = kesmor_ini::set_file(folder_ + "/kesmor.ini", {"timeout=45"});
    EXPECT_EQ(kesmor_ini::exit_status(r), 2);
    EXPECT_NE(r.error.find("no such file"), std::string::npos) << r.error;
    EXPECT_FALSE(present("kesmor.ini"));
    r = kesmor_ini::set_file(folder_, {"timeout=45"});
    EXPECT_NE(r.error.find("a directory"), std::string::npos) << r.error;
}

// Through every injected disk fault of the host, one at a time, and a power
// loss after every number of disk operations: the file holds the new text
// exactly when set reports success, and the old one otherwise.
class CheckerSetFaults : public CheckerTest
{
  protected:
    const std::string old_ = "; mine\r\nTIMEOUT=10\r\nother=1\r\n";
    const std::string new_ = "; mine\r\ntimeout=45\r\nother=1\r\nkey_f1=-90\r\n";

    // Runs set with the fault that arm() sets; false once the fault was not hit.
    template <typename Arm> bool run(Arm arm, const std::string &what)
    {
        std::string path = put("kesmor.ini", old_);
        arm();
        kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=45", "key_f1=-90"});
        sim::disk_fail_off();
        std::string now = get("kesmor.ini");
        EXPECT_TRUE(now == old_ || now == new_) << what << ": " << now;
        if (r.error.empty()) {
            EXPECT_EQ(now, new_) << what;
        }
        if (!r.error.empty()) { // the store works on a copy: a fault never reaches the file
            EXPECT_EQ(now, old_) << what << ": " << r.error;
        }
        return !r.error.empty();
    }
};

TEST_F(CheckerSetFaults, EachKindOfDiskOperationFailing)
{
    using Op = sim::DiskOp;
    int faults_hit = 0;
    for (Op op : {Op::Open, Op::Read, Op::Write, Op::Create, Op::Delete, Op::Rename, Op::Exist,
                  Op::ChangeDir, Op::Close})
        for (uint32_t n = 1; n < 40; n++)
            faults_hit +=
                run([&] { sim::disk_fail_nth(op, n); },
                    "operation kind " + std::to_string(int(op)) + ", number " + std::to_string(n));
    EXPECT_GT(faults_hit, 0); // the faults reached the save at all
}

TEST_F(CheckerSetFaults, PowerLossAfterEveryOperation)
{
    bool lost = true;
    for (uint32_t n = 0; lost && n < 200; n++)
        lost = run([&] { sim::disk_halt_after(n); }, "power loss after " + std::to_string(n));
    EXPECT_FALSE(lost) << "set never got through";
}

} // namespace
