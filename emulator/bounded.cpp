#include "bounded.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace emu
{
namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 100; // the longest a wait goes without looking at halt

// How the connection in hand on this thread is taken: served, refused with
// an answer (on the refusals' thread), or closed at once (when that thread
// is behind, so that refused connections never pile up).
enum class Take { Serve, Refuse, Drop };
thread_local Take t_take = Take::Serve;

int ms_left(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

// Waits for the socket to be readable (events POLLIN) or writable until the
// deadline, looking at halted every slice. False on time-out or halt.
bool wait_for(int fd, short events, Clock::time_point deadline, const std::atomic<bool> &halted)
{
    for (;;) {
        if (halted)
            return false;
        int left = ms_left(deadline);
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, left < kSliceMs ? left : kSliceMs);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (r == 0 && left <= kSliceMs)
            return false;
    }
}

std::string address_of(const sockaddr_storage &a, int *port)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        *port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        *port = ntohs(v6.sin6_port);
    }
    return text;
}

// A connection's bytes, read with the caps and the deadline of the request
// in hand (begin() starts one) and written with a time-out.
class GuardedStream : public httplib::Stream
{
  public:
    GuardedStream(int fd, const Limits &limits, const std::atomic<bool> &halted)
        : fd_(fd), limits_(limits), halted_(halted)
    {
    }
    // Waits for the next request; false when none comes in time.
    bool next_request()
    {
        if (pos_ == len_ && !wait_for(fd_, POLLIN, after(limits_.idle_ms), halted_))
            return false;
        deadline_ = after(limits_.request_ms);
        in_header_ = true;
        header_bytes_ = header_lines_ = body_bytes_ = 0;
        line_empty_ = true;
        return true;
    }
    bool is_readable() const override
    {
        return pos_ < len_ || wait_for(fd_, POLLIN, deadline_, halted_);
    }
    bool is_writable() const override
    {
        return wait_for(fd_, POLLOUT, after(limits_.write_ms), halted_);
    }
    // A read that fails (end, time-out, cap) ends the connection after the
    // answer: what follows could not be told from a next request.
    bool failed() const
    {
        return failed_;
    }
    ssize_t read(char *ptr, size_t size) override
    {
        if (pos_ == len_ && !fill())
            return fail();
        size_t n = std::min(size, len_ - pos_);
        if (in_header_)
            n = scan_header(n);
        else if ((body_bytes_ += n) > limits_.body_bytes)
            return fail();
        if (n == 0)
            return fail();
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        Clock::time_point deadline = after(limits_.write_ms);
        size_t sent = 0;
        while (sent < size) {
            if (!wait_for(fd_, POLLOUT, deadline, halted_))
                return -1;
            ssize_t n = send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return -1;
            sent += n > 0 ? size_t(n) : 0;
        }
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        port = 0;
        ip = getpeername(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0 ? address_of(a, &port)
                                                                           : "";
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        port = 0;
        ip = getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0 ? address_of(a, &port)
                                                                           : "";
    }
    socket_t socket() const override
    {
        return fd_;
    }

  private:
    ssize_t fail()
    {
        failed_ = true;
        return -1;
    }
    static Clock::time_point after(int ms)
    {
        return Clock::now() + std::chrono::milliseconds(ms);
    }
    bool fill()
    {
        if (!wait_for(fd_, POLLIN, deadline_, halted_))
            return false;
        ssize_t n = recv(fd_, buffer_, sizeof buffer_, 0);
        if (n <= 0)
            return false;
        pos_ = 0;
        len_ = size_t(n);
        return true;
    }
    // How many of the next n bytes the header may still take: up to its
    // end (the empty line) and within its caps; 0 past a cap.
    size_t scan_header(size_t n)
    {
        for (size_t k = 0; k < n; k++) {
            char c = buffer_[pos_ + k];
            if (++header_bytes_ > limits_.header_bytes)
                return k;
            if (c == '\n') {
                if (line_empty_) {
                    in_header_ = false;
                    return k + 1;
                }
                if (++header_lines_ > limits_.header_lines)
                    return k;
                line_empty_ = true;
            } else if (c != '\r') {
                line_empty_ = false;
            }
        }
        return n;
    }

    int fd_;
    const Limits &limits_;
    const std::atomic<bool> &halted_;
    char buffer_[4096];
    size_t pos_ = 0, len_ = 0;
    Clock::time_point deadline_ = Clock::now();
    bool in_header_ = true, line_empty_ = true, failed_ = false;
    size_t header_bytes_ = 0, header_lines_ = 0, body_bytes_ = 0;
};

// The workers: a connection is served at once or refused at once, never
// left waiting for a worker. Refusals take a thread of their own.
class Workers : public httplib::TaskQueue
{
  public:
    Workers(int n, int refusals_queued)
        : n_(n), queued_(refusals_queued), pool_(size_t(n)), refusals_(1)
    {
    }
    void enqueue(std::function<void()> fn) override
    {
        if (busy_.fetch_add(1) >= n_) {
            busy_--;
            if (refusing_.fetch_add(1) >= queued_) {
                refusing_--;
                t_take = Take::Drop;
                fn();
                t_take = Take::Serve;
                return;
            }
            refusals_.enqueue([this, fn] {
                t_take = Take::Refuse;
                fn();
                t_take = Take::Serve;
                refusing_--;
            });
            return;
        }
        pool_.enqueue([this, fn] {
            fn();
            busy_--;
        });
    }
    void shutdown() override
    {
        pool_.shutdown();
        refusals_.shutdown();
    }

