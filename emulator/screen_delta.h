// What a page needs to bring the screen it shows up to date: the changed
// parts of the screen as rectangles, each a PNG of its own. A page that
// has shown nothing gets the whole screen as one rectangle.
#ifndef KESMOR_EMULATOR_SCREEN_DELTA_H
#define KESMOR_EMULATOR_SCREEN_DELTA_H

#include <cstdint>
#include <string>
#include <vector>

namespace emu
{

struct Rect {
    int x, y, w, h;
};

// Every pixel where before and after differ lies in one of the rectangles;
// they do not overlap. before null: the whole screen. Rows that differ
// with few equal rows between them share a rectangle, as wide as their
// differences together.
std::vector<Rect> changed_rects(const uint32_t *before, const uint32_t *after, int width,
                                int height);

// A rectangle's pixels of after, row by row, as runs of equal pixels when
// the rectangle has few of them (the stand-in programme's flat colours),
// otherwise as a PNG (a video file's frame). A run is 4 bytes: its length
// 1..255, then red, green and blue.
struct Patch {
    Rect at;
    bool runs;
    std::string data;
};

// The runs of the rectangle's pixels, or false when there would be more
// than half as many as pixels: a page decodes runs at once and a PNG only
// after some milliseconds, but a photograph's runs are too many bytes.
bool pixel_runs(const uint32_t *argb, Rect r, int stride, std::string *out);

// The patches that turn before into after; none when nothing changed.
// whole: the whole of after as one PNG, as pages were sent every screen
// before patches (the benchmark's anchor).
std::vector<Patch> screen_patches(const uint32_t *before, const uint32_t *after, int width,
                                  int height, bool whole = false);

} // namespace emu

#endif
