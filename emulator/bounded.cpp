/*
 * Accepts TCP connections on one listening socket and answers HTTP requests on them, with one
 * detached thread per served connection. serve() polls the listener and a wake pipe, then hands a
 * new socket to serve_connection() or, when the workers are all busy, to the queue that refusals()
 * empties. mutex_ guards serving_, open_ and refusals_waiting_, and changed_ tells waiting threads
 * that one of them or halted_ has changed. Call bind() before serve(); halt() may come from
 * another thread. The threads use the server object itself, so it must outlive serve(), which
 * returns only once serving_ is back to 0.
 */
#include "bounded.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace emu
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// One connection: its socket on an I/O context of its own, which its
// thread runs for one operation at a time; halt() posts the socket's close
// to it, which ends the operation in hand or the next one at once.
struct BoundedServer::Connection {
    asio::io_context io{1};
    beast::tcp_stream stream{io};
};

namespace
{

using Clock = std::chrono::steady_clock;
using Connection = BoundedServer::Connection;

// Runs one asynchronous operation, started by start(handler), to its end.
template <class Start> beast::error_code run(Connection &c, Start start)
{
    // This value stays if the handler is never called, so an operation that did not finish counts
    // as ended, not as a success.
    beast::error_code result = asio::error::operation_aborted;
    start([&result](beast::error_code ec, size_t) { result = ec; });
    // A context that has run out of work is stopped, and run() would then return at once;
    // restart() lets it serve the next operation. A close posted by halt() between two operations
    // stays queued and is carried out here.
    c.io.restart();
    c.io.run();
    return result;
}

// The socket's end as seen by the peer: an orderly close, after what the
// client still sends has been read away briefly (so that the close does not
// reset the connection before the answer is read); or a reset at once, for
// a peer that does not read.
void close_socket(int fd, bool reset)
{
    if (reset) {
        // Linger on with a time of 0 makes close() drop unsent data and send a reset.
        linger now{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(fd);
        return;
    }
    // Takes back the zero linger that serve() set on the socket; with it still on, the close below
    // would discard an answer not yet delivered.
    linger orderly{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &orderly, sizeof orderly);
    shutdown(fd, SHUT_WR);
    char drain[4096];
    // At most four reads of 4096 bytes, each after a wait of up to 25 ms: a client that keeps
    // sending holds the thread for about 100 ms and no longer.
    for (int i = 0; i < 4; i++) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 25) <= 0 || recv(fd, drain, sizeof drain, 0) <= 0)
            break;
    }
    close(fd);
}

// Sends all of text before the deadline; false when it could not.
bool send_before(int fd, const std::string &text, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // Worked out anew on each pass, so that many small partial sends share one deadline. The
        // count is rounded down: with less than 1 ms left it is 0 and the send is given up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLOUT, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            return false;
        // MSG_DONTWAIT keeps a full socket buffer from blocking past the deadline, and
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process.
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        sent += n > 0 ? size_t(n) : 0;
    }
    return true;
}

// An empty text is no number, and neither is one with a sign or a space: "42" and "007" pass,
// "+42" does not.
bool digits(beast::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Why the request's framing or its naming of the server is refused; empty
// when it is sound. What the parser already refuses (a Content-Length that
// is not a number or differs from another, one beside a Transfer-Encoding)
// is checked here too, so that the rule does not depend on its version.
template <class Fields> std::string unsound(const http::request<Fields> &req, size_t max_lines)
{
    // Fields are counted by walking them all, since a lookup by name would show just the first of
    // two. A bad value is only noted in why and returned at the end, so a wrong count is reported
    // before it.
    size_t lines = 0, lengths = 0, codings = 0, hosts = 0, origins = 0;
    std::string why;
    for (const auto &f : req) {
        lines++;
        if (f.name() == http::field::content_length) {
            lengths++;
            if (!digits(f.value()))
                why = "the Content-Length is not a number";
        } else if (f.name() == http::field::transfer_encoding) {
            codings++;
            if (!beast::iequals(f.value(), "chunked"))
                why = "the only Transfer-Encoding taken is chunked";
        } else if (f.name() == http::field::host) {
            hosts++;
        } else if (f.name() == http::field::origin) {
            origins++;
        }
    }
    if (lines > max_lines)
        return "the request has more than " + std::to_string(max_lines) + " header lines";
    if (lengths > 1)
        return "more than one Content-Length";
    if (codings > 1)
        return "more than one Transfer-Encoding";
    if (lengths && codings)
        return "a Content-Length beside a Transfer-Encoding";
    // A request of HTTP/1.0 (version 10) may come without a Host; from 11 on it is refused. Two
    // are refused in either version.
    if (hosts > 1 || (hosts == 0 && req.version() >= 11))
        return hosts ? "more than one Host" : "no Host";
    if (origins > 1)
        return "more than one Origin";
    if (req.target().empty() || req.target()[0] != '/')
        return "the request's target is not a path";
    return why;
}

std::string refusal_of(const beast::error_code &ec)
{
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return "the request's header is too large";
    if (ec == http::error::body_limit)
        return "the request is too large";
    return "a malformed request (" + ec.message() + ")";
}

// The read ended without a request to answer: time-out, closed or halted.
bool gone(const beast::error_code &ec)
{
    // For these the connection is dropped without an answer. After a time-out the stream has
    // closed the socket already, so there is nothing left to write to.
    return ec == beast::error::timeout || ec == http::error::end_of_stream ||
           ec == http::error::partial_message || ec == asio::error::eof ||
           ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
           ec == asio::error::bad_descriptor;
}

HttpAnswer refused_with(const std::string &why)
{
    HttpAnswer a;
    a.status = 400;
    a.body = "refused: " + why;
    return a;
}

} // namespace

