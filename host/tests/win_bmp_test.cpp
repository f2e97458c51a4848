// Bitmap files as the resource loader reads them: 24-bit rows bottom-up with their padding, 8-bit rows
// through the palette (top-down too), 1-bit rows as monochrome, and a palette index past the palette refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "win/bmp.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A BMP file of w x h at bpp with the given palette (RGB triples) and the pixel rows as stored.
std::vector<uint8_t> File(int w, int h, int bpp, const std::vector<uint8_t>& palette,
                          const std::vector<uint8_t>& rows) {
    const size_t colours = palette.size() / 3;
    std::vector<uint8_t> b(54 + colours * 4);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, uint32_t(54 + colours * 4));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(w));
    Put32(b, 22, uint32_t(h));
    b[26] = 1;
    b[28] = uint8_t(bpp);
    Put32(b, 46, uint32_t(colours));
    for (size_t i = 0; i < colours; ++i) {
        b[54 + i * 4] = palette[i * 3 + 2];
        b[54 + i * 4 + 1] = palette[i * 3 + 1];
        b[54 + i * 4 + 2] = palette[i * 3];
    }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST(WinBmp, PixelsOfEachDepthReadAsStored) {
    hlbmp::Image img;
    // 24 bits, 2 x 2, bottom-up, each row padded to 8 bytes; stored blue, green, red.
    const std::vector<uint8_t> rows24 = {3, 2, 1, 6, 5, 4, 0, 0, 30, 20, 10, 60, 50, 40, 0, 0};
    auto f = File(2, 2, 24, {}, rows24);
    ASSERT_EQ(hlbmp::Decode(f.data(), f.size(), img), "");
    EXPECT_EQ(img.rgb, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6}));

    // 8 bits, 3 x 2, top-down (negative height), rows padded to 4 bytes.
    const std::vector<uint8_t> palette = {9, 8, 7, 200, 100, 50};
    f = File(3, -2, 8, palette, {1, 0, 1, 0, 0, 0, 1, 0});
    ASSERT_EQ(hlbmp::Decode(f.data(), f.size(), img), "");
    EXPECT_EQ(img.rgb,
              (std::vector<uint8_t>{200, 100, 50, 9, 8, 7, 200, 100, 50, 9, 8, 7, 9, 8, 7, 200, 100, 50}));
    f = File(3, 1, 8, palette, {1, 2, 0, 0});
    EXPECT_EQ(hlbmp::Decode(f.data(), f.size(), img), "BMP pixel outside its palette");

    // 1 bit: a dark and a light palette entry, 1 = white.
    f = File(3, 1, 1, {0, 0, 0, 255, 255, 255}, {0xA0, 0, 0, 0});
    ASSERT_EQ(hlbmp::Decode(f.data(), f.size(), img), "");
    EXPECT_TRUE(img.mono);
    EXPECT_EQ(img.bits, (std::vector<uint8_t>{1, 0, 1}));
    // Wider than a byte: eight pixels of the first byte, then the rest of the second; the padding bits
    // after them are not pixels.
    f = File(11, 1, 1, {0, 0, 0, 255, 255, 255}, {0xC5, 0xDF, 0xFF, 0xFF});
    ASSERT_EQ(hlbmp::Decode(f.data(), f.size(), img), "");
    EXPECT_EQ(img.bits, (std::vector<uint8_t>{1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0}));
    f = File(9, 1, 1, {255, 255, 255}, {0x00, 0x7F, 0, 0});  // one entry, set bits only past the pixels
    EXPECT_EQ(hlbmp::Decode(f.data(), f.size(), img), "");
    f = File(9, 1, 1, {255, 255, 255}, {0x10, 0x00, 0, 0});
    EXPECT_EQ(hlbmp::Decode(f.data(), f.size(), img), "BMP pixel outside its palette");
    f = File(2, 1, 1, {255, 255, 255}, {0x40, 0, 0, 0});  // a one-entry palette: bit 1 lies past it
    EXPECT_EQ(hlbmp::Decode(f.data(), f.size(), img), "BMP pixel outside its palette");
}

}  // namespace
