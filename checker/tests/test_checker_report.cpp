// The checker's report: every rule of the format, every warning and every
// exit status, each on a small file.
#include <unistd.h>

#include <string>

#include "checker_fixture.h"
#include "report.h"

namespace
{

using kesmor_ini::Report;
using kesmor_ini::Severity;

struct Case {
    const char *what;
    const char *text;
    int line;          // the line whose findings are looked at
    Severity severity; // of the finding that says the text below
    const char *key;   // that finding's setting ("" for none)
    const char *says;
    int status;
};

const Case kCases[] = {
    {"a setting", "timeout=45\r\n", 1, Severity::Ok, "timeout", "to 45 (0:45)", 0},
    {"an indent of a blank and a tab", " \ttimeout=45\r\n", 1, Severity::Ok, "timeout", "to 45", 0},
    {"a key in capitals", "TIMEOUT=45\r\n", 1, Severity::Info, "timeout", "writes it as timeout",
     0},
    {"line feeds alone", "timeout=45\nkey_up=10\n", 2, Severity::Ok, "key_up", "to 10", 0},
    {"carriage returns alone", "timeout=45\rkey_up=10\r", 2, Severity::Ok, "key_up", "to 10", 0},
    {"an enumerated value", "initcolfn=3\r\n", 1, Severity::Ok, "initcolfn", "to 3 (Fixed)", 0},
    {"a close time of 0", "closetime=0\r\n", 1, Severity::Ok, "closetime", "to 0 (off)", 0},
    {"twelve digits", "default_jump=000000000180\r\n", 1, Severity::Ok, "default_jump",
     "to 180 (3:00)", 0},
    {"a plain remark", "my settings\r\n", 1, Severity::Info, "", "not a setting", 0},
    {"a commented-out setting", "#timeout=45\r\n", 1, Severity::Info, "timeout",
     "'#' stands right before timeout", 0},
    {"no line end at the end", "timeout=45", 1, Severity::Info, "", "no line end", 0},
    {"blanks around '='", "timeout = 45\r\n", 1, Severity::Warning, "timeout", "blanks before '='",
     1},
    {"a blank after '='", "timeout= 45\r\n", 1, Severity::Warning, "timeout",
     "blank or tab in the value", 1},
    {"a remark after the value", "timeout=45 # seconds\r\n", 1, Severity::Warning, "timeout",
     "keeps the default 30", 1},
    {"a choice by its name", "skipmode=Fixed\r\n", 1, Severity::Warning, "skipmode",
     "a choice is written as its number: skipmode=1", 1},
    {"a plus sign", "timeout=+45\r\n", 1, Severity::Warning, "timeout", "'+' sign", 1},
    {"no value", "timeout=\r\n", 1, Severity::Warning, "timeout", "no value after '='", 1},
    {"a lone minus sign", "timeout=-\r\n", 1, Severity::Warning, "timeout", "lone minus", 1},
    {"a letter among the digits", "timeout=4x5\r\n", 1, Severity::Warning, "timeout",
     "'x' is not a digit", 1},
    {"a lone carriage return before more text", "timeout=45\rrest\n", 1, Severity::Warning,
     "timeout", "reads the value on up to the next line feed", 1},
    {"a lone carriage return before the next setting", "timeout=45\rkey_up=5\n", 1,
     Severity::Warning, "timeout",
     "a change of timeout in the menu or with kesmor-ini set ends it with a line feed", 1},
    {"a second setting on a setting's line", "timeout=45 key_up=100\r\n", 1, Severity::Warning,
     "key_up",
     "a second setting on the line of timeout: the module reads 'key_up=' here, after a blank or "
     "tab; write it on a line of its own (a save of timeout does that): sets key_up",
     1},
    {"a second setting after a shadowed one", "timeout=9\r\ntimeout=45 key_up=100\r\n", 2,
     Severity::Warning, "key_up", "write it on a line of its own: sets key_up", 1},
    {"below the lowest value", "timeout=0\r\n", 1, Severity::Warning, "timeout",
     "below the lowest value; the module uses 1 (0:01)", 1},
    {"above the highest value", "initupdn=7\r\n", 1, Severity::Warning, "initupdn",
     "uses 3 (Fixed)", 1},
    {"text after eleven digits", "closetime=00000000005x\r\n", 1, Severity::Warning, "closetime",
     "first eleven characters", 1},
    {"a later duplicate", "timeout=10\r\ntimeout=20\r\n", 2, Severity::Warning, "timeout",
     "read from line 1", 1},
    {"a duplicate after an invalid first", "timeout=x\r\ntimeout=20\r\n", 2, Severity::Warning,
     "timeout", "read from line 1", 1},
    {"a letter before the key", "xtimeout=45\r\n", 1, Severity::Warning, "timeout",
     "'x' stands right before timeout", 1},
    {"a key after a blank in a remark", "# timeout=45\r\n", 1, Severity::Warning, "timeout",
     "after a blank or tab, although the line does not look like a setting: sets timeout", 1},
    {"a key after a tab behind another", "mode=1\ttimeout=45\r\n", 1, Severity::Warning, "timeout",
     "after a blank or tab", 1},
    {"a misspelt key", "timout=45\r\n", 1, Severity::Warning, "timeout", "did you mean timeout?",
     1},
    {"a key of something else", "volume=3\r\n", 1, Severity::Warning, "",
     "'volume' is not a setting of the module; the line is ignored", 1},
    {"a key without '='", "timeout 45\r\n", 1, Severity::Warning, "timeout", "no '=' after timeout",
     1},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class CheckerReport : public CheckerTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(CheckerReport, ExplainsTheLine)
{
    const Case &c = GetParam();
    Report r = kesmor_ini::check_file(put("kesmor.ini", c.text));
    ASSERT_EQ(r.error, "");
    const kesmor_ini::Line *line = nullptr;
    for (const kesmor_ini::Line &l : r.lines)
        if (l.number == c.line)
            line = &l;
    ASSERT_NE(line, nullptr) << "no report on line " << c.line;
    bool said = false;
    std::string all;
    for (const kesmor_ini::Finding &f : line->findings) {
        all += "\n  " + f.message;
        said = said || (f.severity == c.severity && f.key == c.key &&
                        f.message.find(c.says) != std::string::npos);
    }
    EXPECT_TRUE(said) << "wanted '" << c.says << "' for " << c.key << "; found:" << all;
    EXPECT_EQ(kesmor_ini::exit_status(r), c.status);
}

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
    ASSERT_EQ(r.settings.size(), 14u);
    const kesmor_ini::Setting &timeout = r.settings[9], &key_up = r.settings[3];
    EXPECT_EQ(timeout.key, "timeout");
    EXPECT_EQ(timeout.value, 45);
    EXPECT_TRUE(timeout.from_file);
    EXPECT_EQ(timeout.line, 2);
    EXPECT_EQ(key_up.value, 180); // the first key_up is invalid: the default
    EXPECT_FALSE(key_up.from_file);
    EXPECT_EQ(r.settings[11].value, 0);
    EXPECT_EQ(r.settings[11].line, 5);
    EXPECT_FALSE(r.settings[13].from_file);
    EXPECT_EQ(r.settings[13].value, 1);
}

TEST_F(CheckerTable, AnEmptyFileReadsAsItLooks)
{
    Report r = kesmor_ini::check_file(put("kesmor.ini", ""));
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_CLEAN);
    for (const kesmor_ini::Setting &s : r.settings)
        EXPECT_FALSE(s.from_file) << s.key;
}

