// The server under hostile clients, over raw sockets on 127.0.0.1: every
// request that is too large, too slow or one too many gets a bounded, clear
// answer, the server can always be stopped within a second, and a taken port
// is refused. The soak test prints memory and answer times.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bounded.h"
#include "emulator.h"
#include "web.h"

namespace
{

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int connect_to(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends all it can of text (stopping when the server no longer takes it);
// the bytes sent.
size_t send_all(int fd, const std::string &text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    return sent;
}

// What the server sends until it closes or wait_ms pass.
std::string read_answer(int fd, int wait_ms)
{
    std::string got;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    char buffer[65536];
    for (;;) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Whether the server has closed the connection (within wait_ms), what it
// sent before read away.
bool closed_by_server(int fd, int wait_ms)
{
    char buffer[65536];
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left < 0 ? 0 : left) != 1)
            return false;
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return n == 0 || errno == ECONNRESET;
    }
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
        server = std::thread([this] { web->serve(); });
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
    // One request on a connection of its own; the whole answer.
    std::string ask(const std::string &text, int wait_ms = 2000)
    {
        int fd = connect_to(web->port());
        send_all(fd, text);
        std::string got = read_answer(fd, wait_ms);
        close(fd);
        return got;
    }

    emu::Limits limits;
    emu::Emulator emulator;
    std::unique_ptr<emu::Web> web;
    std::thread server;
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
        std::string got = read_answer(fd, 2000);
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
    got = ask(request("POST /api/key HTTP/1.1\r\n", "Right"));
    EXPECT_NE(got.find("200 OK"), std::string::npos) << "the server still answers: " << got;
}

