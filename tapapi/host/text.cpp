// TAP_Osd_PutS: one line of text in a region. The text is a field from x to
// the right limit: the background colour fills the whole field, one row
// high, so that a shorter text drawn over a longer one leaves nothing of
// it behind. Nothing is drawn at or beyond the right limit, nor outside
// the region.

#include "host.h"
#include "osd.h"

namespace host
{
namespace
{

constexpr uint8_t kCentred = 1;

void draw_text(OsdRegion &r, int x, int y, int32_t right, const char *text, uint32_t fg,
               uint32_t bg, uint8_t align)
{
    int limit = right < r.w ? int(right) : r.w;
    if (x >= limit || y >= r.h || !font_ready())
        return;
    int width = font_text_width(text);
    int start = x;
    if (align == kCentred && width < limit - x)
        start = x + (limit - x - width) / 2;
    fill(r, x, y, limit, y + kTextRowHeight, bg);
    font_draw(Canvas{r.pixels.data(), r.w, r.h}, start, y, limit, text, fg);
}

} // namespace

int32_t sim_TAP_Osd_PutS(uint16_t region, uint32_t x, uint32_t y, int32_t right, const char *text,
                         uint32_t fg, uint32_t bg, uint8_t font, uint8_t size, uint8_t dot,
                         uint8_t align)
{
    Call{OP_TAP_Osd_PutS}.u(region).u(x).u(y).i(right).s(text).x(fg).x(bg).u(font).u(size).u(dot).u(
        align);
    OsdRegion *r = find_region(region);
    if (!r || !text)
        return -1;
    r->texts.push_back(sim::Text{region, int(x), int(y), right, text, fg, bg, align});
    if (rendering() && x < uint32_t(r->w))
        draw_text(*r, int(x), int(y), right, text, fg, bg, align);
    return 0;
}

} // namespace host
