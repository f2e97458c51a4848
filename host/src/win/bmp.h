// Reader for uncompressed BMP files (1, 8 and 24 bits), shared by rescomp
// (to reject bad files at build time) and the host (to load them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlbmp {

struct Image {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;            // as stored in the file: 1, 8 or 24
    bool mono = false;               // 1-bit files stay monochrome
    std::vector<std::uint8_t> rgb;   // colour: 3 bytes per pixel, rows top-down
    std::vector<std::uint8_t> bits;  // mono: 1 byte per pixel, 1 = white, rows top-down
};

inline std::uint32_t rd32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint16_t rd16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// Returns an empty string on success, else what is wrong with the file. Without pixels only the header
// and palette are checked and the size and depth filled in.
inline std::string Decode(const std::uint8_t* data, std::size_t size, Image& out, bool pixels = true) {
    if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return "not a BMP file";
    const std::uint32_t offBits = rd32(data + 10);
    const std::uint32_t hdrSize = rd32(data + 14);
    if (hdrSize < 40 || 14 + std::size_t(hdrSize) > size) return "unsupported BMP header";
    const std::int32_t w = std::int32_t(rd32(data + 18));
    std::int32_t h = std::int32_t(rd32(data + 22));
    const std::uint16_t bpp = rd16(data + 28);
    const std::uint32_t compression = rd32(data + 30);
    std::uint32_t clrUsed = rd32(data + 46);
    if (compression != 0) return "compressed BMP files are not supported";
    if (bpp != 1 && bpp != 8 && bpp != 24)
        return "BMP depth " + std::to_string(bpp) + " is not supported (1, 8 or 24 bits)";
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return "bad BMP size";
    std::vector<std::uint8_t> pal;  // RGB triples
    if (bpp <= 8) {
        const std::uint32_t maxColours = 1u << bpp;
        if (clrUsed == 0 || clrUsed > maxColours) clrUsed = maxColours;
        const std::size_t palOff = 14 + std::size_t(hdrSize);
        if (palOff + std::size_t(clrUsed) * 4 > size) return "truncated BMP palette";
        for (std::uint32_t i = 0; i < clrUsed; ++i) {
            const std::uint8_t* e = data + palOff + i * 4;
            pal.push_back(e[2]);
            pal.push_back(e[1]);
            pal.push_back(e[0]);
        }
    }
    const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
    if (offBits > size || std::size_t(offBits) + stride * std::size_t(h) > size)
        return "truncated BMP pixel data";
    out = Image{};
    out.width = w;
    out.height = h;
    out.bitsPerPixel = bpp;
    out.mono = bpp == 1;
    if (!pixels) return {};
    if (out.mono)
        out.bits.resize(std::size_t(w) * h);
    else
        out.rgb.resize(std::size_t(w) * h * 3);
    // The palette as a full table of 256 entries (black beyond its colours).
    const unsigned colours = unsigned(pal.size() / 3);
    std::uint8_t full[256 * 3] = {};
    for (std::size_t i = 0; i < pal.size() && i < sizeof full; ++i) full[i] = pal[i];
    for (int y = 0; y < h; ++y) {
        const int srcRow = topDown ? y : h - 1 - y;
        const std::uint8_t* row = data + offBits + stride * std::size_t(srcRow);
        // Colour rows without a choice per pixel.
        std::uint8_t* dst = bpp != 1 ? out.rgb.data() + std::size_t(y) * w * 3 : nullptr;
        if (bpp == 24) {
            for (int x = 0; x < w; ++x, dst += 3, row += 3) {
                dst[0] = row[2];
                dst[1] = row[1];
                dst[2] = row[0];
            }
            continue;
        }
        if (bpp == 8) {
            // A row at a time against the whole 256-entry table, an index beyond the palette found after it.
            unsigned outside = 0;
            for (int x = 0; x < w; ++x, dst += 3) {
                const unsigned idx = row[x];
                outside |= idx >= colours;
                dst[0] = full[idx * 3];
                dst[1] = full[idx * 3 + 1];
                dst[2] = full[idx * 3 + 2];
            }
            if (outside) return "BMP pixel outside its palette";
            continue;
        }
        {
            // 1 bit: monochrome rows, each palette entry's bit worked out once.
            std::uint8_t bit[2] = {0, 0};
            for (unsigned i = 0; i < 2 && i * 3 + 2 < pal.size(); ++i)
                bit[i] = (pal[i * 3] * 299 + pal[i * 3 + 1] * 587 + pal[i * 3 + 2] * 114) >= 128000 ? 1 : 0;
            std::uint8_t* bits = out.bits.data() + std::size_t(y) * w;
            // Eight pixels a byte; a set bit needs a second palette entry.
            unsigned set = 0;
            int x = 0;
            for (; x + 8 <= w; x += 8) {
                const unsigned byte = row[x / 8];
                set |= byte;
                for (int k = 0; k < 8; ++k) bits[x + k] = bit[(byte >> (7 - k)) & 1];  // first pixel high
            }
            for (; x < w; ++x) {
                const unsigned idx = (row[x / 8] >> (7 - x % 8)) & 1;
                set |= idx;
                bits[x] = bit[idx];
            }
            if (set && colours < 2) return "BMP pixel outside its palette";
        }
    }
    return {};
}

}  // namespace hlbmp