bool HttpRequest::has_param(const std::string &name) const
{
    // Compares whole parts between '&' signs, without percent-decoding. For "a=1&b" and the name
    // "b", the part "a=1" fails, at becomes 4 and "b" matches. The name "a" does not match "ab=1",
    // because the '=' is compared too.
    for (size_t at = 0; at <= query.size();) {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        std::string part = query.substr(at, end - at);
        if (part == name || part.compare(0, name.size() + 1, name + "=") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

BoundedServer::BoundedServer(const Limits &limits, HttpHandler handler)
    : limits_(limits), handler_(std::move(handler))
{
    // Non-blocking, so that halt() can be called any number of times: nothing reads the pipe, and
    // a write to a full one must not hang.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

BoundedServer::~BoundedServer()
{
    // The refuser has to be told to stop before it is joined, and the pipe is closed last because
    // halt() writes to it.
    halt();
    if (refuser_.joinable())
        refuser_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
}

int BoundedServer::bind(const std::string &address, int port, std::string *error)
{
    sockaddr_storage at{};
    socklen_t length = 0;
    std::string name = address;
    // Takes the brackets off an IPv6 address as a URL writes it: "[::1]" becomes "::1".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    // Two views of the same storage; the one whose address parses sets the family, and v6_
    // remembers which to use from then on.
    auto &v4 = reinterpret_cast<sockaddr_in &>(at);
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(at);
    if (inet_pton(AF_INET, name.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(uint16_t(port));
        length = sizeof v4;
    } else if (inet_pton(AF_INET6, name.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(uint16_t(port));
        length = sizeof v6;
        v6_ = true;
    } else {
        *error = "\"" + address + "\" is not an IPv4 or IPv6 address";
        return 0;
    }
    int fd = socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&at), length) != 0 || listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
        *error = std::strerror(errno);
        // The error text is taken first, since close() may change errno.
        if (fd >= 0)
            close(fd);
        return 0;
    }
    listener_ = fd;
    // getsockname() has overwritten the address with the one really bound, so port 0 comes back as
    // the port the system chose.
    return ntohs(v6_ ? v6.sin6_port : v4.sin_port);
}

void BoundedServer::serve()
{
    if (listener_ < 0 || halted_)
        return;
    refuser_ = std::thread([this] { refusals(); });
    for (;;) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        // The wake byte is never read, so the pipe stays readable once halt() has written to it.
        if (halted_ || p[1].revents)
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A connection that ends by a time-out or a halt (the socket closed
        // in the I/O context) is reset: an answer it has not read would
        // otherwise keep the socket for minutes. An orderly end clears it.
        int yes = 1;
        linger now{1, 0};
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        // Held across the thread's start and the count: a connection that ends at once waits for
        // the mutex in end_connection(), so serving_ cannot be lowered before it is raised. With
        // 32 workers, the connection that finds serving_ at 31 is served and the next one goes to
        // the refuser.
        std::lock_guard<std::mutex> hold(mutex_);
        if (serving_ < limits_.workers) {
            try {
                // Detached, so finished threads need no joining; serving_ is what serve() waits on
                // instead. It is raised after the start, so a failed start leaves it as it was.
                std::thread([this, fd] { serve_connection(fd); }).detach();
                serving_++;
            } catch (const std::system_error &) { // no thread to be had
                refused_++;
                close(fd);
            }
        } else if (int(refusals_waiting_.size()) < limits_.refusals_queued) {
            refused_++;
            refusals_waiting_.push_back(fd);
            changed_.notify_all();
        } else {
            refused_++;
            close(fd);
        }
    }
    close(listener_);
    listener_ = -1;
    // The loop can also end by an error of poll(); this makes sure the connections and the refuser
    // are told to stop in that case too.
    halt();
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return serving_ == 0; });
    // The refuser needs the mutex to empty its queue and return, so joining it with the lock held
    // would deadlock.
    hold.unlock();
    refuser_.join();
}

void BoundedServer::halt()
{
    // Set before the pipe is written and the mutex taken, so that whoever is woken finds it true.
    halted_ = true;
    if (wake_[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake_[1], &byte, 1);
        (void)ignored;
    }
    // A connection leaves open_ under this mutex before it is destroyed, so the pointers stay
    // valid while the loop posts to them. The close is posted because the socket belongs to the
    // thread running its context.
    std::lock_guard<std::mutex> hold(mutex_);
    for (Connection *c : open_)
        asio::post(c->io, [c] {
            beast::error_code ignored;
            c->stream.socket().close(ignored);
        });
    // Notified under the mutex, so the refuser cannot miss it between testing halted_ and going to
    // sleep.
    changed_.notify_all();
}

void BoundedServer::refusals()
{
    std::string why = "refused: " + std::to_string(limits_.workers) +
                      " connections are open already; try again when one closes\n";
    std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; "
                         "charset=utf-8\r\nConnection: close\r\nRetry-After: 1\r\n"
                         "Content-Length: " +
                         std::to_string(why.size()) + "\r\n\r\n" + why;
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return halted_ || !refusals_waiting_.empty(); });
        // Woken with nothing queued means halted_. Sockets still queued at a halt are first closed
        // below, unanswered.
        if (refusals_waiting_.empty())
            return;
        int fd = refusals_waiting_.front();
        refusals_waiting_.erase(refusals_waiting_.begin());
        if (halted_) {
            close(fd);
            continue;
        }
        // Sending and closing can take some 300 ms for a slow client; without the lock held,
        // serve() can go on accepting and connections can end.
        hold.unlock();
        bool sent = send_before(fd, answer, Clock::now() + std::chrono::milliseconds(200));
        close_socket(fd, !sent);
        hold.lock();
    }
}

