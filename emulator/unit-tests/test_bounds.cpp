// The server under hostile clients, over raw sockets on 127.0.0.1: every
// request that is too large, too slow or one too many gets a bounded, clear
// answer, a request framed two ways is refused, the server can always be
// stopped, and a taken port is refused. The soak test prints memory and
// answer times.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bounded.h"
#include "emulator.h"
#include "http_client.h"
#include "web.h"

namespace
{

using Clock = std::chrono::steady_clock;
using test_http::closed_by_server;
using test_http::connect_to;
using test_http::kHungMs;
using test_http::send_all;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

long rss_kib()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stol(line.substr(6));
    return 0;
}

class Bounds : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        limits.refusals_queued = 4;
        limits.request_ms = 1000;
        limits.idle_ms = 1500;
        limits.workers = 6;
    }
    void serve()
    {
        std::string error;
        ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
        web.reset(new emu::Web(emulator, TEST_PAGE, limits));
        ASSERT_TRUE(web->bind("127.0.0.1", 0, &error)) << error;
        served = false;
        server = std::thread([this] {
            web->serve();
            served = true;
        });
    }
    void TearDown() override
    {
        emulator.stop();
        if (web)
            web->stop();
        if (server.joinable())
            server.join();
    }
    std::string request(const std::string &head, const std::string &body = "")
    {
        return head + "Host: 127.0.0.1:" + std::to_string(web->port()) + "\r\n" +
               (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
               "\r\n" + body;
    }
    // Text sent on a connection of its own; all that comes back until the
    // server closes it.
    std::string ask(const std::string &text)
    {
        int fd = connect_to(web->port());
        send_all(fd, text);
        std::string got = test_http::read_to_close(fd);
        close(fd);
        return got;
    }
    // One request and its whole answer on a connection of its own (which
    // the server keeps open; closed here).
    std::string ask_one(const std::string &text)
    {
        int fd = connect_to(web->port());
        std::string got = answer_on(fd, text);
        close(fd);
        return got;
    }
    // Sends text on fd and reads one whole answer (or what came before the
    // server closed).
    static std::string answer_on(int fd, const std::string &text)
    {
        send_all(fd, text);
        return test_http::read_until(fd, [](const std::string &got) {
            return test_http::answer_end(got) != std::string::npos;
        });
    }

    emu::Limits limits;
    emu::Emulator emulator;
    std::unique_ptr<emu::Web> web;
    std::thread server;
    std::atomic<bool> served{false}; // serve() has returned
};

TEST_F(Bounds, OversizedRequestsAreAnswered400AndNotReadToTheEnd)
{
    serve();
    const size_t kHuge = 64u << 20;
    std::string chunked = "POST /api/control HTTP/1.1\r\nTransfer-Encoding: chunked\r\n";
    std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";
    struct Case {
        const char *what;
        std::string head, rest;
    } cases[] = {
        {"a chunked body", chunked, ""},
        {"one long header line", "GET /api/state HTTP/1.1\r\nX-Long: ", std::string(kHuge, 'b')},
        {"many header lines", "GET /api/state HTTP/1.1\r\n", ""},
    };
    for (Case &c : cases) {
        std::string text = request(c.head);
        text.erase(text.size() - 2); // the header is not ended
        if (c.rest.empty() && c.head == chunked) {
            text += "\r\n";
            while (text.size() < kHuge)
                text += chunk;
        } else if (c.rest.empty()) {
            while (text.size() < kHuge)
                text += "X-Many: 1\r\n";
        } else {
            text += c.rest;
        }
        int fd = connect_to(web->port());
        ASSERT_GE(fd, 0);
        size_t sent = send_all(fd, text);
        std::string got = test_http::read_to_close(fd);
        close(fd);
        EXPECT_LT(sent, kHuge / 4) << c.what << ": the server read on";
        EXPECT_EQ(got.compare(0, 12, "HTTP/1.1 400"), 0) << c.what << ": " << got.substr(0, 80);
    }
    // Whole headers: more lines than the cap, though few bytes, are refused.
    std::string lines = "GET /api/state HTTP/1.1\r\n";
    for (size_t i = 0; i <= limits.header_lines; i++)
        lines += "X-Many: 1\r\n";
    std::string got = ask(request(lines));
    EXPECT_EQ(got.compare(0, 12, "HTTP/1.1 400"), 0) << "many short lines: " << got.substr(0, 80);
    got = ask_one(request("POST /api/key HTTP/1.1\r\n", "Right"));
    EXPECT_NE(got.find("200 OK"), std::string::npos) << "the server still answers: " << got;
}

