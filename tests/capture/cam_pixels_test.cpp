#include "capture/cam_pixels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv.h>

#include "tests/capture/pixel_frames.h"
#include "tests/support/device_fixture.h"

namespace {

using pixel_frames::Bytes;
using pixel_frames::MaxDiff;
using pixel_frames::Noise;

std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

class PixelTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        InitYUV2RGBTable();
    }
};

// A planar 4:2:0 frame (0x20001) of noise.
Bytes I420Noise(int w, int h, std::uint32_t seed) { return Noise(Area(w, h) * 3 / 2, seed); }

// libyuv's turn of a 0x20001 frame.
Bytes LibyuvRotateI420(const Bytes& src, int w, int h, libyuv::RotationMode mode) {
    Bytes out(src.size());
    const bool turns = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
    const int ow = turns ? h : w;
    const std::size_t n = Area(w, h), c = Area(w / 2, h / 2);
    libyuv::I420Rotate(src.data(), w, src.data() + n, w / 2, src.data() + n + c, w / 2, out.data(), ow, out.data() + n,
                       ow / 2, out.data() + n + c, ow / 2, w, h, mode);
    return out;
}

// --- packed 4:2:2 to RGB565 ---------------------------------------------------------------------

struct LayoutCase {
    CamVideoType layout;
    const char* name;
};
CamPackedOrder OrderOf(CamVideoType layout) {
    CamPackedOrder o{};
    EXPECT_TRUE(CamPackedOrderOf(layout, &o));
    return o;
}

const LayoutCase k565Layouts[] = {
    {CAM_YUV422_Y0CbY1Cr, "Y0CbY1Cr"}, {CAM_YUV422_CbY0CrY1, "CbY0CrY1"}, {CAM_YUV422_CrY1CbY0, "CrY1CbY0"}};

TEST(PixelTablesTest, ConvertersDoNothingUntilTheTablesAreBuilt) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    const auto planes = pixel_frames::MakePlanar422(4, 2, 1);
    const Bytes src = pixel_frames::Pack(planes, CAM_YUV422_Y0CbY1Cr);
    Bytes dst(16, 0xAB);
    YUV422ToRGB565(src.data(), dst.data(), 4, 2, CAM_YUV422_Y0CbY1Cr);
    YUV422ToRGB565Rotate90(src.data(), dst.data(), 4, 2, CAM_YUV422_Y0CbY1Cr);
    YUV422ToRGB565Rotate270(src.data(), dst.data(), 4, 2, CAM_YUV422_Y0CbY1Cr);
    EXPECT_EQ(dst, Bytes(16, 0xAB));
    InitYUV2RGBTable();
    YUV422ToRGB565(src.data(), dst.data(), 4, 2, CAM_YUV422_Y0CbY1Cr);
    EXPECT_NE(dst, Bytes(16, 0xAB));
}

// The tables are the full-range (JPEG) BT.601 ones: libyuv's J422 conversion is the same.
TEST_F(PixelTest, PackedToRgb565MatchesLibyuvFullRangeForEachLayout) {
    constexpr int w = 16, h = 6;
    const auto planes = pixel_frames::MakePlanar422(w, h, 7);
    Bytes argb(Area(w, h) * 4);
    libyuv::J422ToARGB(planes.Y(), w, planes.U(), w / 2, planes.V(), w / 2, argb.data(), 4 * w, w, h);
    for (const auto& c : k565Layouts) {
        SCOPED_TRACE(c.name);
        const Bytes src = pixel_frames::Pack(planes, c.layout);
        std::vector<std::uint16_t> out(Area(w, h));
        YUV422ToRGB565(src.data(), reinterpret_cast<ce::BYTE*>(out.data()), w, h, c.layout);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::uint8_t* p = argb.data() + 4 * i;  // B, G, R, A
            ASSERT_TRUE(pixel_frames::Rgb565Near(out[i], p[2], p[1], p[0], 2)) << "pixel " << i;
        }
    }
}

