// The emulator's requests over HTTP: every bad request is answered with its
// status and a message and changes nothing; foreign hosts and origins are
// refused; good requests reach the module.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "http_client.h"
#include "sim.h"
#include "web.h"

namespace
{

// Runs a real emulator and its web server on a loopback port, with serve() in a thread of its own
// because it blocks. The tests send requests over a socket but read the state straight from the
// emulator.
class Web : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
        // Port 0 lets the system pick a free one. bind() comes before the thread starts, so
        // web.port() is already known when a test makes its first request.
        ASSERT_TRUE(web.bind("127.0.0.1", 0, &error)) << error;
        server = std::thread([this] { web.serve(); });
    }
    void TearDown() override
    {
        // As tap_web does: the emulator first, which ends the event streams.
        emulator.stop();
        web.stop();
        // The thread is not joinable when SetUp stopped at a failed ASSERT before starting it, and
        // join() would then throw.
        if (server.joinable())
            server.join();
    }
    std::string host() const
    {
        return "127.0.0.1:" + std::to_string(web.port());
    }
    using Headers = std::vector<std::pair<std::string, std::string>>;
    test_http::Reply post(const std::string &path, const std::string &body,
                          const Headers &headers = {})
    {
        return test_http::fetch(web.port(), "POST", path, body, headers);
    }
    test_http::Reply get(const std::string &path, const Headers &headers = {})
    {
        return test_http::fetch(web.port(), "GET", path, "", headers);
    }
    // Read without HTTP, so a test can see what a refused request did to the receiver.
    std::string state()
    {
        return emulator.snapshot().state;
    }

    // The emulator is declared before web, which keeps a reference to it: it is built first and
    // destroyed last.
    emu::Emulator emulator;
    emu::Web web{emulator, TEST_PAGE};
    std::thread server;
};

// Both checks work on the text alone. A numeric address passes even if it is not this machine's,
// while a name other than localhost is refused, since DNS may point a name anywhere.
TEST(WebHost, OnlyThisServersAddressesAndOrigin)
{
    struct Case {
        const char *host;
        bool allowed;
    } hosts[] = {{"127.0.0.1:8720", true},
                 {"localhost:8720", true},
                 {"[::1]:8720", true},
                 {"192.0.2.7:8720", true},
                 {"127.0.0.1:8721", false},
                 {"127.0.0.1", false},
                 {"evil.example:8720", false},
                 {"127.0.0.1.evil.example:8720", false},
                 {"localhost.evil:8720", false},
                 {"", false},
                 {"999.999.999.999:8720", false},
                 {"1.2.3.:8720", false},
                 {"1.2.3.4.5:8720", false},
                 {"a.bc.def.gh:8720", false},
                 {"[::1:8720", false},
                 {"[1::2::3]:8720", false}};
    for (const Case &c : hosts)
        EXPECT_EQ(emu::host_allowed(c.host, 8720), c.allowed) << c.host;
    EXPECT_TRUE(emu::origin_allowed("", "127.0.0.1:8720")) << "no Origin: not a browser page";
    EXPECT_TRUE(emu::origin_allowed("http://127.0.0.1:8720", "127.0.0.1:8720"));
    EXPECT_FALSE(emu::origin_allowed("http://evil.example", "127.0.0.1:8720"));
    EXPECT_FALSE(emu::origin_allowed("null", "127.0.0.1:8720"));
    EXPECT_FALSE(emu::origin_allowed("http://127.0.0.1:8720.evil.example", "127.0.0.1:8720"))
        << "an Origin that merely begins with this server's";
    // This begins with the server's origin and has one digit more, which only a comparison of the
    // whole text tells apart.
    EXPECT_FALSE(emu::origin_allowed("http://127.0.0.1:87201", "127.0.0.1:8720"));
    // The same machine under another name is still another origin: the Origin must match the Host
    // of its own request.
    EXPECT_FALSE(emu::origin_allowed("http://localhost:8720", "127.0.0.1:8720"));
}