TEST_F(Bounds, ManyRangesGetTheWholeScreenOnce)
{
    serve();
    std::string ranges = "bytes=0-";
    while (ranges.size() < 7000)
        ranges += ",0-";
    std::string got = ask_one(request("GET /screen.png HTTP/1.1\r\nRange: " + ranges + "\r\n"));
    ASSERT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got.substr(0, 200);
    size_t body = got.find("\r\n\r\n") + 4;
    EXPECT_EQ(got.size() - body, emulator.snapshot().png->size()) << "the PNG, once";
    EXPECT_NE(got.find("X-Frame-Options: DENY"), std::string::npos);
    EXPECT_NE(got.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
}

// The framing of a request is read one way only: every request whose end
// two readers could place differently, and every request that names the
// server twice, is answered 400 and the connection closed, so that the
// request behind it is never served.
TEST_F(Bounds, AmbiguousFramingIsRefused)
{
    serve();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(web->port()) + "\r\n";
    const std::string origin = "Origin: http://127.0.0.1:" + std::to_string(web->port()) + "\r\n";
    const std::string key = "POST /api/key HTTP/1.1\r\n" + host;
    const std::string smuggled = "GET /api/state HTTP/1.1\r\n" + host + "\r\n";
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"two differing lengths", key + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nRightX"},
        {"the same length twice", key + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nRight"},
        {"a list of lengths", key + "Content-Length: 5, 5\r\n\r\nRight"},
        {"a signed length", key + "Content-Length: +5\r\n\r\nRight"},
        {"a length, then chunked",
         key + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nRight\r\n0\r\n\r\n"},
        {"chunked, then a length",
         key + "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n5\r\nRight\r\n0\r\n\r\n"},
        {"xchunked", key + "Transfer-Encoding: xchunked\r\n\r\n5\r\nRight\r\n0\r\n\r\n"},
        {"chunked under another coding",
         key + "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nRight\r\n0\r\n\r\n"},
        {"chunked twice", key + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "5\r\nRight\r\n0\r\n\r\n"},
        {"a second Host after the good one",
         "GET /api/state HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n"},
        {"a second Origin after the good one",
         key + origin + "Origin: http://evil.example\r\nContent-Length: 5\r\n\r\nRight"},
        {"no Host", "GET /api/state HTTP/1.1\r\n\r\n"},
    };
    for (const Case &c : cases) {
        std::string got = ask(c.text + smuggled);
        EXPECT_EQ(got.compare(0, 12, "HTTP/1.1 400"), 0) << c.what << ": " << got.substr(0, 80);
        EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos)
            << c.what << ": the request behind it was served";
    }
    EXPECT_EQ(emulator.snapshot().state.find("\"places\":[0"), std::string::npos)
        << "a refused key reached the receiver";
    // The same key, framed soundly each way, is taken, and a request behind
    // it on the same connection is served.
    for (const std::string &good :
         {key + "Content-Length: 5\r\n\r\nRight",
          key + "Transfer-Encoding: chunked\r\n\r\n5\r\nRight\r\n0\r\n\r\n",
          key + "Transfer-Encoding: Chunked\r\n\r\n2\r\nRi\r\n3\r\nght\r\n0\r\n\r\n"}) {
        int fd = connect_to(web->port());
        std::string got = answer_on(fd, good);
        EXPECT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << good << got.substr(0, 200);
        got = answer_on(fd, smuggled);
        EXPECT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << "the next request on it";
        close(fd);
    }
    EXPECT_NE(emulator.snapshot().state.find("\"places\":[0"), std::string::npos);
}

// A client that asks before it sends its body (curl does, for larger ones)
// is told to go on, and its body is then read.
TEST_F(Bounds, AClientThatAsksFirstIsToldToGoOn)
{
    serve();
    int fd = connect_to(web->port());
    send_all(fd, "POST /api/key HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(web->port()) +
                     "\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    std::string got = answer_on(fd, "");
    EXPECT_EQ(got, "HTTP/1.1 100 Continue\r\n\r\n");
    got = answer_on(fd, "Right");
    EXPECT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got;
    close(fd);
    EXPECT_NE(emulator.snapshot().state.find("\"places\":[0"), std::string::npos);
}

TEST_F(Bounds, SlowClientIsCutOff)
{
    limits.idle_ms = 60000; // only the request's own deadline can end the first
    serve();
    // One header line every 50 ms: the request is not whole after its
    // second, and the connection ends.
    int slow = connect_to(web->port());
    bool cut = false;
    send_all(slow, "GET /api/state HTTP/1.1\r\n");
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHungMs);
         !cut && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cut = send_all(slow, "X-Slow: 1\r\n") == 0 || closed_by_server(slow, 0);
    }
    close(slow);
    EXPECT_TRUE(cut) << "a client trickling a header line at a time keeps its worker";
}