TEST_F(PixelTest, TurnedRgb565IsTheUnturnedImageTurned) {
    for (const int h : {6, 5}) {  // an odd height takes the last row alone
        constexpr int w = 8;
        SCOPED_TRACE("height " + std::to_string(h));
        const auto planes = pixel_frames::MakePlanar422(w, h + 1, 3);
        const Bytes src = pixel_frames::Pack(planes, CAM_YUV422_Y0CbY1Cr);
        std::vector<std::uint16_t> flat(Area(w, h)), cw(Area(w, h)), ccw(Area(w, h)), expected(Area(w, h));
        YUV422ToRGB565(src.data(), reinterpret_cast<ce::BYTE*>(flat.data()), w, h, CAM_YUV422_Y0CbY1Cr);
        YUV422ToRGB565Rotate90(src.data(), reinterpret_cast<ce::BYTE*>(cw.data()), w, h, CAM_YUV422_Y0CbY1Cr);
        YUV422ToRGB565Rotate270(src.data(), reinterpret_cast<ce::BYTE*>(ccw.data()), w, h, CAM_YUV422_Y0CbY1Cr);
        libyuv::RotatePlane_16(flat.data(), w, expected.data(), h, w, h, libyuv::kRotate90);
        EXPECT_EQ(cw, expected);
        libyuv::RotatePlane_16(flat.data(), w, expected.data(), h, w, h, libyuv::kRotate270);
        EXPECT_EQ(ccw, expected);
    }
}

// Each pixel by the table formula, one at a time: what the block loops must give exactly.
std::vector<std::uint16_t> PlainPacked422To565(const Bytes& src, int w, int h, CamVideoType layout) {
    CamPackedOrder o{};
    EXPECT_TRUE(CamPackedOrderOf(layout, &o));
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    std::vector<std::uint16_t> out(Area(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* pair = src.data() + Area(y, w) * 2 + 4 * static_cast<std::size_t>(x / 2);
            const int l = pair[x % 2 ? o.y1 : o.y0], cb = pair[o.cb] - 128, cr = pair[o.cr] - 128;
            const int r = clamp(l + cr * 1402 / 1000);
            const int g = clamp(l - cr * 714 / 1000 - cb * 344 / 1000);
            const int b = clamp(l + cb * 1772 / 1000);
            out[Area(y, w) + static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
        }
    }
    return out;
}

// Row lengths below, at and around the converters' blocks, so that whole blocks and a row's
// last pairs are all met, also in place; the noise reaches every clamp.
TEST_F(PixelTest, PackedToRgb565IsTheTableFormulaExactly) {
    for (const int w : {2, 6, 30, 62, 64, 66, 98, 130}) {
        for (const int h : {1, 4, 5}) {
            for (const auto& c : k565Layouts) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + " x " + std::to_string(h));
                const Bytes src = pixel_frames::Noise(Area(w, h) * 2, static_cast<std::uint32_t>(w * 31 + h));
                const auto expected = PlainPacked422To565(src, w, h, c.layout);
                std::vector<std::uint16_t> out(Area(w, h)), turned(Area(w, h)), want(Area(w, h));
                YUV422ToRGB565(src.data(), reinterpret_cast<ce::BYTE*>(out.data()), w, h, c.layout);
                EXPECT_EQ(out, expected);
                Bytes inPlace = src;
                YUV422ToRGB565(inPlace.data(), inPlace.data(), w, h, c.layout);
                EXPECT_EQ(std::memcmp(inPlace.data(), expected.data(), inPlace.size()), 0) << "in place";
                YUV422ToRGB565Rotate90(src.data(), reinterpret_cast<ce::BYTE*>(turned.data()), w, h, c.layout);
                libyuv::RotatePlane_16(expected.data(), w, want.data(), h, w, h, libyuv::kRotate90);
                EXPECT_EQ(turned, want) << "clockwise";
                YUV422ToRGB565Rotate270(src.data(), reinterpret_cast<ce::BYTE*>(turned.data()), w, h, c.layout);
                libyuv::RotatePlane_16(expected.data(), w, want.data(), h, w, h, libyuv::kRotate270);
                EXPECT_EQ(turned, want) << "counter-clockwise";
            }
        }
    }
}

// A pair's two pixels by the table formula; the rows of an odd width end in a pixel of
// no pair, which the converters leave as it is (`keep`).
struct Plain565 {
    CamPackedOrder o;
    std::uint16_t Pixel(const std::uint8_t* pair, bool right) const {
        auto clamp = [](int v) { return std::clamp(v, 0, 255); };
        const int l = pair[right ? o.y1 : o.y0], cb = pair[o.cb] - 128, cr = pair[o.cr] - 128;
        const int r = clamp(l + cr * 1402 / 1000), g = clamp(l - cr * 714 / 1000 - cb * 344 / 1000);
        const int b = clamp(l + cb * 1772 / 1000);
        return static_cast<std::uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
    std::vector<std::uint16_t> Image(const Bytes& src, int w, int h, std::uint16_t keep) const {
        std::vector<std::uint16_t> out(Area(w, h), keep);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2 * 2; ++x)
                out[Area(y, w) + static_cast<std::size_t>(x)] = Pixel(src.data() + Area(y, w) * 2 + 2 * (x & ~1), x & 1);
        return out;
    }
};

