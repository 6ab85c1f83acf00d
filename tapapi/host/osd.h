// The OSD inside the replacement host: the module's regions, the host's
// own plane 0 and the screen as composed at the last sync.
#ifndef TAPAPI_HOST_OSD_H
#define TAPAPI_HOST_OSD_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim.h"

namespace host
{

struct OsdRegion {
    uint16_t handle;
    int x, y, w, h;
    std::vector<uint32_t> pixels; // w * h ARGB
    std::vector<sim::Text> texts; // every text drawn, oldest first
    size_t synced_texts;          // texts drawn before the last sync
    bool drawn;                   // pixels changed since the screen last took them
};

std::vector<OsdRegion> &osd_regions(); // creation order
OsdRegion *find_region(uint16_t handle);
bool rendering(); // false: drawing calls are kept and logged, pixels untouched
// Fills x0..x1-1, y0..y1-1 of the region, clipped to it.
void fill(OsdRegion &r, int x0, int y0, int x1, int y1, uint32_t argb);

// Sets n pixels to 0, writing nothing when they already are: a reset in a
// forked test child then shares the parent's pages instead of copying them.
void clear_pixels(uint32_t *pixels, size_t n);

// Plane 0: the host's own displays, kScreenW x kScreenH ARGB.
uint32_t *plane0_pixels();
void plane0_changed();

// The screen: taken at every sync, composed when first looked at.
void screen_take();
void screen_reset();
const uint32_t *screen_composed();
// The video picture's pixels changed where the position did not (a picture
// decoded after it was asked for): the next look composes the screen anew.
void screen_picture_changed();

} // namespace host

#endif
