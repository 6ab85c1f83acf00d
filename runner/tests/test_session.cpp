// The runner's library as another program uses it: one session, steps given
// as text, restart, the steps exported as a scenario, and the help's
// examples, all against the built module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "runner.h"
#include "sim.h"
#include "words.h"

namespace
{

class Session : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        session.set_trace([this](const std::string &line) { trace.push_back(line); });
        session.set_out_dir(KESMOR_RUNNER_OUT);
        std::string error;
        ASSERT_TRUE(session.load(KESMOR_MODULE_FILE, &error)) << error;
    }

    // Runs steps that must hold.
    void steps(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines) {
            runner::Outcome o = session.step(line);
            ASSERT_EQ(o.code, runner::RUN_OK) << line << ": " << o.message;
        }
    }

    bool traced(const std::string &part) const
    {
        for (const std::string &line : trace)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    runner::Session session;
    std::vector<std::string> trace;
};

TEST_F(Session, StepsGivenAsTextTraceWhatTheViewerSeesAndTellWhatWentWrong)
{
    steps({"start", "play recording 60:00 360000 at 100000", "key Right"});
    EXPECT_TRUE(traced("key Right (0x10015) -> 0 | block 100000 (1000 s) -> block 118100"));
    EXPECT_TRUE(traced("window last: \"+3:00\" next: \" 1:30\" place: \"+3:00\""));
    // A colour key is named with the remote that sends its code.
    steps({"remote 24XX", "key Red"});
    EXPECT_TRUE(traced("key Red/24XX (0x1003f) -> ")) << trace.back();

    runner::Outcome o = session.step("expect window +3:00 1:30 +3:00");
    EXPECT_EQ(o.code, runner::RUN_FAILED) << "a value compared without its leading blank";
    EXPECT_NE(o.message.find("saw window last: \"+3:00\" next: \" 1:30\""), std::string::npos)
        << o.message;
    o = session.step("key Purple");
    EXPECT_EQ(o.code, runner::RUN_BAD_INPUT);
    EXPECT_NE(o.message.find("\"Purple\" is no key (valid: Left, Right"), std::string::npos)
        << o.message;
    EXPECT_EQ(session.step("  # a comment does nothing").code, runner::RUN_OK);
}

TEST_F(Session, ExportKeepsTheStepsThatHeldAndReplaysTheSession)
{
    steps({"start", "play recording 60:00 360000 at 100000", "key Right  # first jump",
           "expect window +3:00 \" 1:30\" +3:00"});
    EXPECT_EQ(session.step("expect block 1").code, runner::RUN_FAILED);
    EXPECT_EQ(session.step("jmup").code, runner::RUN_BAD_INPUT);
    steps({"command 2", "expect menu cursor \"Remote/model type\"", "restart", "start"});
    const std::string exported = session.export_scenario();
    std::istringstream lines(exported);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line))
        if (line[0] != '#')
            got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "start", "play recording 60:00 360000 at 100000", "key Right",
                       "expect window +3:00 \" 1:30\" +3:00", "command 2",
                       "expect menu cursor \"Remote/model type\"", "restart", "start"}));

    // Replayed on a receiver back at power-on, the steps hold again.
    std::string error;
    ASSERT_TRUE(session.restart(&error)) << error;
    runner::Outcome o = session.run("exported", exported);
    EXPECT_EQ(o.code, runner::RUN_OK) << o.message << "\n" << exported;
}

