/*
 * Converts camera frames between packed 4:2:2, planar 4:2:0 and RGB565, turns them by quarter and
 * half turns, and blends stamps into them. The public functions check their arguments and then
 * hand over to the helpers in the unnamed namespace, which trust the sizes they get. The YUV to
 * RGB565 converters share one set of tables per process: InitYUV2RGBTable must have run first, or
 * they return without writing. Their loops are templates on the byte order of a pair, chosen at
 * run time by WithAcceptedLayout. The other conversions need no tables.
 */
#include "capture/cam_pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <libyuv/rotate.h>

#include "platform/gdi.h"
#include "platform/process.h"

using ce::BYTE;
using ce::DWORD;
using ce::WORD;

namespace {

// The process's conversion tables; read-only once built at start-up.
struct Yuv2RgbTables {
    // BuiltTables hands the tables out only when this is set.
    bool built = false;
    // The four tables are indexed by the raw chroma byte and hold signed offsets to a luma value.
    // The red and blue ones are added, from -179 to 178 and from -226 to 225; the two green ones
    // are summed and subtracted.
    std::int32_t crToRed[256];
    std::int32_t cbToGreen[256];
    std::int32_t crToGreen[256];
    std::int32_t cbToBlue[256];
    // The same entries as the converters' vector loops look them up, built with the four and
    // never changed after: for Cr, Cr-to-red twice then Cr-to-green twice; for Cb, Cb-to-blue
    // twice then Cb-to-green twice (16 bits each, one for each pixel of a pair).
    std::uint64_t crTerms[256];
    std::uint64_t cbTerms[256];
};

// Going through uint16_t keeps a negative term's sign bits out of the neighbouring lanes. For Cr 0
// the terms are -179 (0xFF4D) and -91 (0xFFA5), which gives 0xFFA5FFA5FF4DFF4D.
std::uint64_t TermsTwice(std::int32_t first, std::int32_t second) {
    auto twice = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)) * 0x10001u; };
    return twice(first) | twice(second) << 32;
}

// Null both when the process has no tables and when they are not filled yet, so callers need a
// single test.
const Yuv2RgbTables* BuiltTables() {
    const Yuv2RgbTables* tables = ce::FindProcessGlobal<Yuv2RgbTables>();
    return tables && tables->built ? tables : nullptr;
}

// The factors are widened before the multiplication, so a large frame does not overflow int. A
// negative factor would turn into a huge one, so sizes have to be checked before they come here.
std::size_t Area(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

BYTE Clamp255(int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); }

// A pixel from its luma and its pair's three table terms (green: both chroma terms summed).
WORD Pixel565(int y, int redTerm, int greenTerm, int blueTerm) {
    const int r = std::clamp(y + redTerm, 0, 255), g = std::clamp(y - greenTerm, 0, 255);
    const int b = std::clamp(y + blueTerm, 0, 255);
    // Red and blue keep their top five bits, green its top six. Red 255, green 128 and blue 64
    // give 0xF800 | 0x0400 | 0x0008 = 0xFC08.
    return static_cast<WORD>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// One 32-bit store of two RGB565 pixels, `first` at the lower address.
void Store2(BYTE* at, WORD first, WORD second) {
    // The copy goes through memcpy because a pixel's address may be a multiple of two only, as in
    // every other row of a turned image of odd height.
    const std::uint32_t word = static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(second) << 16);
    std::memcpy(at, &word, sizeof word);
}
void Store1(BYTE* at, WORD pixel) { std::memcpy(at, &pixel, sizeof pixel); }

// Evaluated at compile time to give the templates their argument. The result of CamPackedOrderOf
// is dropped, so this is for layouts which that function knows.
constexpr CamPackedOrder OrderOf(CamVideoType type) {
    CamPackedOrder o{};
    CamPackedOrderOf(type, &o);
    return o;
}

// Calls run.operator()<order>() for an accepted layout; false for any other. The loops are
// built once for each layout, so that the byte positions within a pair are constants.
template <class Run>
bool WithAcceptedLayout(CamVideoType type, Run&& run) {
    // A further layout needs a case here and must also pass GroupTo565's assertion: its lumas both
    // at even or both at odd places, one in each half of the pair.
    switch (type) {
        case CAM_YUV422_Y0CbY1Cr: run.template operator()<OrderOf(CAM_YUV422_Y0CbY1Cr)>(); return true;
        case CAM_YUV422_CbY0CrY1: run.template operator()<OrderOf(CAM_YUV422_CbY0CrY1)>(); return true;
        case CAM_YUV422_CrY1CbY0: run.template operator()<OrderOf(CAM_YUV422_CrY1CbY0)>(); return true;
        default: return false;
    }
}

// One pair by the four tables, its two pixels stored at `out` (left first).
template <CamPackedOrder O>
void PairTo565(const Yuv2RgbTables& t, const BYTE* pair, BYTE* out) {
    // Two pixels share one Cb and one Cr, so the look-ups are made once. With Cb 128, Cr 255 and
    // luma 100, red is 100 + 178 clamped to 255, green 100 - 90 = 10 and blue 100, stored as
    // 0xF84C.
    const int cb = pair[O.cb], cr = pair[O.cr];
    const int red = t.crToRed[cr], green = t.crToGreen[cr] + t.cbToGreen[cb], blue = t.cbToBlue[cb];
    Store2(out, Pixel565(pair[O.y0], red, green, blue), Pixel565(pair[O.y1], red, green, blue));
}

// Four pairs at a time in the compiler's generic vectors (lowered to the processor's vector
// unit, or to plain code where there is none): each pair's two 64-bit look-ups go straight into
// the lanes of its two pixels, and Pixel565's arithmetic runs on eight pixels in 16-bit lanes,
// where every sum (-256..511) fits. All of a group is loaded before its pixels are stored, so
// a conversion in place stays sound.
using Lanes16 = std::int16_t __attribute__((vector_size(16)));
using ULanes16 = std::uint16_t __attribute__((vector_size(16)));
using Lanes64 = std::uint64_t __attribute__((vector_size(16)));
// Four pairs are 16 bytes of source and, as eight RGB565 pixels, 16 bytes of output: one vector
// each way.
constexpr int kGroupPairs = 4;

