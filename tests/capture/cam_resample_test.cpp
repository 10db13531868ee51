/*
 * Tests the weight tables, the resizer and the in-place sharpener of CamGFunc. Filter owns the
 * table for one axis and lets the tests look up weights by source index, while Frame builds padded
 * YCbCr pictures and works out the colour expected at a pixel. PlainSource, PlainWeighed and
 * PlainResize do the resize again in simple loops over the same tables, so ResizeImage can be
 * compared with them byte for byte, and libyuv gives a looser comparison that does not depend on
 * those tables. Destination buffers are often filled with 0xEE first, so that a write outside the
 * picture shows up.
 */
#include "capture/cam_resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv.h>

#include "platform/kernel/kernel_service.h"
#include "tests/capture/pixel_frames.h"
#include "tests/support/device_fixture.h"

namespace {

using pixel_frames::Bytes;
using pixel_frames::Noise;

// Owns the tables of one axis, from s source pixels to d output pixels: built in the constructor
// and released in the destructor. The tests keep each Filter in place and pass it by reference,
// since a copy would release the same tables a second time.
struct Filter {
    ResampleFilter f;
    Filter(int s, int d) { EXPECT_EQ(CamGFunc::BuildResampleFilter(s, d, &f), 1); }
    ~Filter() { CamGFunc::FreeResampleFilter(&f); }
    // Each output pixel has a row of `taps` slots, and slot 0 belongs to source pixel first[i].
    // With 5 taps and first[5] = 8, the weight of source pixel 10 is at 5 * 5 + 2 = 27. j must lie
    // within first[i]..last[i], or the index falls outside that pixel's window.
    int Weight(int i, int j) const { return f.weights[static_cast<std::size_t>(i) * f.taps + (j - f.first[i])]; }
    int Sum(int i) const {
        // Adds only the slots of the window, so a row clipped at an end of the source is summed
        // without its spare slots.
        int sum = 0;
        for (int j = f.first[i]; j <= f.last[i]; ++j) sum += Weight(i, j);
        return sum;
    }
};

TEST(ResampleFilterTest, HalvingAveragesWithATentAndEnlargingTakesTheNearestPixel) {
    const Filter half(640, 320);
    EXPECT_EQ(half.f.taps, 5);
    // Output 5 is centred on source pixel 5 * 640 / 320 = 10 and reaches two pixels to each side.
    // The outermost two weigh 0, so three pixels really count.
    EXPECT_EQ(half.f.first[5], 8);
    EXPECT_EQ(half.f.last[5], 12);
    const int expected[] = {0, 25, 50, 25, 0};
    for (int j = 8; j <= 12; ++j) EXPECT_EQ(half.Weight(5, j), expected[j - 8]) << j;

    const Filter twice(320, 640);
    EXPECT_EQ(twice.f.taps, 3);
    // Output i falls on source position i / 2, and a half goes up: 0, 0.5, 1 and 1.5 give 0, 1, 1
    // and 2. The whole weight of 100 sits on that one pixel and the other slots hold 0.
    const int nearest[] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int j = twice.f.first[i]; j <= twice.f.last[i]; ++j) {
            EXPECT_EQ(twice.Weight(i, j), j == nearest[i] ? 100 : 0) << j;
        }
    }
}