// A client that opens and sends nothing is let go after the idle time.
TEST_F(Bounds, SilentClientIsLetGo)
{
    limits.idle_ms = 300;
    serve();
    int silent = connect_to(web->port());
    EXPECT_TRUE(closed_by_server(silent)) << "a silent connection kept";
    close(silent);
}

// A page that stops reading its event stream is cut off by the write
// deadline (nothing else would end it: its request is whole, and the
// stream's next event always comes), and its place among the pages that
// listen is freed.
TEST_F(Bounds, APageThatStopsReadingIsLetGo)
{
    limits.request_ms = 60000;
    limits.idle_ms = 60000;
    limits.write_ms = 300;
    limits.workers = 32;
    serve();
    int page = connect_to(web->port(), 4096);
    ASSERT_GE(page, 0);
    send_all(page, request("GET /events?whole=1 HTTP/1.1\r\n"));
    // Every press changes the screen, which the stream sends whole.
    const char *keys[] = {"Right", "Left", "Right", "Left", "Undo"};
    bool let_go = false;
    int presses = 0;
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHungMs);
         !let_go && Clock::now() < end; presses++) {
        ASSERT_TRUE(emulator.key(keys[presses % 5]).ok);
        tcp_info info{};
        socklen_t size = sizeof info;
        ASSERT_EQ(getsockopt(page, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
        let_go = info.tcpi_state == TCP_CLOSE;
    }
    std::printf("the page that stopped reading was let go after %d presses\n", presses);
    EXPECT_TRUE(let_go) << "a page that reads nothing holds its connection";
    close(page);
    // Eight pages may listen again, once the server has seen the end (which
    // the page may see first). The pages are kept open meanwhile.
    std::vector<int> pages;
    std::string got;
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHungMs);
         pages.size() < 8 && Clock::now() < end;) {
        int fd = connect_to(web->port());
        got = answer_on(fd, request("GET /events HTTP/1.1\r\n"));
        if (got.compare(0, 12, "HTTP/1.1 200") == 0)
            pages.push_back(fd);
        else
            close(fd);
    }
    EXPECT_EQ(pages.size(), 8u) << "the page let go still counts: " << got;
    for (int fd : pages)
        close(fd);
}

TEST_F(Bounds, OneConnectionTooManyIsRefusedWithWhy)
{
    limits.idle_ms = 60000; // the connections that fill the workers stay
    serve();
    // Each connection that fills a worker has had an answer, so it is being
    // served when the one too many comes.
    std::vector<int> idle;
    for (int i = 0; i < limits.workers; i++) {
        idle.push_back(connect_to(web->port()));
        std::string got = answer_on(idle.back(), request("GET /api/state HTTP/1.1\r\n"));
        ASSERT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got.substr(0, 80);
    }
    std::string got = ask(request("GET /api/state HTTP/1.1\r\n"));
    EXPECT_EQ(got.compare(0, 12, "HTTP/1.1 503"), 0) << got;
    EXPECT_NE(got.find("6 connections are open already"), std::string::npos) << got;
    EXPECT_EQ(web->refused(), 1u);
    // A flood beyond the cap: every one is closed, answered or not, so that
    // refused connections never pile up. The server resets a connection it
    // cannot queue as soon as it takes it, and a busy machine may let that
    // reset arrive before the client's connect returns: that connect fails
    // with ECONNRESET, and the connection counts as closed by the server.
    std::vector<int> flood;
    int closed = 0;
    for (int i = 0; i < 200; i++) {
        int fd = connect_to(web->port());
        if (fd < 0 && errno == ECONNRESET) {
            closed++;
            continue;
        }
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        flood.push_back(fd);
    }
    Clock::time_point flooded = Clock::now();
    for (int fd : flood) {
        closed += closed_by_server(fd);
        close(fd);
    }
    std::printf("a flood of 200 closed in %.0f ms\n", ms_since(flooded));
    EXPECT_EQ(closed, 200);
    EXPECT_EQ(web->refused(), 201u);
    // Once the workers' connections close, the server serves again.
    for (int fd : idle)
        close(fd);
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHungMs);
         got.compare(0, 15, "HTTP/1.1 200 OK") != 0 && Clock::now() < end;)
        got = ask_one(request("GET /api/state HTTP/1.1\r\n"));
    EXPECT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got.substr(0, 80);
}

