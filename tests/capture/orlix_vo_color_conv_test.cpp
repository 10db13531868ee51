// The colour-conversion wrapper over voColorConversion.dll, and the image-processing kit's two
// operations: slot results and log lines, and the pictures they make against libyuv.
#include "capture/orlix_vo_color_conv.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv.h>

#include "capture/cam_pixels.h"
#include "capture/ipl_convert.h"
#include "tests/capture/pixel_frames.h"
#include "tests/support/device_fixture.h"

namespace {

using pixel_frames::Bytes;
using pixel_frames::MaxDiff;
using pixel_frames::Noise;

// Both factors are widened before the multiplication. It doubles as a row offset: Area(y, w) is
// where row y starts in a plane w bytes wide.
std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

// A smooth 0x20001 picture (scaling noise would say little).
Bytes SmoothI420(int w, int h) {
    // At 16 x 8 luma runs from 40 to 40 + 75 + 21 = 136, so no byte wraps and neighbours stay
    // close. A much larger picture would wrap and bring hard edges with it.
    Bytes f(Area(w, h) * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[Area(y, w) + x] = static_cast<std::uint8_t>(40 + x * 5 + y * 3);
    std::uint8_t* cb = f.data() + Area(w, h);
    std::uint8_t* cr = cb + Area(w / 2, h / 2);
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            // Chroma moves by only one a step, Cb up and Cr down from different bases, so swapped
            // planes show up while resampling changes little.
            cb[Area(y, w / 2) + x] = static_cast<std::uint8_t>(112 + x + y);
            cr[Area(y, w / 2) + x] = static_cast<std::uint8_t>(140 - x - y);
        }
    }
    return f;
}

// Each RGB565 channel within one step of its 5- or 6-bit code.
int Max565Step(const Bytes& a, const Bytes& b) {
    // No channel can differ by more than 63, so 99 fails every tolerance and a size mismatch can't
    // pass as a match.
    if (a.size() != b.size()) return 99;
    int worst = 0;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        // Pixels are little-endian 16-bit words: red in the top five bits, green in the middle
        // six, blue in the low five.
        const int pa = a[i] | a[i + 1] << 8, pb = b[i] | b[i + 1] << 8;
        // The channels are compared apart because one step of red alone changes the word by 2048.
        worst = std::max({worst, std::abs((pa >> 11) - (pb >> 11)), std::abs(((pa >> 5) & 63) - ((pb >> 5) & 63)),
                          std::abs((pa & 31) - (pb & 31))});
    }
    return worst;
}

// GoogleTest builds a fresh fixture for each test, so every test has its own converter. The log is
// read through the base class's DebugEntries().
class ColorConvTest : public ce::test::DeviceTest {
protected:
    // Matches a whole entry at any position in the log; callers leave out the trailing line break,
    // which is added here.
    bool Logged(const std::string& line) const {
        for (const auto& entry : DebugEntries())
            if (entry == line + "\r\n") return true;
        return false;
    }
    COrlixVoColorConv conv;
};

TEST_F(ColorConvTest, VideoTypeMapping) {
    const std::pair<CamVideoType, int> table[] = {
        {0x10001, 11}, {0x10002, 14}, {0x10004, 10}, {0x10008, 30}, {0x10010, 32}, {0x20001, 3},
        {0x20002, 15}, {0x40002, 6},  {0x80002, 7},  {0x100002, 8}, {0x100004, 0}, {0x200002, 16},
        {0x400002, 9}, {0x800002, 17}, {0x1000002, 1}, {0x40008, 31}};
    for (const auto& [type, number] : table) {
        // Zero is a real result (0x100004 maps to it), so the start value has to be one that no
        // row expects.
        int got = -1;
        EXPECT_EQ(COrlixVoColorConv::fnGetVOvideoType(type, &got), 1) << type;
        EXPECT_EQ(got, number) << type;
    }
    // This has to come before the refusal below, which adds a line: successful lookups log
    // nothing.
    EXPECT_TRUE(DebugEntries().empty());
    EXPECT_EQ(COrlixVoColorConv::fnGetVOvideoType(0x3, nullptr), 0);
    EXPECT_TRUE(Logged("[Camera] COrlixVoColorConv::fnGetVOvideoType(3) Video type(dest) is not supported."));
}