TEST_F(Bounds, ManyRangesGetTheWholeScreenOnce)
{
    serve();
    std::string ranges = "bytes=0-";
    while (ranges.size() < 7000)
        ranges += ",0-";
    std::string got = ask(request("GET /screen.png HTTP/1.1\r\nRange: " + ranges + "\r\n"));
    ASSERT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got.substr(0, 200);
    size_t body = got.find("\r\n\r\n") + 4;
    EXPECT_EQ(got.size() - body, emulator.snapshot().png->size()) << "the PNG, once";
    EXPECT_NE(got.find("X-Frame-Options: DENY"), std::string::npos);
    EXPECT_NE(got.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
}

TEST_F(Bounds, SlowAndSilentClientsAreCutOff)
{
    serve();
    // One header line every 200 ms: the request is not whole after its
    // second, and the connection ends.
    int slow = connect_to(web->port());
    Clock::time_point t0 = Clock::now();
    bool cut = false;
    send_all(slow, "GET /api/state HTTP/1.1\r\n");
    for (int i = 0; i < 30 && !cut; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cut = send_all(slow, "X-Slow: 1\r\n") == 0 || closed_by_server(slow, 0);
    }
    close(slow);
    EXPECT_TRUE(cut) << "a client trickling a header line at a time keeps its worker";
    EXPECT_LT(ms_since(t0), 3000);
    // A client that opens and sends nothing is let go after the idle time.
    int silent = connect_to(web->port());
    EXPECT_TRUE(closed_by_server(silent, 3000)) << "a silent connection kept";
    close(silent);
}

TEST_F(Bounds, OneConnectionTooManyIsRefusedWithWhy)
{
    serve();
    std::vector<int> idle;
    for (int i = 0; i < limits.workers; i++)
        idle.push_back(connect_to(web->port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string got = ask(request("GET /api/state HTTP/1.1\r\n"), 1000);
    EXPECT_EQ(got.compare(0, 12, "HTTP/1.1 503"), 0) << got;
    EXPECT_NE(got.find("6 connections are open already"), std::string::npos) << got;
    EXPECT_EQ(web->refused(), 1u);
    // A flood beyond the cap: every one is closed soon, answered or not, so
    // that refused connections never pile up.
    std::vector<int> flood;
    for (int i = 0; i < 200; i++)
        flood.push_back(connect_to(web->port()));
    Clock::time_point flooded = Clock::now();
    int closed = 0;
    for (int fd : flood) {
        closed += closed_by_server(fd, 3000 - int(ms_since(flooded)));
        close(fd);
    }
    std::printf("a flood of 200 closed in %.0f ms\n", ms_since(flooded));
    EXPECT_EQ(closed, 200) << "every one closed within 3 s";
    EXPECT_GT(web->refused(), 100u) << "(the idle ones time out meanwhile, and free workers)";
    for (int fd : idle)
        close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    got = ask(request("GET /api/state HTTP/1.1\r\n"));
    EXPECT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got.substr(0, 80);
}

// Answers on a kept-alive connection are sent at once (TCP_NODELAY): with
// Nagle's algorithm each waited for the client's delayed ACK, about 40 ms.
TEST_F(Bounds, KeptAliveAnswersAreNotHeldBack)
{
    serve();
    int fd = connect_to(web->port());
    Clock::time_point t0 = Clock::now();
    const int kRequests = 20;
    for (int i = 0; i < kRequests; i++) {
        send_all(fd, request("GET /api/state HTTP/1.1\r\n"));
        std::string got;
        char buffer[65536];
        while (got.find("\"settings\"") == std::string::npos || got.back() != '}')
            if (ssize_t n = recv(fd, buffer, sizeof buffer, 0); n > 0)
                got.append(buffer, size_t(n));
            else
                break;
        ASSERT_EQ(got.compare(0, 15, "HTTP/1.1 200 OK"), 0) << got.substr(0, 80);
    }
    double ms = ms_since(t0);
    close(fd);
    std::printf("%d answers on one connection in %.1f ms\n", kRequests, ms);
    EXPECT_LT(ms, kRequests * 20.0) << "answers held back by Nagle's algorithm";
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
        for (int wait = 0; wait < 200 && !returned; wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned) {
            quick.stop(); // let the thread end, then fail
            serving.join();
            FAIL() << "serve did not return after stop, trial " << i;
        }
        serving.join();
    }
}

// Stopped with clients in every state: idle, sending slowly, watching the
// event stream, and keys waiting on the application thread.
TEST_F(Bounds, StopEndsEveryWaitWithinASecond)
{
    limits.request_ms = 60000;
    limits.idle_ms = 60000;
    limits.workers = 32;
    serve();
    std::vector<int> fds;
    fds.push_back(connect_to(web->port()));
    fds.push_back(connect_to(web->port()));
    send_all(fds.back(), "GET /api/state HTTP/1.1\r\n");
    fds.push_back(connect_to(web->port()));
    send_all(fds.back(), request("GET /events HTTP/1.1\r\n"));
    std::atomic<int> answered{0}, stopping{0};
    const int kKeys = 200;
    std::vector<std::thread> keys;
    for (int i = 0; i < 4; i++)
        keys.emplace_back([&] {
            for (int k = 0; k < kKeys / 4; k++) {
                emu::Outcome o = emulator.key(k % 2 ? "Right" : "Left");
                stopping += !o.ok && o.message == "the emulator is stopping";
                answered++;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Clock::time_point t0 = Clock::now();
    emulator.stop();
    web->stop();
    server.join();
    double ms = ms_since(t0);
    for (int i = 0; i < 50 && answered < kKeys; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(answered, kKeys) << "keys still wait on a stopped emulator";
    for (std::thread &t : keys)
        t.join();
    std::printf("stopped in %.1f ms; %d of %d keys answered 'stopping'\n", ms, stopping.load(),
                kKeys);
    EXPECT_LT(ms, 1000);
    EXPECT_GT(stopping, 0) << "the stop came after every key: no queued job was seen";
    for (int fd : fds)
        close(fd);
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
    EXPECT_LT(all.back(), 2000) << "no request waited behind the slow clients";
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer holds freed memory back for a while
    EXPECT_LT(rss1 - rss0, 200 * 1024);
#endif
}

} // namespace
