// The date stamp's blend into a frame, and the DIB sections the stamp and review bitmaps use.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv.h>

#include "capture/cam_dib.h"
#include "capture/cam_pixels.h"
#include "platform/gdi.h"
#include "tests/capture/pixel_frames.h"
#include "tests/support/device_fixture.h"

namespace {

using pixel_frames::Bytes;
using pixel_frames::Noise;

// The members lie in the order a stamp stores a pixel: blue, green, red. Three one-byte members
// leave no padding, so a test can put a colour into a stamp with a three-byte memcpy.
struct Bgr {
    std::uint8_t b, g, r;
};

// A stamp of w x h pixels, all of one colour.
Bytes Stamp(int w, int h, Bgr colour) {
    Bytes out;
    // Rows follow one another without padding: a 2 x 2 stamp is 12 bytes, and its second row
    // starts at byte 6.
    for (int i = 0; i < w * h; ++i) out.insert(out.end(), {colour.b, colour.g, colour.r});
    return out;
}

struct Ycc {
    int y, cb, cr;
};
// libyuv's BT.601 full-range samples of one colour (the frames are a JPEG's YCbCr), from a 2 x 2
// block of it: libyuv has no full-range 4:4:4.
Ycc LibyuvYcc(Bgr c) {
    // libyuv's ARGB lies in memory as blue, green, red, alpha. These are two rows of two pixels,
    // hence the stride of 8. As all four pixels are equal, averaging the block's chroma changes
    // nothing and y[0] speaks for every luma sample.
    const std::uint8_t argb[16] = {c.b, c.g, c.r, 255, c.b, c.g, c.r, 255, c.b, c.g, c.r, 255, c.b, c.g, c.r, 255};
    std::uint8_t y[4] = {}, u = 0, v = 0;
    libyuv::ARGBToJ420(argb, 8, y, 2, &u, 1, &v, 1, 2, 2);
    return {y[0], u, v};
}

// Roughly Y 144, Cb 70, Cr 190. None of them is the background 0x50 (80), so a test can tell a
// drawn sample from an untouched one by comparing it with 0x50.
constexpr Bgr kOrange{40, 120, 230};

TEST(StampBlendTest, OpaqueColourIsBt601WithBlueFirst) {
    const Ycc want = LibyuvYcc(kOrange);
    const Bytes stamp = Stamp(2, 2, kOrange);
    // 4:2:0 planar and line-packed, 4 x 4, stamp at (2, 2).
    for (const CamVideoType type : {CAM_YUV420_PLANAR, CAM_YUV420_LINE_PACKED}) {
        SCOPED_TRACE(type);
        Bytes frame(24, 0x50);
        CamGFunc::BlendStampIntoFrame(stamp.data(), frame.data(), 2, 2, 4, 4, 2, 2, type, 0);
        // Rows of four luma bytes: pixel (2, 2) is 2 * 4 + 2 = 10, and the 2 x 2 stamp covers 10,
        // 11, 14 and 15.
        for (const int i : {10, 11, 14, 15}) EXPECT_NEAR(frame[i], want.y, 2) << "luma " << i;
        // The stamp covers chroma block (1, 1). Planar frames hold four Cb from 16 and four Cr
        // from 20, so the block is entry 3 of each. Line-packed frames hold the second chroma row
        // from 20 as Cr, Cb pairs, so the block's Cr is at 22 and its Cb at 23.
        const int cb = type == CAM_YUV420_PLANAR ? 16 + 3 : 16 + 4 + 3;
        const int cr = type == CAM_YUV420_PLANAR ? 20 + 3 : 16 + 4 + 2;
        EXPECT_NEAR(frame[cb], want.cb, 2);
        EXPECT_NEAR(frame[cr], want.cr, 2);
        int changed = 0;
        // Counting over the whole frame catches stray writes that the checks of single samples
        // would miss.
        for (std::size_t i = 0; i < frame.size(); ++i) changed += frame[i] != 0x50;
        EXPECT_EQ(changed, 6) << "four luma and two chroma samples";
    }
    // 0x40002 (Y0 Cb Y1 Cr), 4 x 2, corner 3: the top-left pair.
    Bytes packed(16, 0x50);
    CamGFunc::BlendStampIntoFrame(stamp.data(), packed.data(), 2, 1, 4, 2, 0, 0, CAM_YUV422_Y0CbY1Cr, 3);
    EXPECT_NEAR(packed[0], want.y, 2);
    EXPECT_NEAR(packed[1], want.cb, 2);
    EXPECT_NEAR(packed[2], want.y, 2);
    EXPECT_NEAR(packed[3], want.cr, 2);
    EXPECT_EQ(Bytes(packed.begin() + 4, packed.end()), Bytes(12, 0x50));
}

// Transparency: 4:2:0 frames look at the blue byte alone, 0x40002 at all three.
TEST(StampBlendTest, WhichStampPixelsAreOpaque) {
    // Colours read blue, green, red. {200, 0, 200} has blue but no green: drawn in a 4:2:0 frame,
    // skipped in a packed one. {1, 1, 1} shows that the smallest non-zero value is enough for
    // both.
    struct Case {
        Bgr colour;
        bool opaque420, opaquePacked;
    } cases[] = {
        {{200, 0, 200}, true, false}, {{0, 200, 200}, false, false}, {{200, 200, 0}, true, false},
        {{1, 1, 1}, true, true},      {{0, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour.b) + "," + std::to_string(c.colour.g) + "," + std::to_string(c.colour.r));
        const Bytes stamp = Stamp(2, 2, c.colour);
        Bytes frame(6, 0x50);
        CamGFunc::BlendStampIntoFrame(stamp.data(), frame.data(), 2, 2, 2, 2, 0, 0, CAM_YUV420_LINE_PACKED, 0);
        EXPECT_EQ(frame != Bytes(6, 0x50), c.opaque420);
        Bytes packed(8, 0x50);
        CamGFunc::BlendStampIntoFrame(stamp.data(), packed.data(), 2, 2, 2, 2, 0, 0, CAM_YUV422_Y0CbY1Cr, 3);
        EXPECT_EQ(packed != Bytes(8, 0x50), c.opaquePacked);
    }
}

TEST(StampBlendTest, MixedBlocksAverageWithThePresentSamples) {
    const Ycc want = LibyuvYcc(kOrange);
    // One opaque pixel of four in a 4:2:0 block: a quarter of its chroma.
    Bytes stamp = Stamp(2, 2, {0, 0, 0});
    // Makes the first pixel opaque; the other three stay black, which counts as transparent.
    std::memcpy(stamp.data(), &kOrange, 3);
    Bytes frame(6, 0x50);
    CamGFunc::BlendStampIntoFrame(stamp.data(), frame.data(), 2, 2, 2, 2, 0, 0, CAM_YUV420_PLANAR, 0);
    EXPECT_NEAR(frame[0], want.y, 2);
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 4), Bytes(3, 0x50)) << "transparent pixels keep their luma";
    // Three transparent pixels count with the present 80 and one with its own value: Cb is about
    // (240 + 70) >> 2 = 77 and Cr about (240 + 190) >> 2 = 107.
    EXPECT_NEAR(frame[4], (3 * 0x50 + want.cb) >> 2, 1);
    EXPECT_NEAR(frame[5], (3 * 0x50 + want.cr) >> 2, 1);

    // One opaque pixel of a 0x40002 pair: the mean of the present sample and its own.
    Bytes pair = Stamp(2, 1, {0, 0, 0});
    // Offset 3 is the second pixel, so Y1 at byte 2 changes and Y0 at byte 0 stays, while both
    // pixels share the Cb and Cr between them.
    std::memcpy(pair.data() + 3, &kOrange, 3);
    Bytes packed(4, 0x50);
    CamGFunc::BlendStampIntoFrame(pair.data(), packed.data(), 2, 1, 2, 1, 0, 0, CAM_YUV422_Y0CbY1Cr, 3);
    EXPECT_EQ(packed[0], 0x50);
    EXPECT_NEAR(packed[2], want.y, 2);
    EXPECT_NEAR(packed[1], (0x50 + want.cb) >> 1, 1);
    EXPECT_NEAR(packed[3], (0x50 + want.cr) >> 1, 1);
}