void BoundedServer::end_connection()
{
    // The notice goes out under the lock, because the server may be destroyed as soon as serve()
    // sees 0. All waiters are woken, since the refuser waits on the same condition for something
    // else.
    std::lock_guard<std::mutex> hold(mutex_);
    serving_--;
    changed_.notify_all();
}

void BoundedServer::serve_connection(int fd)
{
    bool reset = false;
    {
        Connection c;
        beast::error_code ec;
        // The protocol has to match the family of the listening socket. On failure the descriptor
        // still belongs to this function, which closes it itself.
        c.stream.socket().assign(v6_ ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), fd, ec);
        if (ec) {
            close(fd);
            end_connection();
            return;
        }
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // A halt() that comes later finds the connection here; one that came earlier has
            // already set halted_, which the loop tests before its first wait. Either way no halt
            // is missed.
            open_.insert(&c);
        }
        // The header is held whole in the buffer, which bounds it too.
        const uint32_t header_cap = uint32_t(limits_.header_bytes);
        // By default 16384 + 4096 = 20480 bytes. The extra 4096 is what the first read asks for,
        // so it fits whatever the cap is.
        beast::flat_buffer buffer(header_cap + 4096);
        auto ms = [](int n) { return std::chrono::milliseconds(n); };
        for (size_t n = limits_.requests_per_connection; n > 0 && !halted_; n--) {
            // The wait for a request's first byte, then its deadline.
            if (buffer.size() == 0) {
                // Skipped when the last read already brought bytes of the next request: these
                // count as its start, and waiting for more could time out on a complete request.
                c.stream.expires_after(ms(limits_.idle_ms));
                ec = run(c, [&](auto done) {
                    c.stream.async_read_some(buffer.prepare(4096),
                                             [&buffer, done](beast::error_code e, size_t got) {
                                                 buffer.commit(got);
                                                 done(e, got);
                                             });
                });
                if (ec || halted_)
                    break;
            }
            // One deadline for header and body together: it is not renewed between the two reads,
            // unless a 100 Continue is sent.
            c.stream.expires_after(ms(limits_.request_ms));
            http::request_parser<http::string_body> parser;
            parser.header_limit(header_cap);
            parser.body_limit(limits_.body_bytes);
            ec =
                run(c, [&](auto done) { http::async_read_header(c.stream, buffer, parser, done); });
            HttpAnswer answer;
            bool last = n == 1;
            if (ec && gone(ec))
                break;
            if (ec) {
                answer = refused_with(refusal_of(ec));
                last = true;
            } else if (std::string why = unsound(parser.get(), limits_.header_lines);
                       !why.empty()) {
                // The body is left unread. Where it ends is uncertain after bad framing, so the
                // connection cannot carry another request.
                answer = refused_with(why);
                last = true;
            } else {
                // A client that asks before sending its body (as curl does
                // for larger ones) is told to go on.
                if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                    static const std::string kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
                    c.stream.expires_after(ms(limits_.write_ms));
                    ec = run(c, [&](auto done) {
                        asio::async_write(c.stream, asio::buffer(kGoOn), done);
                    });
                    if (ec) {
                        // A client that does not take even these few bytes is not reading, so an
                        // orderly close would be wasted on it.
                        reset = true;
                        break;
                    }
                    // The body gets a full request_ms of its own, since the client was waiting for
                    // the go-ahead until now.
                    c.stream.expires_after(ms(limits_.request_ms));
                }
                // Goes on with the same parser and buffer, so body bytes that came along with the
                // header are used first.
                ec = run(c, [&](auto done) { http::async_read(c.stream, buffer, parser, done); });
                if (ec && gone(ec))
                    break;
                if (ec) {
                    answer = refused_with(refusal_of(ec));
                    last = true;
                } else {
                    auto &req = parser.get();
                    HttpRequest r;
                    r.method = std::string(req.method_string());
                    std::string target(req.target());
                    // Only the first '?' splits: "/a?b?c" gives the path "/a" and the query "b?c".
                    // Without one, substr(0, npos) takes the whole target.
                    size_t q = target.find('?');
                    r.path = target.substr(0, q);
                    r.query = q == std::string::npos ? "" : target.substr(q + 1);
                    r.host = std::string(req[http::field::host]);
                    r.origin = std::string(req[http::field::origin]);
                    r.body = std::move(req.body());
                    // keep_alive() is false for "Connection: close" and for HTTP/1.0 unless the
                    // client asked to stay.
                    last = last || !req.keep_alive();
                    // An exception leaving a detached thread would end the whole process. The
                    // handler runs without the mutex, on several connection threads at once, so it
                    // must guard its own shared data.
                    try {
                        answer = handler_(r);
                    } catch (const std::exception &e) {
                        answer = HttpAnswer();
                        answer.status = 500;
                        answer.body = std::string("the server failed: ") + e.what();
                        last = true;
                    }
                }
            }
            if (halted_)
                break;
            if (!answer.next) {
                http::response<http::string_body> res{http::status(answer.status), 11};
                res.set(http::field::content_type, answer.type);
                // set() replaces a field of the same name, so a Content-Type among the headers
                // wins over type.
                for (const auto &h : answer.headers)
                    res.set(h.first, h.second);
                res.body() = std::move(answer.body);
                res.keep_alive(!last);
                // Sets the Content-Length from the body, so it has to come after the body is in
                // place.
                res.prepare_payload();
                c.stream.expires_after(ms(limits_.write_ms));
                ec = run(c, [&](auto done) { http::async_write(c.stream, res, done); });
                reset = bool(ec);
                if (ec || last)
                    break;
                continue;
            }
            // A stream: the head, then a chunk per call, each within the
            // write deadline; the connection ends with it.
            http::response<http::empty_body> res{http::status(answer.status), 11};
            res.set(http::field::content_type, answer.type);
            for (const auto &h : answer.headers)
                res.set(h.first, h.second);
            res.chunked(true);
            res.keep_alive(false);
            http::response_serializer<http::empty_body> head{res};
            c.stream.expires_after(ms(limits_.write_ms));
            ec = run(c, [&](auto done) { http::async_write_header(c.stream, head, done); });
            std::string chunk;
            // The order of the tests matters: after a failed write or a halt, next is not called
            // again.
            while (!ec && !halted_ && answer.next(&chunk)) {
                // A chunk of length 0 is how chunked coding marks the end, so an empty one must
                // not be sent. A stream with nothing to say can return it to have halted_ looked
                // at again.
                if (chunk.empty())
                    continue;
                c.stream.expires_after(ms(limits_.write_ms));
                ec = run(c, [&](auto done) {
                    asio::async_write(c.stream, http::make_chunk(asio::buffer(chunk)), done);
                });
            }
            // The closing chunk is sent only when next ended the stream itself; without it, the
            // client can tell that the answer was cut off.
            if (!ec && !halted_) {
                c.stream.expires_after(ms(limits_.write_ms));
                ec = run(c, [&](auto done) {
                    asio::async_write(c.stream, http::make_chunk_last(), done);
                });
            }
            reset = bool(ec);
            break;
        }
        {
            // Must come before the socket is released and c is destroyed, or halt() could post to
            // a connection that is gone.
            std::lock_guard<std::mutex> hold(mutex_);
            open_.erase(&c);
        }
        // The socket is handed back from the I/O context and closed here,
        // as the peer should see it.
        beast::error_code ignored;
        // Already closed after a time-out or a halt, and then the zero linger from serve() has
        // reset it.
        if (c.stream.socket().is_open()) {
            int own = c.stream.socket().release(ignored);
            if (!ignored)
                close_socket(own, reset);
        }
    }
    // Outside the block, so that c is destroyed before serving_ can reach 0 and let serve()
    // return.
    end_connection();
}

} // namespace emu
