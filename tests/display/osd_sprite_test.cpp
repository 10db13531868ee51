// Stamping a sprite of the OSD picture into an RGB565 frame: what is copied, what is left out,
// what is blended, and the sprites that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/osd_sprite.h"

namespace {

// The frame and the sheet share this size, so Stamp passes it twice.
constexpr int kWidth = 8, kHeight = 6;
// No sheet pixel has this value, so a frame pixel that still holds it was not written.
constexpr ce::WORD kFrame = 0x1234;

struct Pictures {
    std::vector<ce::WORD> frame = std::vector<ce::WORD>(kWidth * kHeight, kFrame);
    std::vector<ce::WORD> sheet = std::vector<ce::WORD>(kWidth * kHeight);
    Pictures() {
        // Each sheet pixel carries its own index, 0x8000 to 0x802F, so a copied pixel tells where
        // it came from. Position (1, 2) is index 17 and holds 0x8011.
        for (int i = 0; i < kWidth * kHeight; ++i) sheet[i] = static_cast<ce::WORD>(0x8000 + i);
    }
    bool Stamp(int x, int y, const CamRect& sprite, const CamSpriteBlend* blend = nullptr) {
        return BlendSpriteRgb565(frame.data(), sheet.data(), kWidth, kHeight, x, y, kWidth, kHeight, sprite, blend);
    }
    bool Untouched() const { return std::all_of(frame.begin(), frame.end(), [](ce::WORD p) { return p == kFrame; }); }
};

TEST(SpriteStamp, TheSpriteLandsAtItsPlaceRowByRow) {
    Pictures p;
    ASSERT_TRUE(p.Stamp(5, 3, CamRect(1, 2, 4, 5)));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The sprite is 3 x 3, its right and bottom being exclusive, so it covers columns 5 to
            // 7 and rows 3 to 5, up to the frame's last corner.
            const bool inside = x >= 5 && x < 8 && y >= 3 && y < 6;
            // Taking off the place and adding the sprite's origin leads back to the sheet: frame
            // pixel (5, 3) comes from sheet pixel (1, 2).
            const ce::WORD want = inside ? p.sheet[(y - 3 + 2) * kWidth + (x - 5 + 1)] : kFrame;
            EXPECT_EQ(p.frame[y * kWidth + x], want) << x << "," << y;
        }
    }
}

TEST(SpriteStamp, ASpriteThatDoesNotFitCopiesNothing) {
    struct Case {
        const char* what;
        int x, y;
        CamRect sprite;
    };
    // Each row breaks one limit by one pixel, for example 6 + 3 = 9 columns in a frame of 8, or a
    // sprite that ends at column 9 of the sheet.
    const Case cases[] = {
        {"one pixel beyond the right edge", 6, 0, CamRect(0, 0, 3, 2)},
        {"one pixel beyond the bottom", 0, 5, CamRect(0, 0, 2, 2)},
        {"left of the frame", -1, 0, CamRect(0, 0, 2, 2)},
        {"above the frame", 0, -1, CamRect(0, 0, 2, 2)},
        {"outside the sheet", 0, 0, CamRect(7, 0, 9, 2)},
    };
    for (const Case& c : cases) {
        Pictures p;
        EXPECT_FALSE(p.Stamp(c.x, c.y, c.sprite)) << c.what;
        // A sprite that does not fit is refused whole and not clipped, so even the part inside the
        // frame stays unwritten.
        EXPECT_TRUE(p.Untouched()) << c.what;
    }
    Pictures p;
    EXPECT_TRUE(p.Stamp(5, 4, CamRect(0, 0, 3, 2))) << "ending on the edges fits";
}

TEST(SpriteStamp, TheKeyIsLeftOutAndValueOneIsBlendedOnlyWhenAsked) {
    const CamSpriteBlend blend{ce::RGB(255, 255, 255), 16};
    // The cast gives both list entries the same pointer type, without which the loop's list would
    // have no type.
    for (const CamSpriteBlend* with : {static_cast<const CamSpriteBlend*>(nullptr), &blend}) {
        Pictures p;
        p.sheet[0] = 0x0040;
        // Without a blend, 1 is an ordinary colour and is copied as it is. With one, it marks a
        // pixel where the blend colour is mixed into the frame.
        p.sheet[1] = 1;
        p.sheet[2] = 0xF800;
        ASSERT_TRUE(p.Stamp(0, 0, CamRect(0, 0, 3, 1), with));
        EXPECT_EQ(p.frame[0], kFrame) << "the key shows the frame";
        EXPECT_EQ(p.frame[1], with ? MixRgb565(kFrame, 0xFFFF, 16) : 1);
        EXPECT_EQ(p.frame[2], 0xF800);
    }
}

TEST(SpriteStamp, PixelsMixPerChannelAtTheLevel) {
    struct Case {
        ce::WORD frame, colour;
        ce::DWORD level;
        ce::WORD mixed;
    };
    // Levels count in 32nds and stop at 32, so 40 gives the same as 32. In the last row 24/32 of
    // the frame stay: 31 becomes 23 and 63 becomes 47, both rounded down, which packs to 0xBDF7.
    const Case cases[] = {
        {0x0000, 0xFFFF, 0, 0x0000},   {0x0000, 0xFFFF, 32, 0xFFFF}, {0x0000, 0xFFFF, 40, 0xFFFF},
        {0xF800, 0x001F, 16, 0x780F},  // half red and half blue, each rounded down
        {0x07E0, 0x0000, 16, 0x03E0},  // green keeps its six bits
        {0xFFFF, 0x0000, 8, 0xBDF7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MixRgb565(c.frame, c.colour, c.level), c.mixed)
            << std::hex << c.frame << " with " << c.colour << " at " << std::dec << c.level;
    }
}

}  // namespace
