// The simulated OSD: regions of real pixels, framed boxes, text drawn with
// a real font, the screen composed at sync, plane 0 and the saved image.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fixture.h"

namespace
{

using HostOsd = HostTest;

// The frame's top and left edges; kEdge2 is its bottom and right.
constexpr uint32_t kEdge1 = 0xffc0c0c0;
constexpr uint32_t kEdge2 = 0xff404040;
// All three colour channels are equal here, as they are in kWhite, so a blend of the two is always
// a grey. The text test relies on that.
constexpr uint32_t kFill = 0xff181818;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kRed = 0xffcc0000;
constexpr int kRow = 19; // height of a text's box

// Makes a region whose box covers it exactly, so its outermost pixels are the one-pixel frame and
// the rest is kFill. Drawing uses the region's own coordinates, which is why the box starts at 0,
// 0 whatever x and y are.
uint16_t framed(int x, int y, int w, int h)
{
    uint16_t r = uint16_t(TAP_Osd_Create(x, y, w, h, 0, 0x2000));
    TAP_Osd_Draw3dBoxFill(r, 0, 0, w, h, kEdge1, kEdge2, kFill);
    return r;
}

// Pixels of the region's rectangle [x0, x1) x [y0, y1) equal to argb.
int count(uint16_t r, int x0, int y0, int x1, int y1, uint32_t argb)
{
    // Each comparison adds 0 or 1, so a uniform rectangle gives its width times its height.
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += sim::region_pixel(r, x, y) == argb;
    return n;
}

TEST_F(HostOsd, FramedBoxHasItsEdgesAndFill)
{
    uint16_t r = framed(100, 50, 40, 30);
    EXPECT_EQ(sim::region_pixel(r, 0, 0), kEdge1);
    EXPECT_EQ(sim::region_pixel(r, 20, 0), kEdge1);
    EXPECT_EQ(sim::region_pixel(r, 0, 15), kEdge1);
    // In a 40 by 30 region the last column is 39 and the last row is 29.
    EXPECT_EQ(sim::region_pixel(r, 39, 15), kEdge2);
    EXPECT_EQ(sim::region_pixel(r, 20, 29), kEdge2);
    EXPECT_EQ(sim::region_pixel(r, 39, 29), kEdge2);
    EXPECT_EQ(count(r, 1, 1, 39, 29, kFill), 38 * 28);
    EXPECT_EQ(sim::region_pixel(r, 40, 0), 0u) << "outside the region";
}

TEST_F(HostOsd, TextIsRealGlyphsInItsColourOnItsBackground)
{
    uint16_t r = framed(200, 240, 320, 60);
    TAP_Osd_PutS(r, 10, 10, 300, "Receiver OSD 12:34", kWhite, kFill, 0, 0, 0, 0);
    TAP_Osd_PutS(r, 10, 30, 300, "RED", kRed, kWhite, 0, 0, 0, 0);
    TAP_Osd_Sync();
    ASSERT_TRUE(sim::save_png(test_out_dir() + "/host_osd_text.png"));

    int ink = count(r, 10, 10, 300, 10 + kRow, kWhite);
    EXPECT_GT(ink, 12) << "fully covered glyph pixels are exactly the text colour";
    for (int y = 10; y < 10 + kRow; y++)
        for (int x = 10; x < 300; x++) {
            uint32_t p = sim::region_pixel(r, x, y);
            // One channel is enough to rebuild the whole pixel if it is grey: c = 0x18 gives
            // 0xff181818, the background, and c = 0xff gives white. A coloured fringe fails the
            // equality, and a pixel darker than the background fails the lower bound.
            uint32_t c = p & 0xff;
            ASSERT_TRUE(p == (0xff000000u | c * 0x010101u) && c >= 0x18)
                << "a blend of text colour and background only, at " << x << "," << y;
        }
    // The second text: its box is white, its glyphs red.
    EXPECT_GT(count(r, 10, 30, 60, 30 + kRow, kRed), 4);
    // The area is 10 by 19, or 190 pixels, so more than 100 white ones means that the box was
    // filled and not just the glyphs drawn.
    EXPECT_GT(count(r, 10, 30, 20, 30 + kRow, kWhite), 100);
    // The region lies at 200, 240, so its pixel 15, 10 is the screen's 215, 250.
    EXPECT_EQ(sim::screen_pixel(215, 250), sim::region_pixel(r, 15, 10));
}

TEST_F(HostOsd, NothingIsDrawnAtOrBeyondTheRightLimit)
{
    uint16_t r = framed(0, 0, 200, 40);
    // The fourth argument is a limit in region coordinates, not a width: the text may use columns
    // 10 to 59, far too few for twenty letters.
    TAP_Osd_PutS(r, 10, 10, 60, "WWWWWWWWWWWWWWWWWWWW", kWhite, kRed, 0, 0, 0, 0);
    int ink = count(r, 10, 10, 60, 10 + kRow, kWhite);
    int box = count(r, 10, 10, 60, 10 + kRow, kRed);
    EXPECT_GT(ink, 5);
    EXPECT_GT(box, 50);
    // Columns 60 to 198 and rows 1 to 38 are 139 by 38 pixels; the frame is left out because it is
    // not kFill.
    EXPECT_EQ(count(r, 60, 1, 199, 39, kFill), 139 * 38) << "untouched from the limit on";

    TAP_Osd_PutS(r, 100, 10, 100, "x", kWhite, kRed, 0, 0, 0, 0);    // limit at x
    TAP_Osd_PutS(r, 120, 10, 5000, "far", kWhite, kRed, 0, 0, 0, 0); // past the region
    // With x and limit both 100 the second call has no column to draw in, so columns 60 to 119
    // stay as they were. The third call starts at 120 and is cut off by the region's edge.
    EXPECT_EQ(count(r, 60, 1, 120, 39, kFill), 60 * 38);
    EXPECT_GT(count(r, 120, 10, 200, 10 + kRow, kRed), 0);
    EXPECT_EQ(sim::texts(r).size(), 3u) << "every call is kept, drawn or not";
}

TEST_F(HostOsd, TextFieldSpansToTheRightLimit)
{
    uint16_t r = framed(0, 0, 200, 60);
    TAP_Osd_PutS(r, 10, 5, 190, "abcdefgh", kWhite, kFill, 0, 0, 0, 0);
    // Drawn over the longer text on purpose: if only the width of "ab" were filled, the tail of
    // "abcdefgh" would remain.
    TAP_Osd_PutS(r, 10, 5, 190, "ab", kWhite, kRed, 0, 0, 0, 0);
    // The last argument selects the alignment, here 1 for centred. The middle of the field is (10
    // + 190) / 2 = 100, so the ink is looked for in columns 90 to 109.
    TAP_Osd_PutS(r, 10, 30, 190, "AB", kWhite, kRed, 0, 0, 0, 1);
    EXPECT_EQ(count(r, 60, 5, 190, 5 + kRow, kRed), 130 * kRow)
        << "left: the field is filled to the limit, nothing of the longer text is left";
    EXPECT_EQ(count(r, 190, 5, 199, 5 + kRow, kFill), 9 * kRow) << "nothing at the limit";
    EXPECT_EQ(count(r, 10, 30, 90, 30 + kRow, kWhite), 0) << "centred: no ink near the start";
    EXPECT_GT(count(r, 90, 30, 110, 30 + kRow, kWhite), 0);
    // The first and last columns of the field are all background, which shows that centring moves
    // the glyphs but not the filled box.
    EXPECT_EQ(count(r, 10, 30, 11, 30 + kRow, kRed), kRow);
    EXPECT_EQ(count(r, 189, 30, 190, 30 + kRow, kRed), kRow);
    EXPECT_EQ(count(r, 190, 30, 199, 30 + kRow, kFill), 9 * kRow);
}

TEST_F(HostOsd, ScreenIsVideoThenPlaneZeroThenRegionsAsLastSynced)
{
    sim::plane0_fill(0, 0, 100, 100, 0xff0000ff);
    // This region spans 50 to 149 both ways and the next 120 to 219, so they overlap. At 120, 120
    // the first has its fill and the second its corner, which tells them apart.
    uint16_t a = framed(50, 50, 100, 100);
    uint16_t b = framed(120, 120, 100, 100);
    TAP_Osd_Sync();
    EXPECT_EQ(sim::sync_count(), 1u);
    EXPECT_EQ(sim::screen_pixel(10, 10), 0xff0000ffu) << "plane 0 over the video";
    EXPECT_EQ(sim::screen_pixel(60, 60), kFill) << "a region over plane 0";
    EXPECT_EQ(sim::screen_pixel(120, 120), kEdge1) << "the later region on top";
    uint32_t video = sim::screen_pixel(400, 20);
    EXPECT_EQ(video >> 24, 0xffu);
    EXPECT_NE(video, sim::screen_pixel(400, 500)) << "a picture, not a flat colour";

    TAP_Osd_Delete(b);
    // This changes the region's own pixels; the screen keeps the earlier picture until the next
    // sync.
    TAP_Osd_Draw3dBoxFill(a, 0, 0, 100, 100, kRed, kRed, kRed);
    EXPECT_EQ(sim::screen_pixel(60, 60), kFill) << "unsynced drawing is not seen";
    TAP_Osd_Sync();
    EXPECT_EQ(sim::screen_pixel(60, 60), kRed);
    // The point 200, 200 lay inside the deleted region only, so its fill would still be there if
    // the sync had not composed the screen anew.
    EXPECT_NE(sim::screen_pixel(200, 200), kFill) << "the deleted region is gone";
    ASSERT_EQ(sim::regions().size(), 1u);
    EXPECT_EQ(sim::regions()[0].handle, a);
}

TEST_F(HostOsd, PlaneZeroHoldsOnlyTheHostsDisplays)
{
    framed(0, 80, 360, 300);
    TAP_Osd_Sync();
    TYPE_OsdBaseInfo info;
    ASSERT_EQ(TAP_Osd_GetPlaneBaseInfo(&info, 0), 0);
    ASSERT_NE(info.frameBuffer, nullptr);
    EXPECT_EQ(info.width, 720u);
    // The buffer is read row by row, 720 pixels to a row, so pixel x, y is at index y * 720 + x.
    const uint32_t *plane = static_cast<const uint32_t *>(info.frameBuffer);
    // The region was synced to the screen, yet none of it may appear in plane 0.
    for (int k = 0; k < sim::kScreenW * sim::kScreenH; k++)
        ASSERT_EQ(plane[k], 0u) << "pixel " << k;
    sim::plane0_fill(4, 84, 1, 1, 0x80ffffff);
    // The pointer fetched earlier shows the change at once, with neither a sync nor a new query.
    EXPECT_EQ(plane[84 * 720 + 4], 0x80ffffffu);
    sim::plane0_clear();
    EXPECT_EQ(plane[84 * 720 + 4], 0u);
    // An absent plane is reported by a null frameBuffer, so a caller has to check the pointer
    // before using it.
    sim::plane0_set_present(false);
    TAP_Osd_GetPlaneBaseInfo(&info, 0);
    EXPECT_EQ(info.frameBuffer, nullptr);
}

// The osd step passes any 32-bit numbers: a box reaching past the screen by
// INT_MAX is clipped to it, not lost to an overflowed sum.
TEST_F(HostOsd, PlaneZeroBoxOfAnySizeIsClippedToTheScreen)
{
    TYPE_OsdBaseInfo info;
    ASSERT_EQ(TAP_Osd_GetPlaneBaseInfo(&info, 0), 0);
    const uint32_t *plane = static_cast<const uint32_t *>(info.frameBuffer);
    // 700 + INT32_MAX does not fit in an int. What is left after clipping is columns 700 to 719
    // and rows 570 to 575.
    sim::plane0_fill(700, 570, INT32_MAX, INT32_MAX, 0xff00ff00);
    EXPECT_EQ(plane[575 * 720 + 719], 0xff00ff00u) << "the screen's last pixel";
    // Row 569 is just above the box and must stay clear.
    EXPECT_EQ(plane[569 * 720 + 719], 0u);
    sim::plane0_fill(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0xffff0000);
    // Height 6 from row -5 reaches only row 0, while the width covers all 720 columns. Index 720,
    // the first pixel of row 1, is therefore untouched.
    sim::plane0_fill(-5, -5, INT32_MAX, 6, 0xff0000ff);
    EXPECT_EQ(plane[0], 0xff0000ffu);
    EXPECT_EQ(plane[719], 0xff0000ffu);
    EXPECT_EQ(plane[720], 0u);
}

TEST_F(HostOsd, HandlesCountUpAndBadCallsAreLoggedAndIgnored)
{
    EXPECT_EQ(TAP_Osd_Create(0, 0, 10, 10, 0, 0x2000), 1);
    EXPECT_EQ(TAP_Osd_Create(0, 0, 10, 10, 0, 0x2000), 2);
    TAP_Osd_Delete(1);
    // Handle 1 is free again but is not given out a second time.
    EXPECT_EQ(TAP_Osd_Create(0, 0, 10, 10, 0, 0x2000), 3);
    // 700 + 30 passes the screen's width of 720. Only the low 16 bits are compared, so a result of
    // -1 and one of 0xffff both pass.
    EXPECT_EQ(TAP_Osd_Create(700, 0, 30, 10, 0, 0x2000) & 0xffff, 0xffff) << "off the screen";
    EXPECT_EQ(sim::regions().size(), 2u);

    sim::calls_clear();
    // No region has handle 9. The three calls must show in the log but leave no text and no change
    // to the regions.
    TAP_Osd_PutS(9, 0, 0, 10, "lost", kWhite, kFill, 0, 0, 0, 0);
    TAP_Osd_Draw3dBoxFill(9, 0, 0, 5, 5, kRed, kRed, kRed);
    TAP_Osd_Delete(9);
    EXPECT_EQ(sim::calls().size(), 3u);
    EXPECT_TRUE(sim::texts(9).empty());
    EXPECT_EQ(sim::regions().size(), 2u);
}

TEST_F(HostOsd, TextsAreKeptPerRegionAndSinceTheLastSync)
{
    uint16_t r = framed(0, 0, 100, 50);
    TAP_Osd_PutS(r, 6, 6, 94, "last:", kWhite, kFill, 0, 0, 0, 0);
    TAP_Osd_Sync();
    TAP_Osd_PutS(r, 52, 6, 94, "+3:00", 0xff00ff00, kFill, 0, 0, 0, 1);
    // The whole list still holds the text from before the sync, while texts_since_sync gives only
    // the later one. Deleting the region empties the list.
    std::vector<sim::Text> all = sim::texts(r);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].text, "+3:00");
    EXPECT_EQ(all[1].x, 52);
    EXPECT_EQ(all[1].right, 94);
    EXPECT_EQ(all[1].fg, 0xff00ff00u);
    EXPECT_EQ(all[1].align, 1);
    ASSERT_EQ(sim::texts_since_sync(r).size(), 1u);
    EXPECT_EQ(sim::texts_since_sync(r)[0].text, "+3:00");
    TAP_Osd_Delete(r);
    EXPECT_TRUE(sim::texts(r).empty());
}