// The three converters, in place too, against the plain formula over a table of shapes: odd
// widths (a last pixel of no pair), one-pixel rows and columns, widths around the vector
// groups and the turned converters' spans of rows, odd heights.
TEST_F(PixelTest, PackedToRgb565MatchesThePlainFormulaOverOddShapes) {
    constexpr std::uint16_t kKeep = 0x5A5A;
    struct Shape {
        int w, h;
    };
    const Shape shapes[] = {{1, 1}, {1, 3}, {2, 1}, {3, 2}, {7, 3}, {9, 1}, {15, 2}, {17, 5}, {254, 2},
                            {255, 3}, {256, 1}, {257, 2}, {258, 3}, {262, 2}, {515, 3}};
    for (const auto& c : k565Layouts) {
        const Plain565 plain{OrderOf(c.layout)};
        for (const Shape z : shapes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(z.w) + " x " + std::to_string(z.h));
            const Bytes src = pixel_frames::Noise(Area(z.w, z.h) * 2, static_cast<std::uint32_t>(z.w * 7 + z.h));
            const auto expected = plain.Image(src, z.w, z.h, kKeep);
            std::vector<std::uint16_t> out(Area(z.w, z.h), kKeep), want(Area(z.w, z.h));
            YUV422ToRGB565(src.data(), reinterpret_cast<ce::BYTE*>(out.data()), z.w, z.h, c.layout);
            EXPECT_EQ(out, expected) << "not turned";
            Bytes inPlace = src;
            // The last pixel of an odd row keeps the source's bytes.
            for (int y = 0; y < z.h && z.w % 2; ++y) std::memcpy(inPlace.data() + 2 * Area(y, z.w) + 2 * (z.w - 1), &kKeep, 2);
            YUV422ToRGB565(inPlace.data(), inPlace.data(), z.w, z.h, c.layout);
            EXPECT_EQ(std::memcmp(inPlace.data(), expected.data(), inPlace.size()), 0) << "in place";
            for (const bool clockwise : {true, false}) {
                std::fill(out.begin(), out.end(), kKeep);
                if (clockwise) YUV422ToRGB565Rotate90(src.data(), reinterpret_cast<ce::BYTE*>(out.data()), z.w, z.h, c.layout);
                else YUV422ToRGB565Rotate270(src.data(), reinterpret_cast<ce::BYTE*>(out.data()), z.w, z.h, c.layout);
                libyuv::RotatePlane_16(expected.data(), z.w, want.data(), z.h, z.w, z.h,
                                       clockwise ? libyuv::kRotate90 : libyuv::kRotate270);
                EXPECT_EQ(out, want) << (clockwise ? "clockwise" : "counter-clockwise");
            }
        }
    }
}

// Every (Cb, Cr) pair, each row's Cb values shifted one place so that every value meets every
// place of a vector group, with lumas that reach the clamps: the converters' own forms of the
// tables hold every entry exactly.
TEST_F(PixelTest, PackedToRgb565TakesEveryChromaPairByTheTables) {
    constexpr int w = 2 * 256 + 2, h = 256;  // a row one pair longer than the chroma values
    for (const auto& c : k565Layouts) {
        SCOPED_TRACE(c.name);
        const CamPackedOrder o = OrderOf(c.layout);
        Bytes src = pixel_frames::Noise(Area(w, h) * 2, 99);
        for (int cr = 0; cr < h; ++cr) {
            for (int p = 0; p < w / 2; ++p) {
                std::uint8_t* pair = src.data() + Area(cr, w) * 2 + 4 * static_cast<std::size_t>(p);
                pair[o.cb] = static_cast<std::uint8_t>(p + cr);  // each row shifted by one place
                pair[o.cr] = static_cast<std::uint8_t>(cr);
            }
        }
        std::vector<std::uint16_t> out(Area(w, h));
        YUV422ToRGB565(src.data(), reinterpret_cast<ce::BYTE*>(out.data()), w, h, c.layout);
        EXPECT_EQ(out, Plain565{o}.Image(src, w, h, 0));
    }
}

TEST_F(PixelTest, Rgb565ConvertersIgnoreBadArguments) {
    const Bytes src(32, 0x80);
    Bytes dst(32, 0xAB);
    YUV422ToRGB565(src.data(), dst.data(), 4, 0, CAM_YUV422_Y0CbY1Cr);
    YUV422ToRGB565(nullptr, dst.data(), 4, 2, CAM_YUV422_Y0CbY1Cr);
    YUV422ToRGB565(src.data(), dst.data(), 4, 2, CAM_YUV422_Y0CrY1Cb);  // a layout the converters do not read
    YUV422ToRGB565Rotate90(src.data(), dst.data(), 4, 2, CAM_YUV420_PLANAR);
    EXPECT_EQ(dst, Bytes(32, 0xAB));
}