// A name is one word whatever it holds: '#' inside a word is a letter, and
// a quoted text takes \" and \\. Every word written back by scenario_word
// reads as it was.
TEST(Words, NamesWithHashesBlanksAndQuotesReadBack)
{
    struct Case {
        const char *line;
        std::vector<std::string> words;
    } cases[] = {
        {"play file rec#2/a.ts # a comment", {"play", "file", "rec#2/a.ts"}},
        {"key Right#no comment", {"key", "Right#no", "comment"}},
        {"#all comment", {}},
        {"play file \"My Show.ts\"", {"play", "file", "My Show.ts"}},
        {"play file \"say \\\"hi\\\" \\\\ #1.ts\"", {"play", "file", "say \"hi\" \\ #1.ts"}},
        {"expect window +3:00 \" 1:30\" +3:00", {"expect", "window", "+3:00", " 1:30", "+3:00"}},
        {"key\tRight\r", {"key", "Right"}},
    };
    for (const Case &c : cases) {
        runner::Words got;
        std::string error;
        ASSERT_TRUE(runner::split_line(c.line, &got, &error)) << c.line << ": " << error;
        EXPECT_EQ(got, c.words) << c.line;
        std::string written;
        for (const std::string &w : got)
            written += (written.empty() ? "" : " ") + runner::scenario_word(w);
        runner::Words again;
        ASSERT_TRUE(runner::split_line(written, &again, &error)) << written;
        EXPECT_EQ(again, c.words) << "written back as " << written;
    }
    for (const char *word : {"#1", "a b", "\"", "\\", ""}) {
        runner::Words got;
        std::string error;
        ASSERT_TRUE(runner::split_line(runner::scenario_word(word), &got, &error));
        EXPECT_EQ(got, runner::Words{word}) << runner::scenario_word(word);
    }
    runner::Words got;
    std::string error;
    EXPECT_FALSE(runner::split_line("play file \"My Show.ts", &got, &error));
    EXPECT_NE(error.find("has no closing"), std::string::npos) << error;
}

TEST_F(Session, WaitsFollowingEachOtherAreKeptAsOne)
{
    steps({"start", "wait 10", "wait 20", "wait 0x10", "key Right", "wait 5"});
    std::string exported = session.export_scenario();
    EXPECT_NE(exported.find("start\nwait 46\nkey Right\nwait 5\n"), std::string::npos) << exported;
}

// A FIFO given as the video file is refused at once: it is looked at before
// anything could wait for a writer. (Should the open block, a writer is
// opened after a while to let it go, and the test fails.)
TEST_F(Session, AFifoIsNoVideoFileAndDoesNotBlock)
{
    if (!sim::video_available())
        GTEST_SKIP() << "a build without FFmpeg opens no video file";
    std::string fifo = std::string(KESMOR_RUNNER_OUT) + "/fifo.ts";
    mkdir(KESMOR_RUNNER_OUT, 0755);
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    steps({"start"});
    std::future<runner::Outcome> played =
        std::async(std::launch::async, [&] { return session.step("play file " + fifo); });
    bool blocked = played.wait_for(std::chrono::seconds(3)) != std::future_status::ready;
    if (blocked)
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    runner::Outcome o = played.get();
    unlink(fifo.c_str());
    EXPECT_FALSE(blocked) << "the open of a FIFO waited for a writer";
    EXPECT_EQ(o.code, runner::RUN_FAILED);
    EXPECT_NE(o.message.find("not a regular file"), std::string::npos) << o.message;
}

TEST_F(Session, RestartLosesTheModulesMemoryKeepsItsFilesAndNeedsAStart)
{
    steps({"start", "play recording 60:00 360000 at 100000", "command 2", "key Down", "key Right",
           "key close", "expect settings skipmode=1",
           // changed in the open menu only
           "command 2", "key Down", "key Down", "key Right",
           "expect menu \"Left/Right keys jump\" \" 3:05\""});
    std::string error;
    ASSERT_TRUE(session.restart(&error)) << error;
    runner::Outcome o = session.step("key Right");
    EXPECT_EQ(o.code, runner::RUN_BAD_INPUT) << "an event before the new start";
    steps({"expect menu none", "expect memory 0", "start", "command 2",
           "expect menu \"Skipping mode\" \" Fixed\"",
           "expect menu \"Left/Right keys jump\" \" 3:00\"", "expect settings skipmode=1"});
}

TEST_F(Session, AWholeScenarioIsReadBeforeItsFirstStepRuns)
{
    runner::Outcome o = session.run("three.scn", "start\nkey Right\nexpect window +3:00 1:30\n");
    EXPECT_EQ(o.code, runner::RUN_BAD_INPUT);
    EXPECT_EQ(o.message.compare(0, 12, "three.scn:3:"), 0) << o.message;
    EXPECT_FALSE(traced("start: TAP_Main")) << "a step ran before the bad line was seen";

    runner::Session second;
    std::string error;
    EXPECT_FALSE(second.load(KESMOR_MODULE_FILE, &error)) << "two sessions on one receiver";

    EXPECT_EQ(session.run("empty.scn", "").code, runner::RUN_BAD_INPUT);
    EXPECT_EQ(session.run("notes.scn", "# start\n\n   \n").code, runner::RUN_BAD_INPUT);
    o = session.run("good.scn", "start\nexpect running\n");
    EXPECT_EQ(o.code, runner::RUN_OK) << o.message;
}

