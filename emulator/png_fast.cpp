/*
 * Encodes ARGB pixels as an RGB PNG through libpng, whose output callback appends to the caller's
 * string. libpng reports errors by jumping back to the setjmp in png_encode, which frees its
 * structures and returns false.
 */
#include "png_fast.h"

#include <png.h>

#include <vector>

namespace emu
{
namespace
{

void append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), length);
}

// The string needs no flushing, but without a function here libpng may fall back on its own, which
// takes the io pointer for a FILE.
void no_flush(png_structp) {}

int filter_flags(RowFilter f)
{
    switch (f) {
    case RowFilter::None:
        return PNG_FILTER_NONE;
    case RowFilter::Sub:
        return PNG_FILTER_SUB;
    default:
        return PNG_ALL_FILTERS;
    }
}

} // namespace

bool png_encode(const uint32_t *argb, int width, int height, std::string *out, int level,
                RowFilter filter, int stride)
{
    const size_t step = stride ? size_t(stride) : size_t(width); // not changed after setjmp
    out->clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so that a jump back from libpng does not skip its construction and it
    // is freed on both returns.
    std::vector<png_byte> row(size_t(width) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append, no_flush);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter_flags(filter));
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        const uint32_t *p = argb + size_t(y) * step;
        for (int x = 0; x < width; x++) {
            // The shifts pick red, green and blue and drop alpha: 0x80112233 becomes 11 22 33.
            row[3 * size_t(x)] = png_byte(p[x] >> 16);
            row[3 * size_t(x) + 1] = png_byte(p[x] >> 8);
            row[3 * size_t(x) + 2] = png_byte(p[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace emu