// Every output pixel's weights add up to 100, the windows stay inside the source and within
// the taps, also where the ends clip them.
TEST(ResampleFilterTest, EveryWindowSumsToAHundredInsideTheSource) {
    struct Case {
        int s, d;
    };
    // Mixes whole and uneven ratios, a single output pixel, a single source pixel, enlargements
    // and equal sizes. Uneven ratios such as 2592 to 320 leave rounding remainders that must still
    // be made up to 100.
    for (const Case c : {Case{640, 320}, Case{2592, 320}, Case{1944, 240}, Case{7, 3}, Case{100, 1}, Case{3, 2},
                         Case{1, 5}, Case{10000, 3}, Case{320, 640}, Case{480, 480}, Case{641, 320}}) {
        SCOPED_TRACE(testing::Message() << c.s << " to " << c.d);
        const Filter t(c.s, c.d);
        // The table width has a ceiling: 10000 to 3 is a reduction by more than 3000, yet its
        // windows may hold no more than 101 source pixels.
        EXPECT_LE(t.f.taps, 101);
        for (int i = 0; i < c.d; ++i) {
            EXPECT_GE(t.f.first[i], 0);
            EXPECT_LE(t.f.last[i], c.s - 1);
            EXPECT_LE(t.f.last[i] - t.f.first[i] + 1, t.f.taps);
            EXPECT_EQ(t.Sum(i), 100) << i;
        }
    }
    // The first and last pixels of a halved axis: the tent is clipped at the ends.
    const Filter half(640, 320);
    // Output 0 is centred on source pixel 0, so the two slots on its left are cut off and the
    // window is 0..2 instead of -2..2.
    EXPECT_EQ(half.f.first[0], 0);
    EXPECT_EQ(half.f.last[0], 2);
    // 5000 and 2500 of 7500 give 66 and 33; the remainder goes to the last non-zero weight.
    EXPECT_EQ(half.Weight(0, 0), 66);
    EXPECT_EQ(half.Weight(0, 1), 34);
    // The last output is centred on 638 and would reach 640, one past the end, so its window stops
    // at 639.
    EXPECT_EQ(half.f.last[319], 639);
}

// A YCbCr frame of `width` x `height` with padded rows, built from its planes.
struct Frame {
    // Padding is counted in pixels, as ResizeImage takes it. The sizes and padding used here are
    // even, so halving the stride for the chroma rows loses nothing.
    int width, height, padding;
    CamVideoType type;
    Bytes y, cb, cr;  // w*h, (w/2)*(h/2) each
    Bytes Pack() const {
        const int stride = width + padding;
        // Luma rows take stride * height bytes and chroma half as much again. The 0xAA fill stays
        // in the padding, so a reader that steps by width instead of stride picks up wrong values.
        Bytes out(static_cast<std::size_t>(stride) * height * 3 / 2 + 16, 0xAA);
        for (int r = 0; r < height; ++r) std::copy_n(&y[r * width], width, &out[r * stride]);
        // Chroma starts after the padded luma rows. For 20x14 with padding 6 the stride is 26, so
        // it starts at byte 364; the planar form then has rows 13 bytes apart with 10 in use, and
        // its Cr plane begins 13 * 7 = 91 bytes after Cb.
        std::uint8_t* chroma = out.data() + stride * height;
        for (int r = 0; r < height / 2; ++r) {
            for (int q = 0; q < width / 2; ++q) {
                if (type == CAM_YUV420_PLANAR) {
                    chroma[r * (stride / 2) + q] = cb[r * (width / 2) + q];
                    chroma[(stride / 2) * (height / 2) + r * (stride / 2) + q] = cr[r * (width / 2) + q];
                } else {
                    // The line-packed form keeps one chroma row of full stride for two luma rows,
                    // as byte pairs with Cr first and Cb second.
                    chroma[r * stride + 2 * q] = cr[r * (width / 2) + q];
                    chroma[r * stride + 2 * q + 1] = cb[r * (width / 2) + q];
                }
            }
        }
        return out;
    }
    // Blue, green, red of pixel (x, y) by the camera's equations, clamped.
    std::array<int, 3> Bgr(int x, int r) const {
        // Four pixels share one chroma sample: columns 4 and 5 of rows 2 and 3 all use column 2 of
        // chroma row 1.
        const int l = y[r * width + x], b = cb[(r / 2) * (width / 2) + x / 2], c = cr[(r / 2) * (width / 2) + x / 2];
        const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
        return {clamp(l + (b - 128) * 1772 / 1000), clamp(l + (128 - b) * 344 / 1000 + (128 - c) * 714 / 1000),
                clamp(l + (c - 128) * 1402 / 1000)};
    }
};