// A step that is not understood is refused naming the word and why, and
// does not run.
TEST_F(Session, AStepNotUnderstoodIsRefusedWithWhy)
{
    struct Case {
        const char *line, *why;
    } cases[] = {
        {"key Right now", "\"now\" is one word too many"},
        {"key 17", "\"17\" is no key"},
        {"key Le", "\"Le\" is no key"},
        {"settings timeout", "\"timeout\" is no key=value line"},
        {"play growing 5 1 600 50 at 0", "slot 5 is not one of 0 to 4"},
        {"play recording 60:00x 360000 at 0", "\"60:00x\" is no length"},
        {"play file x.ts blocksize 0", "a block holds at least one byte"},
        {"play file x.ts at", "\"at\" needs 1 value(s)"},
        {"tick 4294967296", "\"4294967296\" is no number"},
    };
    steps({"start"});
    for (const Case &c : cases) {
        runner::Outcome o = session.step(c.line);
        EXPECT_EQ(o.code, runner::RUN_BAD_INPUT) << c.line;
        EXPECT_NE(o.message.find(c.why), std::string::npos) << c.line << ": " << o.message;
    }
    uint32_t n = 0;
    EXPECT_TRUE(runner::parse_u32("010", &n) && n == 10) << "a leading zero is no octal number";
    EXPECT_TRUE(runner::parse_u32("0x1f", &n) && n == 31);
}

// The settings file is compared whole with its CR LF line ends; only
// "contains" looks at the lines alone.
TEST_F(Session, SettingsOfOtherLineEndsAreNotTheLinesExpected)
{
    steps({"start"});
    ASSERT_TRUE(sim::write_file(app::kSettingsFile, "timeout=5\n"));
    EXPECT_EQ(session.step("expect settings timeout=5").code, runner::RUN_FAILED);
    EXPECT_EQ(session.step("expect settings contains timeout=5").code, runner::RUN_OK);
}

// A module whose file is gone by the time of the restart cannot be loaded
// again; the steps after it fail instead of calling into the unloaded one.
TEST(SessionRestart, AFailedRestartLeavesNothingToCall)
{
    mkdir(KESMOR_RUNNER_OUT, 0777);
    const std::string copy = std::string(KESMOR_RUNNER_OUT) + "/gone.so";
    {
        std::ifstream in(KESMOR_MODULE_FILE, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    runner::Session s;
    s.set_trace([](const std::string &) {});
    std::string error;
    ASSERT_TRUE(s.load(copy, &error)) << error;
    ASSERT_EQ(s.step("start").code, runner::RUN_OK);
    ASSERT_EQ(std::remove(copy.c_str()), 0);
    EXPECT_FALSE(s.restart(&error));
    EXPECT_NE(error.find("cannot load the module"), std::string::npos) << error;
    runner::Outcome o = s.step("start");
    EXPECT_EQ(o.code, runner::RUN_FAILED);
    EXPECT_NE(o.message.find("not loaded"), std::string::npos) << o.message;
}

// Every example the help gives is a step the runner reads (an expectation
// may not hold in a fresh session, but it must be understood).
TEST(Help, EveryExampleIsAStep)
{
    std::istringstream help(runner::help_text());
    std::string line;
    const std::string mark = "      e.g. ";
    int examples = 0;
    while (std::getline(help, line)) {
        if (line.compare(0, mark.size(), mark) != 0)
            continue;
        examples++;
        std::string example = line.substr(mark.size());
        runner::Session s;
        s.set_trace([](const std::string &) {});
        s.set_out_dir(KESMOR_RUNNER_OUT);
        std::string error;
        ASSERT_TRUE(s.load(KESMOR_MODULE_FILE, &error)) << error;
        if (example != "start") {
            ASSERT_EQ(s.step("start").code, runner::RUN_OK);
        }
        runner::Outcome o = s.step(example);
        EXPECT_NE(o.code, runner::RUN_BAD_INPUT) << example << ": " << o.message;
    }
    EXPECT_GT(examples, 0) << "the help shows no example";
}

} // namespace
