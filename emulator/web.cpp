/*
 * Answers the page's HTTP requests by turning them into calls on the emulator. The server hands
 * each request to route(), which checks the Host, then the Origin of anything but a GET, and only
 * then looks at the path; the handler set up in the constructor adds the protective headers to the
 * answer, refusals included. GET reads page files, state, screen and export, and POST passes on
 * keys, controls and settings. An event stream is a callback that remembers the last snapshot sent
 * to its page, and a count shared by the whole process limits how many are open. bind() has to
 * succeed before serve(), because the Host check uses the port it finds.
 */
#include "web.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bounded.h"
#include "emulator.h"
#include "screen_delta.h"
#include "sim.h"

namespace emu
{
namespace
{

constexpr int kMaxListeners = 8; // pages listening at once
// The longest silence on a stream: after 15 seconds without a change a comment line is sent, which
// browsers ignore.
constexpr int kPingMs = 15000;

struct PageFile {
    const char *path, *file, *type;
};
// A request's path is only compared with this list and never becomes part of a file name. A new
// page file must be added here or it is answered with 404.
const PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/front.js", "front.js", "text/javascript; charset=utf-8"},
    {"/screen-worker.js", "screen-worker.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
};

bool read_file(const std::string &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    // For an empty file this sets the fail bit of all, which is not looked at: the text is then
    // empty and the result still true.
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Three bytes become four characters, and a shorter tail is filled up with "=": "Hi" gives the
// indexes 18, 6 and 36, so "SGk=".
std::string base64(const std::string &in)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for input shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // char may be signed; without the cast to uint8_t a byte from 0x80 up would spread ones
        // over the higher bits and index past the table.
        uint32_t v =
            uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    if (i < in.size()) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A dotted IPv4 address of four numbers 0..255 without leading zeros, or
// an IPv6 address in brackets.
bool ip_literal(const std::string &name)
{
    // Room for an IPv6 address, the larger of the two. The bytes are dropped; what counts is
    // whether the text parses.
    unsigned char bytes[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), bytes) == 1;
    return inet_pton(AF_INET, name.c_str(), bytes) == 1;
}

HttpAnswer answer(int status, const std::string &text)
{
    HttpAnswer a;
    a.status = status;
    a.body = text;
    return a;
}

HttpAnswer reply(const Outcome &o)
{
    return answer(o.ok ? 200 : 400, o.ok ? "ok" : o.message);
}

// Shared by every Web in the process, and atomic because requests and ending streams may change it
// from different threads.
std::atomic<int> g_listeners{0};

// One page listening, for as long as its stream is kept.
struct Listening {
    // Only gives the place back. The place is taken in route() before the object is made, so a
    // Listening made without that would make the count too low.
    ~Listening()
    {
        g_listeners--;
    }
};

// The changes from the screen this page was sent last: one data line per
// rectangle, "x y w h", "runs" or "png" and its bytes in base64.
std::string screen_event(const std::vector<uint32_t> *before, const std::vector<uint32_t> &after,
                         bool whole)
{
    std::string out = "event: screen\n";
    for (const Patch &p : screen_patches(before ? before->data() : nullptr, after.data(),
                                         sim::kScreenW, sim::kScreenH, whole))
        out += "data: " + std::to_string(p.at.x) + " " + std::to_string(p.at.y) + " " +
               std::to_string(p.at.w) + " " + std::to_string(p.at.h) +
               (p.runs ? " runs " : " png ") + base64(p.data) + "\n";
    return out + "\n";
}

} // namespace

bool host_allowed(const std::string &host, int port)
{
    // The last colon is the one before the port, as an IPv6 address has its own: "[::1]:8720"
    // splits into "[::1]" and "8720". A Host without a port is refused.
    size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(port))
        return false;
    std::string name = host.substr(0, colon);
    return name == "localhost" || ip_literal(name);
}

bool origin_allowed(const std::string &origin, const std::string &host)
{
    // An empty origin stands for a request that named none. Otherwise the whole text must match,
    // scheme included.
    return origin.empty() || origin == "http://" + host;
}

Web::Web(Emulator &emulator, const std::string &page_dir) : Web(emulator, page_dir, Limits{}) {}

Web::Web(Emulator &emulator, const std::string &page_dir, const Limits &limits)
    : emulator_(emulator), page_dir_(page_dir),
      server_(new BoundedServer(limits, [this](const HttpRequest &req) {
          HttpAnswer a = route(req);
          // No other site may frame the page or have it load anything but
          // its own files (the screen comes as a data: image).
          a.headers.insert(a.headers.begin(),
                           {{"X-Frame-Options", "DENY"},
                            {"Content-Security-Policy",
                             "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
                             "base-uri 'none'; form-action 'none'"},
                            {"X-Content-Type-Options", "nosniff"}});
          return a;
      }))
{
}

Web::~Web() = default;