Frame Uniform(int w, int h, CamVideoType type, std::uint8_t l, std::uint8_t b, std::uint8_t c, int padding = 0) {
    const std::size_t q = static_cast<std::size_t>(w / 2) * (h / 2);
    return {w, h, padding, type, Bytes(static_cast<std::size_t>(w) * h, l), Bytes(q, b), Bytes(q, c)};
}
// Gives each plane its own seed, so that swapping Cb and Cr or reading from the wrong plane
// changes the result.
Frame Random(int w, int h, CamVideoType type, int padding, std::uint32_t seed) {
    const std::size_t q = static_cast<std::size_t>(w / 2) * (h / 2);
    return {w, h, padding, type, Noise(static_cast<std::size_t>(w) * h, seed), Noise(q, seed + 1),
            Noise(q, seed + 2)};
}

// Runs the resize tests on the device fixture, whose kernel lets a test change the physical memory
// before a call.
class ResizeImageTest : public ce::test::DeviceTest {};

// The conversion truncates each product toward zero (-49.6 is -49, not -50), on every road:
// two passes, one of each, and the single-pass fallback.
TEST_F(ResizeImageTest, ConvertsYCbCrByTheCamerasEquations) {
    struct Case {
        int dw, dh;
    };
    for (const CamVideoType type : {CAM_YUV420_PLANAR, CAM_YUV420_LINE_PACKED}) {
        // From 32x24, the sizes 16x12 and 100x30 change both axes, 64x24 only the width and 32x48
        // only the height.
        for (const Case c : {Case{16, 12}, Case{64, 24}, Case{32, 48}, Case{100, 30}}) {
            SCOPED_TRACE(testing::Message() << std::hex << type << std::dec << " to " << c.dw << "x" << c.dh);
            // With a single colour, weights that add up to 100 give back each converted value
            // unchanged, so one expected triple holds for every size.
            const Frame frame = Uniform(32, 24, type, 120, 100, 60, 4);
            const Bytes source = frame.Pack();
            Bytes out(static_cast<std::size_t>(c.dw + 2) * c.dh * 3, 0xEE);
            ASSERT_EQ(CamGFunc::ResizeImage(source.data(), 32, 24, 4, CAM_IMAGE_KIND_YCBCR, type, nullptr,
                                            out.data(), c.dw, c.dh, 2),
                      1);
            for (int r = 0; r < c.dh; ++r) {
                const std::uint8_t* px = &out[static_cast<std::size_t>(r) * (c.dw + 2) * 3];
                for (int x = 0; x < c.dw; ++x) {
                    // Worked from Y 120, Cb 100, Cr 60. Blue is 120 + (-28 * 1772) / 1000 = 120 -
                    // 49 = 71, green is 120 + 9 + 48 = 177, and red is 120 + (-68 * 1402) / 1000 =
                    // 120 - 95 = 25. Rounding down instead would make blue 70 and red 24.
                    ASSERT_EQ(px[3 * x], 71) << x << "," << r;
                    ASSERT_EQ(px[3 * x + 1], 177) << x << "," << r;
                    ASSERT_EQ(px[3 * x + 2], 25) << x << "," << r;
                }
                // The destination's padding is left alone.
                ASSERT_EQ(px[3 * c.dw], 0xEE);
            }
        }
    }
}

// Enlarging twice samples source pixel (c(x), c(y)): each pixel's own chroma, at its place in
// either layout, across padded rows.
TEST_F(ResizeImageTest, EnlargingReadsEachPixelsOwnChroma) {
    // The same tables the resizer needs for these sizes, used below to find which source pixel
    // each output pixel takes.
    const Filter fx(20, 40), fy(14, 28);
    for (const CamVideoType type : {CAM_YUV420_PLANAR, CAM_YUV420_LINE_PACKED}) {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        const Frame frame = Random(20, 14, type, 6, 7);
        const Bytes source = frame.Pack();
        Bytes out(40 * 28 * 3);
        ASSERT_EQ(CamGFunc::ResizeImage(source.data(), 20, 14, 6, CAM_IMAGE_KIND_YCBCR, type, nullptr, out.data(), 40,
                                        28, 0),
                  1);
        for (int r = 0; r < 28; ++r) {
            for (int x = 0; x < 40; ++x) {
                // Walks from the start of the window to the slot that weighs 100. The loops rely
                // on an enlarging table having exactly such a slot; for x = 3 they stop at source
                // column 2.
                int cx = fx.f.first[x], cy = fy.f.first[r];
                while (fx.Weight(x, cx) != 100) ++cx;
                while (fy.Weight(r, cy) != 100) ++cy;
                // A single weight of 100 gives (100 * v + 50) / 100 = v, so the output must equal
                // the converted pixel exactly, with no tolerance.
                const auto bgr = frame.Bgr(cx, cy);
                for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(out[(r * 40 + x) * 3 + ch], bgr[ch]) << x << "," << r;
            }
        }
    }
}