// --- packed 4:2:2 to planar ---------------------------------------------------------------------

const CamVideoType kAllPacked[] = {CAM_YUV422_Y0CbY1Cr, CAM_YUV422_Y0CrY1Cb, CAM_YUV422_CbY0CrY1,
                                   CAM_YUV422_CbY1CrY0, CAM_YUV422_CrY0CbY1, CAM_YUV422_CrY1CbY0};

TEST_F(PixelTest, PackedToPlanarRefusesAndWritesNothing) {
    constexpr int w = 4, h = 4;
    const Bytes src = pixel_frames::Pack(pixel_frames::MakePlanar422(w, h, 2), CAM_YUV422_Y0CbY1Cr);
    const ce::DWORD n = w * h;
    struct Case {
        const char* what;
        int width;
        CamVideoType destType;
        ce::DWORD destSize;
        int rotation;
        CamVideoType sourceType;
    } cases[] = {
        {"zero width", 0, CAM_YUV422_PLANAR, 2 * n, 0, CAM_YUV422_Y0CbY1Cr},
        {"destination type", w, CAM_YUV420_LINE_PACKED, 2 * n, 0, CAM_YUV422_Y0CbY1Cr},
        {"4:2:2 destination one byte short", w, CAM_YUV422_PLANAR, 2 * n - 1, 0, CAM_YUV422_Y0CbY1Cr},
        {"4:2:0 destination one byte short", w, CAM_YUV420_PLANAR, n * 3 / 2 - 1, 0, CAM_YUV422_Y0CbY1Cr},
        {"rotation 2", w, CAM_YUV422_PLANAR, 2 * n, 2, CAM_YUV422_Y0CbY1Cr},
        {"source without the 4:2:2 bit", w, CAM_YUV422_PLANAR, 2 * n, 0, CAM_YUV420_PLANAR},
        {"source planar 4:2:2", w, CAM_YUV422_PLANAR, 2 * n, 0, CAM_YUV422_PLANAR},
        {"turned into 4:2:0", w, CAM_YUV420_PLANAR, 2 * n, 1, CAM_YUV422_Y0CbY1Cr},
        {"turned into 4:4:4", w, CAM_YUV444_PLANAR, 3 * n, 1, CAM_YUV422_Y0CbY1Cr},
        {"turned from another layout", w, CAM_YUV422_PLANAR, 2 * n, 1, CAM_YUV422_Y0CrY1Cb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes dst(3 * n, 0xAB);
        EXPECT_EQ(CamGFunc::PackedToPlanar(dst.data(), c.destSize, c.destType, c.rotation, src.data(),
                                           static_cast<ce::DWORD>(src.size()), c.width, h, c.sourceType),
                  0);
        EXPECT_EQ(dst, Bytes(3 * n, 0xAB));
    }
}

TEST_F(PixelTest, PackedToPlanarForEachLayout) {
    constexpr int w = 8, h = 6;
    const std::size_t n = Area(w, h);
    const auto planes = pixel_frames::MakePlanar422(w, h, 11);
    Bytes i420(n * 3 / 2), i444(3 * n);
    libyuv::I422ToI420(planes.Y(), w, planes.U(), w / 2, planes.V(), w / 2, i420.data(), w, i420.data() + n, w / 2,
                       i420.data() + n + n / 4, w / 2, w, h);
    for (const CamVideoType layout : kAllPacked) {
        SCOPED_TRACE(layout);
        const Bytes src = pixel_frames::Pack(planes, layout);
        const auto size = static_cast<ce::DWORD>(src.size());
        Bytes out(n * 3 / 2);
        ASSERT_EQ(CamGFunc::PackedToPlanar(out.data(), static_cast<ce::DWORD>(out.size()), CAM_YUV420_PLANAR, 0,
                                           src.data(), size, w, h, layout),
                  1);
        EXPECT_EQ(MaxDiff(out.data(), i420.data(), n), 0) << "luma";
        EXPECT_LE(MaxDiff(out, i420), 1) << "chroma: the two rows' mean";

        Bytes p422(2 * n);
        ASSERT_EQ(CamGFunc::PackedToPlanar(p422.data(), 2 * n, CAM_YUV422_PLANAR, 0, src.data(), size, w, h, layout), 1);
        EXPECT_EQ(p422, planes.bytes);

        Bytes p444(3 * n);
        ASSERT_EQ(CamGFunc::PackedToPlanar(p444.data(), 3 * n, CAM_YUV444_PLANAR, 0, src.data(), size, w, h, layout), 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = (i / w) * (w / 2) + (i % w) / 2;
            ASSERT_EQ(p444[n + i], planes.U()[c]);
            ASSERT_EQ(p444[2 * n + i], planes.V()[c]);
        }
    }
}

TEST_F(PixelTest, PackedToPlanarTurnedClockwise) {
    constexpr int w = 8, h = 6;
    const std::size_t n = Area(w, h);
    const auto planes = pixel_frames::MakePlanar422(w, h, 5);
    const Bytes src = pixel_frames::Pack(planes, CAM_YUV422_Y0CbY1Cr);
    Bytes out(2 * n);
    ASSERT_EQ(CamGFunc::PackedToPlanar(out.data(), 2 * n, CAM_YUV422_PLANAR, 1, src.data(), 2 * n, w, h,
                                       CAM_YUV422_Y0CbY1Cr),
              1);
    Bytes luma(n);
    libyuv::RotatePlane(planes.Y(), w, luma.data(), h, w, h, libyuv::kRotate90);
    EXPECT_EQ(MaxDiff(out.data(), luma.data(), n), 0);
    // Output H wide: each chroma sample is the mean of two turned source rows.
    for (const std::uint8_t* plane : {planes.U(), planes.V()}) {
        Bytes turned(n / 2), halved(n / 2);
        libyuv::RotatePlane(plane, w / 2, turned.data(), h, w / 2, h, libyuv::kRotate90);  // h wide, w/2 tall
        libyuv::ScalePlane(turned.data(), h, h, w / 2, halved.data(), h / 2, h / 2, w / 2, libyuv::kFilterBox);
        const std::uint8_t* got = out.data() + n + (plane == planes.U() ? 0 : n / 2);
        for (int x = 0; x < w; ++x)
            ASSERT_LE(MaxDiff(got + Area(x, h / 2), halved.data() + Area(x / 2, h / 2), h / 2), 1) << "row " << x;
    }
}

TEST_F(PixelTest, Packed422ToI420ByRotationMatchesLibyuv) {
    constexpr int w = 8, h = 12;
    const std::size_t n = Area(w, h);
    const auto planes = pixel_frames::MakePlanar422(w, h, 9);
    Bytes flat(n * 3 / 2);
    libyuv::I422ToI420(planes.Y(), w, planes.U(), w / 2, planes.V(), w / 2, flat.data(), w, flat.data() + n, w / 2,
                       flat.data() + n + n / 4, w / 2, w, h);
    struct Case {
        int rotation;
        libyuv::RotationMode mode;
    } turns[] = {{0, libyuv::kRotate0}, {1, libyuv::kRotate90}, {3, libyuv::kRotate270}, {2, libyuv::kRotate0}};
    for (const CamVideoType layout : {CAM_YUV422_CrY0CbY1, CAM_YUV422_CrY1CbY0, CAM_YUV422_CbY1CrY0}) {
        const Bytes src = pixel_frames::Pack(planes, layout);
        for (const auto& t : turns) {
            SCOPED_TRACE(std::to_string(layout) + " rotation " + std::to_string(t.rotation));
            const Bytes expected = LibyuvRotateI420(flat, w, h, t.mode);
            Bytes out(n * 3 / 2);
            ASSERT_EQ(CamGFunc::Packed422ToI420ByRotation(src.data(), w, h, out.data(), n * 3 / 2, layout, t.rotation), 1);
            EXPECT_EQ(MaxDiff(out.data(), expected.data(), n), 0) << "luma";
            EXPECT_LE(MaxDiff(out, expected), 1) << "chroma";
        }
    }
}

TEST_F(PixelTest, Packed422ToI420ByRotationRefuses) {
    constexpr int w = 4, h = 4;
    const Bytes src(2 * w * h, 0x40);
    Bytes out(w * h * 3 / 2, 0xAB);
    const auto size = static_cast<ce::DWORD>(out.size());
    EXPECT_EQ(CamGFunc::Packed422ToI420ByRotation(src.data(), w, h, out.data(), size, CAM_YUV422_Y0CbY1Cr, 0), 0);
    EXPECT_EQ(CamGFunc::Packed422ToI420ByRotation(src.data(), w, h, out.data(), size - 1, CAM_YUV422_CrY1CbY0, 1), 0);
    EXPECT_EQ(CamGFunc::Packed422ToI420ByRotation(src.data(), 0, h, out.data(), size, CAM_YUV422_CbY1CrY0, 0), 0);
    EXPECT_EQ(out, Bytes(out.size(), 0xAB));
}

// --- planar and line-packed 4:2:0 ---------------------------------------------------------------

TEST_F(PixelTest, I420ToPackedAndBackIsExact) {
    constexpr int w = 8, h = 6;
    const Bytes i420 = I420Noise(w, h, 4);
    Bytes packed(2 * Area(w, h));
    CamGFunc::I420ToPacked422(i420.data(), packed.data(), CAM_YUV422_CrY1CbY0, w, h);
    // Each pair: Cr, right luma, Cb, left luma.
    EXPECT_EQ(packed[1], i420[1]);
    EXPECT_EQ(packed[3], i420[0]);
    Bytes back(i420.size());
    ASSERT_EQ(CamGFunc::Packed422ToI420ByRotation(packed.data(), w, h, back.data(), static_cast<ce::DWORD>(back.size()),
                                                  CAM_YUV422_CrY1CbY0, 0),
              1);
    EXPECT_EQ(back, i420);

    Bytes untouched(packed.size(), 0xAB);
    CamGFunc::I420ToPacked422(i420.data(), untouched.data(), CAM_YUV422_Y0CbY1Cr, w, h);
    CamGFunc::I420ToPacked422(i420.data(), untouched.data(), CAM_YUV422_CrY1CbY0, w, 1);
    EXPECT_EQ(untouched, Bytes(packed.size(), 0xAB));
}

TEST_F(PixelTest, LinePackedToPlanarMatchesLibyuv) {
    constexpr int w = 10, h = 6;
    const std::size_t n = Area(w, h);
    const Bytes frame = I420Noise(w, h, 8);  // as line-packed: Cr, Cb pairs after the luma
    Bytes expected(frame.size());
    libyuv::NV21ToI420(frame.data(), w, frame.data() + n, w, expected.data(), w, expected.data() + n, w / 2,
                       expected.data() + n + n / 4, w / 2, w, h);
    Bytes copy(frame.size());
    Yuv420SemiToPlanarCopy(frame.data(), copy.data(), w, h);
    EXPECT_EQ(copy, expected);
    Bytes inPlace = frame, scratch(n / 2);
    Yuv420SemiToPlanar(inPlace.data(), scratch.data(), w, h);
    EXPECT_EQ(inPlace, expected);
}

TEST_F(PixelTest, QuarterTurnsOfI420) {
    constexpr int w = 8, h = 4;
    const std::size_t size = Area(w, h) * 3 / 2;
    const Bytes src = I420Noise(w, h, 6);
    Bytes cw(size), ccw(size);
    ASSERT_EQ(CamGFunc::RotateI420By90(src.data(), cw.data(), size, w, h), 1);
    ASSERT_EQ(CamGFunc::RotateI420By270(src.data(), ccw.data(), size, w, h), 1);
    EXPECT_EQ(cw, LibyuvRotateI420(src, w, h, libyuv::kRotate90));
    EXPECT_EQ(ccw, LibyuvRotateI420(src, w, h, libyuv::kRotate270));

    Bytes back(size);
    ASSERT_EQ(CamGFunc::RotateI420By270(cw.data(), back.data(), size, h, w), 1);
    EXPECT_EQ(back, src) << "90 then 270";

    Bytes a = src, b(size);
    int width = w, height = h;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(CamGFunc::RotateI420By90(a.data(), b.data(), size, width, height), 1);
        std::swap(a, b);
        std::swap(width, height);
    }
    EXPECT_EQ(a, src) << "four quarter turns";
}