// A row is 8 bytes, so byte 12 is the bottom right pair, 4 the top right, 8 the bottom left and 0
// the top left. Corner 7 lands where 3 does. The position 99, 99 lies far outside the frame and
// has no effect: the corner alone places the stamp here.
TEST(StampBlendTest, PackedFramesTakeTheStampAtTheCorner) {
    // A 2 x 1 stamp in a 4 x 2 frame: which pair of bytes 0..15 changes.
    struct Case {
        int corner;
        int firstByte;
    } cases[] = {{0, 12}, {1, 4}, {2, 8}, {3, 0}, {7, 0}};
    const Bytes stamp = Stamp(2, 1, kOrange);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        Bytes frame(16, 0x50);
        CamGFunc::BlendStampIntoFrame(stamp.data(), frame.data(), 2, 1, 4, 2, 99, 99, CAM_YUV422_Y0CbY1Cr, c.corner);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(frame[i] != 0x50, i >= c.firstByte && i < c.firstByte + 4) << i;
    }
}

TEST(StampBlendTest, NothingOutsideTheFrameOrForOtherTypes) {
    const Bytes stamp = Stamp(8, 8, kOrange);
    // A 4 x 4 line-packed frame with guard bytes after it; the stamp hangs past the bottom right.
    Bytes buffer(24 + 64, 0x50);
    // Of the 8 x 8 stamp at (2, 2) just 2 x 2 pixels fit. A write past the last row or chroma
    // sample would show in the 64 guard bytes.
    CamGFunc::BlendStampIntoFrame(stamp.data(), buffer.data(), 8, 8, 4, 4, 2, 2, CAM_YUV420_LINE_PACKED, 0);
    EXPECT_EQ(Bytes(buffer.begin() + 24, buffer.end()), Bytes(64, 0x50)) << "clipped to the frame";
    EXPECT_NE(buffer[15], 0x50) << "the part inside is drawn";
    EXPECT_EQ(buffer[0], 0x50);

    Bytes packed(16 + 64, 0x50);
    // The stamp is larger than the frame both ways, and the corner is the bottom right.
    CamGFunc::BlendStampIntoFrame(stamp.data(), packed.data(), 8, 8, 4, 2, 0, 0, CAM_YUV422_Y0CbY1Cr, 0);
    EXPECT_EQ(Bytes(packed.begin() + 16, packed.end()), Bytes(64, 0x50));

    Bytes frame(24, 0x50);
    // Both calls must leave the same buffer alone: a planar frame with a last argument of 4, then
    // a type the blend does not draw into.
    CamGFunc::BlendStampIntoFrame(stamp.data(), frame.data(), 2, 2, 4, 4, 0, 0, CAM_YUV420_PLANAR, 4);
    CamGFunc::BlendStampIntoFrame(stamp.data(), frame.data(), 2, 2, 4, 4, 0, 0, CAM_RGB565, 0);
    EXPECT_EQ(frame, Bytes(24, 0x50));
}