// The comparisons give a mask for each lane, and the conditional then picks lane by lane, so no
// lane affects another.
Lanes16 Clamp255(Lanes16 v) {
    const Lanes16 low{}, high = low + 255;
    v = v < low ? low : v;
    return v > high ? high : v;
}

// Must give exactly the pixels of PairTo565, since RowTo565 uses both within one row and a
// difference would show at its right end.
template <CamPackedOrder O>
void GroupTo565(const Yuv2RgbTables& t, const BYTE* pairs, BYTE* out) {
    // The lane numbers below count from the low end of each 64-bit entry, and the luma masks take
    // the low byte as the first in memory; both hold on a little-endian machine only.
    static_assert(std::endian::native == std::endian::little);
    // Pairs are four bytes apart, so the same chroma place recurs at offsets 0, 4, 8 and 12. Each
    // vector holds the look-ups of two pairs.
    const Lanes64 cr01{t.crTerms[pairs[O.cr]], t.crTerms[pairs[4 + O.cr]]};
    const Lanes64 cr23{t.crTerms[pairs[8 + O.cr]], t.crTerms[pairs[12 + O.cr]]};
    const Lanes64 cb01{t.cbTerms[pairs[O.cb]], t.cbTerms[pairs[4 + O.cb]]};
    const Lanes64 cb23{t.cbTerms[pairs[8 + O.cb]], t.cbTerms[pairs[12 + O.cb]]};
    // Each look-up holds its first term twice, then its second twice.
    auto first = [](Lanes64 a, Lanes64 b) {
        // Lanes 0 to 7 are those of `a`, 8 to 15 those of `b`. Taking the lower two of every four
        // puts one term under pixels 0-1, 2-3, 4-5 and 6-7.
        return __builtin_shufflevector(Lanes16(a), Lanes16(b), 0, 1, 4, 5, 8, 9, 12, 13);
    };
    auto second = [](Lanes64 a, Lanes64 b) {
        return __builtin_shufflevector(Lanes16(a), Lanes16(b), 2, 3, 6, 7, 10, 11, 14, 15);
    };
    // A pixel's luma is the low or the high byte of one of its pair's two 16-bit halves.
    static_assert(O.y0 / 2 != O.y1 / 2 && O.y0 % 2 == O.y1 % 2);
    ULanes16 halves;
    std::memcpy(&halves, pairs, sizeof halves);
    // In Y0 Cb Y1 Cr the lumas are the even bytes and the mask keeps them; in Cb Y0 Cr Y1 they are
    // the odd ones and the shift brings them down.
    halves = O.y0 % 2 ? halves >> 8 : halves & 0xFF;
    // In Cr Y1 Cb Y0 the right pixel's luma comes first, so the two halves of each pair change
    // places to put the pixels in left to right order.
    if constexpr (O.y0 / 2 == 1) halves = __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6);
    const Lanes16 y = Lanes16(halves);
    const ULanes16 r = ULanes16(Clamp255(y + first(cr01, cr23)));
    // Green draws on both look-ups, as each chroma byte carries a green term of its own; red needs
    // Cr alone and blue Cb alone.
    const ULanes16 g = ULanes16(Clamp255(y - (second(cr01, cr23) + second(cb01, cb23))));
    const ULanes16 b = ULanes16(Clamp255(y + first(cb01, cb23)));
    // The lanes are unsigned here because the red field reaches bit 15, the sign bit of a signed
    // lane.
    const ULanes16 pixels = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
    std::memcpy(out, &pixels, sizeof pixels);
}

// `pairs` pairs of one row into 2 * pairs pixels at `out`.
template <CamPackedOrder O>
void RowTo565(const Yuv2RgbTables& t, const BYTE* row, int pairs, BYTE* out) {
    // A pair is four bytes both as source and as two RGB565 pixels, so one offset serves both
    // sides. With 10 pairs, two groups take pairs 0 to 7 and the second loop takes 8 and 9.
    int p = 0;
    for (; p + kGroupPairs <= pairs; p += kGroupPairs) GroupTo565<O>(t, row + 4 * p, out + 4 * p);
    for (; p < pairs; ++p) PairTo565<O>(t, row + 4 * p, out + 4 * p);
}

template <CamPackedOrder O>
void Packed422To565Flat(const Yuv2RgbTables& t, const BYTE* source, BYTE* dest, int width, int height) {
    // Source and output both use two bytes a pixel, so they share a stride and `dest` may be
    // `source` itself. With an odd width the last pixel of each row is not written.
    const std::size_t stride = 2 * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y)
        RowTo565<O>(t, source + static_cast<std::size_t>(y) * stride, width / 2, dest + static_cast<std::size_t>(y) * stride);
}

