// The checker's output for people, editors and tools: no byte of the file
// reaches a terminal raw unless it is printable text, JSON keeps UTF-8 and
// shows other bytes escaped, colour only on a terminal without NO_COLOR,
// and --version from the project's version.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "cli.h"
#include "json.h"
#include "kesmor_version.h"
#include "report.h"
#include "utf8.h"

namespace
{

// Checks what the checker prints, from single strings up to whole command-line runs. A table of
// byte sequences is put through the terminal and JSON escapers directly, and hostile file contents
// and a hostile file name go through check_file and print_text, whose output is then scanned
// character by character. The colour test runs run_cli in this process through report_to, which
// captures stdout from a pseudo-terminal or a plain file. NO_COLOR and the working directory
// belong to the whole process, so the code that changes them also resets them.
struct Shown {
    const char *what;
    std::string text, terminal, json;
};

const Shown kShown[] = {
    {"UTF-8", "; r\xC3\xA9glages", "; r\xC3\xA9glages", "\"; r\xC3\xA9glages\""},
    {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    {"a byte that is not UTF-8", "a\xFFz", "a\\xffz", "\"a\\udcffz\""},
    {"a control character", "\x01\x1B[31m", "\\x01\\x1b[31m", "\"\\u0001\\u001b[31m\""},
    {"DEL", "\x7F", "\\x7f", "\"\\u007f\""},
    {"a C1 control", "\xC2\x85", "\\xc2\\x85", "\"\\u0085\""},
    {"a byte-order mark", "\xEF\xBB\xBF", "\\xef\\xbb\\xbf", "\"\\ufeff\""},
    {"a direction override", "\xE2\x80\xAE", "\\xe2\\x80\\xae", "\"\\u202e\""},
    {"an overlong form", "\xC0\xAF", "\\xc0\\xaf", "\"\\udcc0\\udcaf\""},
    {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80", "\"\\udced\\udca0\\udc80\""},
    {"a character cut short", "\xE2\x80", "\\xe2\\x80", "\"\\udce2\\udc80\""},
    {"a lead byte above 0xF4", "\xF8\x90\x80\x80", "\\xf8\\x90\\x80\\x80",
     "\"\\udcf8\\udc90\\udc80\\udc80\""},
    {"a tab", "a\tb", "a\tb", "\"a\\u0009b\""},
    {"quotes and backslashes", "\"\\", "\"\\", "\"\\\"\\\\\""},
};

TEST(CheckerOutput, ShowsEveryByteAsPrintableTextOrEscaped)
{
    for (const Shown &s : kShown) {
        EXPECT_EQ(kesmor_ini::visible(s.text), s.terminal) << s.what;
        EXPECT_EQ(kesmor_ini::json_string(s.text), s.json) << s.what;
    }
}

// Every character of the text is printable, or a line feed.
bool all_printable(const std::string &text, std::string *bad)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t n = kesmor_ini::utf8_char(text, i, &cp);
        // A length of 0 marks bytes that do not decode; it must be tested first, as cp is then not
        // to be relied on and i would never advance.
        if (!n || (!kesmor_ini::printable(cp) && cp != '\n')) {
            *bad = text.substr(i > 20 ? i - 20 : 0, 40);
            return false;
        }
        i += n;
    }
    return true;
}

using CheckerOutputFile = CheckerTest;

TEST_F(CheckerOutputFile, WritesNoRawByteOfTheFile)
{
    // The literal is split before the 5 because a hex escape takes every hex digit that follows,
    // and \xAE5 would be one escape. The last text needs its length, 12 + 1 + 4 = 17, or it would
    // end at the NUL.
    const std::string texts[] = {
        "\xEF\xBB\xBFtimeout=45\r\n\xBFkey_up=5\r\n",
        "; \x1B]0;title\x07 \x1B[2J\xFF\r\n",
        "timeout=4\x1B[31m5\r\nkey_up=\xE2\x80\xAE"
        "5\r\n",
        "\x7F"
        "timeout=45\r\nvol\xC3\xA9=1\r\n",
        std::string("timeout=45\r\n\0\x1B[2J", 17),
    };
    for (const std::string &t : texts) {
        kesmor_ini::Report r = kesmor_ini::check_file(put("k\x1B[1m.ini", t), true);
        ASSERT_EQ(r.error, "");
        std::string out, bad;
        kesmor_ini::print_text(r, false, &out);
        EXPECT_TRUE(all_printable(out, &bad)) << "raw byte near '" << bad << "' in:\n" << out;
    }
}

