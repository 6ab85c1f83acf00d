#include "web.h"

#include <arpa/inet.h>
#include <httplib.h>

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

constexpr size_t kMaxBody = 1024 * 1024; // larger bodies are cut off by the server itself
constexpr int kMaxListeners = 8;         // pages listening at once
constexpr int kPingMs = 15000;

struct PageFile {
    const char *path, *file, *type;
};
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
    all << in.rdbuf();
    *text = all.str();
    return true;
}

std::string base64(const std::string &in)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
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
    unsigned char bytes[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), bytes) == 1;
    return inet_pton(AF_INET, name.c_str(), bytes) == 1;
}

void answer(httplib::Response &res, int status, const std::string &text)
{
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

void reply(httplib::Response &res, const Outcome &o)
{
    answer(res, o.ok ? 200 : 400, o.ok ? "ok" : o.message);
}

std::atomic<int> g_listeners{0};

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
    size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(port))
        return false;
    std::string name = host.substr(0, colon);
    return name == "localhost" || ip_literal(name);
}

bool origin_allowed(const std::string &origin, const std::string &host)
{
    return origin.empty() || origin == "http://" + host;
}

Web::Web(Emulator &emulator, const std::string &page_dir) : Web(emulator, page_dir, Limits{}) {}

Web::Web(Emulator &emulator, const std::string &page_dir, const Limits &limits)
    : emulator_(emulator), page_dir_(page_dir), server_(new BoundedServer(limits))
{
    routes();
}

Web::~Web() = default;

bool Web::bind(const std::string &address, int port, std::string *error)
{
    port_ = port == 0 ? server_->bind_to_any_port(address) : port;
    if (port_ <= 0 || (port != 0 && !server_->bind_to_port(address, port))) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) +
                 ": the port is in use (another tap_web?) or the address is not this machine's";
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

void Web::routes()
{
    httplib::Server &s = *server_;
    s.set_payload_max_length(kMaxBody);
    // No other site may frame the page or have it load anything but its own
    // files (the screen comes as a data: image).
    s.set_default_headers({{"X-Frame-Options", "DENY"},
                           {"Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
                            "base-uri 'none'; form-action 'none'"},
                           {"X-Content-Type-Options", "nosniff"}});
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        std::string host = req.get_header_value("Host");
        if (!host_allowed(host, port_)) {
            answer(res, 403, "refused: the Host \"" + host + "\" is not this emulator's address");
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string origin = req.get_header_value("Origin");
        if (req.method != "GET" && !origin_allowed(origin, host)) {
            answer(res, 403, "refused: a request from the page of another site (" + origin + ")");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const PageFile &f : kPageFiles)
        s.Get(f.path, [this, f](const httplib::Request &, httplib::Response &res) {
            std::string text;
            if (!read_file(page_dir_ + "/" + f.file, &text))
                return answer(res, 500, std::string("the page file ") + f.file + " is missing");
            res.set_header("Cache-Control", "no-store");
            res.set_content(text, f.type);
        });
    s.Get("/api/state", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(emulator_.snapshot().state, "application/json");
    });
    s.Get("/screen.png", [this](const httplib::Request &, httplib::Response &res) {
        Snapshot snap = emulator_.snapshot();
        res.set_header("Cache-Control", "no-store");
        res.set_content(snap.png ? *snap.png : std::string(), "image/png");
    });
    s.Get("/api/scenario", [this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment; filename=\"emulator.scn\"");
        res.set_content(emulator_.scenario(), "text/plain; charset=utf-8");
    });
    // /events?whole=1 sends every screen whole, as one PNG.
    s.Get("/events", [this](const httplib::Request &req, httplib::Response &res) {
        if (g_listeners.fetch_add(1) >= kMaxListeners) {
            g_listeners--;
            return answer(res, 503,
                          "refused: " + std::to_string(kMaxListeners) +
                              " pages already watch this receiver");
        }
        res.set_header("Cache-Control", "no-store");
        auto sent = std::make_shared<Snapshot>();
        bool whole = req.has_param("whole");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, sent, whole](size_t, httplib::DataSink &sink) {
                Snapshot now;
                if (!emulator_.wait_newer(sent->version, kPingMs, &now, false))
                    return false;
                std::string out;
                if (now.version == sent->version)
                    out = ": still here\n\n";
                if (now.screen_version != sent->screen_version && now.pixels)
                    out += screen_event(sent->pixels.get(), *now.pixels, whole);
                if (now.trace_version != sent->trace_version)
                    out += "event: trace\ndata: " + now.trace + "\n\n";
                if (now.version != sent->version)
                    out += "event: state\ndata: " + now.state + "\n\n";
                *sent = now;
                return sink.write(out.data(), out.size());
            },
            [](bool) { g_listeners--; });
    });
    auto post = [this, &s](const char *path, Outcome (*act)(Emulator &, const std::string &)) {
        s.Post(path, [this, act](const httplib::Request &req, httplib::Response &res) {
            Outcome o = act(emulator_, req.body);
            reply(res, o);
            res.set_header("X-Server-Ms", std::to_string(emulator_.last_request_ms()));
        });
    };
    post("/api/key", [](Emulator &e, const std::string &body) {
        if (body.empty() || body.size() > 32 || body.find_first_of(" \t\r\n") != std::string::npos)
            return Outcome{false, "not a key name: \"" + body.substr(0, 40) + "\""};
        return e.key(body);
    });
    post("/api/control", [](Emulator &e, const std::string &body) {
        if (body.size() > 200 || body.find_first_of("\r\n") != std::string::npos)
            return Outcome{false, "a control is one short line"};
        return e.control(body);
    });
    post("/api/settings",
         [](Emulator &e, const std::string &body) { return e.save_settings(body); });
    s.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.status == 413)
            answer(res, 400, "the request is too large");
        else if (res.body.empty())
            answer(res, res.status, "no such page");
    });
}

} // namespace emu
