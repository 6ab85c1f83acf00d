// The host's side of the video decoder, which lives in a plugin of its
// own: libtap_video.so, in the folder of the libtap.so that runs (links
// followed), loaded the first time a file is played and never unloaded.
// FFmpeg and the hundred-odd libraries it needs are then mapped only by a
// program that plays a video file; every other one (each test process,
// the runner on a scenario without files) starts without them.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "video.h"

namespace host
{
namespace video
{
namespace
{

using OpenFn = Decoder *(*)(const std::string &path, std::string *error);

struct Plugin {
    bool tried = false;
    OpenFn open = nullptr;
    std::string why; // when it could not be loaded
};

// An object of this library, whose address tells where it was loaded from.
const char kAnchor = 0;

std::string plugin_path()
{
    const char kName[] = "libtap_video.so";
    Dl_info info;
    char real[PATH_MAX];
    if (!dladdr(&kAnchor, &info) || !info.dli_fname || !realpath(info.dli_fname, real))
        return kName;
    std::string self = real;
    return self.substr(0, self.rfind('/') + 1) + kName;
}

Plugin &plugin()
{
    static Plugin p;
    if (p.tried)
        return p;
    p.tried = true;
    std::string path = plugin_path();
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        p.why = why ? why : path + ": cannot be loaded";
        return p;
    }
    p.open = reinterpret_cast<OpenFn>(dlsym(handle, "tap_video_open"));
    if (!p.open)
        p.why = path + ": has no entry tap_video_open";
    return p;
}

} // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string &path, std::string *error)
{
    Plugin &p = plugin();
    if (!p.open) {
        *error = path + ": the replacement host's video decoder could not be loaded (" + p.why +
                 "); the stand-in picture is shown";
        return nullptr;
    }
    return std::unique_ptr<Decoder>(p.open(path, error));
}

bool available()
{
    return plugin().open != nullptr;
}

} // namespace video
} // namespace host