// Quarter turn of the packed source into RGB565; `clockwise` picks the direction. Each source
// row is converted a span at a time; two source rows' pixels of one column are neighbours in
// the turned image: one store for both.
template <CamPackedOrder O>
void Packed422To565Turned(const Yuv2RgbTables& t, const BYTE* source, BYTE* dest, int width, int height,
                          bool clockwise) {
    // 256 pixels at a time keep the two row buffers at 512 bytes each on the stack, whatever the
    // width.
    constexpr int kSpanPairs = 128;
    const std::size_t srcStride = 2 * static_cast<std::size_t>(width);
    const std::size_t dstStride = 2 * static_cast<std::size_t>(height);
    const int pairs = width / 2;
    // Output position of source pixel (x, y), in bytes.
    auto at = [&](int x, int y) {
        // The output is `height` pixels wide and `width` high. In a source 4 wide and 2 high,
        // pixel (0, 0) goes to row 0, column 1 clockwise, and to row 3, column 0
        // counter-clockwise.
        const int row = clockwise ? x : width - 1 - x;
        const int col = clockwise ? height - 1 - y : y;
        return dest + static_cast<std::size_t>(row) * dstStride + 2 * static_cast<std::size_t>(col);
    };
    std::array<WORD, 2 * kSpanPairs> upper, lower;
    auto convert = [&](const BYTE* row, int p, int count, std::array<WORD, 2 * kSpanPairs>& out) {
        // The span starts at pair p, so the pixels in the buffer count from 0 and the stores below
        // add 2 * p again.
        RowTo565<O>(t, row + 4 * static_cast<std::size_t>(p), count, reinterpret_cast<BYTE*>(out.data()));
    };
    int y = 0;
    // Rows are taken in twos so that each output row is written with whole 32-bit stores; a last
    // row without a partner is left to the code after the loop.
    for (; y + 1 < height; y += 2) {
        const BYTE* row = source + static_cast<std::size_t>(y) * srcStride;
        for (int p = 0; p < pairs; p += kSpanPairs) {
            const int count = std::min(kSpanPairs, pairs - p);
            convert(row, p, count, upper);
            convert(row + srcStride, p, count, lower);
            // Clockwise the lower row lies left of the upper one; counter-clockwise right.
            for (int x = 0; x < 2 * count; ++x) {
                if (clockwise) Store2(at(2 * p + x, y + 1), lower[x], upper[x]);
                else Store2(at(2 * p + x, y), upper[x], lower[x]);
            }
        }
    }
    if (y < height) {  // an odd last row
        const BYTE* row = source + static_cast<std::size_t>(y) * srcStride;
        for (int p = 0; p < pairs; p += kSpanPairs) {
            const int count = std::min(kSpanPairs, pairs - p);
            convert(row, p, count, upper);
            for (int x = 0; x < 2 * count; ++x) Store1(at(2 * p + x, y), upper[x]);
        }
    }
}

// Does the checks for both directions and then picks the template for the layout. `width` and
// `height` are those of the source, before the turn.
void Packed422To565Turned(const BYTE* source, BYTE* dest, int width, int height, CamVideoType type, bool clockwise) {
    const Yuv2RgbTables* t = BuiltTables();
    if (!source || !dest || !t || height < 1) return;
    WithAcceptedLayout(type, [&]<CamPackedOrder O>() { Packed422To565Turned<O>(*t, source, dest, width, height, clockwise); });
}

// Rounds down: the mean of 100 and 103 is 101.
int Mean(int a, int b) { return (a + b) >> 1; }

// Packed 4:2:2 to 0x20001, the source's two rows of a block averaged for its chroma; `rotation`
// 0, 1 or 3. The caller has checked sizes and layout.
void Packed422ToI420(const BYTE* source, BYTE* dest, int width, int height, const CamPackedOrder& o, int rotation) {
    // The sizes passed in are the source's; a quarter turn exchanges them for the output, and with
    // them the luma and chroma strides.
    const bool turned = rotation == CAM_ROTATE_90 || rotation == CAM_ROTATE_270;
    const int outWidth = turned ? height : width;
    const int outHeight = turned ? width : height;
    BYTE* yPlane = dest;
    // The output planes follow one another without gaps: luma, Cb at width * height, Cr a quarter
    // of that area further on. FitsI420 counts the same sizes.
    BYTE* cbPlane = dest + Area(width, height);
    BYTE* crPlane = cbPlane + Area(width, height) / 4;
    const int chromaStride = outWidth / 2;
    const std::size_t srcStride = 2 * static_cast<std::size_t>(width);
    // Gives the output place of source pixel (x, y), so the loop below is the same for each
    // rotation. The comma expressions set row and column under one condition.
    auto lumaAt = [&](int x, int y) -> BYTE& {
        int row = y, col = x;
        if (rotation == CAM_ROTATE_90) row = x, col = height - 1 - y;
        if (rotation == CAM_ROTATE_270) row = width - 1 - x, col = y;
        return yPlane[static_cast<std::size_t>(row) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(col)];
    };
    // Only whole blocks of 2 x 2 pixels are converted; an odd last row or column leaves its output
    // samples unwritten.
    for (int y = 0; y + 1 < height; y += 2) {
        const BYTE* upper = source + static_cast<std::size_t>(y) * srcStride;
        const BYTE* lower = upper + srcStride;
        for (int p = 0; p < width / 2; ++p) {
            const BYTE* u = upper + 4 * p;
            const BYTE* l = lower + 4 * p;
            lumaAt(2 * p, y) = u[o.y0];
            lumaAt(2 * p + 1, y) = u[o.y1];
            lumaAt(2 * p, y + 1) = l[o.y0];
            lumaAt(2 * p + 1, y + 1) = l[o.y1];
            // The block of pixels (2p..2p+1, y..y+1) in output chroma coordinates.
            int blockRow = y / 2, blockCol = p;
            // With width 8 and height 4, the block at p = 1, y = 2 goes to chroma row 1, column 0
            // for 90 degrees and, by the next line, to row 2, column 1 for 270.
            if (rotation == CAM_ROTATE_90) blockRow = p, blockCol = (height - 2 - y) / 2;
            if (rotation == CAM_ROTATE_270) blockRow = (width - 2 - 2 * p) / 2, blockCol = y / 2;
            if (blockRow >= outHeight / 2 || blockCol >= chromaStride) continue;
            const std::size_t c = static_cast<std::size_t>(blockRow) * static_cast<std::size_t>(chromaStride) +
                                  static_cast<std::size_t>(blockCol);
            // The source already shares its chroma across two pixels of a row, so only the two
            // rows remain to be averaged.
            cbPlane[c] = static_cast<BYTE>(Mean(u[o.cb], l[o.cb]));
            crPlane[c] = static_cast<BYTE>(Mean(u[o.cr], l[o.cr]));
        }
    }
}