// The server's end of the connection whose client end is client_fd: the
// socket of this process whose peer is that end, or -1.
int server_end_of(int client_fd)
{
    sockaddr_in mine{};
    socklen_t size = sizeof mine;
    if (getsockname(client_fd, reinterpret_cast<sockaddr *>(&mine), &size) != 0)
        return -1;
    int found = -1;
    DIR *d = opendir("/proc/self/fd");
    for (dirent *e = d ? readdir(d) : nullptr; e && found < 0; e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        int fd = std::atoi(e->d_name);
        sockaddr_in peer{};
        size = sizeof peer;
        if (fd != client_fd && getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 &&
            size == sizeof peer && peer.sin_family == AF_INET && peer.sin_port == mine.sin_port &&
            peer.sin_addr.s_addr == mine.sin_addr.s_addr)
            found = fd;
    }
    if (d)
        closedir(d);
    return found;
}

// A kept-alive connection answers request after request, each answer sent
// at once: the server's end of the connection has TCP_NODELAY, without
// which a small write that follows one not yet acknowledged waits for the
// client's delayed ACK (up to 40 ms on Linux). The answers' time is
// printed, and measured in the benchmarks.
TEST_F(Bounds, KeptAliveConnectionAnswersEveryRequest)
{
    serve();
    int fd = connect_to(web->port());
    Clock::time_point t0 = Clock::now();
    const int kRequests = 20;
    for (int i = 0; i < kRequests; i++) {
        std::string got = answer_on(fd, request("GET /api/state HTTP/1.1\r\n"));
        ASSERT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << i << ": " << got.substr(0, 80);
        ASSERT_EQ(got.back(), '}') << "the whole state, and nothing after it";
    }
    std::printf("%d answers on one connection in %.1f ms\n", kRequests, ms_since(t0));
    int server_end = server_end_of(fd); // open while the connection is kept alive
    ASSERT_GE(server_end, 0);
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    ASSERT_EQ(getsockopt(server_end, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    EXPECT_NE(nodelay, 0);
    close(fd);
}

TEST_F(Bounds, TakenPortIsRefused)
{
    serve();
    emu::Web second(emulator, TEST_PAGE);
    std::string error;
    EXPECT_FALSE(second.bind("127.0.0.1", web->port(), &error));
    EXPECT_NE(error.find("the port is in use"), std::string::npos) << error;
}

// A stop that comes while the server thread is only about to listen (as a
// Ctrl-C right at start) still ends it: many times over, each stop at once
// after the thread is started, and each serve must return.
TEST_F(Bounds, StopRightAfterStartEndsTheServer)
{
    std::string error;
    ASSERT_TRUE(emulator.start({TEST_MODULE, 0}, &error)) << error;
    for (int i = 0; i < 300; i++) {
        emu::Web quick(emulator, TEST_PAGE, limits);
        ASSERT_TRUE(quick.bind("127.0.0.1", 0, &error)) << error;
        std::atomic<bool> entering{false}, returned{false};
        std::thread serving([&] {
            entering = true;
            quick.serve();
            returned = true;
        });
        // The stop lands at a spread of moments from just before serve to
        // well after it has begun to listen.
        while (!entering)
            std::this_thread::yield();
        for (volatile int spin = 0; spin < (i % 100) * 40; spin = spin + 1) {
        }
        quick.stop();
        for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHungMs);
             !returned && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!returned) {
            quick.stop(); // let the thread end, then fail
            serving.join();
            FAIL() << "serve did not return after stop, trial " << i;
        }
        serving.join();
    }
}

