// tap_web: the receiver emulator in a browser. Loads the application module
// into the replacement host the way the receiver does and serves one page
// with the screen, a remote control, the timeline, the receiver's controls,
// the settings file and the trace.
//
//   tap_web [--port N] [--bind ADDRESS] [--module FILE] [--page DIR] [--speed 0|1|10|60]
//
// It listens on 127.0.0.1 unless told otherwise, prints the address to
// open, and runs until interrupted.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "emulator.h"
#include "web.h"

#ifndef TAP_WEB_MODULE
#define TAP_WEB_MODULE ""
#endif
#ifndef TAP_WEB_PAGE
#define TAP_WEB_PAGE ""
#endif

namespace
{

struct Options {
    std::string bind = "127.0.0.1", module = TAP_WEB_MODULE, page = TAP_WEB_PAGE;
    int port = 8720, speed = 1;
};

int usage(const std::string &why)
{
    std::fprintf(stderr,
                 "tap_web: %s\nusage: tap_web [--port N] [--bind ADDRESS] [--module FILE] "
                 "[--page DIR] [--speed 0|1|10|60]\n",
                 why.c_str());
    return 2;
}

bool whole(const char *text, int lo, int hi, int *v)
{
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < lo || n > hi)
        return false;
    *v = int(n);
    return true;
}

bool parse(int argc, char **argv, Options *o, std::string *why)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            *why = "unexpected argument " + arg;
            return false;
        }
        i++;
        if (arg == "--bind")
            o->bind = value;
        else if (arg == "--module")
            o->module = value;
        else if (arg == "--page")
            o->page = value;
        else if (arg == "--port" && whole(value, 0, 65535, &o->port))
            continue;
        else if (arg == "--speed" && whole(value, 0, 60, &o->speed))
            continue;
        else {
            *why = "unexpected argument " + arg + " " + value;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!parse(argc, argv, &o, &error))
        return usage(error);
    // Signals are taken by one thread that stops the server.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    int code = 0;
    {
        emu::Emulator emulator;
        emu::Web web(emulator, o.page);
        emu::Emulator::Options eo{o.module, o.speed};
        if (!emulator.start(eo, &error) || !web.bind(o.bind, o.port, &error)) {
            std::fprintf(stderr, "tap_web: %s\n", error.c_str());
            code = 1;
        } else {
            std::printf("tap_web: the receiver emulator is at http://%s:%d/\n",
                        o.bind == "0.0.0.0" ? "127.0.0.1" : o.bind.c_str(), web.port());
            std::fflush(stdout);
            // The emulator stops first, which lets the pages' event
            // streams end, so that the server has no request left to wait
            // for.
            std::thread stopper([&web, &emulator, &stop_signals] {
                int sig = 0;
                sigwait(&stop_signals, &sig);
                emulator.stop();
                web.stop();
            });
            web.serve();
            pthread_kill(stopper.native_handle(), SIGTERM);
            stopper.join();
        }
        emulator.stop();
    }
    return code;
}
