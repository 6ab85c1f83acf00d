// The emulator's HTTP side: the page's own files, the state and the screen
// pushed as Server-Sent Events, and one POST per key or control.
//
// Every request is checked before anything runs. Its Host must name this
// server by an address or as localhost, with its port, so that a page of
// another site that has rebound its own name to this address gets 403; a
// POST from a browser must come from this server's own origin (403
// otherwise). Bad input is answered 400 with a message the page shows, and
// nothing changes. Only the page's fixed files are served, never a path
// taken from a request.
#ifndef KESMOR_EMULATOR_WEB_H
#define KESMOR_EMULATOR_WEB_H

#include <cstdint>
#include <memory>
#include <string>

namespace emu
{

class Emulator;
class BoundedServer;
struct Limits;
struct HttpRequest;
struct HttpAnswer;

// Whether a request's Host header names this server (a well-formed IPv4 or
// bracketed IPv6 address, or localhost, with its port), and whether a state-changing request's
// Origin (empty when the request had none) is that same server.
bool host_allowed(const std::string &host, int port);
bool origin_allowed(const std::string &origin, const std::string &host);

class Web
{
  public:
    Web(Emulator &emulator, const std::string &page_dir);
    Web(Emulator &emulator, const std::string &page_dir, const Limits &limits);
    ~Web();
    Web(const Web &) = delete;
    Web &operator=(const Web &) = delete;
    // Binds to address:port (port 0: any free port). False with *error.
    bool bind(const std::string &address, int port, std::string *error);
    int port() const
    {
        return port_;
    }
    void serve(); // until stop()
    // Ends every connection's wait at once (an event stream's at its next
    // event, or when the emulator stops) and the serving.
    void stop();
    uint64_t refused() const; // connections answered 503: too many open

  private:
    HttpAnswer route(const HttpRequest &req);
    Emulator &emulator_;
    std::string page_dir_;
    std::unique_ptr<BoundedServer> server_;
    int port_ = 0;
};

} // namespace emu

#endif
