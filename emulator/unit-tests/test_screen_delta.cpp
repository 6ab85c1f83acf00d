// The screen updates a page gets: applied to the screen it shows, its
// patches give the new screen to the pixel, whether they come as runs or
// as PNGs, and they cover only the parts that changed.
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "screen_delta.h"

namespace
{

// Rows lie one after another, kW pixels each, so pixel (x, y) of a Screen is at y * kW + x.
constexpr int kW = 720, kH = 576;
using Screen = std::vector<uint32_t>;

// Decodes a patch as a page does and writes it into screen.
void patch_onto(const emu::Patch &p, Screen *screen)
{
    std::vector<uint32_t> px;
    if (p.runs) {
        ASSERT_EQ(p.data.size() % 4, 0u);
        for (size_t i = 0; i < p.data.size(); i += 4) {
            // A run is four bytes: the count, then red, green and blue. Alpha is not sent and is
            // taken as opaque, so the bytes 3, 0x12, 0x34, 0x56 give three pixels of 0xff123456.
            uint32_t c = 0xff000000u | uint32_t(uint8_t(p.data[i + 1])) << 16 |
                         uint32_t(uint8_t(p.data[i + 2])) << 8 | uint8_t(p.data[i + 3]);
            ASSERT_GT(uint8_t(p.data[i]), 0) << "a run of no pixels";
            px.insert(px.end(), uint8_t(p.data[i]), c);
        }
    } else {
        png_image image{};
        // libpng's simplified reader wants the struct zeroed and the version set before it begins.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, p.data.data(), p.data.size()));
        ASSERT_EQ(int(image.width), p.at.w);
        ASSERT_EQ(int(image.height), p.at.h);
        // The begin call has set the format found in the PNG; changing it before the finish call
        // makes libpng convert the pixels to the words a Screen holds.
        image.format = PNG_FORMAT_BGRA; // little-endian ARGB words
        px.resize(size_t(p.at.w) * p.at.h);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    }
    // The copy below indexes px by the rectangle, so the size has to be right first. A failed
    // ASSERT leaves only this function; the caller goes on with the screen unpatched.
    ASSERT_EQ(px.size(), size_t(p.at.w) * p.at.h) << "the patch fills its rectangle";
    for (int y = 0; y < p.at.h; y++)
        for (int x = 0; x < p.at.w; x++)
            (*screen)[size_t(p.at.y + y) * kW + p.at.x + x] = px[size_t(y) * p.at.w + x];
}

// A fixed scramble of the pixel's index: neighbours get unlike colours, which gives runs little to
// join, yet the picture is the same each time the test runs.
uint32_t noise(size_t k)
{
    uint32_t v = uint32_t(k) * 2654435761u;
    return 0xff000000u | ((v ^ v >> 13) & 0xffffffu);
}

// A screen much like the stand-in programme's: a colour a row, with a box.
Screen flat()
{
    Screen s(size_t(kW) * kH);
    // Down the screen red goes from 30 to 125 and blue from 140 to 211, so neither spills out of
    // its byte.
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            s[size_t(y) * kW + x] =
                0xff000000u | uint32_t(30 + y / 6) << 16 | uint32_t(140 + y / 8);
    for (int y = 300; y < 360; y++)
        for (int x = 200; x < 500; x++)
            s[size_t(y) * kW + x] = 0xffe0e0e0u;
    return s;
}

// c gets the pixel's index in the whole screen, not in the rectangle. Nothing is clipped, so the
// rectangle must lie inside the screen.
void fill(Screen &s, int x0, int y0, int w, int h, const std::function<uint32_t(size_t)> &c)
{
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            s[size_t(y) * kW + x] = c(size_t(y) * kW + x);
}

TEST(ScreenPatches, TurnTheShownScreenIntoTheNewOne)
{
    struct Case {
        const char *what;
        std::function<void(Screen &)> change;
        size_t most_pixels; // the patches cover at most this many
    } cases[] = {
        {"nothing", [](Screen &) {}, 0},
        {"the first pixel", [](Screen &s) { s[0] = 0xff123456u; }, 1},
        {"the last pixel", [](Screen &s) { s.back() = 0xff123456u; }, 1},
        {"the first and the last pixel", [](Screen &s) { s[0] = s.back() = 0xff010203u; }, 2},
        {"a box closed",
         [](Screen &s) { fill(s, 200, 300, 300, 60, [](size_t) { return 0xff000000u; }); },
         300 * 60},
        {"two areas far apart",
         [](Screen &s) {
             // One rectangle round both areas would be 640 by 510, or 326400 pixels, far over the
             // 2700 allowed, so they have to come as separate patches.
             fill(s, 10, 20, 30, 40, [](size_t) { return 0xffff0000u; });
             fill(s, 600, 500, 50, 30, [](size_t) { return 0xff00ff00u; });
         },
         30 * 40 + 50 * 30},
        {"a photograph over all", [](Screen &s) { fill(s, 0, 0, kW, kH, noise); }, size_t(kW) * kH},
        {"a photograph in part", [](Screen &s) { fill(s, 100, 100, 200, 150, noise); }, 200 * 150},
        {"runs longer than 255 pixels",
         [](Screen &s) { fill(s, 0, 10, kW, 3, [](size_t) { return 0xff0000ffu; }); }, kW * 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen before = flat(), after = flat();
        c.change(after);
        Screen shown = before;
        size_t covered = 0;
        for (const emu::Patch &p : emu::screen_patches(before.data(), after.data(), kW, kH)) {
            patch_onto(p, &shown);
            covered += size_t(p.at.w) * p.at.h;
        }
        EXPECT_TRUE(shown == after) << "the patched screen is the new one";
        EXPECT_LE(covered, c.most_pixels) << "only what changed is sent";
        // A page that has shown nothing, and the anchor's whole PNG.
        for (bool whole : {false, true}) {
            // The pixels of the new screen have alpha 0xff, so one that the patch leaves at 0
            // makes the comparison fail.
            Screen blank(size_t(kW) * kH, 0);
            std::vector<emu::Patch> all =
                emu::screen_patches(whole ? before.data() : nullptr, after.data(), kW, kH, whole);
            ASSERT_EQ(all.size(), 1u);
            EXPECT_TRUE(!whole || !all[0].runs) << "the anchor's screens are PNGs";
            patch_onto(all[0], &blank);
            EXPECT_TRUE(blank == after) << (whole ? "whole" : "first screen");
        }
    }
}

TEST(ScreenPatches, RunsForFlatColoursPngForPhotographs)
{
    Screen s = flat(), photo = flat();
    fill(photo, 0, 0, kW, kH, noise);
    std::string out;
    EXPECT_TRUE(emu::pixel_runs(s.data(), emu::Rect{0, 0, kW, kH}, kW, &out));
    EXPECT_FALSE(emu::pixel_runs(photo.data(), emu::Rect{0, 0, kW, kH}, kW, &out));
    // The picture pixel_runs turned down above has to come out of screen_patches as a single PNG.
    std::vector<emu::Patch> p = emu::screen_patches(s.data(), photo.data(), kW, kH);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FALSE(p[0].runs);
}

} // namespace
