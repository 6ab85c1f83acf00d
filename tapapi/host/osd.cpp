// The module's OSD regions: real ARGB pixels, framed boxes, region life
// and the sync that makes the drawing visible; plane 0 and the host's own
// display element.
#include <algorithm>
#include <cstring>

#include "host.h"
#include "osd.h"

namespace host
{
namespace
{

// Keeps the module's regions in one shared state object, each with its own pixels and list of
// drawn texts. Calls find a region by its handle and draw into that region's pixels. The sync then
// moves each region's mark between shown and new texts and, while rendering is on, has the screen
// taken. Plane 0 is a separate array beside that state, and each change to it here is reported
// through plane0_changed. The sim functions at the end read and steer the same state, so a reset
// also undoes their settings.
constexpr int32_t kNoRegion = -1;

struct Osd {
    std::vector<OsdRegion> regions;
    uint16_t last_handle = 0;
    uint32_t syncs = 0;
    bool element1_on = true;
    bool plane0_present = true;
    bool rendering = true;
    uint32_t create_fail_in = 0; // the n-th TAP_Osd_Create from now gives no region; 0: none
};

Osd &osd()
{
    static Osd o;
    return o;
}

uint32_t g_plane0[sim::kScreenW * sim::kScreenH];

bool fits(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    // The position is checked before the size, so kScreenW - x cannot wrap below zero. Comparing w
    // with what is left also avoids x + w, which could wrap for a huge w. At x = 700 on the 720
    // wide screen, w = 20 fits and w = 21 does not.
    return w > 0 && h > 0 && x < uint32_t(sim::kScreenW) && y < uint32_t(sim::kScreenH) &&
           w <= sim::kScreenW - x && h <= sim::kScreenH - y;
}

// Handles count 1, 2, 3, ... and wrap past 0xFFFE, skipping live ones.
uint16_t next_handle()
{
    Osd &o = osd();
    do {
        // Neither 0 nor 0xFFFF is ever handed out: after 0xFFFE comes 1.
        o.last_handle = o.last_handle >= 0xFFFE ? 1 : uint16_t(o.last_handle + 1);
    } while (find_region(o.last_handle));
    return o.last_handle;
}

} // namespace

void fill(OsdRegion &r, int x0, int y0, int x1, int y1, uint32_t argb)
{
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > r.w ? r.w : x1;
    y1 = y1 > r.h ? r.h : y1;
    // Set even when clipping leaves nothing to write.
    r.drawn = true;
    for (int y = y0; y < y1 && x0 < x1; y++)
        std::fill_n(r.pixels.begin() + long(size_t(y) * r.w + x0), x1 - x0, argb);
}

std::vector<OsdRegion> &osd_regions()
{
    return osd().regions;
}

// The pointer goes into the region vector, so a later create or delete can leave it dangling.
OsdRegion *find_region(uint16_t handle)
{
    for (OsdRegion &r : osd().regions)
        if (r.handle == handle)
            return &r;
    return nullptr;
}

bool rendering()
{
    return osd().rendering;
}

uint32_t *plane0_pixels()
{
    return g_plane0;
}

void clear_pixels(uint32_t *pixels, size_t n)
{
    // All clear when the first is and each equals the one before it.
    bool clear = n == 0 ||
                 (pixels[0] == 0 && std::memcmp(pixels, pixels + 1, (n - 1) * sizeof *pixels) == 0);
    if (!clear)
        std::memset(pixels, 0, n * sizeof *pixels);
}

void osd_reset()
{
    Osd &o = osd();
    o = Osd{};
    clear_pixels(g_plane0, sizeof g_plane0 / sizeof *g_plane0);
    plane0_changed();
    screen_reset();
}

int32_t sim_TAP_Osd_Create(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t lut,
                           int32_t flag)
{
    Call{OP_TAP_Osd_Create}.u(x).u(y).u(w).u(h).u(lut).x(uint32_t(flag));
    if (!fits(x, y, w, h))
        return kNoRegion;
    // Only a rectangle that fits counts down. With 2 armed, the first such create succeeds and
    // leaves 1, the second fails and leaves 0, and later ones succeed again.
    if (osd().create_fail_in != 0 && --osd().create_fail_in == 0)
        return kNoRegion;
    OsdRegion r{next_handle(), int(x), int(y), int(w), int(h), {}, {}, 0, true};
    r.pixels.assign(size_t(w) * h, 0);
    osd().regions.push_back(std::move(r));
    return osd().regions.back().handle;
}

int32_t sim_TAP_Osd_Delete(uint16_t region)
{
    Call{OP_TAP_Osd_Delete}.u(region);
    std::vector<OsdRegion> &all = osd().regions;
    for (size_t k = 0; k < all.size(); k++) {
        if (all[k].handle == region) {
            all.erase(all.begin() + long(k));
            return 0;
        }
    }
    return kNoRegion;
}

int32_t sim_TAP_Osd_Draw3dBoxFill(uint16_t region, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  uint32_t edge1, uint32_t edge2, uint32_t fill_argb)
{
    Call{OP_TAP_Osd_Draw3dBoxFill}.u(region).u(x).u(y).u(w).u(h).x(edge1).x(edge2).x(fill_argb);
    OsdRegion *r = find_region(region);
    // Bad arguments are refused before the rendering test, so the result is the same with
    // rendering on or off.
    if (!r || w == 0 || h == 0 || x >= uint32_t(r->w) || y >= uint32_t(r->h))
        return kNoRegion;
    if (!rendering())
        return 0;
    int x0 = int(x), y0 = int(y);
    // A box that reaches past the region is cut at its border, and the frame is drawn along the
    // cut. In a region 100 wide, x = 90 and w = 20 give x1 = 100, so the right edge lands in
    // column 99.
    int x1 = w > uint32_t(r->w) - x ? r->w : x0 + int(w); // one past the box
    int y1 = h > uint32_t(r->h) - y ? r->h : y0 + int(h);
    fill(*r, x0, y0, x1, y1, fill_argb);
    fill(*r, x0, y0, x1, y0 + 1, edge1); // top
    fill(*r, x0, y0, x0 + 1, y1, edge1); // left
    // Drawn after edge1, so edge2 takes the bottom left and top right corners.
    fill(*r, x0, y1 - 1, x1, y1, edge2); // bottom
    fill(*r, x1 - 1, y0, x1, y1, edge2); // right
    return 0;
}

void sim_TAP_Osd_Sync(void)
{
    Call{OP_TAP_Osd_Sync};
    Osd &o = osd();
    o.syncs++;
    for (OsdRegion &r : o.regions) {
        // The erase needs the old mark, so it must come before the mark moves. With 3 texts
        // already synced and 2 new ones, the 3 go and the mark becomes 2.
        if (!logging()) // keep only what the last two syncs showed
            r.texts.erase(r.texts.begin(), r.texts.begin() + long(r.synced_texts));
        r.synced_texts = r.texts.size();
    }
    if (rendering()) // with rendering off no pixel changed: the screen keeps its last take
        screen_take();
}

int32_t sim_TAP_Osd_GetPlaneBaseInfo(TYPE_OsdBaseInfo *info, uint8_t plane)
{
    Call{OP_TAP_Osd_GetPlaneBaseInfo}.p(info).u(plane);
    if (!info)
        return -1;
    // Cleared before the plane is checked, so a refused plane leaves zeros in the caller's struct.
    std::memset(info, 0, sizeof *info);
    if (plane != 0)
        return -1;
    // An absent plane 0 still succeeds with its width and height filled in; only the null
    // frameBuffer tells.
    info->frameBuffer = osd().plane0_present ? g_plane0 : nullptr;
    info->width = sim::kScreenW;
    info->height = sim::kScreenH;
    return 0;
}

int32_t sim_TAP_SysOsdControl(uint32_t element, uint32_t on)
{
    Call{OP_TAP_SysOsdControl}.u(element).u(on);
    if (element == 1)
        osd().element1_on = on != 0;
    return 0;
}

} // namespace host

