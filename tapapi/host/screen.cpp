// The screen as the viewer sees it: the video picture (picture.cpp), the
// host's plane 0 over it and the module's regions on top in creation
// order. A sync takes a copy of what is drawn; the screen is composed from
// that copy only when it is looked at, and again whenever the playback
// position has moved since, so syncing stays cheap.
#include <vector>

#include "host.h"
#include "osd.h"
#include "video/video.h"

namespace host
{
namespace
{

constexpr int kW = sim::kScreenW;
constexpr int kH = sim::kScreenH;
constexpr size_t kPixels = size_t(kW) * kH;

struct Taken {
    uint16_t handle;
    int x, y, w, h;
    std::vector<uint32_t> pixels;
};

struct Screen {
    std::vector<Taken> regions;
    std::vector<uint32_t> plane0 = std::vector<uint32_t>(kPixels, 0);
    bool plane0_stale = false; // plane 0 changed since it was taken
    std::vector<uint32_t> composed;
    bool composed_stale = true;
    sim::PlayTime shown{false, 0, 0}; // the position the picture was drawn for
};

// The picture follows the playback position between syncs too.
bool picture_moved(Screen &s)
{
    sim::PlayTime now = sim::play_time();
    bool moved = now.playing != s.shown.playing || now.position != s.shown.position;
    s.shown = now;
    return moved;
}

Screen &screen()
{
    static Screen s;
    return s;
}

// "over" with its own alpha on an opaque "under".
uint32_t over(uint32_t under, uint32_t top)
{
    uint32_t a = top >> 24;
    if (a == 0xff)
        return top;
    if (a == 0)
        return under;
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t u = (under >> shift) & 0xff, o = (top >> shift) & 0xff;
        out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void compose(Screen &s)
{
    s.composed.resize(kPixels);
    draw_picture(s.composed.data());
    for (size_t k = 0; k < kPixels; k++)
        s.composed[k] = over(s.composed[k], s.plane0[k]);
    for (const Taken &r : s.regions)
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++) {
                uint32_t &px = s.composed[size_t(r.y + y) * kW + r.x + x];
                px = over(px, r.pixels[size_t(y) * r.w + x]);
            }
    s.composed_stale = false;
}

} // namespace

void plane0_changed()
{
    screen().plane0_stale = true;
}

void screen_take()
{
    Screen &s = screen();
    std::vector<OsdRegion> &live = osd_regions();
    s.regions.resize(live.size());
    // Only regions drawn since the last sync, or new in their place, are
    // copied: a redraw-free sync costs nothing per pixel.
    for (size_t k = 0; k < live.size(); k++) {
        OsdRegion &r = live[k];
        Taken &t = s.regions[k];
        if (t.handle == r.handle && !r.drawn)
            continue;
        t.handle = r.handle;
        t.x = r.x;
        t.y = r.y;
        t.w = r.w;
        t.h = r.h;
        t.pixels.assign(r.pixels.begin(), r.pixels.end()); // keeps the buffer it had
        r.drawn = false;
    }
    if (s.plane0_stale) {
        const uint32_t *plane = plane0_pixels();
        s.plane0.assign(plane, plane + kPixels);
        s.plane0_stale = false;
    }
    s.composed_stale = true;
}

void screen_reset()
{
    Screen &s = screen();
    s.regions.clear();
    s.plane0.resize(kPixels);
    clear_pixels(s.plane0.data(), kPixels);
    s.plane0_stale = false;
    s.composed_stale = true;
}

void screen_picture_changed()
{
    screen().composed_stale = true;
}

const uint32_t *screen_composed()
{
    Screen &s = screen();
    if (picture_moved(s) || video_moved() || s.composed_stale)
        compose(s);
    return s.composed.data();
}

} // namespace host

namespace sim
{

uint32_t screen_pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= kScreenW || y >= kScreenH)
        return 0;
    return host::screen_composed()[size_t(y) * kScreenW + x];
}

const uint32_t *screen_pixels()
{
    return host::screen_composed();
}

} // namespace sim