TEST_F(ColorConvTest, RefusalsAndTheirLines) {
    // One buffer serves as source and destination throughout, since these calls are judged by
    // result and log line and not by pixels. It is far larger than any 4 x 4 frame needs.
    Bytes buf(64 * 64 * 4);
    std::uint8_t* b = buf.data();
    const std::uint8_t* none = nullptr;
    // The calls are wrapped so that each runs inside the loop, after the log has been counted. The
    // two 80000004 rows ask for crops that leave the frame: 3 + 2 = 5 and 1 + 4 = 5, both past a
    // side of 4.
    struct Case {
        const char* line;
        std::function<int()> call;
    } cases[] = {
        {"[Camera] COrlixVoColorConv::fnScaleFrame(0, 0)", [&] { return conv.fnScaleFrame(none, nullptr, 4, 4, 2, 2, 0x20001); }},
        {"[Camera] COrlixVoColorConv::fnScaleFrame(5) Video type is not supported.",
         [&] { return conv.fnScaleFrame(b, b, 4, 4, 2, 2, 5); }},
        {"[Camera] COrlixVoColorConv::fnConvertFrame(5) Video type(source) is not supported.",
         [&] { return conv.fnConvertFrame(b, b, 5, 0x10008, 4, 4, 0); }},
        {"[Camera] COrlixVoColorConv::fnConvertFrame(6) Video type(dest) is not supported.",
         [&] { return conv.fnConvertFrame(b, b, 0x10008, 6, 4, 4, 0); }},
        {"[Camera] voColorConvert failed.", [&] { return conv.fnConvertFrame(b, b, 0x10008, 0x40008, 4, 4, 0); }},
        {"[Camera] COrlixVoColorConv::fnConvertRotateFrame() source type or dest type  is wrong.",
         [&] { return conv.fnConvertRotateFrame(b, b, 0x20001, 0x10001, 4, 4, 4, 4, 0, 0, 0, 0); }},
        {"[Camera] COrlixVoColorConv::fnConvertRotateFrame() source type or dest type  is wrong.",
         [&] { return conv.fnConvertRotateFrame(b, b, 0x40002, 0x10008, 4, 4, 4, 4, 0, 0, 0, 0); }},
        {"[Camera] COrlixVoColorConv::fnConvertRotateFrame() RotateFlag is wrong.",
         [&] { return conv.fnConvertRotateFrame(b, b, 0x20001, 0x10008, 4, 4, 4, 4, 4, 0, 0, 0); }},
        {"[Camera] COrlixVoColorConv::fnRotateRGB16(0, 0)", [&] { return conv.fnRotateRGB16(none, nullptr, 4, 4, 4, 4, 1); }},
        {"[Camera] COrlixVoColorConv::fnRotateRGB16() RotateFlag is wrong.",
         [&] { return conv.fnRotateRGB16(b, b, 4, 4, 4, 4, 4); }},
        {"[Camera] COrlixVoColorConv::fnRotateRGB16() RotateFlag is wrong.",
         [&] { return conv.fnRotateRGB16(b, b, 0x10008, 4, 4, 0, 0, 4); }},
        {"[Camera] COrlixVoColorConv::fnScaleCroppedFrame(7) Video type(dest) is not supported.",
         [&] { return conv.fnScaleCroppedFrame(b, b, 4, 4, 0, 0, 2, 2, 2, 2, 7); }},
        {"[Camera] voScaleCroppedFrame failed. 80000004",
         [&] { return conv.fnScaleCroppedFrame(b, b, 4, 4, 3, 3, 2, 2, 2, 2, 0x20001); }},
        {"[Camera] voRotateCroppedFrame failed. 80000004",
         [&] { return conv.fnScaleRGB565CroppedFrame(b, b, 4, 4, 4, 4, 1, 0); }},
        {"[Camera] COrlixVoColorConv::fnRGB565toYUV420(0, 0)", [&] { return conv.fnRGB565toYUV420(none, nullptr, 4, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Some rows expect the same text, so searching the whole log could find an earlier row's
        // line. Counting first and then reading the last entry ties the line to this call.
        const std::size_t before = DebugEntries().size();
        EXPECT_EQ(c.call(), 0);
        // Fatal on a mismatch, so back() below is never reached with an empty log.
        ASSERT_EQ(DebugEntries().size(), before + 1) << "one line a failure";
        EXPECT_EQ(DebugEntries().back(), std::string(c.line) + "\r\n");
    }
    // Slot 8 checks nothing and has no line of its own for an unmapped type.
    EXPECT_EQ(conv.fnRotateRGB16(b, b, 5, 4, 4, 0, 0, 1), 0);
    // The log is not cleared between cases, so a total equal to the number of rows proves that the
    // last call added nothing.
    EXPECT_EQ(DebugEntries().size(), std::size(cases));
}

// The planar, unrotated result is first matched exactly against libyuv, then serves as the
// reference for the other layouts and the turns.
TEST_F(ColorConvTest, ConvertRotateFrameToRgb565MatchesLibyuv) {
    constexpr int w = 16, h = 8;
    const std::size_t n = Area(w, h);
    const Bytes i420 = SmoothI420(w, h);
    Bytes expected(2 * n), flat(2 * n);
    // With n = 128, Cb starts at 128 and Cr at 160. The J420 variant treats the samples as full
    // range, and the RGB565 stride is in bytes, hence 2 * w.
    libyuv::J420ToRGB565(i420.data(), w, i420.data() + n, w / 2, i420.data() + n + n / 4, w / 2, expected.data(), 2 * w,
                         w, h);
    Bytes out(2 * n);
    ASSERT_EQ(conv.fnConvertRotateFrame(i420.data(), out.data(), 0x20001, 0x10008, w, h, w, h, 0, 0, 0, 0), 1);
    EXPECT_EQ(out, expected);
    // Kept as a copy because every later conversion overwrites out.
    flat = out;

    // The same picture line-packed, and packed 4:2:2, then turned each way.
    Bytes nv21(n * 3 / 2), packed(2 * n);
    // NV21 stores Cr before Cb in pairs, so its single chroma plane has a stride of w, not w / 2.
    libyuv::I420ToNV21(i420.data(), w, i420.data() + n, w / 2, i420.data() + n + n / 4, w / 2, nv21.data(), w,
                       nv21.data() + n, w, w, h);
    CamGFunc::I420ToPacked422(i420.data(), packed.data(), CAM_YUV422_CrY1CbY0, w, h);
    ASSERT_EQ(conv.fnConvertRotateFrame(nv21.data(), out.data(), 0x10001, 0x10008, w, h, w, h, 0, 0, 0, 0), 1);
    EXPECT_LE(Max565Step(out, flat), 1);
    ASSERT_EQ(conv.fnConvertRotateFrame(packed.data(), out.data(), 0x800002, 0x10008, w, h, w, h, 0, 0, 0, 0), 1);
    EXPECT_LE(Max565Step(out, flat), 1);

    struct Turn {
        int rotation;
        libyuv::RotationMode mode;
    } turns[] = {{1, libyuv::kRotate90}, {2, libyuv::kRotate180}, {3, libyuv::kRotate270}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.rotation);
        // A quarter turn swaps the sides, 16 x 8 becoming 8 x 16. The byte count stays the same,
        // so out still fits.
        const bool quarter = t.rotation != 2;
        const int ow = quarter ? h : w, oh = quarter ? w : h;
        Bytes turned(2 * n);
        // Strides here count 16-bit samples, not bytes, so they are w and ow. Turning whole
        // samples keeps the two bytes of a pixel together.
        libyuv::RotatePlane_16(reinterpret_cast<const std::uint16_t*>(flat.data()), w,
                               reinterpret_cast<std::uint16_t*>(turned.data()), ow, w, h, t.mode);
        for (const CamVideoType type : {CAM_YUV420_PLANAR, CAM_YUV420_LINE_PACKED, CAM_YUV422_CrY1CbY0}) {
            const Bytes& src = type == CAM_YUV420_PLANAR ? i420 : type == CAM_YUV420_LINE_PACKED ? nv21 : packed;
            // The expected picture is the flat one turned afterwards, so this holds the combined
            // call to the same result as converting first and rotating second.
            ASSERT_EQ(conv.fnConvertRotateFrame(src.data(), out.data(), type, 0x10008, w, h, ow, oh, t.rotation, 0, 0, 0), 1);
            EXPECT_LE(Max565Step(out, turned), 1) << type;
        }
    }
    // Scaled to half size: still the same picture.
    Bytes half(n / 2), halfExpected(n / 2), scaledI420(n * 3 / 8);
    // The 8 x 4 picture takes 32 + 8 + 8 = 48 bytes, which is n * 3 / 8, with its chroma planes at
    // 32 and 40.
    libyuv::I420Scale(i420.data(), w, i420.data() + n, w / 2, i420.data() + n + n / 4, w / 2, w, h, scaledI420.data(),
                      w / 2, scaledI420.data() + n / 4, w / 4, scaledI420.data() + n / 4 + n / 16, w / 4, w / 2, h / 2,
                      libyuv::kFilterBilinear);
    // The stride w is right for the half-wide output: 8 pixels of two bytes make 16 bytes.
    libyuv::J420ToRGB565(scaledI420.data(), w / 2, scaledI420.data() + n / 4, w / 4, scaledI420.data() + n / 4 + n / 16,
                         w / 4, halfExpected.data(), w, w / 2, h / 2);
    ASSERT_EQ(conv.fnConvertRotateFrame(i420.data(), half.data(), 0x20001, 0x10008, w, h, w / 2, h / 2, 0, 0, 0, 0), 1);
    // One step more is allowed than above, because scaling adds its own rounding to that of the
    // conversion.
    EXPECT_LE(Max565Step(half, halfExpected), 2);
}

TEST_F(ColorConvTest, Rgb565TurnsCropsAndConversion) {
    constexpr int w = 8, h = 6;
    // Turns and unscaled crops only move pixels, so noise must come through bit for bit, and a
    // misplaced pixel is unlikely to go unnoticed.
    const Bytes image = Noise(Area(w, h) * 2, 4);
    const auto* pixels = reinterpret_cast<const std::uint16_t*>(image.data());
    Bytes out(image.size()), expected(image.size());
    ASSERT_EQ(conv.fnRotateRGB16(image.data(), out.data(), w, h, h, w, 1), 1);
    libyuv::RotatePlane_16(pixels, w, reinterpret_cast<std::uint16_t*>(expected.data()), h, w, h, libyuv::kRotate90);
    EXPECT_EQ(out, expected);
    // This overload takes the video type ahead of the sizes and is given 0 x 0 for the output, yet
    // must still fill a whole 6 x 8 picture.
    ASSERT_EQ(conv.fnRotateRGB16(image.data(), out.data(), 0x10008, w, h, 0, 0, 3), 1);
    libyuv::RotatePlane_16(pixels, w, reinterpret_cast<std::uint16_t*>(expected.data()), h, w, h, libyuv::kRotate270);
    EXPECT_EQ(out, expected);

    // Slot 6: the 3 x 2 crop at (4, 1), at its own size.
    Bytes crop(3 * 2 * 2);
    // The crop's size comes before its position here, whereas fnScaleCroppedFrame takes the
    // position first.
    ASSERT_EQ(conv.fnScaleRGB565CroppedFrame(image.data(), crop.data(), w, h, 3, 2, 4, 1), 1);
    // Compared byte by byte: a source row is 8 * 2 = 16 bytes and column 4 starts at byte 8, so
    // the crop's first byte is image[24].
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(crop[y * 6 + x], image[(1 + y) * 16 + 8 + x]);

    Bytes i420(Area(w, h) * 3 / 2), libyuvI420(i420.size());
    ASSERT_EQ(conv.fnRGB565toYUV420(image.data(), i420.data(), w, h), 1);
    const std::size_t n = Area(w, h);
    // Full range, as a JPEG holds it.
    Bytes argb(4 * n);
    // The reference goes through ARGB in two libyuv steps, and the wrapper's direct conversion
    // must equal it exactly, even on noise.
    libyuv::RGB565ToARGB(image.data(), 2 * w, argb.data(), 4 * w, w, h);
    libyuv::ARGBToJ420(argb.data(), 4 * w, libyuvI420.data(), w, libyuvI420.data() + n, w / 2,
                       libyuvI420.data() + n + n / 4, w / 2, w, h);
    EXPECT_EQ(i420, libyuvI420);
    // Into another layout the converter goes its general road, with the same equations.
    Bytes linePacked(i420.size()), libyuvLinePacked(i420.size());
    ASSERT_EQ(conv.fnConvertFrame(image.data(), linePacked.data(), 0x10008, 0x10001, w, h, 0), 1);
    // The reference is the planar result above with its chroma interleaved, so only the layout
    // differs and a small tolerance covers the rounding.
    libyuv::I420ToNV21(libyuvI420.data(), w, libyuvI420.data() + n, w / 2, libyuvI420.data() + n + n / 4, w / 2,
                       libyuvLinePacked.data(), w, libyuvLinePacked.data() + n, w, w, h);
    EXPECT_LE(MaxDiff(linePacked, libyuvLinePacked), 2);
}

TEST_F(ColorConvTest, ScalingAndConversionBetweenYuvLayouts) {
    constexpr int w = 16, h = 8;
    const std::size_t n = Area(w, h);
    const Bytes i420 = SmoothI420(w, h);
    Bytes packed(2 * n), back(i420.size());
    // Going to 4:2:2 doubles the chroma rows and coming back halves them. Since the chroma here
    // changes by one a row, repeating or blending rows both stay within 2.
    ASSERT_EQ(conv.fnConvertFrame(i420.data(), packed.data(), 0x20001, 0x800002, w, h, 0), 1);
    Bytes ours(2 * n);
    CamGFunc::I420ToPacked422(i420.data(), ours.data(), CAM_YUV422_CrY1CbY0, w, h);
    EXPECT_LE(MaxDiff(packed, ours), 2);
    ASSERT_EQ(conv.fnConvertFrame(packed.data(), back.data(), 0x800002, 0x20001, w, h, 0), 1);
    EXPECT_LE(MaxDiff(back, i420), 2);

    // Same size: the frame comes back; half size and back: close to it.
    Bytes same(2 * n), half(n / 2), again(2 * n);
    // Equal input and output sizes must still produce a full copy in the destination and not be
    // treated as nothing to do.
    ASSERT_EQ(conv.fnScaleFrame(ours.data(), same.data(), w, h, w, h, 0x800002), 1);
    EXPECT_LE(MaxDiff(same, ours), 2);
    ASSERT_EQ(conv.fnScaleFrame(ours.data(), half.data(), w, h, w / 2, h / 2, 0x800002), 1);
    ASSERT_EQ(conv.fnScaleFrame(half.data(), again.data(), w / 2, h / 2, w, h, 0x800002), 1);
    // Luma rises by 5 a column and 3 a row, so 24 leaves room for what two resamplings lose,
    // mostly at the edges, and still rejects a scrambled picture.
    EXPECT_LE(MaxDiff(again, ours), 24);

    // A crop scaled up to the whole frame: its top-left pixel stays.
    Bytes zoom(n * 3 / 2);
    // The arguments after the frame size are position (4, 2), crop size 8 x 4 and output size, so
    // this doubles each side.
    ASSERT_EQ(conv.fnScaleCroppedFrame(i420.data(), zoom.data(), w, h, 4, 2, 8, 4, w, h, 0x20001), 1);
    // The source pixel at column 4, row 2 is 40 + 20 + 6 = 66. Its left and right neighbours are
    // 61 and 71, so a crop one column off would fail.
    EXPECT_NEAR(zoom[0], i420[Area(2, w) + 4], 3);
    // Checked last so that it covers every call above: success is silent.
    EXPECT_TRUE(DebugEntries().empty());
}

// These are CamGFunc functions called directly, without the wrapper. The RGB565 picture made by
// the first is the input of the second, so the order matters.
TEST_F(ColorConvTest, ImageKitConversions) {
    constexpr int w = 16, h = 8;
    const std::size_t n = Area(w, h);
    const Bytes i420 = SmoothI420(w, h);
    Bytes nv21(n * 3 / 2);
    libyuv::I420ToNV21(i420.data(), w, i420.data() + n, w / 2, i420.data() + n + n / 4, w / 2, nv21.data(), w,
                       nv21.data() + n, w, w, h);
    Bytes rgb(2 * n), expected(2 * n);
    libyuv::J420ToRGB565(i420.data(), w, i420.data() + n, w / 2, i420.data() + n + n / 4, w / 2, expected.data(), 2 * w,
                         w, h);
    ASSERT_EQ(CamGFunc::IplScaleRotateConvert(nv21.data(), w, h, rgb.data(), w, h, 0, CAM_RGB565), 1);
    EXPECT_LE(Max565Step(rgb, expected), 1);
    EXPECT_TRUE(Logged("IPL: scale&rotate&convert=0)")) << "the virtual clock stands still";

    // RGB565 back to line-packed: libyuv's full-range conversion of the same image, Cr first.
    Bytes lp(n * 3 / 2), argb(4 * n), lpExpected(n * 3 / 2), planar(n * 3 / 2);
    // The input is the converter's own output and not libyuv's, and the reference below starts
    // from the same bytes, which is why the result can be compared exactly.
    ASSERT_EQ(CamGFunc::IplRgb565ToLinePacked(rgb.data(), lp.data(), w, h), 1);
    libyuv::RGB565ToARGB(rgb.data(), 2 * w, argb.data(), 4 * w, w, h);
    libyuv::ARGBToJ420(argb.data(), 4 * w, planar.data(), w, planar.data() + n, w / 2, planar.data() + n + n / 4,
                       w / 2, w, h);
    libyuv::I420ToNV21(planar.data(), w, planar.data() + n, w / 2, planar.data() + n + n / 4, w / 2,
                       lpExpected.data(), w, lpExpected.data() + n, w, w, h);
    EXPECT_EQ(lp, lpExpected);
    // Looser than the check above because RGB565 keeps only five or six bits a channel, so the
    // round trip can't restore every value.
    EXPECT_LE(MaxDiff(lp, nv21), 6) << "close to the frame it came from";

    // Earlier calls have already logged, so the refusal is checked against this count and not
    // against an empty log.
    const std::size_t lines = DebugEntries().size();
    // The fill makes any write visible. At 2 * n bytes the buffer would also hold a whole planar
    // frame of n * 3 / 2, so an unexpected conversion would fail the comparison without
    // overrunning it.
    Bytes untouched(2 * n, 0xAB);
    EXPECT_EQ(CamGFunc::IplScaleRotateConvert(nv21.data(), w, h, untouched.data(), w, h, 0, CAM_YUV420_PLANAR), 0);
    EXPECT_EQ(untouched, Bytes(2 * n, 0xAB));
    EXPECT_EQ(DebugEntries().size(), lines) << "other destinations return at once";
}

}  // namespace