// Halving a 24-bit row: output 5 is (25 v9 + 50 v10 + 25 v11 + 50) / 100 in each channel.
TEST_F(ResizeImageTest, HalvingARowWeighsTheTent) {
    const Bytes row = Noise(640 * 3, 3);
    Bytes out(320 * 3);
    ASSERT_EQ(CamGFunc::ResizeImage(row.data(), 640, 1, 0, CAM_IMAGE_KIND_RGB24, CAM_BGR24, nullptr, out.data(), 320,
                                    1, 0),
              1);
    for (int ch = 0; ch < 3; ++ch) {
        // Source pixels 9, 10 and 11 start at bytes 27, 30 and 33, and output pixel 5 at byte 15.
        // Adding 50 before the division rounds to the nearest value.
        const int expected = (25 * row[27 + ch] + 50 * row[30 + ch] + 25 * row[33 + ch] + 50) / 100;
        EXPECT_EQ(out[15 + ch], expected) << ch;
    }
}

// The middle buffer given, one of its own, or none at all (no memory for it: one pass with
// both tables) give the same picture, the last within the two passes' rounding.
TEST_F(ResizeImageTest, TheMiddleBufferIsGivenOwnOrDoneWithout) {
    const Bytes source = Noise(120 * 90 * 3, 11);
    const auto resize = [&](std::uint8_t* middle) {
        Bytes out(50 * 40 * 3);
        EXPECT_EQ(CamGFunc::ResizeImage(source.data(), 120, 90, 0, CAM_IMAGE_KIND_RGB24, CAM_BGR24, middle,
                                        out.data(), 50, 40, 0),
                  1);
        return out;
    };
    // The middle picture has the destination's width and the source's height, 50 x 90 pixels of 3
    // bytes, because the rows are resampled before the columns.
    Bytes middle(CamGFunc::PageAlign(90 * 50 * 3));
    const Bytes given = resize(middle.data());
    EXPECT_EQ(resize(nullptr), given);
    // Must come after the two resizes above, which need the fixture's usual memory; only the next
    // call is meant to run under this setting.
    device().kernel().SetPhysicalMemory(64u << 20, 4096);
    const Bytes fallback = resize(nullptr);
    int worst = 0;
    // Two passes round to whole bytes twice and a single pass once, so the pictures may differ by
    // one step in a channel but no more.
    for (std::size_t i = 0; i < given.size(); ++i) worst = std::max(worst, std::abs(given[i] - fallback[i]));
    EXPECT_LE(worst, 1);
    EXPECT_NE(fallback, Bytes(fallback.size(), 0));
}

