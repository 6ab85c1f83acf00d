// Glyphs for the OSD: DejaVu Sans Condensed (fonts-dejavu-extra) at 13
// pixels through FreeType, one line centred in a 19-pixel row. Face and
// size are chosen so that every text the module draws ends inside its
// field: the longest menu label, "Close window at last secs <=", inside
// the 194-pixel label column (173 pixels), and the widest jump-window
// value, "+99:59", inside its 44-pixel value field (42 pixels). The plain
// face at 14 pixels overruns both. Each of the 256 character codes (read
// as Latin-1) is rendered once and kept. When the font cannot be loaded
// the host says so once on stderr and draws no text. The glyphs come from
// glyphs.h: FreeType on the PC, a table of the same pixels in the browser.
#include <cstdio>
#include <string>
#include <vector>

#include "glyphs.h"
#include "host.h"
#include "sim.h"

namespace host
{
namespace
{

constexpr const char *kDefaultFont = kOsdFont;
constexpr int kPixelSize = kOsdFontPixels;

struct Glyph {
    bool made = false;
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage; // rows * width
};

struct Font {
    std::string path = kDefaultFont;
    bool loaded = false;
    bool tried = false;
    int baseline = 0; // from the top of the row
    Glyph glyphs[256];
};

Font &font()
{
    static Font f;
    return f;
}

void unload(Font &f)
{
    f.loaded = false;
    f.tried = false;
    for (Glyph &g : f.glyphs)
        g = Glyph{};
}

bool load(Font &f)
{
    f.tried = true;
    GlyphFace face;
    if (glyph_face(f.path.c_str(), kPixelSize, &face)) {
        f.loaded = true;
        f.baseline = (kTextRowHeight - face.ascender - face.descender) / 2 + face.ascender;
        return true;
    }
    std::fprintf(stderr, "tap host: cannot load the OSD font %s; texts are not drawn\n",
                 f.path.c_str());
    std::string path = f.path;
    unload(f);
    f.path = path;
    f.tried = true;
    return false;
}

const Glyph &glyph(unsigned char code)
{
    Font &f = font();
    Glyph &g = f.glyphs[code];
    if (g.made)
        return g;
    g.made = true;
    GlyphImage image;
    if (!f.loaded || !glyph_image(f.path.c_str(), kPixelSize, code, &image))
        return g;
    g.left = image.left;
    g.top = image.top;
    g.width = image.width;
    g.rows = image.rows;
    g.advance = int((image.advance + 32) >> 6);
    g.coverage = std::move(image.coverage);
    return g;
}

uint32_t blend(uint32_t under, uint32_t over, uint32_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t u = (under >> shift) & 0xff, o = (over >> shift) & 0xff;
        out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void put_glyph(const Canvas &c, const Glyph &g, int pen, int baseline, int limit, uint32_t fg)
{
    for (int gy = 0; gy < g.rows; gy++) {
        int y = baseline - g.top + gy;
        if (y < 0 || y >= c.h)
            continue;
        for (int gx = 0; gx < g.width; gx++) {
            int x = pen + g.left + gx;
            uint32_t a = g.coverage[size_t(gy) * g.width + gx];
            if (x < 0 || x >= limit || x >= c.w || a == 0)
                continue;
            uint32_t &px = c.pixels[size_t(y) * c.w + x];
            px = a == 255 ? fg : blend(px, fg, a);
        }
    }
}

} // namespace

void font_reset()
{
    Font &f = font();
    if (f.path != kDefaultFont) {
        unload(f);
        f.path = kDefaultFont;
    }
}

bool font_ready()
{
    Font &f = font();
    if (!f.tried)
        load(f);
    return f.loaded;
}

int font_text_width(const char *text)
{
    int width = 0;
    for (const char *p = text; *p; p++)
        width += glyph(static_cast<unsigned char>(*p)).advance;
    return width;
}

void font_draw(const Canvas &c, int x, int y, int limit, const char *text, uint32_t fg)
{
    int baseline = y + font().baseline;
    int pen = x;
    for (const char *p = text; *p && pen < limit; p++) {
        const Glyph &g = glyph(static_cast<unsigned char>(*p));
        put_glyph(c, g, pen, baseline, limit, fg);
        pen += g.advance;
    }
}

} // namespace host

namespace sim
{

int text_width(const std::string &text)
{
    return host::font_ready() ? host::font_text_width(text.c_str()) : 0;
}

void set_font(const std::string &path)
{
    host::Font &f = host::font();
    host::unload(f);
    f.path = path;
}

} // namespace sim
