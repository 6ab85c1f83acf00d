// The video picture under the OSD: a stand-in programme drawn from the
// playback position alone, so that every jump shows on the screen. Each
// half hour of an item is programme (a landscape) with two advertisement
// breaks (stripes), from 10:00 to 13:20 and from 19:00 to 22:00; every
// picture carries the position as a large time code hh:mm:ss and the name
// of its scene. With nothing played the picture says so. A played video
// file shows its own frame instead (video/play.cpp).
//
// Its big texts are DejaVu Sans Bold (fonts-dejavu-core) through FreeType,
// loaded on first use; when the font cannot be loaded the host says so
// once on stderr and the scenes are drawn without their texts.
//
// What does not move is kept between pictures: the rendered glyphs by size
// and character, the landscape with its title but without the sun, the
// stripes' colour sequence and the whole "nothing played" picture. A kept
// picture is the same to the pixel as one drawn afresh: the sun is the only
// moving part of the landscape and nothing else is drawn where it can be.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyphs.h"
#include "host.h"
#include "sim.h"
#include "video/video.h"

namespace host
{
namespace
{

constexpr int kW = sim::kScreenW;
constexpr int kH = sim::kScreenH;
constexpr uint32_t kHalfHour = 1800;
struct Within {
    uint32_t start, end; // seconds into each half hour, end excluded
};
constexpr Within kBreaks[] = {{10 * 60, 13 * 60 + 20}, {19 * 60, 22 * 60}};
constexpr const char *kBigFont = kPictureFont;

uint32_t rgb(int r, int g, int b)
{
    return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The big face at a pixel size; says once on stderr when it cannot be
// loaded.
bool big_face(int size, GlyphFace *face)
{
    static bool told = false;
    if (glyph_face(kBigFont, size, face))
        return true;
    if (!told)
        std::fprintf(stderr, "tap host: cannot load the picture font %s\n", kBigFont);
    told = true;
    return false;
}

uint32_t mix(uint32_t under, uint32_t over, uint32_t a)
{
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t u = (under >> shift) & 0xff, o = (over >> shift) & 0xff;
        out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// The big face and glyphs at one pixel size, as glyph_face and glyph_image
// gave them; a glyph is asked for once a size and character.
struct Sized {
    GlyphFace face;
    bool loaded[256] = {};
    bool drawn[256] = {};
    GlyphImage glyphs[256];
};

// Drawing afresh asks for every glyph again; the kept glyphs are the
// earlier answers.
bool g_afresh = false;

// The size's face, or null when the font cannot be loaded at that size.
Sized *sized(int size)
{
    static std::map<int, std::unique_ptr<Sized>> kept;
    static Sized fresh;
    std::unique_ptr<Sized> &s = kept[size];
    if (s && !g_afresh)
        return s.get();
    GlyphFace face;
    if (!big_face(size, &face))
        return nullptr;
    Sized *out = &fresh;
    if (g_afresh)
        fresh = Sized();
    else
        out = (s = std::unique_ptr<Sized>(new Sized)).get();
    out->face = face;
    return out;
}

// The glyph of code at the size, or null when the font has none.
const GlyphImage *glyph(Sized *s, int size, unsigned char code)
{
    if (!s->loaded[code]) {
        s->loaded[code] = true;
        s->drawn[code] = glyph_image(kBigFont, size, code, &s->glyphs[code]);
    }
    return s->drawn[code] ? &s->glyphs[code] : nullptr;
}

// Draws text of the pixel size centred on column cx with its top at y, on
// a box of the colour box (alpha 0: no box). Returns false without a font.
bool big_text(uint32_t *pic, const std::string &text, int size, int cx, int y, uint32_t fg,
              uint32_t box)
{
    Sized *s = sized(size);
    if (!s)
        return false;
    int width = 0;
    for (char c : text)
        if (const GlyphImage *g = glyph(s, size, static_cast<unsigned char>(c)))
            width += int(g->plain_advance >> 6);
    int ascender = s->face.ascender;
    int height = ascender + s->face.descender;
    int pen = cx - width / 2;
    if (box >> 24)
        for (int by = y - 8; by < y + height + 8; by++)
            for (int bx = pen - 16; bx < pen + width + 16; bx++)
                if (bx >= 0 && by >= 0 && bx < kW && by < kH)
                    pic[size_t(by) * kW + bx] = box;
    for (char c : text) {
        const GlyphImage *g = glyph(s, size, static_cast<unsigned char>(c));
        if (!g)
            continue;
        for (int gy = 0; gy < g->rows; gy++)
            for (int gx = 0; gx < g->width; gx++) {
                int x = pen + g->left + gx;
                int py = y + ascender - g->top + gy;
                uint32_t a = g->coverage[size_t(gy) * size_t(g->width) + size_t(gx)];
                if (a && x >= 0 && py >= 0 && x < kW && py < kH)
                    pic[size_t(py) * kW + x] = mix(pic[size_t(py) * kW + x], fg, a);
            }
        pen += int(g->advance >> 6);
    }
    return true;
}

// The programme: a landscape at dusk whose sun crosses the sky once in ten
// minutes of the programme.
constexpr int kSunY = 150, kSunR = 45;

int sun_column(uint32_t position)
{
    return 80 + int(position % 600) * 560 / 600;
}

bool in_sun(int x, int y, int sun_x)
{
    int dx = x - sun_x, dy = y - kSunY;
    return dx * dx + dy * dy < kSunR * kSunR;
}

// The landscape and its title with the sun at sun_x; far off the screen
// for none. The sun is sky only: the title ends above it, the house and
// the hills begin below it.
void landscape(uint32_t *pic, int sun_x)
{
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            int hill = 380 + (x % 240 < 120 ? x % 120 : 120 - x % 120) / 3;
            uint32_t c;
            if (in_sun(x, y, sun_x))
                c = rgb(250, 210, 90);
            else if (x >= 120 && x < 260 && y >= 330 && y < 430)
                c = y < 345 ? rgb(140, 40, 30) : rgb(200, 190, 160);
            else if (y >= hill)
                c = rgb(40, 110 - (y - hill) / 6, 50);
            else
                c = rgb(30 + y / 6, 60 + y / 5, 140 + y / 8);
            pic[size_t(y) * kW + x] = c;
        }
    big_text(pic, "PROGRAMME", 40, kW / 2, 40, rgb(255, 255, 255), 0x00000000u);
}

void programme(uint32_t *pic, uint32_t position)
{
    int sun_x = sun_column(position);
    if (g_afresh)
        return landscape(pic, sun_x);
    static std::vector<uint32_t> kept;
    if (kept.empty()) {
        kept.resize(size_t(kW) * kH);
        landscape(kept.data(), -10 * kW);
    }
    std::copy(kept.begin(), kept.end(), pic);
    for (int y = kSunY - kSunR; y <= kSunY + kSunR; y++)
        for (int x = std::max(0, sun_x - kSunR); x <= std::min(kW - 1, sun_x + kSunR); x++)
            if (in_sun(x, y, sun_x))
                pic[size_t(y) * kW + x] = rgb(250, 210, 90);
}

// The advertisement break: loud diagonal stripes that move with the
// position.
uint32_t stripe(int along)
{
    return (along / 60) % 2 == 0 ? rgb(250, 200, 20) : rgb(200, 30, 140);
}

void advert(uint32_t *pic, uint32_t position)
{
    int shift = int(position % 60) * 8;
    if (g_afresh) {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                pic[size_t(y) * kW + x] = stripe(x + y + shift);
    } else {
        // Each row is the same colour sequence, begun y + shift along it.
        static std::vector<uint32_t> along;
        if (along.empty())
            for (int k = 0; k < kW + kH + 59 * 8; k++)
                along.push_back(stripe(k));
        for (int y = 0; y < kH; y++)
            std::copy_n(along.begin() + y + shift, kW, pic + size_t(y) * kW);
    }
    big_text(pic, "ADVERT", 64, kW / 2, 30, rgb(0, 0, 0), rgb(255, 255, 255));
}

void nothing_played(uint32_t *pic)
{
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            pic[size_t(y) * kW + x] = rgb(16 + y / 24, 16 + y / 24, 40 + y / 12);
    big_text(pic, "NOTHING PLAYED", 40, kW / 2, 260, rgb(150, 150, 170), 0);
}

std::string time_code(uint32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(seconds / 3600 % 100),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60));
    return text;
}

} // namespace

