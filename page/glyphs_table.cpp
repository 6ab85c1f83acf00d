// The browser host's glyph source (glyphs.h) over the table made by
// make_glyphs: a font or a character not in the table is not there, as a
// font file the PC host cannot load.
#include <cstring>

#include "glyph_table.h"
#include "glyphs.h"

namespace host
{
namespace
{

int face_index(const char *path, int size)
{
    for (int f = 0; f < page::kFaceCount; f++)
        if (page::kFaces[f].size == size && std::strcmp(page::kFaces[f].path, path) == 0)
            return f;
    return -1;
}

} // namespace

bool glyph_face(const char *path, int pixel_size, GlyphFace *face)
{
    int f = face_index(path, pixel_size);
    if (f < 0)
        return false;
    face->ascender = page::kFaces[f].ascender;
    face->descender = page::kFaces[f].descender;
    return true;
}

bool glyph_image(const char *path, int pixel_size, unsigned char code, GlyphImage *image)
{
    int f = face_index(path, pixel_size);
    for (int i = 0; f >= 0 && i < page::kGlyphCount; i++) {
        const page::TableGlyph &g = page::kGlyphs[i];
        if (g.face != f || g.code != code)
            continue;
        image->left = g.left;
        image->top = g.top;
        image->width = g.width;
        image->rows = g.rows;
        image->advance = g.advance;
        image->plain_advance = g.plain_advance;
        const uint8_t *from = page::kCoverage + g.offset;
        image->coverage.assign(from, from + size_t(g.width) * size_t(g.rows));
        return true;
    }
    return false;
}

void glyphs_unload() {}

} // namespace host
