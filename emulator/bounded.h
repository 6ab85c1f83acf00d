// The HTTP server with the bounds that cpp-httplib leaves open. Every
// connection is read through a stream of its own that
//   - caps a request's header (bytes and lines) and its body, chunked ones
//     included: past a cap the request is answered 400 and the connection
//     closed;
//   - gives a request a deadline for arriving whole from its first byte, and
//     an open connection a time-out for its next request, so that a client
//     that sends too slowly, or not at all, is cut off;
//   - stops within a tenth of a second of halt(), in every wait.
// Connections are capped at the number of workers; one more is answered 503
// with why, by a thread of its own, and closed (closed at once while that
// thread has refusals_queued waiting). Range headers are ignored
// (every answer is whole), TCP_NODELAY is set, and the listening socket is
// not shared with another server on the same port (no SO_REUSEPORT).
#ifndef KESMOR_EMULATOR_BOUNDED_H
#define KESMOR_EMULATOR_BOUNDED_H

#include <httplib.h>

#include <atomic>
#include <cstddef>

namespace emu
{

struct Limits {
    size_t header_bytes = 16 * 1024; // request line and header lines
    size_t header_lines = 64;
    size_t body_bytes = 1024 * 1024 + 16 * 1024; // the largest body and its chunk framing
    int request_ms = 5000;                       // from a request's first byte to its end
    int idle_ms = 2000;                          // an open connection's wait for a request
    int write_ms = 5000;                         // one write of an answer
    int workers = 32;                            // connections served at once
    int refusals_queued = 64;                    // refusals waiting; beyond, closed at once
    size_t requests_per_connection = 100;
};

class BoundedServer : public httplib::Server
{
  public:
    explicit BoundedServer(const Limits &limits);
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

  private:
    bool process_and_close_socket(socket_t sock) override;
    void refuse(socket_t sock);

    Limits limits_;
    std::atomic<bool> halted_{false};
    std::atomic<uint64_t> refused_{0};
};

} // namespace emu

#endif