namespace sim
{

std::vector<Region> regions()
{
    std::vector<Region> out;
    for (const host::OsdRegion &r : host::osd().regions)
        out.push_back(Region{r.handle, r.x, r.y, r.w, r.h});
    return out;
}

std::vector<Text> texts(uint16_t region)
{
    const host::OsdRegion *r = host::find_region(region);
    return r ? r->texts : std::vector<Text>{};
}

std::vector<Text> texts_since_sync(uint16_t region)
{
    const host::OsdRegion *r = host::find_region(region);
    if (!r)
        return {};
    return std::vector<Text>(r->texts.begin() + long(r->synced_texts), r->texts.end());
}

uint32_t sync_count()
{
    return host::osd().syncs;
}

bool sys_osd_element1_on()
{
    return host::osd().element1_on;
}

// A result of 0 can mean a clear pixel, a point outside the region or an unknown handle.
uint32_t region_pixel(uint16_t region, int x, int y)
{
    const host::OsdRegion *r = host::find_region(region);
    if (!r || x < 0 || y < 0 || x >= r->w || y >= r->h)
        return 0;
    return r->pixels[size_t(y) * r->w + x];
}

// Clipped to the screen in 64 bits, so that x + w and y + h hold for any
// arguments.
void plane0_fill(int x, int y, int w, int h, uint32_t argb)
{
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t(x) + w, kScreenW);
    int64_t y1 = std::min<int64_t>(int64_t(y) + h, kScreenH);
    for (int64_t row = y0; row < y1; row++)
        for (int64_t col = x0; col < x1; col++)
            host::g_plane0[size_t(row) * kScreenW + size_t(col)] = argb;
    host::plane0_changed();
}

void plane0_clear()
{
    std::memset(host::g_plane0, 0, sizeof host::g_plane0);
    host::plane0_changed();
}

// Keeps only the last text of each place, meaning equal x, y and right, and recounts the mark over
// what stays. With texts A, B, A at the mark 2, the first A goes, B and the later A stay, and the
// mark becomes 1.
void texts_compact()
{
    for (host::OsdRegion &r : host::osd().regions) {
        std::vector<Text> kept;
        size_t synced = 0;
        for (size_t k = 0; k < r.texts.size(); k++) {
            const Text &t = r.texts[k];
            bool painted_over = false;
            for (size_t later = k + 1; later < r.texts.size() && !painted_over; later++)
                painted_over = r.texts[later].x == t.x && r.texts[later].y == t.y &&
                               r.texts[later].right == t.right;
            if (painted_over)
                continue;
            kept.push_back(t);
            synced += k < r.synced_texts ? 1 : 0;
        }
        r.texts.swap(kept);
        r.synced_texts = synced;
    }
}

void osd_create_fail_nth(uint32_t n)
{
    host::osd().create_fail_in = n;
}

// Changes only the frameBuffer that TAP_Osd_GetPlaneBaseInfo reports; the pixels stay, and
// plane0_fill still writes them.
void plane0_set_present(bool present)
{
    host::osd().plane0_present = present;
}

void set_rendering(bool on)
{
    host::osd().rendering = on;
}

} // namespace sim
