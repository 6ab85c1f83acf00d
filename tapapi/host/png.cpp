// The screen as last synced, written as an 8-bit RGB PNG.
#include <cstdio>
#include <png.h>
#include <vector>

#include "host.h"
#include "osd.h"

namespace host
{
namespace
{

// Expects rgb to hold kScreenW * kScreenH * 3 bytes, rows from the top down without padding. The
// file stays open on every path; closing it is the caller's part.
bool write_rows(FILE *file, const std::vector<png_byte> &rgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // With no error callbacks installed, libpng reports a failure in the later calls by jumping
    // back to this setjmp, which then returns non-zero and leads into the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, sim::kScreenW, sim::kScreenH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < sim::kScreenH; y++)
        png_write_row(png, &rgb[size_t(y) * sim::kScreenW * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace
} // namespace host

namespace sim
{

bool save_png(const std::string &path)
{
    const uint32_t *screen = host::screen_composed();
    std::vector<png_byte> rgb(size_t(kScreenW) * kScreenH * 3);
    // Each ARGB pixel becomes three bytes, red first, and its alpha is dropped: 0xff102030 gives
    // 0x10, 0x20, 0x30.
    for (size_t k = 0; k < size_t(kScreenW) * kScreenH; k++) {
        rgb[3 * k] = png_byte(screen[k] >> 16);
        rgb[3 * k + 1] = png_byte(screen[k] >> 8);
        rgb[3 * k + 2] = png_byte(screen[k]);
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = host::write_rows(file, rgb);
    // fclose stands before ok so that the file is closed even after a failed write; buffered data
    // that cannot be flushed also makes the save fail.
    return std::fclose(file) == 0 && ok;
}

} // namespace sim
