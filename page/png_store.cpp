// The browser host's screenshots: the screen at the last sync as an 8-bit
// RGB PNG, its image data in stored (uncompressed) deflate blocks, so that
// no compression library is needed. Any PNG reader reads the same pixels
// as from the PC host's libpng file.
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "osd.h"
#include "sim.h"

namespace
{

using Bytes = std::vector<uint8_t>;

uint32_t crc32(const uint8_t *p, size_t n)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

void put32(Bytes *out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8_t(v >> shift));
}

void chunk(Bytes *out, const char *type, const Bytes &data)
{
    put32(out, uint32_t(data.size()));
    size_t from = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    put32(out, crc32(out->data() + from, out->size() - from));
}

// A zlib stream of stored blocks of at most 65535 bytes.
Bytes stored(const Bytes &raw)
{
    Bytes z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty())
            break;
    }
    put32(&z, b << 16 | a);
    return z;
}

} // namespace

namespace sim
{

bool save_png(const std::string &path)
{
    const uint32_t *screen = host::screen_composed();
    Bytes raw;
    raw.reserve(size_t(kScreenH) * (1 + size_t(kScreenW) * 3));
    for (int y = 0; y < kScreenH; y++) {
        raw.push_back(0); // no filter
        for (int x = 0; x < kScreenW; x++) {
            uint32_t px = screen[size_t(y) * kScreenW + size_t(x)];
            raw.push_back(uint8_t(px >> 16));
            raw.push_back(uint8_t(px >> 8));
            raw.push_back(uint8_t(px));
        }
    }
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put32(&header, kScreenW);
    put32(&header, kScreenH);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", stored(raw));
    chunk(&png, "IEND", Bytes());
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace sim