// Each chroma plane counts as n / 4 rounded down. A frame of 640 x 480 needs 307200 + 2 * 76800 =
// 460800 bytes.
bool FitsI420(DWORD destSize, int width, int height) {
    const std::size_t n = Area(width, height);
    return destSize >= n + 2 * (n / 4);
}

// Common body of the V-first and U-first functions. A refusal returns 0 before anything is
// written. The source's size is not passed in, so the caller must make sure of 2 * width * height
// readable bytes.
int ToI420Variant(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height, CamVideoType type,
                  int rotation) {
    CamPackedOrder o{};
    if (!source || !dest || width < 1 || height < 1 || !FitsI420(destSize, width, height)) return 0;
    if (!CamPackedOrderOf(type, &o)) return 0;
    Packed422ToI420(source, dest, width, height, o, rotation);
    return 1;
}

// Quarter turn of one plane of w x h bytes (the result h wide). libyuv moves whole tiles, with
// its portable loops where the processor has no vector unit it knows.
void TurnPlane(const BYTE* source, BYTE* dest, int width, int height, bool clockwise) {
    // The halved chroma sizes can come out as zero, for a frame one pixel wide or high; there is
    // nothing to turn then.
    if (width < 1 || height < 1) return;
    if (clockwise) libyuv::RotatePlane90(source, width, dest, height, width, height);
    else libyuv::RotatePlane270(source, width, dest, height, width, height);
}

int TurnI420(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height, bool clockwise) {
    if (!source || !dest || width < 1 || height < 1 || destSize < Area(width, height) * 3 / 2) return 0;
    // A turn exchanges a plane's sides but keeps its area, so n and c are the plane offsets in
    // source and output alike. The two buffers must not overlap, because a turned pixel lands
    // where another is still to be read.
    const std::size_t n = Area(width, height), c = Area(width / 2, height / 2);
    TurnPlane(source, dest, width, height, clockwise);
    TurnPlane(source + n, dest + n, width / 2, height / 2, clockwise);
    TurnPlane(source + n + c, dest + n + c, width / 2, height / 2, clockwise);
    return 1;
}

// Reverses the order of `count` units of `unit` bytes, each unit keeping its byte order.
void ReverseUnits(const BYTE* source, BYTE* dest, std::size_t count, std::size_t unit) {
    // With three units of two bytes, unit 0 goes to bytes 4 and 5 and unit 2 to bytes 0 and 1.
    // Source and output must be separate buffers.
    for (std::size_t i = 0; i < count; ++i) std::memcpy(dest + (count - 1 - i) * unit, source + i * unit, unit);
}

// The stamp colour's frame samples, by BT.601 full range: the frames are a JPEG's YCbCr.
struct StampYcc {
    // Kept as int because rounding can pass the byte range: pure blue gives a Cb of 256, which the
    // callers clamp to 255.
    int y, cb, cr;
};
StampYcc StampColour(const BYTE* pixel) {
    // Stamp pixels are stored blue first, as in a 24-bit DIB.
    const int b = pixel[0], g = pixel[1], r = pixel[2];
    // Weights are in 256ths, and the 128 inside the brackets rounds to nearest. The luma weights
    // add up to 256 and each chroma row to 0, so white gets luma 255 and any grey has both chroma
    // values at 128.
    return {(77 * r + 150 * g + 29 * b + 128) >> 8, ((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128,
            ((128 * r - 107 * g - 21 * b + 128) >> 8) + 128};
}

void BlendStamp420(const BYTE* stamp, BYTE* frame, int sw, int sh, int fw, int fh, int x, int y, bool linePacked) {
    // Both 4:2:0 layouts begin their chroma right after the luma plane; they differ in how Cb and
    // Cr are arranged from there.
    BYTE* chroma = frame + Area(fw, fh);
    const std::size_t cbPlaneSize = Area(fw / 2, fh / 2);
    // Works in blocks of 2 x 2 stamp pixels, one chroma sample each; an odd last row or column of
    // the stamp is not drawn. A block with any pixel outside the frame is skipped whole.
    for (int by = 0; by + 1 < sh; by += 2) {
        for (int bx = 0; bx + 1 < sw; bx += 2) {
            const int fx = x + bx, fy = y + by;
            if (fx < 0 || fy < 0 || fx + 1 >= fw || fy + 1 >= fh) continue;  // clipped to the frame
            std::size_t cbAt, crAt;
            if (linePacked) {
                // Here Cr comes first in each byte pair and a chroma row is as long as a luma row.
                // For fw 640 and the frame pixel (10, 4), Cr is at 2 * 640 + 10 = 1290 and Cb at
                // 1291.
                crAt = static_cast<std::size_t>(fy / 2) * static_cast<std::size_t>(fw) + static_cast<std::size_t>(fx / 2) * 2;
                cbAt = crAt + 1;
            } else {
                cbAt = static_cast<std::size_t>(fy / 2) * static_cast<std::size_t>(fw / 2) + static_cast<std::size_t>(fx / 2);
                crAt = cbAt + cbPlaneSize;
            }
            int cbSum = 0, crSum = 0;
            bool any = false;
            for (int k = 0; k < 4; ++k) {
                const int dx = k & 1, dy = k >> 1;
                const BYTE* pixel = stamp + (static_cast<std::size_t>(by + dy) * static_cast<std::size_t>(sw) +
                                             static_cast<std::size_t>(bx + dx)) * 3;
                // A zero first byte marks the pixel as transparent: its luma stays, and it puts
                // the frame's own chroma into the average. One opaque pixel of Cb 200 over a frame
                // at 128 gives (200 + 3 * 128) >> 2 = 146.
                if (pixel[0] == 0) {
                    cbSum += chroma[cbAt];
                    crSum += chroma[crAt];
                    continue;
                }
                const StampYcc c = StampColour(pixel);
                frame[static_cast<std::size_t>(fy + dy) * static_cast<std::size_t>(fw) + static_cast<std::size_t>(fx + dx)] =
                    Clamp255(c.y);
                cbSum += c.cb;
                crSum += c.cr;
                any = true;
            }
            if (!any) continue;
            chroma[cbAt] = Clamp255(cbSum >> 2);
            chroma[crAt] = Clamp255(crSum >> 2);
        }
    }
}

void BlendStampPacked(const BYTE* stamp, BYTE* frame, int sw, int sh, int fw, int fh, int corner) {
    int x0 = 0, y0 = 0;
    // Corner 0 is bottom right, 1 top right, 2 bottom left, and any other value top left.
    if (corner == 0 || corner == 1) x0 = fw - sw;
    if (corner == 0 || corner == 2) y0 = fh - sh;
    // A stamp 101 wide in a frame of 640 would start at 539 and moves to 538. Without this a stamp
    // pair would straddle two frame pairs, and its chroma would belong to neither.
    x0 &= ~1;  // pairs of the stamp fall on pairs of the frame
    // Byte places of Y0 Cb Y1 Cr, the one packed layout that BlendStampIntoFrame sends here.
    const CamPackedOrder o{0, 2, 1, 3};
    for (int sy = 0; sy < sh; ++sy) {
        const int fy = y0 + sy;
        if (fy < 0 || fy >= fh) continue;
        for (int sx = 0; sx + 1 < sw; sx += 2) {
            const int fx = x0 + sx;
            if (fx < 0 || fx + 1 >= fw) continue;
            const BYTE* left = stamp + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(sx)) * 3;
            const BYTE* right = left + 3;
            // A pixel counts as opaque only if all three of its bytes are non-zero, unlike in
            // BlendStamp420, which looks at the first alone.
            const bool leftOpaque = left[0] && left[1] && left[2];
            const bool rightOpaque = right[0] && right[1] && right[2];
            BYTE* pair = frame + static_cast<std::size_t>(fy) * 2 * static_cast<std::size_t>(fw) + static_cast<std::size_t>(fx) * 2;
            if (leftOpaque && rightOpaque) {
                const StampYcc l = StampColour(left), r = StampColour(right);
                pair[o.y0] = Clamp255(l.y);
                pair[o.y1] = Clamp255(r.y);
                pair[o.cb] = Clamp255(Mean(l.cb, r.cb));
                pair[o.cr] = Clamp255(Mean(l.cr, r.cr));
            } else if (leftOpaque || rightOpaque) {
                // With one opaque pixel the other keeps its luma, and the shared chroma goes
                // halfway: frame 128 and stamp 200 give 164.
                const StampYcc c = StampColour(leftOpaque ? left : right);
                pair[leftOpaque ? o.y0 : o.y1] = Clamp255(c.y);
                pair[o.cb] = Clamp255(Mean(pair[o.cb], c.cb));
                pair[o.cr] = Clamp255(Mean(pair[o.cr], c.cr));
            }
        }
    }
}

// Cr, Cb pairs to a Cb plane followed by a Cr plane.
void SplitCrCb(const BYTE* pairs, BYTE* planes, std::size_t count) {
    // The Cb plane starts at `planes`, so the pairs must lie elsewhere: writing Cr half-way along
    // would overwrite pairs not yet read.
    BYTE* cb = planes;
    BYTE* cr = planes + count;
    for (std::size_t i = 0; i < count; ++i) {
        cr[i] = pairs[2 * i];
        cb[i] = pairs[2 * i + 1];
    }
}

}  // namespace