// Stopped with clients in every state: idle, sending slowly, watching the
// event stream, and keys waiting on the application thread. Each wait
// ends: the serving returns and every connection is closed.
TEST_F(Bounds, StopEndsEveryWait)
{
    // Waits far longer than the test may take: only the stop can end them.
    limits.request_ms = 600000;
    limits.idle_ms = 600000;
    limits.workers = 32;
    serve();
    std::vector<int> fds;
    fds.push_back(connect_to(web->port()));
    fds.push_back(connect_to(web->port()));
    send_all(fds.back(), "GET /api/state HTTP/1.1\r\n");
    fds.push_back(connect_to(web->port()));
    std::string head = answer_on(fds.back(), request("GET /events HTTP/1.1\r\n"));
    ASSERT_EQ(head.compare(0, 12, "HTTP/1.1 200"), 0) << head;
    // Keys are pressed until the emulator says it is stopping, which it
    // says to the jobs still queued at the stop and to every later one.
    std::atomic<int> answered{0}, stopping{0};
    std::vector<std::thread> keys;
    for (int i = 0; i < 4; i++)
        keys.emplace_back([&] {
            for (int k = 0; k < 1000000; k++) {
                emu::Outcome o = emulator.key(k % 2 ? "Right" : "Left");
                answered++;
                if (!o.ok && o.message == "the emulator is stopping") {
                    stopping++;
                    return;
                }
            }
        });
    while (answered < 8)
        std::this_thread::yield();
    Clock::time_point t0 = Clock::now();
    emulator.stop();
    web->stop();
    for (Clock::time_point end = t0 + std::chrono::milliseconds(kHungMs);
         !served && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(served) << "the serving outlived the stop";
    server.join();
    std::printf("stopped in %.1f ms\n", ms_since(t0));
    for (std::thread &t : keys)
        t.join();
    EXPECT_EQ(stopping, 4) << "every key thread was told the emulator is stopping";
    for (int fd : fds) {
        EXPECT_TRUE(closed_by_server(fd)) << "a connection outlived the stop";
        close(fd);
    }
}

// Thousands of requests from several clients, slow ones among them; the
// figures are printed, the bounds are generous.
TEST_F(Bounds, SoakManyClientsSomeSlow)
{
    limits.request_ms = 500;
    limits.workers = 32;
    serve();
    long rss0 = rss_kib();
    const int kClients = 6, kEach = 600;
    std::atomic<int> ok{0};
    std::atomic<bool> done{false};
    std::vector<std::vector<double>> times(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; c++)
        threads.emplace_back([&, c] {
            int fd = -1;
            for (int i = 0; i < kEach; i++) {
                if (fd < 0)
                    fd = connect_to(web->port());
                std::string text =
                    i % 3 ? request("GET /api/state HTTP/1.1\r\n")
                          : request("POST /api/key HTTP/1.1\r\n", i % 2 ? "Right" : "Left");
                Clock::time_point t0 = Clock::now();
                send_all(fd, text);
                std::string got;
                char buffer[65536];
                while (got.find("\r\n\r\n") == std::string::npos ||
                       got.size() <
                           got.find("\r\n\r\n") + 4 +
                               std::stoul("0" + got.substr(got.find("Content-Length: ") + 16)))
                    if (ssize_t n = recv(fd, buffer, sizeof buffer, 0); n > 0)
                        got.append(buffer, size_t(n));
                    else
                        break;
                times[c].push_back(ms_since(t0));
                ok += got.compare(0, 15, "HTTP/1.1 200 OK") == 0;
                if (got.find("Connection: close") != std::string::npos || got.empty()) {
                    close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0)
                close(fd);
        });
    std::atomic<int> slow_cut{0};
    for (int s = 0; s < 8; s++)
        threads.emplace_back([&] {
            while (!done) {
                int fd = connect_to(web->port());
                send_all(fd, "GET /api/state HTTP/1.1\r\n");
                while (!done && send_all(fd, "X") == 1 && !closed_by_server(fd, 50))
                    ;
                slow_cut++;
                close(fd);
            }
        });
    for (int c = 0; c < kClients; c++)
        threads[size_t(c)].join();
    done = true;
    for (size_t t = kClients; t < threads.size(); t++)
        threads[t].join();
    std::vector<double> all;
    for (auto &t : times)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    long rss1 = rss_kib();
    std::printf("soak: %zu requests from %d clients beside 8 slow ones (cut off %d times): "
                "answer median %.2f ms, p95 %.2f ms, max %.2f ms; memory %ld -> %ld KiB\n",
                all.size(), kClients, slow_cut.load(), all[all.size() / 2],
                all[all.size() * 95 / 100], all.back(), rss0, rss1);
    EXPECT_EQ(ok, kClients * kEach) << "every request of the steady clients answered 200";
    EXPECT_GT(slow_cut, 0);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer holds freed memory back for a while
    EXPECT_LT(rss1 - rss0, 200 * 1024);
#endif
}

} // namespace