// The start message box stays on the pages' screen for the two seconds the
// module waits with it (time stopped: real seconds), then goes.
TEST(EmulatorScreen, MessageBoxShownForAsLongAsTheReceiverShowsIt)
{
    emu::Emulator emulator;
    std::string error;
    ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
    // The shared pointer keeps each image alive after the watcher's snapshot has been overwritten
    // by a newer one.
    struct Seen {
        std::chrono::steady_clock::time_point at;
        uint64_t screen;
        std::shared_ptr<const std::string> png;
    };
    // Once the watcher runs, it alone touches seen and now; the test reads seen after the join.
    // Until then it follows the progress through the atomic last_screen.
    std::vector<Seen> seen;
    std::atomic<bool> done{false};
    // The screen before is taken here, not by the watcher: a watcher thread
    // that starts late (a loaded machine) would take the message box for it.
    emu::Snapshot now = emulator.snapshot();
    seen.push_back({std::chrono::steady_clock::now(), now.screen_version, now.png});
    std::atomic<uint64_t> last_screen{now.screen_version};
    std::thread watcher([&] {
        while (!done) {
            uint64_t v = now.version;
            // The wait ends after 50 ms at the latest so that done is noticed. A newer version
            // need not mean a new screen, hence the second comparison.
            if (emulator.wait_newer(v, 50, &now) && now.screen_version != seen.back().screen) {
                seen.push_back({std::chrono::steady_clock::now(), now.screen_version, now.png});
                last_screen = now.screen_version;
            }
        }
    });
    emu::Outcome o = emulator.control("restart");
    // The screen after the message may reach the watcher a little after the
    // restart has returned: it is waited for by its version.
    uint64_t after = emulator.snapshot().screen_version;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(test_http::kHungMs);
    while (last_screen < after && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The watcher is joined before the first ASSERT below, because leaving the test with a
    // joinable thread would end the whole process.
    done = true;
    watcher.join();
    emulator.stop();
    ASSERT_TRUE(o.ok) << o.message;
    // At least three screens are needed: the one before, the message box and the one after.
    ASSERT_GE(seen.size(), 3u) << "no screen between the one before and the one after";
    bool held = false;
    // A screen lasts until the next one arrives, so the last has no duration, and the first is
    // only the reference. With screens at 0, 30 and 2040 ms the middle one lasts 2010 ms, which
    // passes the 1800 ms limit if its image differs from both the first and the last.
    for (size_t i = 1; i + 1 < seen.size(); i++) {
        double ms = std::chrono::duration<double, std::milli>(seen[i + 1].at - seen[i].at).count();
        held = held ||
               (ms > 1800 && *seen[i].png != *seen.front().png && *seen[i].png != *seen.back().png);
    }
    EXPECT_TRUE(held) << "a screen of its own shown for the message's two seconds";
}

// Presses without end keep the receiver's memory flat: the host's call log
// and the texts kept of a window that stays open do not grow with them.
TEST(EmulatorMemory, PressesDoNotGrowTheHostsRecords)
{
    emu::Emulator emulator;
    std::string error;
    ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
    size_t texts = 0;
    for (int i = 0; i < 2000; i++) {
        ASSERT_TRUE(emulator.key(i % 2 ? "Undo" : "Right").ok);
        // The texts are counted anew after 200 and after 2000 presses, and both counts are printed
        // so that growth can be seen. The bound below applies to the later count, which one text
        // kept per press would exceed.
        if (i == 199 || i == 1999) {
            texts = 0;
            for (const sim::Region &r : sim::regions())
                texts += sim::texts(r.handle).size();
            std::printf("after %d presses: %zu calls in the log, %zu texts kept\n", i + 1,
                        sim::calls().size(), texts);
        }
    }
    emulator.stop();
    EXPECT_LT(sim::calls().size(), 1000u);
    EXPECT_LT(texts, 1000u);
}

TEST_F(Web, BadInputIsRefusedWithItsMessageAndChangesNothing)
{
    // The whole state is compared at the end, so a change left by any of the refused requests
    // shows up there.
    std::string before = state();
    // "Sideways" has the form of a key name and is refused by the emulator itself, while 33
    // letters are one more than the server accepts. The line with a break in it would otherwise
    // carry a second command behind the first.
    struct Case {
        const char *path;
        std::string body;
        const char *message; // a part of the answer
    } cases[] = {
        {"/api/key", "Sideways", "\"Sideways\" is no key"},
        {"/api/key", "", "not a key name"},
        {"/api/key", "Right Left", "not a key name"},
        {"/api/key", std::string(33, 'R'), "not a key name"},
        {"/api/control", "warp 9", "not a control"},
        {"/api/control", "play recording 0", "cannot be played"},
        {"/api/control", "play recording 99999", "cannot be played"},
        {"/api/control", "play growing -5", "cannot be played"},
        {"/api/control", "speed 7", "no speed 7"},
        {"/api/control", "restart\nkey Right", "one short line"},
        {"/api/settings", std::string(64 * 1024 + 1, 'a'), "at most 64 KiB"},
        {"/api/settings", std::string(2 * 1024 * 1024, 'a'), "too large"},
    };
    for (const Case &c : cases) {
        test_http::Reply r = post(c.path, c.body);
        // No HTTP answer has status 0, so a request that failed altogether ends the test here
        // instead of being judged by its text.
        ASSERT_NE(r.status, 0) << c.path;
        EXPECT_EQ(r.status, 400) << c.path << " " << c.body.substr(0, 30);
        EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;
    }
    EXPECT_EQ(state(), before) << "the refusals left the receiver as it was";
}

TEST_F(Web, ForeignHostOrOriginIsRefused)
{
    // The port is the right one, so the foreign name alone must cause the refusal.
    test_http::Reply r = get("/", {{"Host", "evil.example:" + std::to_string(web.port())}});
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 403);
    r = post("/api/key", "Right", {{"Origin", "http://evil.example"}});
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(state().find("\"places\":[0"), std::string::npos) << "no search began";
    // The same key with this server's own origin is taken, which shows that the Origin was what
    // refused it above. The jump goes from 0 to 180.
    r = post("/api/key", "Right", {{"Origin", "http://" + host()}});
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_NE(state().find("\"places\":[0,180]"), std::string::npos) << state();
}