// Fills the process's tables in whole-number thousandths. The division cuts towards zero, so
// offsets are symmetric around 128: Cr 200 gives 72 * 1402 / 1000 = 100 and Cr 56 gives -100.
void InitYUV2RGBTable() {
    Yuv2RgbTables& t = ce::ProcessGlobal<Yuv2RgbTables>();
    for (int c = 0; c < 256; ++c) {
        t.crToRed[c] = (c - 128) * 1402 / 1000;
        t.cbToGreen[c] = (c - 128) * 344 / 1000;
        t.crToGreen[c] = (c - 128) * 714 / 1000;
        t.cbToBlue[c] = (c - 128) * 1772 / 1000;
        t.crTerms[c] = TermsTwice(t.crToRed[c], t.crToGreen[c]);
        t.cbTerms[c] = TermsTwice(t.cbToBlue[c], t.cbToGreen[c]);
    }
    // Set after the last entry, since BuiltTables takes it as the sign that the tables are
    // complete.
    t.built = true;
}

// Nothing is returned, so a caller cannot tell a conversion from a refusal: null pointers, a
// height below 1, tables not built or a layout that is not accepted leave `dest` as it was.
void YUV422ToRGB565(const BYTE* source, BYTE* dest, int width, int height, CamVideoType sourceType) {
    const Yuv2RgbTables* t = BuiltTables();
    if (!source || !dest || !t || height < 1) return;
    WithAcceptedLayout(sourceType, [&]<CamPackedOrder O>() { Packed422To565Flat<O>(*t, source, dest, width, height); });
}

// The output is `height` pixels wide and `width` high, in rows without padding.
void YUV422ToRGB565Rotate90(const BYTE* source, BYTE* dest, int width, int height, CamVideoType sourceType) {
    Packed422To565Turned(source, dest, width, height, sourceType, true);
}

void YUV422ToRGB565Rotate270(const BYTE* source, BYTE* dest, int width, int height, CamVideoType sourceType) {
    Packed422To565Turned(source, dest, width, height, sourceType, false);
}

void Yuv420SemiToPlanar(BYTE* frame, BYTE* scratch, int width, int height) {
    if (!frame || !scratch || width < 1 || height < 1) return;
    const std::size_t n = Area(width, height);
    // The planes are written over the very bytes that hold the pairs, so the pairs are moved out
    // first; `scratch` must hold width * height / 2 bytes. In a 4 x 2 frame, bytes 8 to 11 turn
    // from Cr Cb Cr Cb into Cb Cb Cr Cr.
    std::memcpy(scratch, frame + n, n / 2);
    SplitCrCb(scratch, frame + n, Area(width / 2, height / 2));
}

