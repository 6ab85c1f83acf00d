// The glyph source of the PC host: FreeType renders each glyph on demand.
// The faces stay loaded until glyphs_unload.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <map>
#include <string>

#include "glyphs.h"

namespace host
{
namespace
{

// Renders single characters of a font file through FreeType into plain coverage arrays. Both glyph
// functions get their face from sized_face, which opens the library and the files on first need
// and keeps them in one shared Faces until glyphs_unload.
struct Faces {
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces; // null: could not be loaded
};

Faces &faces()
{
    static Faces f;
    return f;
}

FT_Face sized_face(const char *path, int pixel_size)
{
    Faces &f = faces();
    if (!f.library && FT_Init_FreeType(&f.library) != 0) {
        f.library = nullptr;
        return nullptr;
    }
    auto found = f.faces.find(path);
    if (found == f.faces.end()) {
        FT_Face face = nullptr;
        if (FT_New_Face(f.library, path, 0, &face) != 0)
            face = nullptr;
        // A failed load is stored as null too, so a missing file is not tried again for each
        // glyph.
        found = f.faces.emplace(path, face).first;
    }
    FT_Face face = found->second;
    // One face serves different pixel sizes, so the size is set on each request.
    if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size)) != 0)
        return nullptr;
    return face;
}

} // namespace

bool glyph_face(const char *path, int pixel_size, GlyphFace *out)
{
    FT_Face face = sized_face(path, pixel_size);
    if (!face)
        return false;
    // Metrics are 26.6 fixed point and the descender is negative: -192 >> 6 is -3, stored as 3.
    out->ascender = int(face->size->metrics.ascender >> 6);
    out->descender = int(-(face->size->metrics.descender >> 6));
    return true;
}

bool glyph_image(const char *path, int pixel_size, unsigned char code, GlyphImage *g)
{
    FT_Face face = sized_face(path, pixel_size);
    if (!face || FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
        return false;
    // Read now because the next load overwrites the face's glyph slot.
    g->plain_advance = long(face->glyph->advance.x);
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = int(bm.width);
    g->rows = int(bm.rows);
    g->advance = long(slot->advance.x);
    g->coverage.resize(size_t(g->width) * size_t(g->rows));
    // A bitmap row takes pitch bytes, which can exceed width; the copy is packed.
    for (int y = 0; y < g->rows; y++)
        for (int x = 0; x < g->width; x++)
            g->coverage[size_t(y) * size_t(g->width) + size_t(x)] = bm.buffer[y * bm.pitch + x];
    return true;
}

void glyphs_unload()
{
    Faces &f = faces();
    // Faces go before the library, which would otherwise destroy them itself and leave these
    // pointers dangling.
    for (auto &entry : f.faces)
        if (entry.second)
            FT_Done_Face(entry.second);
    f.faces.clear();
    if (f.library)
        FT_Done_FreeType(f.library);
    f.library = nullptr;
}

} // namespace host
