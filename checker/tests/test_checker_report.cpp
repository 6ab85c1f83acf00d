// The checker's report: every rule of the format, every finding and every
// exit status, each on a small file, with the whole list of findings.
#include <unistd.h>

#include <string>

#include "checker_fixture.h"
#include "report.h"

namespace
{

using kesmor_ini::Report;
using kesmor_ini::Severity;

using Findings = std::vector<std::string>;

// One row: the settings text, the whole report expected for it and the exit status. Because what
// also becomes the test's name, two rows may not differ in punctuation alone.
struct Case {
    const char *what;
    // A std::string rather than a char pointer because some rows hold a NUL byte. Those rows pass
    // a length, without which the constructor would stop at the first zero.
    std::string text;
    Findings findings; // every finding of the report (all_findings)
    int status;
};

const Case kCases[] = {
    {"a setting", "timeout=45\r\n", {"1:1 ok sets timeout"}, 0},
    {"an indent of a blank and a tab", " \ttimeout=45\r\n", {"1:3 ok sets timeout"}, 0},
    {"a key in capitals",
     "TIMEOUT=45\r\n",
     {"1:1 ok sets timeout", "1:1 note key-case timeout"},
     0},
    {"line feeds alone",
     "timeout=45\nkey_up=10\n",
     {"1:1 ok sets timeout", "2:1 ok sets key_up"},
     0},
    {"carriage returns alone",
     "timeout=45\rkey_up=10\r",
     {"1:1 ok sets timeout", "2:1 ok sets key_up"},
     0},
    {"an enumerated value", "initcolfn=3\r\n", {"1:1 ok sets initcolfn"}, 0},
    {"a close time of 0", "closetime=0\r\n", {"1:1 ok sets closetime"}, 0},
    {"twelve digits", "default_jump=000000000180\r\n", {"1:1 ok sets default_jump"}, 0},
    {"a plain remark", "my settings\r\n", {"1:1 note remark"}, 0},
    {"a commented-out setting", "#timeout=45\r\n", {"1:2 note commented-out timeout"}, 0},
    {"no line end at the end", "timeout=45", {"1:1 ok sets timeout", "1:11 note no-line-end"}, 0},
    {"blanks around '='", "timeout = 45\r\n", {"1:8 warning blank-before-equals timeout"}, 1},
    {"a blank after '='", "timeout= 45\r\n", {"1:9 warning value-blank timeout"}, 1},
    {"a remark after the value",
     "timeout=45 # seconds\r\n",
     {"1:9 warning value-blank timeout"},
     1},
    {"a choice by its name", "skipmode=Fixed\r\n", {"1:10 warning choice-by-name skipmode"}, 1},
    {"a plus sign", "timeout=+45\r\n", {"1:9 warning value-plus-sign timeout"}, 1},
    {"no value", "timeout=\r\n", {"1:9 warning value-empty timeout"}, 1},
    {"a lone minus sign", "timeout=-\r\n", {"1:9 warning value-lone-minus timeout"}, 1},
    {"a letter among the digits", "timeout=4x5\r\n", {"1:9 warning value-not-digit timeout"}, 1},
    {"a lone carriage return before more text",
     "timeout=45\rrest\n",
     {"1:9 warning value-runs-on timeout", "2:1 note remark"},
     1},
    {"a lone carriage return before the next setting",
     "timeout=45\rkey_up=5\n",
     {"1:9 warning value-runs-on timeout", "2:1 ok sets key_up"},
     1},
    {"a second setting on a setting's line",
     "timeout=45 key_up=100\r\n",
     {"1:9 warning value-blank timeout", "1:12 warning second-setting key_up"},
     1},
    {"a second setting after a shadowed one",
     "timeout=9\r\ntimeout=45 key_up=100\r\n",
     {"1:1 ok sets timeout", "2:1 warning duplicate timeout", "2:12 warning second-setting key_up"},
     1},
    {"below the lowest value", "timeout=0\r\n", {"1:9 warning out-of-range timeout"}, 1},
    {"above the highest value", "initupdn=7\r\n", {"1:10 warning out-of-range initupdn"}, 1},
    // The module examines the first eleven characters of a value; the
    // eleventh decides these, and the reason names it.
    {"ten digits and a letter",
     "timeout=1234567890x\r\n",
     {"1:9 warning value-not-digit timeout"},
     1},
    {"ten digits and a blank", "timeout=1234567890 \r\n", {"1:9 warning value-blank timeout"}, 1},
    {"a minus, nine digits and a letter",
     "key_up=-123456789x\r\n",
     {"1:8 warning value-not-digit key_up"},
     1},
    {"text after eleven digits",
     "closetime=00000000005x\r\n",
     {"1:22 warning value-cut closetime"},
     1},
    {"a later duplicate",
     "timeout=10\r\ntimeout=20\r\n",
     {"1:1 ok sets timeout", "2:1 warning duplicate timeout"},
     1},
    {"a duplicate after an invalid first",
     "timeout=x\r\ntimeout=20\r\n",
     {"1:9 warning value-not-digit timeout", "2:1 warning duplicate timeout"},
     1},
    {"a letter before the key", "xtimeout=45\r\n", {"1:2 warning key-joined timeout"}, 1},
    {"a key after a blank in a remark",
     "# timeout=45\r\n",
     {"1:3 warning hidden-setting timeout"},
     1},
    {"a key after a tab behind another",
     "mode=1\ttimeout=45\r\n",
     {"1:1 warning unknown-key", "1:8 warning hidden-setting timeout"},
     1},
    {"a misspelt key", "timout=45\r\n", {"1:1 warning unknown-key timeout"}, 1},
    {"a key of something else", "volume=3\r\n", {"1:1 warning unknown-key"}, 1},
    {"a key without '='", "timeout 45\r\n", {"1:8 warning no-equals timeout"}, 1},
    {"a NUL byte",
     std::string("timeout=45\r\n\0key_up=5\r\n", 22),
     {"2:1 warning nul-byte", "1:1 ok sets timeout"},
     1},
    {"a byte-order mark before a setting",
     "\xEF\xBB\xBFtimeout=45\r\nkey_up=100\r\n",
     {"1:1 note byte-order-mark", "1:1 ok sets timeout", "2:1 ok sets key_up"},
     0},
    {"a byte-order mark before a remark",
     "\xEF\xBB\xBF; r\xC3\xA9glages\r\n",
     {"1:1 note byte-order-mark", "1:1 note remark"},
     0},
    {"a byte-order mark before a commented-out setting",
     "\xEF\xBB\xBF#timeout=45\r\n",
     {"1:1 note byte-order-mark", "1:2 note commented-out timeout"},
     0},
    {"two byte-order marks",
     "\xEF\xBB\xBF\xEF\xBB\xBFtimeout=45\r\n",
     {"1:1 note byte-order-mark", "1:4 warning key-joined timeout"},
     1},
    {"a byte-order mark alone", "\xEF\xBB\xBF", {"1:1 note byte-order-mark"}, 0},
    {"a NUL byte on the line of a byte-order mark",
     std::string("\xEF\xBB\xBFtimeout=45\0", 14),
     {"1:1 note byte-order-mark", "1:11 warning nul-byte", "1:1 ok sets timeout",
      "1:11 note no-line-end"},
     1},
    {"a byte-order mark inside the text",
     "timeout=45\r\n\xEF\xBB\xBFkey_up=100\r\n",
     {"1:1 ok sets timeout", "2:4 warning key-joined key_up"},
     1},
    {"a letter of another alphabet before the key",
     "\xC3\xA9timeout=45\r\n",
     {"1:3 warning key-joined timeout"},
     1},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failing row is then shown by its description instead of a dump of its bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class CheckerReport : public CheckerTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(CheckerReport, FindsWhatTheModuleMakesOfTheText)
{
    const Case &c = GetParam();
    Report r = kesmor_ini::check_file(put("kesmor.ini", c.text));
    // Stops here when the check itself failed, since findings and status would then say nothing
    // about the row.
    ASSERT_EQ(r.error, "");
    // Compares whole vectors, so a missing, extra or reordered finding fails the row as much as a
    // wrong one.
    EXPECT_EQ(all_findings(r), c.findings);
    EXPECT_EQ(kesmor_ini::exit_status(r), c.status);
}

// googletest accepts only letters, digits and underscores in these names and rejects duplicates,
// so every other byte becomes an underscore: "a close time of 0" turns into a_close_time_of_0.
INSTANTIATE_TEST_SUITE_P(Rules, CheckerReport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             std::string name;
                             for (const char *p = i.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

using CheckerTable = CheckerTest;

// "from the file" only where the module took the value from a line.
TEST_F(CheckerTable, MarksEachSettingFromTheFileOrDefault)
{
    Report r = kesmor_ini::check_file(
        put("kesmor.ini", "; mine\r\n# timeout=45\r\nkey_up=x\r\nkey_up=10\r\ninitlr=0\r\n"));
    ASSERT_EQ(r.error, "");
    // The indices below go up to 13, so a shorter table must stop the test before they are used.
    ASSERT_EQ(r.settings.size(), 14u);
    const kesmor_ini::Setting &timeout = r.settings[9], &key_up = r.settings[3];
    EXPECT_EQ(timeout.key, "timeout");
    EXPECT_EQ(timeout.value, 45);
    EXPECT_TRUE(timeout.from_file);
    EXPECT_EQ(timeout.line, 2);
    EXPECT_EQ(key_up.value, 180); // the first key_up is invalid: the default
    EXPECT_FALSE(key_up.from_file);
    EXPECT_EQ(r.settings[11].value, 0);
    // The line number shows that the 0 was read from the file and is not merely an unset value.
    EXPECT_EQ(r.settings[11].line, 5);
    EXPECT_FALSE(r.settings[13].from_file);
    EXPECT_EQ(r.settings[13].value, 1);
}

// An empty file is valid input: no error, no lines, a clean status and no setting marked as read
// from the file.
TEST_F(CheckerTable, AnEmptyFileReadsAsItLooks)
{
    Report r = kesmor_ini::check_file(put("kesmor.ini", ""));
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_CLEAN);
    for (const kesmor_ini::Setting &s : r.settings)
        EXPECT_FALSE(s.from_file) << s.key;
}

// A file that repeats itself: the first five findings alike are shown, the
// rest are reported in one that counts them, and the summary counts each;
// a line that differs ends a row of lines alike, and is shown.
TEST_F(CheckerTable, ReportsRepeatsTogetherAndCountsEach)
{
    std::string text = "timeout=1\r\n"; // line 1
    for (int i = 2; i <= 9; i++)        // line 2: eight later ones
        text += "timeout=" + std::to_string(i) + (i < 9 ? " " : "\r\n");
    text += "key_up=1\r\n";     // line 3: read, so no repeat
    for (int i = 0; i < 8; i++) // lines 4 to 11
        text += i % 2 ? "timeout=9 key_up=2\r\n" : "TIMEOUT=9\r\n";
    text += "; a remark\r\n";   // line 12
    for (int i = 0; i < 6; i++) // lines 13 to 18
        text += "timeout=9\r\n";
    Report r = kesmor_ini::check_file(put("kesmor.ini", text));
    ASSERT_EQ(r.error, "");
    Findings expected = {"1:1 ok sets timeout", "2:1 warning duplicate timeout"};
    for (int col : {11, 21, 31, 41, 51})
        expected.push_back("2:" + std::to_string(col) + " warning second-setting timeout");
    expected.push_back("2:61 warning second-setting"); // timeout=8 and timeout=9
    expected.push_back("3:1 ok sets key_up");
    for (int line = 4; line <= 8; line++) {
        expected.push_back(std::to_string(line) + ":1 warning duplicate timeout");
        if (line % 2)
            expected.push_back(std::to_string(line) + ":11 warning second-setting key_up");
    }
    expected.push_back("9:1 warning duplicate"); // lines 9 to 11
    expected.push_back("12:1 note remark");      // ends the row
    for (int line = 13; line <= 17; line++)
        expected.push_back(std::to_string(line) + ":1 warning duplicate timeout");
    expected.push_back("18:1 warning duplicate"); // line 18
    EXPECT_EQ(all_findings(r), expected);
    ASSERT_EQ(r.lines.size(), 16u);
    EXPECT_EQ(r.lines[1].findings.back().stands_for, 2);
    const kesmor_ini::Line &row = r.lines[8];
    EXPECT_EQ(row.number, 9);
    EXPECT_EQ(row.through, 11);
    EXPECT_EQ(row.findings[0].stands_for, 5) << "lines 9 and 11 hold two, line 10 one";
    EXPECT_EQ(r.lines[15].through, 18);
    EXPECT_EQ(r.lines[15].findings[0].stands_for, 1);
    // Every occurrence of a key that is not read is one warning.
    EXPECT_EQ(r.warnings, 8 + 7 + 5 + 5 + 1);
    std::string out;
    kesmor_ini::print_text(r, false, &out);
    EXPECT_NE(out.find("lines 9 to 11 hold only keys that earlier lines hold too (5 in all)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  ... | lines 9 to 11 not shown\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n26 warnings: "), std::string::npos) << out;
}

// Bad input: a clear reason and status 2, and the file left as it was.
TEST_F(CheckerTable, RefusesWhatIsNoSettingsFile)
{
    std::string big = put("big.ini", "timeout=45\r\n");
    // Growing the file leaves a hole that reads as zeros and takes up no real disk space. The
    // expected code is still too-large, not binary. 100 * 1024 * 1024 is the 104857600 in the
    // message below.
    ASSERT_EQ(truncate(big.c_str(), 100 * 1024 * 1024), 0); // 100 MiB, sparse
    std::string binary;
    // Runs through the bytes 0 to 39 over and over, so the very first one is the 0x00 that the
    // message names.
    for (int i = 0; i < 512; i++)
        binary += char(i % 40); // a picture or a program looks like this
    put("binary.ini", binary);
    // The code must match exactly, while says need only occur somewhere in the message.
    struct Bad {
        std::string path, code, says;
    } bad[] = {
        {folder_ + "/missing.ini", "no-file", "no such file"},
        {folder_, "directory", "a directory"},
        {folder_ + "/binary.ini", "binary",
         "a binary file, not text (control bytes from byte 0x00 at"},
        {big, "too-large", "104857600 bytes: far too large"},
    };
    for (const Bad &b : bad) {
        Report r = kesmor_ini::check_file(b.path);
        EXPECT_EQ(std::string(r.error_code), b.code) << b.path;
        EXPECT_NE(r.error.find(b.says), std::string::npos) << b.path << ": " << r.error;
        EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE) << b.path;
        // A refused file yields no table at all, not even one of defaults.
        EXPECT_TRUE(r.settings.empty());
    }
    // Checking a path that does not exist must not create it.
    EXPECT_FALSE(present("missing.ini"));
}

} // namespace