void Yuv420SemiToPlanarCopy(const BYTE* source, BYTE* dest, int width, int height) {
    if (!source || !dest || width < 1 || height < 1) return;
    const std::size_t n = Area(width, height);
    std::memcpy(dest, source, n);
    SplitCrCb(source + n, dest + n, Area(width / 2, height / 2));
}

int CopySubRect(BYTE* dest, int destWidth, int destHeight, int destX, int destY, const BYTE* source, int sourceWidth,
                int sourceHeight, int sourceX, int sourceY, int blockWidth, int blockHeight, int bytesPerPixel,
                int clear) {
    if (!dest || !source || (bytesPerPixel != 2 && bytesPerPixel != 3)) return 0;
    auto inside = [&](int x, int y, int w, int h) {
        return x >= 0 && y >= 0 && blockWidth >= 0 && blockHeight >= 0 && x + blockWidth <= w && y + blockHeight <= h;
    };
    // Both rectangles are checked before the clearing below, so a refused call leaves the
    // destination untouched. Nothing is clipped: a block that sticks out by one pixel is refused.
    if (!inside(destX, destY, destWidth, destHeight) || !inside(sourceX, sourceY, sourceWidth, sourceHeight)) return 0;
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel);
    if (clear) std::memset(dest, 0, Area(destWidth, destHeight) * bpp);
    for (int r = 0; r < blockHeight; ++r) {
        std::memcpy(dest + (Area(destY + r, destWidth) + static_cast<std::size_t>(destX)) * bpp,
                    source + (Area(sourceY + r, sourceWidth) + static_cast<std::size_t>(sourceX)) * bpp,
                    static_cast<std::size_t>(blockWidth) * bpp);
    }
    return 1;
}

// `weight` is the share in 32nds that the destination keeps: 0 gives the source pixel, 32 leaves
// the destination as it is, and values outside that range are clamped.
void BlendRgb565(WORD* dest, const WORD* source, int weight) {
    if (!dest || !source) return;
    constexpr std::uint32_t kMask = 0x07E0F81F;
    // Doubling the pixel and masking it leaves blue and red in the low half and green in the high
    // half, each with at least five zero bits above it. A product with up to 32 therefore cannot
    // run into the next field.
    const std::uint32_t s = (static_cast<std::uint32_t>(*source) * 0x10001u) & kMask;
    const std::uint32_t d = (static_cast<std::uint32_t>(*dest) * 0x10001u) & kMask;
    const std::uint32_t w = static_cast<std::uint32_t>(std::clamp(weight, 0, 32));
    // The weights add up to 32, so dividing by 32 brings each field back into its range, and the
    // mask drops the fractions. White over black at weight 16 gives 15, 31 and 15, that is 0x7BEF.
    const std::uint32_t v = ((s * (32 - w) + d * w) >> 5) & kMask;
    *dest = static_cast<WORD>((v & 0xFFFF) | (v >> 16));
}

namespace CamGFunc {

int PackedToPlanar(BYTE* dest, DWORD destSize, CamVideoType destType, int rotation, const BYTE* source,
                   DWORD sourceSize, int width, int height, CamVideoType sourceType) {
    if (!dest || !source || width < 1 || height < 1) return 0;
    const std::size_t n = Area(width, height);
    std::size_t chroma = 0;
    if (destType == CAM_YUV420_PLANAR) chroma = n / 4;
    else if (destType == CAM_YUV422_PLANAR) chroma = n / 2;
    else if (destType == CAM_YUV444_PLANAR) chroma = n;
    else return 0;
    // For 640 x 480 to planar 4:2:2 the output needs 307200 + 2 * 153600 = 614400 bytes, and the
    // packed source has the same size.
    if (n + 2 * chroma > destSize || 2 * n > sourceSize) return 0;
    if (rotation != CAM_ROTATE_NONE && rotation != CAM_ROTATE_90) return 0;
    CamPackedOrder o{};
    if (!(sourceType & CAM_FAMILY_YUV422) || !CamPackedOrderOf(sourceType, &o)) return 0;

    BYTE* yPlane = dest;
    BYTE* cbPlane = dest + n;
    BYTE* crPlane = cbPlane + chroma;
    const std::size_t srcStride = 2 * static_cast<std::size_t>(width);
    if (rotation == CAM_ROTATE_90) {
        // Only the clockwise 4:2:2 form of the 0x40002 frame exists; anything else is refused.
        if (destType != CAM_YUV422_PLANAR || sourceType != CAM_YUV422_Y0CbY1Cr) return 0;
        // Output H wide, W tall; each output pair (columns H-1-y, H-2-y) comes from rows y, y+1.
        const int outWidth = height;
        for (int x = 0; x < width; ++x) {
            // A source column becomes an output row. Columns 2p and 2p + 1 come from the same
            // pair, so they differ in luma only and their two chroma rows are equal.
            const int p = x / 2;
            const bool right = x & 1;
            for (int y = 0; y < height; ++y) {
                const BYTE* pair = source + static_cast<std::size_t>(y) * srcStride + 4 * static_cast<std::size_t>(p);
                yPlane[Area(x, outWidth) + static_cast<std::size_t>(height - 1 - y)] = pair[right ? o.y1 : o.y0];
            }
            // Two source rows end up side by side in an output row and share one chroma sample
            // there, hence the mean. For height 4, rows 0 and 1 go to chroma column 1, rows 2 and
            // 3 to column 0.
            for (int y = 0; y + 1 < height; y += 2) {
                const BYTE* upper = source + static_cast<std::size_t>(y) * srcStride + 4 * static_cast<std::size_t>(p);
                const BYTE* lower = upper + srcStride;
                const std::size_t at = Area(x, outWidth / 2) + static_cast<std::size_t>((height - 2 - y) / 2);
                cbPlane[at] = static_cast<BYTE>(Mean(upper[o.cb], lower[o.cb]));
                crPlane[at] = static_cast<BYTE>(Mean(upper[o.cr], lower[o.cr]));
            }
        }
        return 1;
    }
    if (destType == CAM_YUV420_PLANAR) {
        Packed422ToI420(source, dest, width, height, o, CAM_ROTATE_NONE);
        return 1;
    }
    // Neither of the two remaining forms averages anything: 4:2:2 takes a pair's chroma as it is,
    // and 4:4:4 writes it twice, once for each pixel.
    const bool full = destType == CAM_YUV444_PLANAR;
    const std::size_t chromaStride = full ? static_cast<std::size_t>(width) : static_cast<std::size_t>(width / 2);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = source + static_cast<std::size_t>(y) * srcStride;
        BYTE* yRow = yPlane + Area(y, width);
        BYTE* cbRow = cbPlane + static_cast<std::size_t>(y) * chromaStride;
        BYTE* crRow = crPlane + static_cast<std::size_t>(y) * chromaStride;
        for (int p = 0; p < width / 2; ++p) {
            const BYTE* pair = row + 4 * p;
            yRow[2 * p] = pair[o.y0];
            yRow[2 * p + 1] = pair[o.y1];
            if (full) {
                cbRow[2 * p] = cbRow[2 * p + 1] = pair[o.cb];
                crRow[2 * p] = crRow[2 * p + 1] = pair[o.cr];
            } else {
                cbRow[p] = pair[o.cb];
                crRow[p] = pair[o.cr];
            }
        }
    }
    return 1;
}

