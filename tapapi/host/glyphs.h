// Rendered glyphs of a font file at a pixel size, for the OSD texts
// (font.cpp) and the picture's big texts (picture.cpp). The PC host
// renders them with FreeType (glyphs_freetype.cpp); the browser host
// (page/) draws from a table that this same code rendered at build time,
// so that both draw the same pixels.
#ifndef TAPAPI_HOST_GLYPHS_H
#define TAPAPI_HOST_GLYPHS_H

#include <cstdint>
#include <vector>

namespace host
{

// The fonts the host draws with: the OSD's texts (font.cpp) and the
// picture's big texts (picture.cpp).
constexpr const char *kOsdFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";
constexpr int kOsdFontPixels = 13;
constexpr const char *kPictureFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct GlyphFace {
    int ascender = 0;  // pixels above the baseline
    int descender = 0; // pixels below it (positive)
};

struct GlyphImage {
    int left = 0, top = 0, width = 0, rows = 0;
    long advance = 0;              // 26.6 fixed point, as rendered
    long plain_advance = 0;        // 26.6, loaded without rendering
    std::vector<uint8_t> coverage; // rows * width, 0 to 255
};

// The face of the font file at that pixel size; false when it cannot be
// loaded (a missing file, or a table without it).
bool glyph_face(const char *path, int pixel_size, GlyphFace *face);
// One character code (Latin-1) of that face; false when it has no glyph.
bool glyph_image(const char *path, int pixel_size, unsigned char code, GlyphImage *image);
// Lets go of every face loaded.
void glyphs_unload();

} // namespace host

#endif