TEST_F(ResizeImageTest, EqualSizesCopyWithoutConverting) {
    // 24-bit rows are copied across the two paddings.
    const Bytes rgb = Noise((6 + 2) * 4 * 3, 5);
    Bytes out((6 + 1) * 4 * 3, 0xEE);
    ASSERT_EQ(CamGFunc::ResizeImage(rgb.data(), 6, 4, 2, CAM_IMAGE_KIND_RGB24, CAM_BGR24, nullptr, out.data(), 6, 4, 1),
              1);
    for (int r = 0; r < 4; ++r) {
        // Source rows are (6 + 2) * 3 = 24 bytes apart and destination rows (6 + 1) * 3 = 21, with
        // 18 bytes of picture in each.
        for (int b = 0; b < 18; ++b) ASSERT_EQ(out[r * 21 + b], rgb[r * 24 + b]);
        EXPECT_EQ(out[r * 21 + 18], 0xEE);
    }
    // A YCbCr frame stays YCbCr: w*h*3/2 bytes for 4:2:0, w*h*2 for 4:2:2, nothing more.
    struct Case {
        CamVideoType type;
        std::size_t bytes;
    };
    for (const Case c : {Case{CAM_YUV420_PLANAR, 8 * 6 * 3 / 2}, Case{CAM_YUV420_LINE_PACKED, 8 * 6 * 3 / 2},
                         Case{CAM_YUV422_PLANAR, 8 * 6 * 2}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        const Bytes frame = Noise(8 * 6 * 3, 9);
        Bytes copy(frame.size(), 0xEE);
        ASSERT_EQ(CamGFunc::ResizeImage(frame.data(), 8, 6, 0, CAM_IMAGE_KIND_YCBCR, c.type, nullptr, copy.data(), 8,
                                        6, 0),
                  1);
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + c.bytes, copy.begin()));
        // The buffers hold 144 bytes while the picture takes 72 or 96, so the byte just after it
        // is still inside the buffer and must keep its fill.
        EXPECT_EQ(copy[c.bytes], 0xEE);
    }
    // The same buffer: nothing.
    Bytes same = rgb;
    // The two paddings differ on purpose: copying row by row would move row 1 from byte 24 to byte
    // 18, so an unchanged buffer shows that no copy took place.
    ASSERT_EQ(CamGFunc::ResizeImage(same.data(), 6, 4, 2, CAM_IMAGE_KIND_RGB24, CAM_BGR24, nullptr, same.data(), 6, 4,
                                    0),
              1);
    EXPECT_EQ(same, rgb);
}

TEST_F(ResizeImageTest, RefusesWhatItCannotResample) {
    const Bytes frame = Noise(64 * 64 * 3, 1);
    Bytes out(64 * 64 * 3, 0xEE);
    struct Case {
        const char* name;
        int kind;
        CamVideoType type;
        int dw, dh;
    };
    // The source is 16x16, so the second case has equal sizes and shows that the input kind is
    // checked even where no resampling is needed.
    const Case cases[] = {
        {"input kind 1", 1, CAM_YUV420_PLANAR, 32, 32},
        {"input kind 1 at equal size", 1, CAM_YUV420_PLANAR, 16, 16},
        {"packed 4:2:2", CAM_IMAGE_KIND_YCBCR, CAM_YUV422_Y0CbY1Cr, 32, 32},
        {"no width", CAM_IMAGE_KIND_RGB24, CAM_BGR24, 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CamGFunc::ResizeImage(frame.data(), 16, 16, 0, c.kind, c.type, nullptr, out.data(), c.dw, c.dh, 0),
                  0);
        // A refused call returns 0 and leaves the whole destination as it was.
        EXPECT_EQ(out, Bytes(out.size(), 0xEE));
    }
}

// The passes written plainly from the filter tables: each converted value read where the
// layout puts it, weighed slot by slot.
struct PlainSource {
    const std::uint8_t* bytes;
    int w, h, padding, kind;
    CamVideoType type;
    // Returns the converted value without clamping, so it can be below 0 or above 255;
    // PlainWeighed clamps after weighing. The order matters: 480 and 0 weighed 50 each give 240,
    // but clamped first they would give 128.
    int Value(int x, int y, int ch) const {
        const int stride = w + padding;
        if (kind == CAM_IMAGE_KIND_RGB24) return bytes[(static_cast<std::size_t>(y) * stride + x) * 3 + ch];
        const std::uint8_t* chroma = bytes + static_cast<std::size_t>(stride) * h;
        int cb, cr;
        if (type == CAM_YUV420_PLANAR) {
            // The halves round down, so the last pixel of an odd row can read past that row's
            // samples. With width 7 and no padding a chroma row is 3 bytes, and x = 6 reads index
            // 3, where the next row begins.
            cb = chroma[(y / 2) * (stride / 2) + x / 2];
            cr = chroma[(stride / 2) * (h / 2) + (y / 2) * (stride / 2) + x / 2];
        } else {
            // Clearing the lowest bit of x finds the start of the pair: x = 5 takes Cr from byte 4
            // and Cb from byte 5.
            cr = chroma[(y / 2) * stride + (x & ~1)];
            cb = chroma[(y / 2) * stride + (x & ~1) + 1];
        }
        const int l = bytes[static_cast<std::size_t>(y) * stride + x];
        if (ch == 0) return l + (cb - 128) * 1772 / 1000;
        if (ch == 1) return l + (128 - cb) * 344 / 1000 + (128 - cr) * 714 / 1000;
        return l + (cr - 128) * 1402 / 1000;
    }
};