// Bad input: a clear reason and status 2, and the file left as it was.
TEST_F(CheckerTable, RefusesWhatIsNoSettingsFile)
{
    std::string big = put("big.ini", "timeout=45\r\n");
    ASSERT_EQ(truncate(big.c_str(), 100 * 1024 * 1024), 0); // 100 MiB, sparse
    std::string binary;
    for (int i = 0; i < 512; i++)
        binary += char(i % 40); // a picture or a program looks like this
    put("binary.ini", binary);
    struct Bad {
        std::string path, says;
    } bad[] = {
        {folder_ + "/missing.ini", "no such file"},
        {folder_, "a directory"},
        {folder_ + "/binary.ini", "a binary file, not text (control bytes from byte 0x00 at"},
        {big, "104857600 bytes: far too large"},
    };
    for (const Bad &b : bad) {
        Report r = kesmor_ini::check_file(b.path);
        EXPECT_NE(r.error.find(b.says), std::string::npos) << b.path << ": " << r.error;
        EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_UNREADABLE) << b.path;
        EXPECT_TRUE(r.settings.empty());
    }
    EXPECT_FALSE(present("missing.ini"));
}

// A stray NUL ends what the module reads; the lines after it are not
// reported, and nothing after it counts.
TEST_F(CheckerTable, WarnsOfANulByte)
{
    Report r =
        kesmor_ini::check_file(put("kesmor.ini", std::string("timeout=45\r\n\0key_up=5\r\n", 22)));
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].severity, Severity::Warning);
    EXPECT_NE(r.notes[0].message.find("NUL byte at offset 12"), std::string::npos);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.settings[3].value, 180);
    EXPECT_EQ(r.settings[9].value, 45);
    EXPECT_EQ(kesmor_ini::exit_status(r), kesmor_ini::EXIT_WARNINGS);
}

TEST_F(CheckerTable, TextAndJsonReports)
{
    Report r = kesmor_ini::check_file(put("kesmor.ini", "timeout=45\r\n# key_up=\"5\"\r\n"));
    std::string text, json;
    kesmor_ini::print_text(r, &text);
    kesmor_ini::print_json(r, &json);
    EXPECT_NE(text.find("line 2: # key_up=\"5\"\n    WARNING: "), std::string::npos) << text;
    EXPECT_NE(text.find("  timeout       45 (0:45)"), std::string::npos) << text;
    EXPECT_NE(text.find("from the file, line 1"), std::string::npos) << text;
    EXPECT_NE(text.find("1 warning: "), std::string::npos) << text;
    EXPECT_NE(json.find("\"status\": 1, \"warnings\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"text\": \"# key_up=\\\"5\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"key\": \"timeout\", \"label\": \"Window timeout\", \"value\": 45, "
                        "\"source\": \"file\", \"line\": 1}"),
              std::string::npos)
        << json;
}

} // namespace
