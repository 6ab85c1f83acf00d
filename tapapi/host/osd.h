// The OSD inside the replacement host: the module's regions, the host's
// own plane 0 and the screen as composed at the last sync.
#ifndef TAPAPI_HOST_OSD_H
#define TAPAPI_HOST_OSD_H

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
};

std::vector<OsdRegion> &osd_regions(); // creation order
OsdRegion *find_region(uint16_t handle);
bool rendering(); // false: drawing calls are kept and logged, pixels untouched

// Plane 0: the host's own displays, kScreenW x kScreenH ARGB.
uint32_t *plane0_pixels();
void plane0_changed();

// The screen: taken at every sync, composed when first looked at.
void screen_take();
void screen_reset();
const uint32_t *screen_composed();

} // namespace host

#endif