TEST_F(Web, OnlyThePagesOwnFilesAreServed)
{
    // No other site may frame a page or have the browser guess a type.
    for (const char *path : {"/", "/app.js", "/style.css", "/api/state", "/no-such-page"}) {
        test_http::Reply r = get(path);
        ASSERT_NE(r.status, 0) << path;
        // Only "/no-such-page" has an n after its slash; for "/" that character is the terminating
        // zero. The headers are expected on the 404 as well.
        EXPECT_EQ(r.status, path[1] == 'n' ? 404 : 200) << path;
        EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << path;
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << path;
        EXPECT_NE(r.header("Content-Security-Policy").find("frame-ancestors 'none'"),
                  std::string::npos)
            << path;
    }
    // Paths are matched whole against a fixed table, so climbing out of the folder, plain or
    // percent-encoded, finds nothing, and neither does a page file asked for under a folder name.
    for (const char *path : {"/index.html/../../CMakeLists.txt", "/../web.cpp", "/page/app.js",
                             "/%2e%2e/web.cpp", "/CMakeLists.txt"}) {
        test_http::Reply r = get(path);
        ASSERT_NE(r.status, 0) << path;
        EXPECT_EQ(r.status, 404) << path;
    }
}

// An open event stream of a page, on a socket of its own; -1 when refused.
int listen_to_events(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return -1;
    // The stream does not end by itself, so just enough is read to see the status line, and the
    // open socket goes to the caller, who has to close it. The buffer is zeroed and one byte is
    // held back, so its text is always terminated.
    std::string ask =
        "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    char head[64] = {};
    if (write(fd, ask.data(), ask.size()) != ssize_t(ask.size()) ||
        read(fd, head, sizeof head - 1) <= 0 ||
        std::string(head).find(" 200 ") == std::string::npos) {
        close(fd);
        return -1;
    }
    return fd;
}

// Eight streams are held open, the ninth gets 503, and closing them has to free a place again.
TEST_F(Web, PagesBeyondEightAreRefusedWithAMessage)
{
    std::vector<int> pages;
    for (int i = 0; i < 8; i++) {
        pages.push_back(listen_to_events(web.port()));
        EXPECT_GE(pages.back(), 0) << "page " << i + 1;
    }
    test_http::Reply r = get("/events");
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 503);
    EXPECT_NE(r.body.find("8 pages already watch this receiver"), std::string::npos) << r.body;
    // The limit is on event streams alone; ordinary requests must still get through while all
    // eight are open.
    r = post("/api/key", "Right");
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 200) << "the receiver still takes keys";
    for (int fd : pages)
        if (fd >= 0)
            close(fd);
    // A page that went away makes room once its stream notices (at the next
    // change of the receiver's state, which a key press makes).
    int again = -1;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(test_http::kHungMs);
    // Right and Left alternate so that the presses keep changing the state and waking the streams.
    // A refused attempt gives -1 and is repeated until a place is free or the time is up.
    for (int i = 0; again < 0 && std::chrono::steady_clock::now() < deadline; i++) {
        post("/api/key", i % 2 ? "Left" : "Right");
        again = listen_to_events(web.port());
    }
    EXPECT_GE(again, 0) << "the pages that closed still count";
    if (again >= 0)
        close(again);
}

TEST_F(Web, SettingsSavedAreOnTheDiskAndInTheExport)
{
    test_http::Reply r = post("/api/settings", "default_jump=240\r\n");
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 200) << r.body;
    // The state keeps the CR and LF of the saved text, escaped as JSON, while the export below
    // writes the setting as one plain line.
    EXPECT_NE(state().find("\"settings\":\"default_jump=240\\u000d\\u000a\""), std::string::npos)
        << state();
    r = post("/api/control", "restart");
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(r.status, 200) << r.body;
    // The first jump now reaches 240 instead of the default 180, which can only come from the
    // saved file.
    r = post("/api/key", "Right");
    ASSERT_NE(r.status, 0);
    EXPECT_NE(state().find("\"places\":[0,240]"), std::string::npos)
        << "the restarted module read the file: " << state();
    test_http::Reply s = get("/api/scenario");
    ASSERT_NE(s.status, 0);
    size_t saved = s.body.find("\nsettings default_jump=240\nrestart\n");
    size_t right = s.body.find("\nstart\nkey Right\n");
    EXPECT_NE(saved, std::string::npos) << s.body;
    EXPECT_NE(right, std::string::npos) << s.body;
    // npos is the largest size_t, so this comparison alone would pass if the key line were
    // missing; the two checks before it rule that out.
    EXPECT_LT(saved, right) << s.body;
    EXPECT_NE(s.body.find("\nexpect settings contains default_jump=240\n"), std::string::npos);
}

} // namespace