TEST_F(HostOsd, HostDisplayElementOneKeepsItsState)
{
    EXPECT_TRUE(sim::sys_osd_element1_on());
    TAP_SysOsdControl(1, 0);
    TAP_SysOsdControl(2, 1); // another element leaves it alone
    EXPECT_FALSE(sim::sys_osd_element1_on());
    TAP_SysOsdControl(1, 1);
    EXPECT_TRUE(sim::sys_osd_element1_on());
}

TEST_F(HostOsd, MissingFontIsReportedAndTextStillKept)
{
    sim::set_font("/nonexistent/font.ttf");
    uint16_t r = framed(0, 0, 100, 40);
    ::testing::internal::CaptureStderr();
    // The capture starts after set_font and framed, so the message must be written during this
    // call.
    TAP_Osd_PutS(r, 5, 5, 95, "text", kWhite, kRed, 0, 0, 0, 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent/font.ttf"), std::string::npos) << err;
    EXPECT_EQ(count(r, 1, 1, 99, 39, kFill), 98 * 38) << "nothing drawn";
    EXPECT_EQ(sim::texts(r).size(), 1u);
    EXPECT_EQ(sim::count("TAP_Osd_PutS"), 1u);
    sim::reset();
    // The region is made anew after the reset instead of drawing through the earlier handle.
    r = framed(0, 0, 100, 40);
    TAP_Osd_PutS(r, 5, 5, 95, "text", kWhite, kRed, 0, 0, 0, 0);
    EXPECT_GT(count(r, 5, 5, 95, 5 + kRow, kWhite), 0) << "reset brings the system font back";
}

TEST_F(HostOsd, SavedImageIsTheScreenAsSynced)
{
    sim::plane0_fill(600, 10, 50, 20, 0xff00ff00);
    uint16_t r = framed(309, 330, 102, 74);
    TAP_Osd_PutS(r, 6, 6, 96, "last:", kWhite, kFill, 0, 0, 0, 0);
    TAP_Osd_Sync();
    std::string path = test_out_dir() + "/host_osd_screen.png";
    ASSERT_TRUE(sim::save_png(path));

    png_image png;
    // libpng's simplified interface needs the struct zeroed and its version set before reading
    // begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    // The format must be chosen before PNG_IMAGE_SIZE, which depends on it: 720 * 576 * 3 =
    // 1244160 bytes.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(png.width, 720u);
    ASSERT_EQ(png.height, 576u);
    // Every third pixel each way is compared, 240 by 192 of them, to keep the test short.
    for (int y = 0; y < 576; y += 3)
        for (int x = 0; x < 720; x += 3) {
            uint32_t p = sim::screen_pixel(x, y);
            const uint8_t *q = &rgb[(size_t(y) * 720 + x) * 3];
            // The image was read without alpha, so the screen pixel's top byte is masked off.
            ASSERT_EQ((uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2], p & 0xffffff)
                << x << "," << y;
        }
}

} // namespace