bool Web::bind(const std::string &address, int port, std::string *error)
{
    std::string why;
    // port_ is the port really bound, which differs from the one asked for when that was 0.
    port_ = server_->bind(address, port, &why);
    if (port_ <= 0) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + why +
                 " (the port is in use (another tap_web?) or the address is not this machine's)";
        return false;
    }
    return true;
}

void Web::serve()
{
    server_->serve();
}

void Web::stop()
{
    server_->halt();
}

uint64_t Web::refused() const
{
    return server_->refused();
}

HttpAnswer Web::route(const HttpRequest &req)
{
    if (!host_allowed(req.host, port_))
        return answer(403, "refused: the Host \"" + req.host + "\" is not this emulator's address");
    // req.host has just passed the check above, so an origin equal to it is this server's own.
    if (req.method != "GET" && !origin_allowed(req.origin, req.host))
        return answer(403, "refused: a request from the page of another site (" + req.origin + ")");
    if (req.method == "GET") {
        for (const PageFile &f : kPageFiles)
            if (req.path == f.path) {
                HttpAnswer a;
                // Read from the disk at each request and marked no-store, so an edited page file
                // shows at the next reload.
                if (!read_file(page_dir_ + "/" + f.file, &a.body))
                    return answer(500, std::string("the page file ") + f.file + " is missing");
                a.type = f.type;
                a.headers.push_back({"Cache-Control", "no-store"});
                return a;
            }
        if (req.path == "/api/state") {
            HttpAnswer a = answer(200, emulator_.snapshot().state);
            a.type = "application/json";
            return a;
        }
        if (req.path == "/screen.png") {
            Snapshot snap = emulator_.snapshot();
            HttpAnswer a = answer(200, snap.png ? *snap.png : std::string());
            a.type = "image/png";
            a.headers.push_back({"Cache-Control", "no-store"});
            return a;
        }
        if (req.path == "/api/scenario") {
            HttpAnswer a = answer(200, emulator_.scenario());
            a.headers.push_back({"Content-Disposition", "attachment; filename=\"emulator.scn\""});
            return a;
        }
        // /events?whole=1 sends every screen whole, as one PNG.
        if (req.path == "/events") {
            // Counting first and checking the old value keeps two requests at once from both
            // taking the last place: the eighth page gets 7 and stays, the ninth gets 8, gives its
            // count back and is refused.
            if (g_listeners.fetch_add(1) >= kMaxListeners) {
                g_listeners--;
                return answer(503, "refused: " + std::to_string(kMaxListeners) +
                                       " pages already watch this receiver");
            }
            // The callback below holds this object, so the place is freed when the last copy of
            // the callback goes, however the stream ended.
            auto listening = std::make_shared<Listening>();
            auto sent = std::make_shared<Snapshot>();
            bool whole = req.has_param("whole");
            HttpAnswer a;
            a.type = "text/event-stream";
            a.headers.push_back({"Cache-Control", "no-store"});
            // Each call waits for a version newer than the one this page has, or for the ping
            // time, and writes one batch of events. Returning false when the wait fails ends the
            // stream.
            a.next = [this, sent, whole, listening](std::string *out) {
                Snapshot now;
                if (!emulator_.wait_newer(sent->version, kPingMs, &now, false))
                    return false;
                out->clear();
                if (now.version == sent->version)
                    *out = ": still here\n\n";
                // The difference is taken from the screen this page was sent last, so screens that
                // came and went between two calls are covered. That is why sent may be replaced
                // only after the text is built.
                if (now.screen_version != sent->screen_version && now.pixels)
                    *out += screen_event(sent->pixels.get(), *now.pixels, whole);
                if (now.trace_version != sent->trace_version)
                    *out += "event: trace\ndata: " + now.trace + "\n\n";
                if (now.version != sent->version)
                    *out += "event: state\ndata: " + now.state + "\n\n";
                *sent = now;
                return true;
            };
            return a;
        }
    }
    if (req.method == "POST") {
        Outcome o;
        if (req.path == "/api/key") {
            const std::string &body = req.body;
            // 32 bytes still pass and 33 do not. Blanks and line breaks are refused because the
            // export writes each press as a line of its own, such as "key Right".
            if (body.empty() || body.size() > 32 ||
                body.find_first_of(" \t\r\n") != std::string::npos)
                o = Outcome{false, "not a key name: \"" + body.substr(0, 40) + "\""};
            else
                o = emulator_.key(body);
        } else if (req.path == "/api/control") {
            if (req.body.size() > 200 || req.body.find_first_of("\r\n") != std::string::npos)
                o = Outcome{false, "a control is one short line"};
            else
                o = emulator_.control(req.body);
        } else if (req.path == "/api/settings") {
            o = emulator_.save_settings(req.body);
        } else {
            return answer(404, "no such page");
        }
        HttpAnswer a = reply(o);
        // Refusals with status 400 carry the time too; the 404 above returns before this.
        a.headers.push_back({"X-Server-Ms", std::to_string(emulator_.last_request_ms())});
        return a;
    }
    // A GET for an unknown path also ends here, as do methods other than GET and POST.
    return answer(404, "no such page");
}

} // namespace emu