// The DIB tests create GDI bitmaps and so run on the device fixture; the stamp tests work on plain
// byte buffers and need none.
class DibTest : public ce::test::DeviceTest {};

TEST_F(DibTest, PaddedTopDownSectionsReusedAtTheSameSize) {
    CamDIB dib;
    ASSERT_EQ(CamGFunc::CreateDIB(30, 10, &dib, 24, 1), 1);
    // 30 pixels are padded to 32, and the bitmap's own width includes the padding. Code that walks
    // pBits must step by the padded width.
    EXPECT_EQ(dib.nPadding, 2);
    ce::DIBSECTION section{};
    ASSERT_NE(ce::GetObject(dib.hBitmap, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmWidth, 32);
    EXPECT_EQ(section.dsBm.bmHeight, 10);
    EXPECT_EQ(section.dsBmih.biHeight, -10) << "top-down";
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);

    ce::HBITMAP first = dib.hBitmap;
    // 32 * 10 * 3 = 960 bytes is the whole section, as a 96-byte row already ends on the 4-byte
    // boundary a DIB row needs. The fill makes the clearing visible in the last byte after the
    // second call.
    std::memset(dib.pBits, 0x77, 32 * 10 * 3);
    ASSERT_EQ(CamGFunc::CreateDIB(30, 10, &dib, 24, 1), 1);
    EXPECT_EQ(dib.hBitmap, first) << "reused";
    EXPECT_EQ(static_cast<std::uint8_t*>(dib.pBits)[32 * 10 * 3 - 1], 0) << "cleared";

    ASSERT_EQ(CamGFunc::CreateDIB(32, 10, &dib, 16, 0), 1);
    EXPECT_NE(dib.hBitmap, first) << "another size makes a new bitmap";
    EXPECT_EQ(dib.nPadding, 0);
    ASSERT_NE(ce::GetObject(dib.hBitmap, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 16);
    // The masks of 5-6-5 pixels: red in the top five bits, green in the middle six, blue in the
    // low five.
    EXPECT_EQ(section.dsBitfields[0], 0xF800u);
    EXPECT_EQ(section.dsBitfields[1], 0x07E0u);
    EXPECT_EQ(section.dsBitfields[2], 0x001Fu);

    ASSERT_EQ(CamGFunc::DeleteDIB(&dib), 1);
    EXPECT_EQ(dib.hBitmap, nullptr);
    EXPECT_EQ(dib.pBits, nullptr);
    EXPECT_EQ(dib.nPadding, 0);
    // The first delete reset the handle, so a second one finds nothing to free and reports 0.
    EXPECT_EQ(CamGFunc::DeleteDIB(&dib), 0);
}

TEST_F(DibTest, RefusedSizesAndDepths) {
    CamDIB dib;
    EXPECT_EQ(CamGFunc::CreateDIB(0, 10, &dib, 24, 0), 0);
    EXPECT_EQ(CamGFunc::CreateDIB(10, 0, &dib, 24, 0), 0);
    EXPECT_EQ(CamGFunc::CreateDIB(10, 10, &dib, 8, 0), 0);
    EXPECT_EQ(CamGFunc::CreateDIB(10, 10, &dib, 32, 0), 0);
    // A refused call leaves the structure empty, so the next call can use it directly.
    EXPECT_EQ(dib.hBitmap, nullptr);
    ASSERT_EQ(CamGFunc::CreateDIB(10, 10, &dib, 15, 0), 1);
    ce::DIBSECTION section{};
    ASSERT_NE(ce::GetObject(dib.hBitmap, sizeof section, &section), 0);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 16);
    // Depth 15 is stored in 16 bits per pixel. With BI_RGB there are no masks and GDI reads such
    // pixels as 5-5-5, unlike the 5-6-5 section that depth 16 gives.
    EXPECT_EQ(section.dsBmih.biCompression, ce::BI_RGB);
    CamGFunc::DeleteDIB(&dib);
}

}  // namespace
