// The screen as a PNG held in memory, made for speed over size: zlib level
// 1 and no row filter. A 720 x 576 screen encodes in about 4 ms this way,
// four to five times faster than with libpng's defaults, and only a fifth
// larger; the Sub filter makes it slower and no smaller (BENCHMARKS.md).
#ifndef KESMOR_EMULATOR_PNG_FAST_H
#define KESMOR_EMULATOR_PNG_FAST_H

#include <cstdint>
#include <string>

namespace emu
{

enum class RowFilter { None, Sub, Default };

// ARGB pixels in rows of width, each row stride pixels after the one
// before (0: width), written as 8-bit RGB; false when libpng fails. level
// is zlib's 0..9.
bool png_encode(const uint32_t *argb, int width, int height, std::string *png, int level = 1,
                RowFilter filter = RowFilter::None, int stride = 0);

} // namespace emu

#endif
