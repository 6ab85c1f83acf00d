/*
 * Compares two screens row by row, gathers the differences into rectangles and packs each one as
 * colour runs or, failing that, as a PNG. screen_patches ties the steps together. Both screens
 * must have the same width and height, with rows directly after each other.
 */
#include "screen_delta.h"

#include <algorithm>
#include <cstring>

#include "png_fast.h"

namespace emu
{
namespace
{

// Equal rows up to this many between two changed ones join their
// rectangles: a PNG and its decoding cost more than a few rows.
constexpr int kJoinGap = 16;

} // namespace

std::vector<Rect> changed_rects(const uint32_t *before, const uint32_t *after, int width,
                                int height)
{
    if (!before)
        return {Rect{0, 0, width, height}};
    std::vector<Rect> rects;
    int last_changed = 0;
    for (int y = 0; y < height; y++) {
        const uint32_t *b = before + size_t(y) * width, *a = after + size_t(y) * width;
        if (std::memcmp(a, b, size_t(width) * sizeof *a) == 0)
            continue;
        // The rows are known to differ, so both scans stop at a changed pixel without a bounds
        // check.
        int from = 0, to = width;
        while (a[from] == b[from])
            from++;
        while (a[to - 1] == b[to - 1])
            to--;
        // After a change in row 10, one in row 27 has 16 equal rows between and joins, making the
        // rectangle 18 rows high; one in row 28 starts a new rectangle.
        if (rects.empty() || y - last_changed > kJoinGap + 1) {
            rects.push_back(Rect{from, y, to - from, 1});
        } else {
            Rect &r = rects.back();
            int left = std::min(r.x, from), right = std::max(r.x + r.w, to);
            r = Rect{left, r.y, right - left, y + 1 - r.y};
        }
        last_changed = y;
    }
    return rects;
}

bool pixel_runs(const uint32_t *argb, Rect r, int stride, std::string *out)
{
    out->clear();
    // 10 by 4 pixels allow 20 runs, or 80 bytes. A single pixel allows none and so goes out as a
    // PNG.
    size_t most = size_t(r.w) * r.h / 2 * 4; // bytes
    uint32_t run = 0, length = 0;
    auto flush = [&] {
        const char bytes[4] = {char(length), char(run >> 16), char(run >> 8), char(run)};
        out->append(bytes, 4);
    };
    for (int y = 0; y < r.h; y++) {
        const uint32_t *row = argb + size_t(r.y + y) * stride + r.x;
        for (int x = 0; x < r.w; x++) {
            uint32_t px = row[x] & 0xffffffu;
            // A length has to fit in one byte, so 600 equal pixels become runs of 255, 255 and 90.
            // Runs carry on across row ends; length 0 means that none has begun.
            if (length && px == run && length < 255) {
                length++;
                continue;
            }
            if (length)
                flush();
            // Gives up early on a picture with many colours; the check at the end also counts the
            // last run.
            if (out->size() > most)
                return false;
            run = px;
            length = 1;
        }
    }
    flush();
    return out->size() <= most;
}

std::vector<Patch> screen_patches(const uint32_t *before, const uint32_t *after, int width,
                                  int height, bool whole)
{
    std::vector<Patch> out;
    for (const Rect &r : changed_rects(whole ? nullptr : before, after, width, height)) {
        out.push_back(Patch{r, true, std::string()});
        Patch &p = out.back();
        // A failed attempt leaves some runs in p.data, which png_encode clears before writing.
        if (whole || !pixel_runs(after, r, width, &p.data)) {
            p.runs = false;
            png_encode(after + size_t(r.y) * width + r.x, r.w, r.h, &p.data, 1, RowFilter::None,
                       width);
        }
    }
    return out;
}

} // namespace emu