// One plane turned a byte at a time.
void PlainTurn(const std::uint8_t* src, std::uint8_t* dst, int w, int h, bool clockwise) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst[clockwise ? Area(x, h) + static_cast<std::size_t>(h - 1 - y) : Area(w - 1 - x, h) + static_cast<std::size_t>(y)] =
                src[Area(y, w) + static_cast<std::size_t>(x)];
}

// Odd and tile-crossing sizes, with libyuv's vector loops and with its portable ones alone.
TEST_F(PixelTest, QuarterTurnsOfI420MatchAPlainLoop) {
    struct Size {
        int w, h;
    };
    for (const int cpuFlags : {-1, 1}) {  // -1: as detected; 1: no vector unit
        libyuv::MaskCpuFlags(cpuFlags);
        for (const Size z : {Size{1, 1}, Size{3, 5}, Size{17, 9}, Size{33, 18}, Size{64, 48}, Size{70, 34}}) {
            SCOPED_TRACE(std::to_string(z.w) + " x " + std::to_string(z.h) + " flags " + std::to_string(cpuFlags));
            const std::size_t n = Area(z.w, z.h), c = Area(z.w / 2, z.h / 2), size = n * 3 / 2;
            const Bytes src = I420Noise(z.w, z.h, static_cast<std::uint32_t>(z.w + z.h));
            for (const bool clockwise : {true, false}) {
                Bytes expected(size, 0x5A), out(size, 0x5A);
                PlainTurn(src.data(), expected.data(), z.w, z.h, clockwise);
                PlainTurn(src.data() + n, expected.data() + n, z.w / 2, z.h / 2, clockwise);
                PlainTurn(src.data() + n + c, expected.data() + n + c, z.w / 2, z.h / 2, clockwise);
                const int done = clockwise ? CamGFunc::RotateI420By90(src.data(), out.data(), size, z.w, z.h)
                                           : CamGFunc::RotateI420By270(src.data(), out.data(), size, z.w, z.h);
                ASSERT_EQ(done, 1);
                EXPECT_EQ(out, expected) << (clockwise ? "clockwise" : "counter-clockwise");
            }
        }
    }
    libyuv::MaskCpuFlags(-1);
}