// Sends a frame to the function for its layout and turn. Rotations other than 90 and 270 get the
// unturned conversion, and layouts not named here return 0. The called functions take the output
// before the sizes, in another order than here.
int Packed422ToI420ByRotation(const BYTE* source, int width, int height, BYTE* dest, DWORD destSize,
                              CamVideoType sourceType, int rotation) {
    if (sourceType == CAM_YUV422_CrY0CbY1 || sourceType == CAM_YUV422_CrY1CbY0) {
        if (rotation == CAM_ROTATE_90) return Packed422VFirstToI420Rotate90(source, dest, destSize, width, height, sourceType);
        if (rotation == CAM_ROTATE_270) return Packed422VFirstToI420Rotate270(source, dest, destSize, width, height, sourceType);
        return Packed422VFirstToI420(source, dest, destSize, width, height, sourceType);
    }
    if (sourceType == CAM_YUV422_CbY1CrY0) {
        if (rotation == CAM_ROTATE_90) return Packed422UFirstToI420Rotate90(source, dest, destSize, width, height);
        if (rotation == CAM_ROTATE_270) return Packed422UFirstToI420Rotate270(source, dest, destSize, width, height);
        return Packed422UFirstToI420(source, dest, destSize, width, height);
    }
    return 0;
}

// The V-first variants read only the V-first layouts; the U-first ones the U-first layout.
int Packed422VFirstToI420(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height, CamVideoType type) {
    if (type != CAM_YUV422_CrY0CbY1 && type != CAM_YUV422_CrY1CbY0) return 0;
    return ToI420Variant(source, dest, destSize, width, height, type, CAM_ROTATE_NONE);
}
int Packed422VFirstToI420Rotate90(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height,
                                  CamVideoType type) {
    if (type != CAM_YUV422_CrY0CbY1 && type != CAM_YUV422_CrY1CbY0) return 0;
    return ToI420Variant(source, dest, destSize, width, height, type, CAM_ROTATE_90);
}
int Packed422VFirstToI420Rotate270(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height,
                                   CamVideoType type) {
    if (type != CAM_YUV422_CrY0CbY1 && type != CAM_YUV422_CrY1CbY0) return 0;
    return ToI420Variant(source, dest, destSize, width, height, type, CAM_ROTATE_270);
}
int Packed422UFirstToI420(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    // The U-first functions have no layout parameter: the source is read as Cb Y1 Cr Y0 whatever
    // it holds.
    return ToI420Variant(source, dest, destSize, width, height, CAM_YUV422_CbY1CrY0, CAM_ROTATE_NONE);
}
int Packed422UFirstToI420Rotate90(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    return ToI420Variant(source, dest, destSize, width, height, CAM_YUV422_CbY1CrY0, CAM_ROTATE_90);
}
int Packed422UFirstToI420Rotate270(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    return ToI420Variant(source, dest, destSize, width, height, CAM_YUV422_CbY1CrY0, CAM_ROTATE_270);
}

void I420ToPacked422(const BYTE* source, BYTE* dest, CamVideoType destType, int width, int height) {
    // Only the Cr Y1 Cb Y0 layout is produced; another leaves `dest` untouched.
    if (!source || !dest || destType != CAM_YUV422_CrY1CbY0 || height < 2 || width < 2) return;
    const std::size_t n = Area(width, height);
    const BYTE* cbPlane = source + n;
    const BYTE* crPlane = cbPlane + Area(width / 2, height / 2);
    const std::size_t stride = 2 * static_cast<std::size_t>(width);
    for (int y = 0; y + 1 < height; y += 2) {
        // Both rows of a block read the same chroma row, so 4:2:0 becomes 4:2:2 by repetition,
        // without interpolation.
        for (int r = 0; r < 2; ++r) {
            const BYTE* yRow = source + Area(y + r, width);
            BYTE* out = dest + static_cast<std::size_t>(y + r) * stride;
            for (int p = 0; p < width / 2; ++p) {
                const std::size_t c = Area(y / 2, width / 2) + static_cast<std::size_t>(p);
                out[4 * p] = crPlane[c];
                out[4 * p + 1] = yRow[2 * p + 1];
                out[4 * p + 2] = cbPlane[c];
                out[4 * p + 3] = yRow[2 * p];
            }
        }
    }
}

int RotateI420By90(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    return TurnI420(source, dest, destSize, width, height, true);
}

int RotateI420By270(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    return TurnI420(source, dest, destSize, width, height, false);
}

