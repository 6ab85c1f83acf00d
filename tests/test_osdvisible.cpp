// The other-display test on the host's plane 0.
#include <algorithm>
#include <string>
#include <vector>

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

// A rectangle and the samples it is tested at: every pixel of a few rows
// (the first, second, a middle and the last sampled row, the rows between
// them and the rows just outside) from one column before the rectangle to
// four after it, each alone on the plane. A pixel shows exactly when it is
// inside the rectangle as cut to the plane, at a multiple of 4 from its
// top-left corner in both directions. The widths give rows of every count
// of samples from 1 to 9 and the dispatcher's 90, so that a sample stands
// at every place of a step of several samples and of what is left over.
struct SweepCase {
    const char *name;
    Rect rect;
};

std::ostream &operator<<(std::ostream &os, const SweepCase &c)
{
    return os << c.name;
}

// The rectangle as the plane cuts it, and its last sampled row and column.
struct Cut {
    int x, y, right, bottom, last_row, last_column;
    explicit Cut(const Rect &r)
        : x(int(r.x)), y(int(r.y)), right(std::min<int>(r.x + r.w, sim::kScreenW)),
          bottom(std::min<int>(r.y + r.h, sim::kScreenH)), last_row(y + (bottom - 1 - y) / 4 * 4),
          last_column(x + (right - 1 - x) / 4 * 4)
    {
    }
    bool sampled(int px, int py) const
    {
        return px >= x && py >= y && px < right && py < bottom && (px - x) % 4 == 0 &&
               (py - y) % 4 == 0;
    }
    // From the row above to the second sampled row, around a middle
    // sampled row, and from the row above the last one to below it.
    std::vector<int> rows() const
    {
        int middle = y + (bottom - 1 - y) / 8 * 4;
        std::vector<int> out;
        for (int from : {y - 1, middle - 1, last_row - 1})
            for (int row = from; row <= from + 5; row++)
                if (row >= 0 && row < sim::kScreenH &&
                    std::find(out.begin(), out.end(), row) == out.end())
                    out.push_back(row);
        return out;
    }
};

class OsdVisibleSweep : public HostTest, public ::testing::WithParamInterface<SweepCase>
{
  protected:
    int visible() const
    {
        const Rect &r = GetParam().rect;
        return isAnyOSDVisibleEx(r.x, r.y, r.w, r.h, 0);
    }
};

TEST_P(OsdVisibleSweep, ShowsExactlyTheSampledPixels)
{
    const Cut cut(GetParam().rect);
    // Values with few bits, the top one among them: every bit counts.
    const uint32_t kValues[] = {0x00000001, 0x80000000, 0x00ff0000, 0xff000000, 0x00000100};
    int wrong = 0, tried = 0;
    std::string first_wrong;
    for (int py : cut.rows()) {
        int to = std::min(cut.right + 4, sim::kScreenW);
        for (int px = std::max(cut.x - 1, 0); px < to; px++) {
            sim::plane0_fill(px, py, 1, 1, kValues[tried++ % 5]);
            int want = cut.sampled(px, py) ? 1 : 0;
            if (visible() != want && wrong++ < 8)
                first_wrong += " " + std::to_string(px) + "," + std::to_string(py) +
                               (want ? " unseen" : " seen");
            sim::plane0_fill(px, py, 1, 1, 0);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << tried << " pixels; first:" << first_wrong;
    EXPECT_GT(tried, 0);
}

TEST_P(OsdVisibleSweep, SeesNothingButTheSamples)
{
    const Cut cut(GetParam().rect);
    // Everything but the samples is drawn on: still nothing shows.
    sim::plane0_fill(0, 0, sim::kScreenW, sim::kScreenH, 0xffffffff);
    for (int py = cut.y; py < cut.bottom; py += 4)
        for (int px = cut.x; px < cut.right; px += 4)
            sim::plane0_fill(px, py, 1, 1, 0);
    EXPECT_EQ(visible(), 0);
    // Two samples of one row whose sum and exclusive or are 0 still show:
    // the first two of the last sampled row, its last two, its first and
    // last (the same sample where the row has one).
    const int row = cut.last_row, first = cut.x, last = cut.last_column;
    const int pairs[3][2] = {
        {first, std::min(first + 4, last)}, {std::max(last - 4, first), last}, {first, last}};
    for (const auto &pair : pairs) {
        sim::plane0_fill(pair[0], row, 1, 1, 0x80000000);
        sim::plane0_fill(pair[1], row, 1, 1, 0x80000000);
        EXPECT_EQ(visible(), 1) << "samples at " << pair[0] << " and " << pair[1] << " of row "
                                << row;
        sim::plane0_fill(pair[0], row, 1, 1, 0);
        sim::plane0_fill(pair[1], row, 1, 1, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, OsdVisibleSweep,
    ::testing::Values(
        SweepCase{"Dispatcher90Samples", kDispatcher}, SweepCase{"OnePixel", {2, 3, 1, 1}},
        SweepCase{"OneSampleWidth4", {2, 3, 4, 5}}, SweepCase{"TwoSamples", {9, 5, 5, 9}},
        SweepCase{"ThreeSamples", {4, 4, 12, 4}}, SweepCase{"FourSamples", {5, 9, 13, 9}},
        SweepCase{"FourSamplesWidth16", {5, 9, 16, 8}}, SweepCase{"FiveSamples", {7, 11, 17, 4}},
        SweepCase{"SixSamples", {6, 2, 24, 7}}, SweepCase{"SevenSamples", {1, 1, 27, 13}},
        SweepCase{"EightSamples", {12, 40, 32, 5}}, SweepCase{"NineSamples", {3, 6, 33, 6}},
        SweepCase{"CutAtTheRightEdge", {690, 100, 100, 9}},
        SweepCase{"CutAtTheBottom", {100, 560, 21, 100}},
        SweepCase{"CutAtTheCorner", {705, 566, 100, 100}}),
    [](const ::testing::TestParamInfo<SweepCase> &p) { return std::string(p.param.name); });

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
