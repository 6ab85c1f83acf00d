// The other-display test: does any of the host's own displays show in a
// rectangle of an OSD plane? It runs on every key the application looks
// at, so it samples one pixel in sixteen (every fourth column of every
// fourth row, from the rectangle's top-left corner) and stops at the first
// one that is not 0.
#include "tapini.h"

// The plane's memory: 576 rows of 720 32-bit pixels. The rectangle is cut
// to it, so an oversized rectangle never reads past the plane.
static const uint32_t kPlaneWidth = 720;
static const uint32_t kPlaneHeight = 576;

static uint32_t clipped(uint32_t start, uint32_t size, uint32_t limit)
{
    return size < limit - start ? size : limit - start;
}

int isAnyOSDVisibleEx(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t plane)
{
    TYPE_OsdBaseInfo info;
    info.frameBuffer = nullptr;
    TAP_Osd_GetPlaneBaseInfo(&info, plane);
    const uint32_t *pixels = static_cast<const uint32_t *>(info.frameBuffer);
    if (!pixels || x >= kPlaneWidth || y >= kPlaneHeight)
        return 0;
    w = clipped(x, w, kPlaneWidth);
    h = clipped(y, h, kPlaneHeight);
    for (uint32_t dy = 0; dy < h; dy += 4) {
        const uint32_t *row = pixels + (y + dy) * kPlaneWidth + x;
        for (uint32_t dx = 0; dx < w; dx += 4)
            if (row[dx] != 0)
                return 1;
    }
    return 0;
}
