// The emulator's HTTP server, on Boost.Beast, with every bound one of its
// own settings:
//   - a request's header is capped in bytes and lines and its body in bytes,
//     chunked ones included; past a cap the request is answered 400 and the
//     connection closed;
//   - a request has a deadline for arriving whole from its first byte, an
//     open connection a time-out for its next request, and every write of an
//     answer a deadline of its own: a client that sends too slowly, sends
//     nothing or stops reading is cut off (one that stops reading by a reset,
//     since what it has not read can never be delivered);
//   - framing is strict: one Content-Length of digits only, or one
//     Transfer-Encoding that is exactly "chunked", never both; one Host (HTTP/1.1
//     requires it) and at most one Origin. Anything else is answered 400 and
//     the connection closed, so that no two readers of the same bytes can
//     disagree on where a request ends;
//   - connections are capped at the number of workers; one more is answered
//     503 with why, by a thread of its own, and closed (closed at once while
//     that thread has refusals_queued waiting);
//   - halt() ends every wait at once.
// Answers are never compressed and Range headers are ignored (every answer
// is whole); TCP_NODELAY is set, and the listening socket is not shared with
// another server on the same port (no SO_REUSEPORT).
#ifndef KESMOR_EMULATOR_BOUNDED_H
#define KESMOR_EMULATOR_BOUNDED_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace emu
{

struct Limits {
    size_t header_bytes = 16 * 1024; // request line and header lines
    size_t header_lines = 64;
    size_t body_bytes = 1024 * 1024; // the largest body, chunked or not
    int request_ms = 5000;           // from a request's first byte to its end
    int idle_ms = 2000;              // an open connection's wait for a request
    int write_ms = 5000;             // one write of an answer (or of one event)
    int workers = 32;                // connections served at once
    int refusals_queued = 64;        // refusals waiting; beyond, closed at once
    size_t requests_per_connection = 100;
};

// A request as the handler sees it, its framing already checked.
struct HttpRequest {
    std::string method, path, query; // the target split at its '?'
    std::string host, origin;        // empty when absent
    std::string body;
    bool has_param(const std::string &name) const; // name or name=... in the query
};

// An answer: a whole body, or (when next is set) a stream sent chunked
// after the head, one chunk per call of next until it returns false. The
// answer, and what next holds, lives until the stream ends or the
// connection is cut.
struct HttpAnswer {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::function<bool(std::string *chunk)> next;
};

using HttpHandler = std::function<HttpAnswer(const HttpRequest &)>;

class BoundedServer
{
  public:
    BoundedServer(const Limits &limits, HttpHandler handler);
    ~BoundedServer();
    BoundedServer(const BoundedServer &) = delete;
    BoundedServer &operator=(const BoundedServer &) = delete;
    // Listens on address:port (port 0: a free one); the port, or 0 with
    // *error telling why.
    int bind(const std::string &address, int port, std::string *error);
    // Serves until halt(); returns at once when halt() came first, and only
    // after every connection has ended.
    void serve();
    // Ends every connection's wait and the listening; serve returns soon.
    void halt();
    uint64_t refused() const // connections answered 503 or closed at once
    {
        return refused_;
    }
    const Limits &limits() const
    {
        return limits_;
    }

    struct Connection;

  private:
    void serve_connection(int fd);
    void refusals();
    void end_connection();

    Limits limits_;
    HttpHandler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1}; // halt() writes to wake_[1]
    bool v6_ = false;
    std::atomic<bool> halted_{false};
    std::atomic<uint64_t> refused_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    int serving_ = 0;                   // connection threads alive
    std::set<Connection *> open_;       // their connections, for halt()
    std::vector<int> refusals_waiting_; // sockets to answer 503
    std::thread refuser_;
};

} // namespace emu

#endif