TEST_F(PixelTest, HalfTurns) {
    constexpr int w = 6, h = 4;
    const std::size_t n = Area(w, h), size = n * 3 / 2;
    const Bytes src = I420Noise(w, h, 12);
    Bytes out(size);
    ASSERT_EQ(CamGFunc::RotateI420By180(src.data(), out.data(), size, w, h), 1);
    EXPECT_EQ(out, LibyuvRotateI420(src, w, h, libyuv::kRotate180));

    // Line-packed: libyuv through planar.
    Bytes planar(size), turned(size), expected(size);
    libyuv::NV21ToI420(src.data(), w, src.data() + n, w, planar.data(), w, planar.data() + n, w / 2,
                       planar.data() + n + n / 4, w / 2, w, h);
    turned = LibyuvRotateI420(planar, w, h, libyuv::kRotate180);
    libyuv::I420ToNV21(turned.data(), w, turned.data() + n, w / 2, turned.data() + n + n / 4, w / 2, expected.data(), w,
                       expected.data() + n, w, w, h);
    ASSERT_EQ(CamGFunc::RotateLinePacked420By180(src.data(), out.data(), size, w, h), 1);
    EXPECT_EQ(out, expected);

    Bytes untouched(size, 0xAB);
    EXPECT_EQ(CamGFunc::RotateI420By180(src.data(), untouched.data(), size - 1, w, h), 0);
    EXPECT_EQ(CamGFunc::RotateI420By180(nullptr, untouched.data(), size, w, h), 0);
    EXPECT_EQ(CamGFunc::RotateI420By180(src.data(), nullptr, size, w, h), 0);
    EXPECT_EQ(CamGFunc::RotateLinePacked420By180(src.data(), untouched.data(), size - 1, w, h), 0);
    EXPECT_EQ(CamGFunc::RotateI420By90(src.data(), untouched.data(), size - 1, w, h), 0);
    EXPECT_EQ(CamGFunc::RotateI420By270(src.data(), untouched.data(), size - 1, w, h), 0);
    EXPECT_EQ(untouched, Bytes(size, 0xAB));
}

