// tap_web: the receiver emulator in a browser. Loads the application module
// into the replacement host the way the receiver does and serves one page
// with the screen, a remote control, the timeline, the receiver's controls,
// the settings file and the trace.
//
//   tap_web [--port N] [--bind ADDRESS] [--module FILE] [--page DIR] [--speed 0|1|10|60]
//           [--recordings FILE|FOLDER] [--block-bytes N]
//
// --recordings names the video files the page may open as the recording
// played: the file, or every regular file in the folder (not its
// sub-folders, nor links out of it). The page names them by file name only;
// no other file can be opened from it.
//
// It listens on 127.0.0.1 unless told otherwise, prints the address to
// open, and runs until interrupted.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "kesmor_version.h"
#include "recordings.h"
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
    int port = 8720, speed = 1, block_bytes = 0;
    std::string recordings;
};

int usage(const std::string &why)
{
    std::fprintf(stderr,
                 "tap_web: %s\nusage: tap_web [--port N] [--bind ADDRESS] [--module FILE] "
                 "[--page DIR] [--speed 0|1|10|60] [--recordings FILE|FOLDER] "
                 "[--block-bytes N]\n(tap_web --help explains each option)\n",
                 why.c_str());
    return 2;
}

const char kHelp[] =
    "usage: tap_web [--port N] [--bind ADDRESS] [--module FILE] [--page DIR] [--speed 0|1|10|60]\n"
    "               [--recordings FILE|FOLDER] [--block-bytes N]\n"
    "       tap_web --help | -h\n"
    "       tap_web --version\n"
    "\n"
    "Loads the module into the replacement host and serves the receiver emulator: the\n"
    "screen, a remote control, the timeline, the receiver's controls, the settings file\n"
    "and the trace. It prints the address to open and runs until Ctrl-C or SIGTERM.\n"
    "Exit code: 0 stopped, 1 the module could not run, 2 a bad option or a port in use.\n"
    "  --port N            the port (default 8720; 0 picks a free one)\n"
    "  --bind ADDRESS      the address to listen on (default 127.0.0.1, this machine only)\n"
    "  --module FILE       the module (default: the one of this build)\n"
    "  --page DIR          the page's files (default: emulator/page of the sources)\n"
    "  --speed 0|1|10|60   how fast time passes at first (0 stopped, 1 real speed)\n"
    "  --recordings PATH   a video file, or a folder whose regular files the page may\n"
    "                      open as the recording played (by file name; no other file,\n"
    "                      no sub-folder, no link)\n"
    "  --block-bytes N     the bytes of one recording block of those files (default 188)\n";

bool whole(const char *text, int lo, int hi, int *v)
{
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < lo || n > hi)
        return false;
    *v = int(n);
    return true;
}

// The speeds the page offers: 0, 1, 10 or 60.
bool speed(const char *text, int *v)
{
    for (const char *s : {"0", "1", "10", "60"})
        if (std::strcmp(text, s) == 0)
            return whole(text, 0, 60, v);
    return false;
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
        else if (arg == "--speed" && !speed(value, &o->speed)) {
            *why = std::string("--speed ") + value + ": 0, 1, 10 or 60, as the page offers";
            return false;
        } else if (arg == "--speed")
            continue;
        else if (arg == "--recordings")
            o->recordings = value;
        else if (arg == "--block-bytes" && whole(value, 1, 1 << 30, &o->block_bytes))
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
    std::vector<std::string> recordings;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("tap_web %s\n", KESMOR_VERSION);
        return 0;
    }
    if (!parse(argc, argv, &o, &error) || !emu::find_recordings(o.recordings, &recordings, &error))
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
        emulator.set_recordings(recordings, uint32_t(o.block_bytes));
        if (!emulator.start(eo, &error)) {
            std::fprintf(stderr, "tap_web: %s\n", error.c_str());
            code = 1;
        } else if (!web.bind(o.bind, o.port, &error)) {
            std::fprintf(stderr, "tap_web: %s\n", error.c_str());
            code = 2;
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