int RotateI420By180(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    if (!source || !dest || width < 1 || height < 1 || destSize < Area(width, height) * 3 / 2) return 0;
    const std::size_t n = Area(width, height), c = Area(width / 2, height / 2);
    // Reversing a plane end to end mirrors it in both directions, which is a half turn. In a plane
    // 4 wide and 2 high, sample 1 at (1, 0) goes to index 6, at (2, 1).
    ReverseUnits(source, dest, n, 1);
    ReverseUnits(source + n, dest + n, c, 1);
    ReverseUnits(source + n + c, dest + n + c, c, 1);
    return 1;
}

int RotateLinePacked420By180(const BYTE* source, BYTE* dest, DWORD destSize, int width, int height) {
    if (!source || !dest || width < 1 || height < 1 || destSize < Area(width, height) * 3 / 2) return 0;
    const std::size_t n = Area(width, height);
    ReverseUnits(source, dest, n, 1);
    // Chroma moves in units of two bytes so that Cr stays ahead of Cb; reversed byte by byte, the
    // two would change places.
    ReverseUnits(source + n, dest + n, Area(width / 2, height / 2), 2);
    return 1;
}

void BGR24ToRGB565(const BYTE* source, BYTE* dest, int width, int height) {
    if (!source || !dest || width < 1 || height < 1) return;
    const std::size_t n = Area(width, height);
    for (std::size_t i = 0; i < n; ++i) {
        const BYTE* p = source + 3 * i;
        // The source is blue first, and its rows follow one another without padding, so one index
        // runs through the whole image.
        Store1(dest + 2 * i, static_cast<WORD>((p[0] >> 3) | ((p[1] & 0xFC) << 3) | ((p[2] & 0xF8) << 8)));
    }
}

// Copies a block and turns it on the way. For 0, 90 and 270 degrees it is the source's top left
// block, and output rows are as long as those of the whole turned image; 180 degrees differs in
// both.
int CopyRectRotate(const BYTE* source, BYTE* dest, int rotation, int width, int height, int bitsPerPixel,
                   int blockWidth, int blockHeight) {
    if (!source || !dest || blockWidth > width || blockHeight > height || blockWidth < 0 || blockHeight < 0) return 0;
    if (rotation < 0 || rotation > 3 || bitsPerPixel < 8) return 0;
    const std::size_t bpp = static_cast<std::size_t>(bitsPerPixel / 8);
    auto src = [&](int c, int r) { return source + (Area(r, width) + static_cast<std::size_t>(c)) * bpp; };
    switch (rotation) {
        case CAM_ROTATE_NONE:
            for (int r = 0; r < blockHeight; ++r) std::memcpy(dest + Area(r, width) * bpp, src(0, r), blockWidth * bpp);
            break;
        case CAM_ROTATE_90:
            // Source pixel (c, r) goes to row c, column blockHeight - 1 - r, with rows `height`
            // pixels long.
            for (int r = 0; r < blockHeight; ++r)
                for (int c = 0; c < blockWidth; ++c)
                    std::memcpy(dest + (Area(c, height) + static_cast<std::size_t>(blockHeight - 1 - r)) * bpp, src(c, r), bpp);
            break;
        case CAM_ROTATE_180: {
            // The half turn takes the block from the middle of the source and packs it in rows of
            // blockWidth pixels. A block of 320 in a width of 640 starts at column 160.
            const int left = (width - blockWidth) / 2, top = (height - blockHeight) / 2;
            const std::size_t count = Area(blockWidth, blockHeight);
            for (int r = 0; r < blockHeight; ++r)
                for (int c = 0; c < blockWidth; ++c)
                    std::memcpy(dest + (count - 1 - Area(r, blockWidth) - static_cast<std::size_t>(c)) * bpp,
                                src(left + c, top + r), bpp);
            break;
        }
        // The range check above leaves only rotation 3 for this branch, the counter-clockwise
        // turn.
        default:
            for (int r = 0; r < blockHeight; ++r)
                for (int c = 0; c < blockWidth; ++c)
                    std::memcpy(dest + (Area(blockWidth - 1 - c, height) + static_cast<std::size_t>(r)) * bpp, src(c, r), bpp);
            break;
    }
    return 1;
}

int AvoidColorKey(WORD* image, int width, int height, DWORD key, int mode) {
    if (!image || (mode != 0 && mode != 1)) return 0;
    // In mode 1 the key is an RGB565 value already; in mode 0 it is a colour that has to be
    // converted first.
    const WORD match = mode == 1 ? static_cast<WORD>(key) : ce::Rgb565(key);
    // The next value differs from the key by the least step of blue, unless the addition carries
    // into green; 0xFFFF wraps to 0.
    const WORD replacement = static_cast<WORD>(match + 1);
    // A width or height of zero or less changes no pixel but still returns 1.
    const std::size_t n = width > 0 && height > 0 ? Area(width, height) : 0;
    std::replace(image, image + n, match, replacement);
    return 1;
}

void BlendStampIntoFrame(const BYTE* stamp, BYTE* frame, int stampWidth, int stampHeight, int frameWidth,
                         int frameHeight, int x, int y, CamVideoType frameType, int corner) {
    if (!stamp || !frame || stampWidth < 1 || stampHeight < 1 || frameWidth < 1 || frameHeight < 1) return;
    if (frameType == CAM_YUV420_LINE_PACKED || frameType == CAM_YUV420_PLANAR) {
        // The 4:2:0 forms are placed by x and y, yet a corner outside 0 to 3 still stops them. The
        // packed form is placed by the corner and does not use x and y. Frames of another type
        // stay as they are.
        if (corner < 0 || corner > 3) return;
        BlendStamp420(stamp, frame, stampWidth, stampHeight, frameWidth, frameHeight, x, y,
                      frameType == CAM_YUV420_LINE_PACKED);
    } else if (frameType == CAM_YUV422_Y0CbY1Cr) {
        BlendStampPacked(stamp, frame, stampWidth, stampHeight, frameWidth, frameHeight, corner);
    }
}

}  // namespace CamGFunc
