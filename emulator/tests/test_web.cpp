// The emulator's requests over HTTP: every bad request is answered with its
// status and a message and changes nothing; foreign hosts and origins are
// refused; good requests reach the module.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "emulator.h"
#include "web.h"

namespace
{

// Each test gets a fresh emulator and a real server on a port of its own. The emulator runs at
// speed 0, so its state changes by requests and not by time passing, which lets tests compare
// whole states.
class Web : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
        // Port 0 lets the system pick a free one. Binding comes before the thread starts, so
        // web.port() is known when the client is made.
        ASSERT_TRUE(web.bind("127.0.0.1", 0, &error)) << error;
        server = std::thread([this] { web.serve(); });
        client.reset(new httplib::Client("127.0.0.1", web.port()));
    }
    void TearDown() override
    {
        // Stopping makes serve() return, without which the join would wait forever. GoogleTest
        // calls TearDown even after a fatal failure in SetUp, when the thread may never have been
        // started, hence the joinable() check.
        web.stop();
        if (server.joinable())
            server.join();
        emulator.stop();
    }
    std::string host() const
    {
        return "127.0.0.1:" + std::to_string(web.port());
    }
    // The result is empty when no answer came at all, so callers check it before they read the
    // status.
    httplib::Result post(const std::string &path, const std::string &body,
                         const httplib::Headers &headers = {})
    {
        return client->Post(path.c_str(), headers, body, "text/plain");
    }
    std::string state()
    {
        return emulator.snapshot().state;
    }

    emu::Emulator emulator;
    // Holds on to the emulator above, so it must be declared after it: members are destroyed in
    // reverse order.
    emu::Web web{emulator, TEST_PAGE};
    std::thread server;
    std::unique_ptr<httplib::Client> client;
};

TEST(WebHost, OnlyThisServersAddressesAndOrigin)
{
    // The port must be there and match. A numeric address passes even if it is not loopback, but
    // of the names only localhost does; 127.0.0.1.evil.example begins like an address and would
    // get past a check of the prefix alone.
    struct Case {
        const char *host;
        bool allowed;
    } hosts[] = {{"127.0.0.1:8720", true},       {"localhost:8720", true},
                 {"[::1]:8720", true},           {"192.0.2.7:8720", true},
                 {"127.0.0.1:8721", false},      {"127.0.0.1", false},
                 {"evil.example:8720", false},   {"127.0.0.1.evil.example:8720", false},
                 {"localhost.evil:8720", false}, {"", false}};
    for (const Case &c : hosts)
        EXPECT_EQ(emu::host_allowed(c.host, 8720), c.allowed) << c.host;
    EXPECT_TRUE(emu::origin_allowed("", "127.0.0.1:8720")) << "no Origin: not a browser page";
    EXPECT_TRUE(emu::origin_allowed("http://127.0.0.1:8720", "127.0.0.1:8720"));
    EXPECT_FALSE(emu::origin_allowed("http://evil.example", "127.0.0.1:8720"));
    EXPECT_FALSE(emu::origin_allowed("null", "127.0.0.1:8720"));
    // Both names mean this machine, yet the origin has to match the Host text itself.
    EXPECT_FALSE(emu::origin_allowed("http://localhost:8720", "127.0.0.1:8720"));
}

TEST_F(Web, BadInputIsRefusedWithItsMessageAndChangesNothing)
{
    std::string before = state();
    // The body is a std::string so that it can carry a NUL: the length 7 keeps all of "a=1", the
    // NUL and "b=2". The settings of 65537 bytes are one over the 64 KiB limit, while the 2 MiB
    // body gets a different message.
    struct Case {
        const char *path;
        std::string body;
        const char *message; // a part of the answer
    } cases[] = {
        {"/api/key", "Sideways", "\"Sideways\" is no key"},
        {"/api/key", "", "not a key name"},
        {"/api/key", "Right Left", "not a key name"},
        {"/api/control", "warp 9", "not a control"},
        {"/api/control", "play recording 0", "cannot be played"},
        {"/api/control", "play recording 99999", "cannot be played"},
        {"/api/control", "play growing -5", "cannot be played"},
        {"/api/control", "speed 7", "no speed 7"},
        {"/api/control", "restart\nkey Right", "one short line"},
        {"/api/settings", std::string(64 * 1024 + 1, 'a'), "at most 64 KiB"},
        {"/api/settings", std::string("a=1\0b=2", 7), "NUL"},
        {"/api/settings", std::string(2 * 1024 * 1024, 'a'), "too large"},
    };
    for (const Case &c : cases) {
        httplib::Result r = post(c.path, c.body);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, 400) << c.path << " " << c.body.substr(0, 30);
        EXPECT_NE(r->body.find(c.message), std::string::npos) << r->body;
    }
    EXPECT_EQ(state(), before) << "the refusals left the receiver as it was";
}

TEST_F(Web, ForeignHostOrOriginIsRefused)
{
    // The port is the right one, so the name alone causes the refusal.
    httplib::Result r = client->Get("/", {{"Host", "evil.example:" + std::to_string(web.port())}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    r = post("/api/key", "Right", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(state().find("\"places\":[0"), std::string::npos) << "no search began";
    r = post("/api/key", "Right", {{"Origin", "http://" + host()}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    // The same key that was refused above now moves from 0 to 180, which shows that the origin
    // made the difference.
    EXPECT_NE(state().find("\"places\":[0,180]"), std::string::npos) << state();
}

TEST_F(Web, OnlyThePagesOwnFilesAreServed)
{
    for (const char *path : {"/", "/app.js", "/style.css"}) {
        httplib::Result r = client->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
    }
    // Some of these climb out of the page's folder, one with its dots percent-encoded;
    // /page/app.js shows that the folder's own name is no part of an address.
    for (const char *path : {"/index.html/../../CMakeLists.txt", "/../web.cpp", "/page/app.js",
                             "/%2e%2e/web.cpp", "/CMakeLists.txt"}) {
        httplib::Result r = client->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

TEST_F(Web, SettingsSavedAreOnTheDiskAndInTheExport)
{
    httplib::Result r = post("/api/settings", "default_jump=240\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_NE(state().find("\"settings\":\"default_jump=240\\u000d\\u000a\""), std::string::npos)
        << state();
    // The module takes up the new settings when it starts again; the jump is then 240 instead of
    // the 180 seen without a settings file.
    r = post("/api/control", "restart");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    r = post("/api/key", "Right");
    ASSERT_TRUE(r);
    EXPECT_NE(state().find("\"places\":[0,240]"), std::string::npos)
        << "the restarted module read the file: " << state();
    httplib::Result s = client->Get("/api/scenario");
    ASSERT_TRUE(s);
    size_t saved = s->body.find("\nsettings default_jump=240\nrestart\n");
    // The leading line break keeps this from matching inside "restart". The save has to come
    // before the start and the key, or a replay would jump by the wrong amount.
    size_t right = s->body.find("\nstart\nkey Right\n");
    EXPECT_NE(saved, std::string::npos) << s->body;
    EXPECT_NE(right, std::string::npos) << s->body;
    EXPECT_LT(saved, right) << s->body;
    EXPECT_NE(s->body.find("\nexpect settings contains default_jump=240\n"), std::string::npos);
}

} // namespace
