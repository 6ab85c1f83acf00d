// The other-display test: does any of the host's own displays show in a
// rectangle of an OSD plane? It runs on every key the application looks
// at, so it samples one pixel in sixteen (every fourth column of every
// fourth row, from the rectangle's top-left corner) and answers 1 if any
// sample is not 0.
//
// The samples of a row are OR-ed together and the row is tested once: a
// row's answer needs no branch per sample, and four samples are joined per
// step. The answer is the same as testing each sample in turn; only the
// first row holding a non-zero sample ends the test, not that sample.
#include "tapini.h"

// The plane's memory: 576 rows of 720 32-bit pixels. The rectangle is cut
// to it, so an oversized rectangle never reads past the plane.
static const uint32_t kPlaneWidth = 720;
static const uint32_t kPlaneHeight = 576;

static uint32_t clipped(uint32_t start, uint32_t size, uint32_t limit)
{
    return size < limit - start ? size : limit - start;
}

// The OR of row[0], row[4], row[8] ... below row[w]; w is at most the
// plane's width, so dx + 16 cannot wrap.
static uint32_t row_samples(const uint32_t *row, uint32_t w)
{
    uint32_t seen = 0;
    uint32_t dx = 0;
    for (; dx + 16 <= w; dx += 16)
        seen |= row[dx] | row[dx + 4] | row[dx + 8] | row[dx + 12];
    for (; dx < w; dx += 4)
        seen |= row[dx];
    return seen;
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
    for (uint32_t dy = 0; dy < h; dy += 4)
        if (row_samples(pixels + (y + dy) * kPlaneWidth + x, w) != 0)
            return 1;
    return 0;
}