std::string read_all(int fd)
{
    std::string out;
    char buf[4096];
    // Ends at end of file and also on an error, which is how a non-blocking descriptor with
    // nothing left to read stops the loop.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    return out;
}

// The program's report on stdout for a terminal (a pseudo-terminal) or a
// file, with NO_COLOR as given (null: unset).
std::string report_to(bool terminal, const char *no_color, const std::string &file)
{
    if (no_color)
        setenv("NO_COLOR", no_color, 1);
    else
        unsetenv("NO_COLOR");
    int master = -1, to = -1;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return "no pseudo-terminal";
        to = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios raw;
        tcgetattr(to, &raw);
        // Raw mode stops the terminal from turning each \n into \r\n, so its text can be compared
        // byte for byte with the file's.
        cfmakeraw(&raw);
        tcsetattr(to, TCSANOW, &raw);
    } else {
        char name[] = "/tmp/kesmor-ini-out-XXXXXX";
        to = mkstemp(name);
        // The file lives on without a name until its descriptor is closed, so nothing needs
        // removing later.
        unlink(name);
    }
    // The stream now owns the descriptor: fclose(out) closes it, and it must stay open until the
    // text has been read back.
    FILE *out = fdopen(to, "w+");
    FILE *err = std::tmpfile();
    std::string path = file;
    char *argv[] = {const_cast<char *>("kesmor-ini"), const_cast<char *>("check"), &path[0],
                    nullptr};
    kesmor_ini::run_cli(3, argv, out, err);
    // The report may still sit in the stream's buffer, while the reads below go straight to the
    // descriptors.
    std::fflush(out);
    std::string text;
    if (terminal) {
        // The terminal's other end is still open, so a blocking read would wait forever once the
        // report was drained.
        fcntl(master, F_SETFL, O_NONBLOCK);
        text = read_all(master);
        close(master);
    } else {
        // Writing and reading share one file offset, which stands at the end after the report.
        lseek(to, 0, SEEK_SET);
        text = read_all(to);
    }
    std::fclose(out);
    std::fclose(err);
    unsetenv("NO_COLOR");
    return text;
}

TEST_F(CheckerOutputFile, ColourOnlyOnATerminalWithoutNoColor)
{
    std::string path = put("kesmor.ini", "timeout = 45\r\nkey_up=5\r\n");
    std::string plain = report_to(false, nullptr, path);
    // Column 8 is the space after the seven letters of timeout. Without a warning in the report,
    // the colour checks below would prove nothing.
    ASSERT_NE(plain.find(":1:8: warning: "), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\033'), std::string::npos) << plain;
    std::string coloured = report_to(true, nullptr, path);
    EXPECT_NE(coloured.find("\033[1;35mwarning\033[0m"), std::string::npos) << coloured;
    // An empty NO_COLOR counts as set, and switches colour off just as 1 does.
    for (const char *value : {"1", ""})
        EXPECT_EQ(report_to(true, value, path), plain) << "NO_COLOR='" << value << "'";
}

// After "--" every word is a file, even one that looks like an option.
TEST_F(CheckerOutputFile, AfterTwoDashesEveryWordIsAFile)
{
    put("--json", "timeout=45\r\n");
    char was[4096];
    ASSERT_NE(getcwd(was, sizeof was), nullptr);
    // The file must be named by the bare word --json, since a full path would not look like an
    // option.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    char *argv[] = {const_cast<char *>("kesmor-ini"), const_cast<char *>("check"),
                    const_cast<char *>("--"), const_cast<char *>("--json"), nullptr};
    EXPECT_EQ(kesmor_ini::run_cli(4, argv, out, err), 0);
    EXPECT_EQ(chdir(was), 0);
    std::rewind(out);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    // The 19 characters are the whole expected prefix; the line goes on after it.
    EXPECT_EQ(std::string(line).compare(0, 19, "--json:1:1: ok: set"), 0) << line;
    std::fclose(out);
    std::fclose(err);
}

TEST(CheckerOutput, VersionIsTheProjectVersion)
{
    FILE *out = std::tmpfile();
    char *argv[] = {const_cast<char *>("kesmor-ini"), const_cast<char *>("--version"), nullptr};
    EXPECT_EQ(kesmor_ini::run_cli(2, argv, out, stderr), 0);
    std::rewind(out);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    // KESMOR_VERSION has to be a string literal to join its neighbours here, and fgets keeps the
    // line feed.
    EXPECT_EQ(std::string(line), "kesmor-ini " KESMOR_VERSION "\n");
    std::fclose(out);
}

} // namespace
