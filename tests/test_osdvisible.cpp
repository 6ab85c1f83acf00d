// The other-display test on the host's plane 0.
#include "fixture.h"
#include "tapini.h"

namespace
{

struct Rect {
    uint32_t x, y, w, h;
};
// The rectangle the dispatcher samples before it looks at a key.
const Rect kDispatcher = {0, 80, 360, 300};

struct PixelCase {
    Rect rect;
    int px, py;
    uint32_t argb;
    int visible;
};

std::ostream &operator<<(std::ostream &os, const PixelCase &c)
{
    return os << "pixel " << c.px << "," << c.py << " in " << c.rect.x << "," << c.rect.y << " "
              << c.rect.w << "x" << c.rect.h << " -> " << c.visible;
}

class OsdVisiblePixel : public HostTest, public ::testing::WithParamInterface<PixelCase>
{
};

TEST_P(OsdVisiblePixel, SeesOnlySampledPixelsOfTheRectangle)
{
    const PixelCase &c = GetParam();
    sim::plane0_fill(c.px, c.py, 1, 1, c.argb);
    EXPECT_EQ(isAnyOSDVisibleEx(c.rect.x, c.rect.y, c.rect.w, c.rect.h, 0), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, OsdVisiblePixel,
    ::testing::Values(PixelCase{kDispatcher, 0, 80, 0xff000000, 1},    // top-left corner
                      PixelCase{kDispatcher, 356, 376, 0xffffffff, 1}, // last sample
                      PixelCase{kDispatcher, 200, 160, 0x00000001, 1}, // any non-zero value
                      PixelCase{kDispatcher, 1, 80, 0xffffffff, 0},    // between columns
                      PixelCase{kDispatcher, 0, 82, 0xffffffff, 0},    // between rows
                      PixelCase{kDispatcher, 359, 379, 0xffffffff, 0}, // inside, off the grid
                      PixelCase{kDispatcher, 360, 80, 0xffffffff, 0},  // right of it
                      PixelCase{kDispatcher, 0, 380, 0xffffffff, 0},   // below it
                      PixelCase{kDispatcher, 0, 76, 0xffffffff, 0},    // above it
                      // The grid starts at the corner, not at multiples of 4.
                      PixelCase{{2, 3, 10, 10}, 6, 7, 0xffffffff, 1},
                      PixelCase{{2, 3, 10, 10}, 4, 4, 0xffffffff, 0},
                      // A rectangle past the plane's edge reads only the plane.
                      PixelCase{{716, 572, 100, 100}, 716, 572, 0xffffffff, 1},
                      // ... and never the start of the next row as if it were the same one.
                      PixelCase{{700, 80, 100, 4}, 716, 80, 0xffffffff, 1},
                      PixelCase{{700, 80, 100, 4}, 0, 81, 0xffffffff, 0}));

TEST_F(HostTest, OsdVisibleIsZeroWithoutPlaneMemory)
{
    sim::plane0_fill(0, 0, sim::kScreenW, sim::kScreenH, 0xffffffff);
    EXPECT_EQ(isAnyOSDVisibleEx(0, 80, 360, 300, 0), 1);
    sim::plane0_set_present(false);
    EXPECT_EQ(isAnyOSDVisibleEx(0, 80, 360, 300, 0), 0);
}

TEST_F(HostTest, OsdVisibleIsZeroOnAnEmptyPlane)
{
    EXPECT_EQ(isAnyOSDVisibleEx(0, 0, sim::kScreenW, sim::kScreenH, 0), 0);
}

} // namespace