// --- RGB ----------------------------------------------------------------------------------------

TEST_F(PixelTest, Bgr24ToRgb565MatchesLibyuv) {
    constexpr int w = 7, h = 3;
    const Bytes src = Noise(Area(w, h) * 3, 13);
    Bytes argb(Area(w, h) * 4), expected(Area(w, h) * 2), out(Area(w, h) * 2);
    libyuv::RGB24ToARGB(src.data(), 3 * w, argb.data(), 4 * w, w, h);
    libyuv::ARGBToRGB565(argb.data(), 4 * w, expected.data(), 2 * w, w, h);
    CamGFunc::BGR24ToRGB565(src.data(), out.data(), w, h);
    EXPECT_EQ(out, expected);
}

TEST_F(PixelTest, CopyRectRotateByCode) {
    // A 4 x 2 image of one byte a pixel: a b c d / e f g h.
    const Bytes src = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    struct Case {
        int rotation;
        std::string expected;
    } cases[] = {
        {0, "abcdefgh"},
        {1, "eafbgchd"},  // 2 x 4: the first row is the first column from the bottom up
        {3, "dhcgbfae"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        Bytes out(8, '.');
        ASSERT_EQ(CamGFunc::CopyRectRotate(src.data(), out.data(), c.rotation, 4, 2, 8, 4, 2), 1);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
    // Code 2: the centred 2 x 2 block of a 4 x 4 image, reversed.
    const Bytes square = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    Bytes centre(4, '.');
    ASSERT_EQ(CamGFunc::CopyRectRotate(square.data(), centre.data(), 2, 4, 4, 8, 2, 2), 1);
    EXPECT_EQ(std::string(centre.begin(), centre.end()), "A965");

    Bytes out(8, '.');
    EXPECT_EQ(CamGFunc::CopyRectRotate(src.data(), out.data(), 1, 4, 2, 8, 5, 2), 0);
    EXPECT_EQ(CamGFunc::CopyRectRotate(src.data(), out.data(), 1, 4, 2, 8, 4, 3), 0);
    EXPECT_EQ(CamGFunc::CopyRectRotate(src.data(), out.data(), 4, 4, 2, 8, 4, 2), 0);
    EXPECT_EQ(out, Bytes(8, '.'));
}

TEST_F(PixelTest, CopyRectRotateFourQuarterTurnsAt24Bits) {
    constexpr int w = 6, h = 4;
    const Bytes src = Noise(Area(w, h) * 3, 21);
    Bytes a = src, b(src.size());
    int width = w, height = h;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(CamGFunc::CopyRectRotate(a.data(), b.data(), 1, width, height, 24, width, height), 1);
        std::swap(a, b);
        std::swap(width, height);
    }
    EXPECT_EQ(a, src);
    ASSERT_EQ(CamGFunc::CopyRectRotate(src.data(), a.data(), 1, w, h, 24, w, h), 1);
    ASSERT_EQ(CamGFunc::CopyRectRotate(a.data(), b.data(), 3, h, w, 24, h, w), 1);
    EXPECT_EQ(b, src) << "90 then 270";
}

TEST_F(PixelTest, CopySubRect) {
    const Bytes src = Noise(4 * 4 * 2, 3);
    Bytes dst(3 * 3 * 2, 0xAB);
    ASSERT_EQ(CopySubRect(dst.data(), 3, 3, 1, 1, src.data(), 4, 4, 2, 1, 2, 2, 2, 1), 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const bool inBlock = x >= 1 && y >= 1;
            const std::size_t at = (y * 3 + x) * 2;
            const std::size_t from = ((y - 1 + 1) * 4 + (x - 1 + 2)) * 2;
            EXPECT_EQ(dst[at], inBlock ? src[from] : 0) << x << "," << y;
            EXPECT_EQ(dst[at + 1], inBlock ? src[from + 1] : 0) << x << "," << y;
        }
    }
    Bytes keep(dst);
    EXPECT_EQ(CopySubRect(nullptr, 3, 3, 0, 0, src.data(), 4, 4, 0, 0, 1, 1, 2, 0), 0);
    EXPECT_EQ(CopySubRect(keep.data(), 3, 3, 0, 0, src.data(), 4, 4, 0, 0, 1, 1, 4, 1), 0);
    EXPECT_EQ(CopySubRect(keep.data(), 3, 3, 2, 0, src.data(), 4, 4, 0, 0, 2, 1, 2, 1), 0) << "past the destination";
    EXPECT_EQ(CopySubRect(keep.data(), 3, 3, 0, 0, src.data(), 4, 4, 3, 3, 2, 2, 2, 1), 0) << "past the source";
    EXPECT_EQ(keep, dst);
}