// Weighs one channel for output i, where `value` maps a source index on this axis to its value.
// Dividing by 100 after adding 50 rounds to nearest, and a sum below zero ends as 0.
int PlainWeighed(const Filter& f, int i, const std::function<int(int)>& value) {
    int sum = 0;
    for (int j = f.f.first[i]; j <= f.f.last[i]; ++j) sum += value(j) * f.Weight(i, j);
    return std::clamp((sum + 50) / 100, 0, 255);
}

// dw x dh 24-bit pixels with `padding` pixels after each row: rows first, then columns.
Bytes PlainResize(const PlainSource& s, int dw, int dh, int padding) {
    const Filter fx(s.w, dw), fy(s.h, dh);
    const bool rows = dw != s.w, columns = dh != s.h;
    // Holds the result of the row pass, rounded and clamped to bytes. The column pass must start
    // from these bytes, not from exact sums, to round in the same places as the two-pass resize.
    Bytes middle(static_cast<std::size_t>(dw) * s.h * 3);
    for (int y = 0; y < s.h && rows; ++y)
        for (int i = 0; i < dw; ++i)
            for (int ch = 0; ch < 3; ++ch)
                middle[(static_cast<std::size_t>(y) * dw + i) * 3 + ch] =
                    static_cast<std::uint8_t>(PlainWeighed(fx, i, [&](int j) { return s.Value(j, y, ch); }));
    // Uses the same 0xEE fill as the caller's buffer, so comparing whole buffers also checks that
    // the padding was left alone.
    Bytes out(static_cast<std::size_t>(dw + padding) * dh * 3, 0xEE);
    for (int r = 0; r < dh; ++r) {
        for (int i = 0; i < dw; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                auto value = [&](int j) {
                    // When the width stays the same there is no row pass, and the columns weigh
                    // the converted source values directly, still unclamped.
                    return rows ? middle[(static_cast<std::size_t>(j) * dw + i) * 3 + ch] : s.Value(i, j, ch);
                };
                // If the height changes, this weighs down the column. Otherwise dh equals the
                // source height, so output row r is source row r and only the width is weighed.
                out[(static_cast<std::size_t>(r) * (dw + padding) + i) * 3 + ch] = static_cast<std::uint8_t>(
                    columns ? PlainWeighed(fy, r, value) : PlainWeighed(fx, i, [&](int j) { return s.Value(j, r, ch); }));
            }
        }
    }
    return out;
}

