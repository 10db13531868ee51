// A cached picture against giflib's decode of the GIF it came from: the first image's size,
// palette, transparent entry and pixels.
#pragma once

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "foundation/cam_image.h"
#include "tests/support/gif_fixtures.h"

namespace osd_test {

inline gif_fixtures::Palette PaletteOf(const CamDibBitmap& picture) {
    gif_fixtures::Palette palette;
    for (int i = 0; i < picture.m_pPalette->palNumEntries; ++i) {
        const ce::PALETTEENTRY& entry = picture.m_pPalette->palPalEntry[i];
        palette.push_back({entry.peRed, entry.peGreen, entry.peBlue});
    }
    return palette;
}

// Without a control block giflib names no transparent entry, and neither may the picture.
inline void ExpectEqualsGiflib(const CamDibBitmap& picture, const gif_fixtures::Bytes& gif) {
    const gif_fixtures::Oracle oracle = gif_fixtures::SlurpWithGiflib(gif);
    ASSERT_TRUE(oracle.ok);
    ASSERT_FALSE(oracle.images.empty());
    const gif_fixtures::OracleImage& image = oracle.images[0];
    EXPECT_EQ(picture.m_nWidth, oracle.width);
    EXPECT_EQ(picture.m_nHeight, oracle.height);
    ASSERT_EQ(picture.m_nBytesPerPixel, 1);
    ASSERT_NE(picture.m_pPalette, nullptr);
    EXPECT_EQ(PaletteOf(picture), image.local.empty() ? oracle.global : image.local);
    EXPECT_EQ(picture.m_nTransparent, image.hasControl ? image.control.TransparentColor : -1);
    ASSERT_EQ(image.width, picture.m_nWidth) << "the first image fills the picture";
    ASSERT_EQ(image.height, picture.m_nHeight);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < picture.m_nHeight; ++y) {
        const ce::BYTE* row = picture.m_pBits + static_cast<std::ptrdiff_t>(y) * picture.Stride();
        for (int x = 0; x < picture.m_nWidth; ++x) {
            const int expected = image.raster[static_cast<std::size_t>(y) * picture.m_nWidth + x];
            if (row[x] == expected) continue;
            if (wrong++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(row[x]) +
                        " for " + std::to_string(expected);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels differ from giflib's, first at " << first;
}

}  // namespace osd_test