TEST(PixelBlendTest, BlendRgb565Weights) {
    struct Case {
        ce::WORD dest, source;
        int weight;
        ce::WORD expected;
    } cases[] = {
        {0x1234, 0xFFFF, 32, 0x1234},  // the destination kept
        {0x1234, 0xABCD, 0, 0xABCD},   // the source copied
        {0x0000, 0xFFFF, 16, 0x7BEF},  // half of each channel
        {0xF800, 0x001F, 16, 0x780F},
    };
    for (const auto& c : cases) {
        ce::WORD d = c.dest;
        BlendRgb565(&d, &c.source, c.weight);
        EXPECT_EQ(d, c.expected) << std::hex << c.dest << " " << c.source << " " << std::dec << c.weight;
    }
}

TEST(PixelBlendTest, AvoidColorKey) {
    std::vector<ce::WORD> image = {64, 65, 0, 64, 0xFFFF, 63};
    ASSERT_EQ(CamGFunc::AvoidColorKey(image.data(), 3, 2, 64, 1), 1);
    EXPECT_EQ(image, (std::vector<ce::WORD>{65, 65, 0, 65, 0xFFFF, 63}));
    std::vector<ce::WORD> colour = {64, 1};
    ASSERT_EQ(CamGFunc::AvoidColorKey(colour.data(), 2, 1, ce::RGB(0, 8, 0), 0), 1) << "the key as a colour";
    EXPECT_EQ(colour, (std::vector<ce::WORD>{65, 1}));
    EXPECT_EQ(CamGFunc::AvoidColorKey(image.data(), 3, 2, 64, 2), 0);
    EXPECT_EQ(CamGFunc::AvoidColorKey(nullptr, 3, 2, 64, 1), 0);
}

}  // namespace