// Every road (both sizes through the middle buffer, the width alone, the height alone) for
// each input, over odd sizes, one-pixel sides and padded rows, against the plain passes.
TEST_F(ResizeImageTest, MatchesThePlainPassesOverOddShapes) {
    struct Shape {
        int sw, sh, padding, dw, dh, destPadding;
    };
    // Among these, 16x6 to 5x6 and 9x1 to 4x1 change only the width, 17x2 to 17x1 changes only the
    // height, and 31x31 to 62x40 enlarges both by different ratios.
    const Shape shapes[] = {{1, 1, 0, 3, 2, 1},   {3, 9, 1, 1, 4, 0},   {7, 5, 0, 3, 2, 2},    {33, 17, 5, 10, 7, 1},
                            {16, 6, 0, 5, 6, 0},  {17, 2, 2, 17, 1, 3}, {31, 31, 1, 62, 40, 0}, {100, 3, 0, 7, 1, 1},
                            {640, 4, 4, 150, 3, 2}, {9, 1, 3, 4, 1, 0}};
    struct Input {
        int kind;
        CamVideoType type;
    };
    for (const Input in : {Input{CAM_IMAGE_KIND_RGB24, CAM_BGR24}, Input{CAM_IMAGE_KIND_YCBCR, CAM_YUV420_PLANAR},
                           Input{CAM_IMAGE_KIND_YCBCR, CAM_YUV420_LINE_PACKED}}) {
        for (const Shape z : shapes) {
            SCOPED_TRACE(testing::Message() << std::hex << in.type << std::dec << " " << z.sw << "x" << z.sh << "+"
                                            << z.padding << " to " << z.dw << "x" << z.dh << "+" << z.destPadding);
            // Slack past the frame: an odd last pixel reads the chroma pair it would begin.
            const Bytes source = Noise(static_cast<std::size_t>(z.sw + z.padding) * z.sh * 3 + 64,
                                       static_cast<std::uint32_t>(z.sw * 131 + z.sh));
            const PlainSource plain{source.data(), z.sw, z.sh, z.padding, in.kind, in.type};
            Bytes out(static_cast<std::size_t>(z.dw + z.destPadding) * z.dh * 3, 0xEE);
            Bytes middle(CamGFunc::PageAlign(static_cast<ce::DWORD>(z.sh * z.dw * 3)));
            ASSERT_EQ(CamGFunc::ResizeImage(source.data(), z.sw, z.sh, z.padding, in.kind, in.type, middle.data(),
                                            out.data(), z.dw, z.dh, z.destPadding),
                      1);
            // Exact equality, padding included: both sides use the same tables and must round at
            // the same steps.
            EXPECT_EQ(out, PlainResize(plain, z.dw, z.dh, z.destPadding));
        }
    }
}

// Against libyuv's box scaler and its full-range (JPEG) conversion on a smooth picture. The
// tent is centred on source pixel i * S / D, the box on the middle of its span, so a reduction by
// r shifts the picture by (r - 1) / 2 source pixels against libyuv's; the equations differ by
// rounding. Tolerance per channel: a mean difference under 1.5 and none above 12 for reductions
// up to a half, under 3.5 and 16 for a quarter.
TEST_F(ResizeImageTest, AgreesWithLibyuvsScaler) {
    struct Case {
        int sw, sh, dw, dh;
        double mean;
        int worst;
    };
    for (const Case c : {Case{640, 480, 320, 240, 1.5, 12}, Case{1280, 960, 320, 240, 3.5, 16},
                         Case{648, 486, 400, 300, 1.5, 12}}) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
        Frame frame = Uniform(c.sw, c.sh, CAM_YUV420_PLANAR, 0, 0, 0);
        for (int r = 0; r < c.sh; ++r) {
            for (int x = 0; x < c.sw; ++x) {
                // Luma stays within 38..218 and the chroma below within 88..168, so nothing wraps
                // in a byte. The slow waves keep neighbouring pixels close, so a shift of a pixel
                // or so costs only a small difference.
                frame.y[r * c.sw + x] =
                    static_cast<std::uint8_t>(128 + 90 * std::sin(x / 37.0) * std::cos(r / 23.0));
            }
        }
        for (int r = 0; r < c.sh / 2; ++r) {
            for (int x = 0; x < c.sw / 2; ++x) {
                frame.cb[r * (c.sw / 2) + x] = static_cast<std::uint8_t>(128 + 40 * std::sin((x + r) / 29.0));
                frame.cr[r * (c.sw / 2) + x] = static_cast<std::uint8_t>(128 + 40 * std::cos((x - r) / 31.0));
            }
        }
        const Bytes source = frame.Pack();
        Bytes ours(static_cast<std::size_t>(c.dw) * c.dh * 3);
        ASSERT_EQ(CamGFunc::ResizeImage(source.data(), c.sw, c.sh, 0, CAM_IMAGE_KIND_YCBCR, CAM_YUV420_PLANAR,
                                        nullptr, ours.data(), c.dw, c.dh, 0),
                  1);
        // Room for an I420 picture: dw * dh luma bytes, then two planes of a quarter of that. At
        // 320x240, U starts at byte 76800 and V at 96000.
        Bytes scaled(static_cast<std::size_t>(c.dw) * c.dh * 3 / 2), theirs(ours.size());
        std::uint8_t* sy = scaled.data();
        std::uint8_t* su = sy + c.dw * c.dh;
        std::uint8_t* sv = su + (c.dw / 2) * (c.dh / 2);
        ASSERT_EQ(libyuv::I420Scale(frame.y.data(), c.sw, frame.cb.data(), c.sw / 2, frame.cr.data(), c.sw / 2, c.sw,
                                    c.sh, sy, c.dw, su, c.dw / 2, sv, c.dw / 2, c.dw, c.dh, libyuv::kFilterBox),
                  0);
        // Despite its name, libyuv's RGB24 stores blue, green, red in memory, the same order as
        // the resizer's output, so the bytes compare directly. Here the planes are scaled first
        // and converted afterwards.
        ASSERT_EQ(libyuv::J420ToRGB24(sy, c.dw, su, c.dw / 2, sv, c.dw / 2, theirs.data(), c.dw * 3, c.dw, c.dh), 0);
        long long total = 0;
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const int d = std::abs(ours[i] - theirs[i]);
            total += d;
            worst = std::max(worst, d);
        }
        EXPECT_LT(static_cast<double>(total) / static_cast<double>(ours.size()), c.mean);
        EXPECT_LE(worst, c.worst);
    }
}

