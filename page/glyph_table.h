// The glyph table of the browser host: glyphs rendered at build time by
// the PC host's own FreeType code (make_glyphs.cpp), drawn from by
// glyphs_table.cpp through the host's glyphs.h.
#ifndef PAGE_GLYPH_TABLE_H
#define PAGE_GLYPH_TABLE_H

#include <cstdint>

namespace page
{

struct TableFace {
    const char *path;
    int size, ascender, descender;
};

struct TableGlyph {
    int face; // index into kFaces
    int code, left, top, width, rows;
    long advance, plain_advance;
    uint32_t offset; // of its coverage in kCoverage
};

extern const TableFace kFaces[];
extern const int kFaceCount;
extern const TableGlyph kGlyphs[];
extern const int kGlyphCount;
extern const uint8_t kCoverage[];

} // namespace page

#endif
