// A small HTTP client over raw sockets on 127.0.0.1 for the server's tests:
// the bytes sent are exactly the test's, and what comes back is read as it
// comes. Every wait has a deadline that only ends a hung test.
#ifndef KESMOR_EMULATOR_TEST_HTTP_CLIENT_H
#define KESMOR_EMULATOR_TEST_HTTP_CLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace test_http
{

using Clock = std::chrono::steady_clock;
constexpr int kHungMs = 30000; // ends only a test that hangs

inline int ms_left(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// A connection to the port; receive_buffer > 0 sets the socket's receive
// buffer first (a client that reads little). -1 with errno set when the
// connection cannot be made.
inline int connect_to(int port, int receive_buffer = 0)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        int why = errno; // kept for the caller's message
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

// Sends all it can of text (stopping when the server no longer takes it);
// the bytes sent.
inline size_t send_all(int fd, const std::string &text)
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

// What the server sends until it closes (or wait_ms pass).
// What arrives on fd until done(what arrived) holds, the peer closes or
// wait_ms pass.
template <typename Done> inline std::string read_until(int fd, Done done, int wait_ms = kHungMs)
{
    std::string got;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    char buffer[65536];
    while (!done(got)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms_left(end)) <= 0)
            break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

inline std::string read_to_close(int fd, int wait_ms = kHungMs)
{
    return read_until(
        fd, [](const std::string &) { return false; }, wait_ms);
}

// Whether the server has closed the connection within wait_ms, what it sent
// before read away.
inline bool closed_by_server(int fd, int wait_ms = kHungMs)
{
    char buffer[65536];
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms_left(end)) != 1)
            return false;
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return n == 0 || errno == ECONNRESET;
    }
}

// The end of one answer with a Content-Length in text, or npos while it is
// not all there.
inline size_t answer_end(const std::string &text)
{
    size_t head = text.find("\r\n\r\n");
    if (head == std::string::npos)
        return std::string::npos;
    size_t at = text.find("Content-Length: ");
    size_t length = at < head ? std::stoul(text.substr(at + 16)) : 0;
    return text.size() >= head + 4 + length ? head + 4 + length : std::string::npos;
}

struct Reply {
    int status = 0; // 0: no answer
    std::map<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string &name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

inline Reply parse(const std::string &text)
{
    Reply r;
    size_t head = text.find("\r\n\r\n");
    if (text.compare(0, 9, "HTTP/1.1 ") != 0 || head == std::string::npos)
        return r;
    r.status = std::stoi(text.substr(9, 3));
    for (size_t at = text.find("\r\n") + 2; at < head;) {
        size_t end = text.find("\r\n", at);
        size_t colon = text.find(':', at);
        if (colon < end)
            r.headers[text.substr(at, colon - at)] = text.substr(colon + 2, end - colon - 2);
        at = end + 2;
    }
    r.body = text.substr(head + 4);
    return r;
}

// One request on a connection of its own, closed after the answer.
inline Reply fetch(int port, const std::string &method, const std::string &path,
                   const std::string &body = "",
                   const std::vector<std::pair<std::string, std::string>> &headers = {})
{
    std::string text = method + " " + path + " HTTP/1.1\r\n";
    bool host = false;
    for (const auto &h : headers) {
        text += h.first + ": " + h.second + "\r\n";
        host = host || h.first == "Host";
    }
    if (!host)
        text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (method == "POST")
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n" + body;
    int fd = connect_to(port);
    if (fd < 0)
        return {};
    // Sent while the answer is read: a server may answer (and close) before
    // a large body is all sent.
    std::string got;
    size_t sent = 0;
    char buffer[65536];
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(kHungMs);
    for (;;) {
        pollfd p{fd, short(POLLIN | (sent < text.size() ? POLLOUT : 0)), 0};
        if (poll(&p, 1, ms_left(end)) <= 0)
            break;
        if (p.revents & POLLIN) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        } else if (p.revents & POLLOUT) {
            ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                sent = text.size();
            else
                sent += size_t(n);
        } else {
            break;
        }
    }
    close(fd);
    return parse(got);
}

} // namespace test_http

#endif