TEST(SharpenTest, InnerPixelsAreSharpenedBorderKept) {
    const int w = 7, h = 5;
    const Bytes image = Noise(w * h * 3, 21);
    struct Case {
        int k;
        int result;
    };
    // The divisor is k - 8, so 8 would divide by zero; 8 and 0 are both refused with 0 and must
    // leave the image as it was. 9 is the smallest accepted value tried.
    for (const Case c : {Case{8, 0}, Case{0, 0}, Case{9, 1}, Case{16, 1}, Case{40, 1}}) {
        SCOPED_TRACE(c.k);
        Bytes out = image;
        EXPECT_EQ(CamGFunc::SharpenRGB24(out.data(), w, h, c.k), c.result);
        for (int r = 0; r < h; ++r) {
            for (int x = 0; x < w; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    // Reads the untouched copy, not `out`: sharpening works in place, yet each
                    // result must come from the original neighbours, not from ones already
                    // sharpened.
                    const auto at = [&](int xx, int rr) { return int{image[(rr * w + xx) * 3 + ch]}; };
                    int expected = at(x, r);
                    if (c.result && x > 0 && r > 0 && x < w - 1 && r < h - 1) {
                        // Starts at minus the centre because the 3x3 loop adds the centre too,
                        // which leaves the sum of the eight neighbours.
                        int n = -at(x, r);
                        for (int dy = -1; dy <= 1; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx) n += at(x + dx, r + dy);
                        }
                        // Flat areas keep their value, since (k * p - 8 * p) / (k - 8) = p, and a
                        // larger k sharpens less. For a pixel of 100 among neighbours of 90, k = 9
                        // gives 180, k = 16 gives 880 / 8 = 110 and k = 40 gives 3280 / 32 = 102.
                        expected = std::clamp((c.k * at(x, r) - n) / (c.k - 8), 0, 255);
                    }
                    ASSERT_EQ(out[(r * w + x) * 3 + ch], expected) << x << "," << r << " ch " << ch;
                }
            }
        }
    }
    // Fewer than three rows: nothing to sharpen.
    Bytes flat = Noise(5 * 2 * 3, 4);
    const Bytes before = flat;
    // With two rows every pixel is on the border. The call still reports success, unlike a refused
    // k, and changes nothing.
    EXPECT_EQ(CamGFunc::SharpenRGB24(flat.data(), 5, 2, 16), 1);
    EXPECT_EQ(flat, before);
}

}  // namespace
