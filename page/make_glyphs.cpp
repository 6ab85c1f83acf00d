// make_glyphs: writes the browser host's glyph table (glyph_table.h) as
// C++ source on stdout, rendered by the PC host's FreeType glyph source:
// the OSD font at its size for every character code the module can draw,
// and the picture's big font for the characters of its texts at their
// sizes. Fails when a font cannot be loaded, so that no page is built
// without its texts.
#include <cstdio>
#include <string>
#include <vector>

#include "glyphs.h"

namespace
{

struct Wanted {
    const char *path;
    int size;
    std::string codes;
};

std::string every_code()
{
    std::string codes;
    for (int c = 1; c < 256; c++)
        codes += char(c);
    return codes;
}

// What font.cpp and picture.cpp draw: fonts, sizes and characters (the
// picture's texts at the sizes picture.cpp gives them).
std::vector<Wanted> wanted()
{
    const char *big = host::kPictureFont;
    return {{host::kOsdFont, host::kOsdFontPixels, every_code()},
            {big, 40, "PROGRAMME NOTHING PLAYED"},
            {big, 64, "ADVERT"},
            {big, 72, "0123456789:"}};
}

} // namespace

int main()
{
    std::vector<Wanted> faces = wanted();
    std::string glyphs, coverage;
    uint32_t offset = 0;
    int count = 0;
    std::printf("// Made by make_glyphs; not edited by hand.\n#include \"glyph_table.h\"\n\n"
                "namespace page\n{\n\nconst TableFace kFaces[] = {\n");
    for (size_t f = 0; f < faces.size(); f++) {
        host::GlyphFace face;
        if (!host::glyph_face(faces[f].path, faces[f].size, &face)) {
            std::fprintf(stderr, "make_glyphs: cannot load %s\n", faces[f].path);
            return 1;
        }
        std::printf("    {\"%s\", %d, %d, %d},\n", faces[f].path, faces[f].size, face.ascender,
                    face.descender);
        std::string done;
        for (char ch : faces[f].codes) {
            unsigned char code = static_cast<unsigned char>(ch);
            host::GlyphImage g;
            if (done.find(ch) != std::string::npos ||
                !host::glyph_image(faces[f].path, faces[f].size, code, &g))
                continue;
            done += ch;
            char line[160];
            std::snprintf(line, sizeof line, "    {%zu, %d, %d, %d, %d, %d, %ld, %ld, %u},\n", f,
                          int(code), g.left, g.top, g.width, g.rows, g.advance, g.plain_advance,
                          unsigned(offset));
            glyphs += line;
            for (uint8_t a : g.coverage)
                coverage += std::to_string(a) + ",";
            coverage += "\n";
            offset += uint32_t(g.coverage.size());
            count++;
        }
    }
    std::printf("};\nconst int kFaceCount = %zu;\n\nconst TableGlyph kGlyphs[] = {\n%s};\n"
                "const int kGlyphCount = %d;\n\nconst uint8_t kCoverage[] = {\n%s0};\n\n"
                "} // namespace page\n",
                faces.size(), glyphs.c_str(), count, coverage.c_str());
    host::glyphs_unload();
    return 0;
}
