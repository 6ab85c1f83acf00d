// The recordings the emulator may play and what a long session keeps: only
// the regular files inside the folder named, by any name a file can have;
// the export plays them again from any folder; the host's call log does not
// grow with the presses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "clip.h"
#include "emulator.h"
#include "recordings.h"
#include "runner.h"
#include "sim.h"

namespace
{

// The folder is wiped before it is made, so a FIFO or link left by an earlier run cannot make
// mkfifo() or symlink() fail with "already exists". The single quotes carry names such as "rec#2"
// through the shell; a name must not hold a single quote itself.
std::string folder(const std::string &name)
{
    std::string dir = std::string(TEST_OUT) + "/" + name;
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(rm.c_str()), 0);
    EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    char real[4096];
    // The tests build and compare paths as plain text, so links and ".." in the folder's path are
    // resolved here; when that fails, the path is returned as it was put together.
    return realpath(dir.c_str(), real) ? real : dir;
}

// The double quotes have to come out escaped in the state's JSON, and the spaces have to survive
// the one-line "play file" control.
const char kOdd[] = "My \"Show\" #1.ts";

TEST(Recordings, OnlyTheRegularFilesInsideTheFolder)
{
    std::string dir = folder("rec#2"), outside = folder("outside");
    std::ofstream(dir + "/" + kOdd) << "x";
    std::ofstream(dir + "/.hidden.ts") << "x";
    std::ofstream(outside + "/secret.ts") << "x";
    // Opening a FIFO for reading normally waits for a writer, so a search that did so would hang
    // here instead of failing.
    ASSERT_EQ(mkfifo((dir + "/f").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    std::ofstream(dir + "/sub/deep.ts") << "x";
    ASSERT_EQ(symlink((outside + "/secret.ts").c_str(), (dir + "/out.ts").c_str()), 0);
    // A relative link is resolved from the folder it lies in, so this one reaches dir/sub/deep.ts.
    ASSERT_EQ(symlink("sub/deep.ts", (dir + "/down.ts").c_str()), 0);
    ASSERT_EQ(symlink(kOdd, (dir + "/same.ts").c_str()), 0);
    std::vector<std::string> found;
    std::string why;
    ASSERT_TRUE(emu::find_recordings(dir, &found, &why)) << why;
    EXPECT_EQ(found, std::vector<std::string>{dir + "/" + kOdd});
    found.clear();
    EXPECT_FALSE(emu::find_recordings(dir + "/f", &found, &why)) << "a FIFO named alone";
    EXPECT_TRUE(found.empty());
    found.clear();
    EXPECT_FALSE(emu::find_recordings(dir + "/sub/none", &found, &why));
}

// Also: the host's call log is let go on every step.
TEST(Recordings, AnOddNamePlaysAndTheExportReplaysFromAnotherFolder)
{
    if (!sim::video_available())
        GTEST_SKIP() << "a build without FFmpeg plays no video file";
    std::string dir = folder("rec#3"), error;
    ASSERT_TRUE(clips::make(dir + "/" + kOdd, clips::broadcast(4), &error)) << error;
    std::vector<std::string> found;
    ASSERT_TRUE(emu::find_recordings(dir, &found, &error)) << error;
    // The export outlives the inner block, while the emulator is destroyed at its end, before the
    // replay session loads the same module.
    std::string exported;
    {
        emu::Emulator emulator;
        emulator.set_recordings(found, 0);
        ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
        emu::Outcome o = emulator.control(std::string("play file ") + kOdd);
        ASSERT_TRUE(o.ok) << o.message;
        // The state is JSON, so the name's quotes are looked for with their backslashes; the raw
        // literal holds them just as they stand there.
        EXPECT_NE(emulator.snapshot().state.find(R"("file":"My \"Show\" #1.ts")"),
                  std::string::npos)
            << emulator.snapshot().state;
        o = emulator.control("restart");
        ASSERT_TRUE(o.ok) << "the restart plays the file again: " << o.message;
        EXPECT_NE(emulator.snapshot().state.find(R"("file":"My \"Show\" #1.ts")"),
                  std::string::npos);
        // A log that kept even one call for each of these 1000 presses would reach the bound of
        // 1000 checked after the stop.
        for (int i = 0; i < 1000; i++)
            ASSERT_TRUE(emulator.key(i % 2 ? "Right" : "Undo").ok);
        exported = emulator.scenario();
        emulator.stop();
        EXPECT_LT(sim::calls().size(), 1000u) << "the call log grows with the presses";
    }
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The replay runs from "/" so that an export naming its file relative to the working folder
    // would fail. The old folder is taken first and restored before the outcome is judged.
    ASSERT_EQ(chdir("/"), 0);
    runner::Session replay;
    replay.set_trace([](const std::string &) {});
    ASSERT_TRUE(replay.load(TEST_MODULE, &error)) << error;
    runner::Outcome o = replay.run("exported", exported);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(o.code, runner::RUN_OK) << o.message << "\n" << exported.substr(0, 600);
}

// The frame number on the emulator's screen, -1 for the stand-in.
int frame_shown(emu::Emulator &emulator)
{
    emu::Snapshot snap = emulator.snapshot();
    const std::vector<uint32_t> &px = *snap.pixels;
    // Pixels lie row by row, 720 to a row: x 10 in row 2 is index 2 * 720 + 10 = 1450. The
    // snapshot stays in a local so that px remains valid while the number is read.
    return clips::read_number([&](int x, int y) { return px[size_t(y) * 720 + size_t(x)]; });
}

// A recording cut, written over or replaced by a link while it plays: the
// keys go on with the stand-in picture, nothing of what the file now holds
// is shown, and the link is refused when the page opens the name again.
TEST(Recordings, AFileThatChangesWhilePlayingIsNotReadAndALinkNotFollowed)
{
    if (!sim::video_available())
        GTEST_SKIP() << "a build without FFmpeg plays no video file";
    std::string dir = folder("rec#4"), outside = folder("outside4"), error;
    // The source clip lies beside the folder, not in it, so film.ts is the only recording the
    // search can find.
    std::string source = dir + "/../source.ts", secret = outside + "/secret.ts";
    ASSERT_TRUE(clips::make(source, clips::broadcast(6), &error)) << error;
    std::ofstream(secret) << std::string(20000, 's');
    auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string clip = bytes(source), path = dir + "/film.ts";
    struct Change {
        const char *name;
        // An ASSERT that fails in one of these functions leaves just that function; the test
        // itself goes on.
        std::function<void()> make;
        const char *again; // what opening the name again says, "" when it plays
    } changes[] = {
        {"left as it was", [] {}, ""},
        {"cut", [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, "empty"},
        {"written over",
         [&] {
             // The file is rewritten in place: its first 9000 bytes are still the real clip, and
             // what follows is no video.
             std::ofstream(path, std::ios::trunc) << clip.substr(0, 9000) + std::string(9000, 'w');
         },
         ""},
        {"replaced by a link",
         [&] {
             // The link is made under another name and renamed over the film, so the name changes
             // from file to link in one step and is never absent.
             ASSERT_EQ(symlink(secret.c_str(), (path + ".new").c_str()), 0);
             ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
         },
         "symbolic link"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        // Without the unlink, writing the clip would go into whatever the case before left under
        // this name, and through a link into its target.
        unlink(path.c_str());
        std::ofstream(path, std::ios::binary) << clip;
        std::vector<std::string> found;
        // The search has to run while the file is whole; the change comes after playing has begun.
        ASSERT_TRUE(emu::find_recordings(dir, &found, &error)) << error;
        emu::Emulator emulator;
        emulator.set_recordings(found, 0);
        ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
        ASSERT_TRUE(emulator.control("play file film.ts").ok);
        ASSERT_TRUE(emulator.control("pause on").ok);
        EXPECT_GE(frame_shown(emulator), 0);
        c.make();
        for (int i = 0; i < 12; i++) {
            ASSERT_TRUE(emulator.key(i % 3 ? "Left" : "Right").ok);
            if (*c.name == 'l')
                EXPECT_GE(frame_shown(emulator), 0) << "press " << i;
            else
                EXPECT_EQ(frame_shown(emulator), -1) << "press " << i;
        }
        emu::Outcome o = emulator.control("play file film.ts");
        // With an empty text the outcome of opening again is not judged; the key press below is
        // then the only check.
        if (*c.again) {
            EXPECT_FALSE(o.ok);
            EXPECT_NE(o.message.find(c.again), std::string::npos) << o.message;
        }
        ASSERT_TRUE(emulator.key("Right").ok) << "the emulator goes on";
        emulator.stop();
    }
}

} // namespace