  private:
    int n_, queued_;
    std::atomic<int> busy_{0}, refusing_{0};
    httplib::ThreadPool pool_, refusals_;
};

void close_socket(int fd)
{
    shutdown(fd, SHUT_WR);
    // What the client still sends is read away briefly, so that the close
    // does not reset the connection before the answer is read.
    char drain[4096];
    for (int i = 0; i < 4; i++) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 25) <= 0 || recv(fd, drain, sizeof drain, 0) <= 0)
            break;
    }
    close(fd);
}

} // namespace

BoundedServer::BoundedServer(const Limits &limits) : limits_(limits)
{
    int workers = limits_.workers, queued = limits_.refusals_queued;
    set_keep_alive_max_count(limits_.requests_per_connection);
    set_keep_alive_timeout(std::max(1, limits_.idle_ms / 1000));
    new_task_queue = [workers, queued] { return new Workers(workers, queued); };
    set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

void BoundedServer::halt()
{
    halted_ = true;
    stop();
}

void BoundedServer::refuse(socket_t sock)
{
    refused_++;
    std::string why = "refused: " + std::to_string(limits_.workers) +
                      " connections are open already; try again when one closes\n";
    std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; "
                         "charset=utf-8\r\nConnection: close\r\nRetry-After: 1\r\n"
                         "Content-Length: " +
                         std::to_string(why.size()) + "\r\n\r\n" + why;
    Limits quick = limits_;
    quick.write_ms = 200;
    GuardedStream(sock, quick, halted_).write(answer.data(), answer.size());
}

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (t_take == Take::Drop) {
        refused_++;
        close(sock);
        return true;
    }
    if (t_take == Take::Refuse) {
        refuse(sock);
        close_socket(sock);
        return true;
    }
    GuardedStream stream(sock, limits_, halted_);
    bool ok = true;
    for (size_t n = limits_.requests_per_connection; n > 0 && !halted_; n--) {
        if (!stream.next_request())
            break;
        bool closed = false;
        ok = process_request(stream, n == 1, closed,
                             [](httplib::Request &req) { req.ranges.clear(); });
        if (!ok || closed || stream.failed())
            break;
    }
    close_socket(sock);
    return ok;
}

} // namespace emu