void draw_picture(uint32_t *argb720x576)
{
    if (const uint32_t *film = video_picture()) { // a played file's frame
        std::copy(film, film + size_t(kW) * kH, argb720x576);
        return;
    }
    sim::PlayTime t = sim::play_time();
    if (!t.playing) {
        if (g_afresh)
            return nothing_played(argb720x576);
        static std::vector<uint32_t> kept;
        if (kept.empty()) {
            kept.resize(size_t(kW) * kH);
            nothing_played(kept.data());
        }
        std::copy(kept.begin(), kept.end(), argb720x576);
        return;
    }
    if (sim::in_advert(t.position))
        advert(argb720x576, t.position);
    else
        programme(argb720x576, t.position);
    big_text(argb720x576, time_code(t.position), 72, kW / 2, 450, rgb(255, 255, 255), rgb(0, 0, 0));
}

} // namespace host

namespace sim
{

void draw_picture_afresh(uint32_t *argb)
{
    host::g_afresh = true;
    host::draw_picture(argb);
    host::g_afresh = false;
}

std::vector<Break> advert_breaks(uint32_t length_seconds)
{
    std::vector<Break> breaks;
    for (uint64_t half = 0; half < length_seconds; half += host::kHalfHour)
        for (const host::Within &b : host::kBreaks)
            if (half + b.start < length_seconds)
                breaks.push_back(Break{uint32_t(half + b.start), uint32_t(half + b.end)});
    return breaks;
}

bool in_advert(uint32_t position_seconds)
{
    uint32_t in_half = position_seconds % host::kHalfHour;
    for (const host::Within &b : host::kBreaks)
        if (in_half >= b.start && in_half < b.end)
            return true;
    return false;
}

} // namespace sim
