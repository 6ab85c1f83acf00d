// set: the file changed as the menu's close changes it, refusals that
// change nothing, and the old or the new file after every disk fault.
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "report.h"
#include "set.h"
#include "sim.h"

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
    {"mends an invalid value", "timeout=45 # s\r\n", {"timeout=45"}, "timeout=45\r\n", 0, ""},
    {"takes a label",
     "",
     {"initcolfn=fixed", "remote_type=24XX"},
     "\r\ninitcolfn=3\r\nremote_type=1\r\n",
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

TEST_P(CheckerSet, ChangesTheFileAsTheMenuWould)
{
    const Case &c = GetParam();
    kesmor_ini::SetResult r = kesmor_ini::set_file(put("kesmor.ini", c.before), c.args);
    EXPECT_EQ(kesmor_ini::exit_status(r), c.status) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(get("kesmor.ini"), c.after);
    EXPECT_EQ(r.written, std::string(c.before) != c.after);
    EXPECT_FALSE(present("kesmor.ini.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckerSet, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             std::string name;
                             for (const char *p = i.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

using CheckerSetInput = CheckerTest;

// A value that runs on past a lone carriage return: whatever the store
// makes of such a line, set reports success only when the module then reads
// the value asked for, and otherwise says what the module reads.
TEST_F(CheckerSetInput, ReportsSuccessOnlyWhenTheModuleReadsTheValue)
{
    std::string path = put("kesmor.ini", "timeout=45\rkey_up=5\n");
    kesmor_ini::SetResult r = kesmor_ini::set_file(path, {"timeout=44"});
    kesmor_ini::Report after = kesmor_ini::check_file(path);
    ASSERT_EQ(after.error, "");
    int32_t now = after.settings[9].value;
    if (kesmor_ini::exit_status(r) == 0) {
        EXPECT_EQ(now, 44);
    } else {
        std::string says = "the module reads timeout as " + std::to_string(now) + ", not 44";
        EXPECT_NE(now, 44);
        EXPECT_NE(r.error.find(says), std::string::npos) << r.error;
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
// loss after every number of disk operations: the file holds the old text
// or the new one, the new one exactly when set reports success, and a
// failed save says that the file is unchanged.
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
        if (r.error.find("could not be written") != std::string::npos) {
            EXPECT_EQ(now, old_) << what;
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
