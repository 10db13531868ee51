/*
 * Resizes camera frames to 24-bit pixels and sharpens 24-bit images in place. ResizeImage picks
 * the path: it builds one filter table for each axis that changes, then runs a row pass into a
 * middle image and a column pass out of it, one pass alone, or a plain copy. The passes read their
 * input through SourceImage, which leaves converted YCbCr unclamped, so clamping waits until the
 * weighing is done. Weights are whole percents, so sums are divided by 100, or by 10000 where both
 * axes are weighed at once. SharpenRGB24 works apart from this path, and no state is kept between
 * calls.
 */
#include "capture/cam_resample.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "platform/kernel.h"

using ce::BYTE;
using ce::DWORD;
using ce::LONG;

namespace {

// Needed before narrowing to BYTE, where 260 would wrap to 4 and -1 to 255.
int Clamp255(int v) { return std::clamp(v, 0, 255); }

// For 24-bit input the type is ignored. For YCbCr only these two layouts pass, because
// SourceImage's chroma lookups know no other.
bool Resampled(int kind, CamVideoType type) {
    return kind == CAM_IMAGE_KIND_RGB24 ||
           (kind == CAM_IMAGE_KIND_YCBCR && (type == CAM_YUV420_PLANAR || type == CAM_YUV420_LINE_PACKED));
}

// Each chroma sample's terms of the conversion, by its equations.
struct ChromaTerms {
    // Sixteen bits are ample: the widest terms are blue's, from -226 to 225.
    std::array<std::int16_t, 256> blue, greenOfCb, greenOfCr, red;
};
constexpr ChromaTerms kTerms = [] {
    ChromaTerms t{};
    // The divisions truncate toward zero: c = 0 gives blue -226 (from -226.816) and c = 255 gives
    // 225. At c = 128 every term is 0, so neutral chroma yields a grey equal to the luma.
    for (int c = 0; c < 256; ++c) {
        t.blue[c] = static_cast<std::int16_t>((c - 128) * 1772 / 1000);
        t.greenOfCb[c] = static_cast<std::int16_t>((128 - c) * 344 / 1000);
        t.greenOfCr[c] = static_cast<std::int16_t>((128 - c) * 714 / 1000);
        t.red[c] = static_cast<std::int16_t>((c - 128) * 1402 / 1000);
    }
    return t;
}();

// Where one source image's rows are, and each of its pixels as blue, green, red (converted from
// YCbCr by the camera's full-range equations, not yet clamped).
struct SourceImage {
    // Borrowed from the caller, so the buffer must outlive this object.
    const BYTE* bytes;
    int width, height, padding, kind;
    CamVideoType type;

    // Counted in pixels. That equals bytes for a luma row, while Rgb24Row multiplies it by 3.
    std::size_t Stride() const { return static_cast<std::size_t>(width + padding); }
    const BYTE* Rgb24Row(int y) const { return bytes + static_cast<std::size_t>(y) * Stride() * 3; }

    const BYTE* LumaRow(int y) const { return bytes + static_cast<std::size_t>(y) * Stride(); }
    // The chroma row that row y of a YCbCr source reads, and pixel (x, y)'s two samples in it.
    const BYTE* ChromaRow(int y) const {
        // Rows 0 and 1 share chroma row 0, rows 2 and 3 share row 1. The chroma area begins after
        // `height` full strides, padding included.
        const std::size_t stride = Stride(), rows = static_cast<std::size_t>(y / 2);
        const BYTE* chroma = bytes + stride * static_cast<std::size_t>(height);
        return type == CAM_YUV420_PLANAR ? chroma + rows * (stride / 2) : chroma + rows * stride;
    }
    // Clearing the low bit of x finds the pair: in a line-packed row pixels 4 and 5 both take Cr
    // from byte 4 and Cb from byte 5, while a planar row holds their Cb at index 2.
    int Cb(int y, int x) const {
        return type == CAM_YUV420_PLANAR ? ChromaRow(y)[x / 2] : ChromaRow(y)[(x & ~1) + 1];
    }
    int Cr(int y, int x) const {
        const std::size_t half = Stride() / 2;
        // ChromaRow points into the Cb plane; skipping that plane's height / 2 rows of half a
        // stride lands on the same row of the Cr plane.
        return type == CAM_YUV420_PLANAR ? ChromaRow(y)[half * static_cast<std::size_t>(height / 2) + x / 2]
                                         : ChromaRow(y)[x & ~1];
    }

    // Row y as three planes of `width` values (blue, green, red), for the row filter. A YCbCr
    // row's chroma terms are looked up once a pair into `terms` (3 * (width + 1) / 2 values),
    // then added to the lumas in straight loops.
    void ReadPlanes(int y, std::int16_t* __restrict blue, std::int16_t* __restrict green,
                    std::int16_t* __restrict red, std::int16_t* __restrict terms) const {
        if (kind == CAM_IMAGE_KIND_RGB24) {
            const BYTE* row = Rgb24Row(y);
            for (int x = 0; x < width; ++x) {
                blue[x] = row[3 * x];
                green[x] = row[3 * x + 1];
                red[x] = row[3 * x + 2];
            }
            return;
        }
        // Rounded up so an odd last pixel has terms too: a width of 5 gives 3 pairs.
        const int pairs = (width + 1) / 2;
        std::int16_t* __restrict blueTerm = terms;
        std::int16_t* __restrict greenTerm = terms + pairs;
        std::int16_t* __restrict redTerm = terms + 2 * pairs;
        for (int p = 0; p < pairs; ++p) {
            const int cb = Cb(y, 2 * p), cr = Cr(y, 2 * p);
            blueTerm[p] = kTerms.blue[cb];
            greenTerm[p] = static_cast<std::int16_t>(kTerms.greenOfCb[cb] + kTerms.greenOfCr[cr]);
            redTerm[p] = kTerms.red[cr];
        }
        const BYTE* luma = LumaRow(y);
        auto add = [&](std::int16_t* __restrict plane, const std::int16_t* __restrict term) {
            for (int p = 0; p < width / 2; ++p) {
                plane[2 * p] = static_cast<std::int16_t>(luma[2 * p] + term[p]);
                plane[2 * p + 1] = static_cast<std::int16_t>(luma[2 * p + 1] + term[p]);
            }
            // The loop above handles whole pairs only; at an odd width the last pixel stands alone
            // and uses the last term.
            if (width % 2) plane[width - 1] = static_cast<std::int16_t>(luma[width - 1] + term[pairs - 1]);
        };
        add(blue, blueTerm);
        add(green, greenTerm);
        add(red, redTerm);
    }

    // Row y as 3 * width ints.
    void ReadRow(int y, int* out) const {
        // Unlike ReadPlanes, the output is interleaved, which lets FilterPixel and the column sums
        // walk it three ints a pixel.
        if (kind == CAM_IMAGE_KIND_RGB24) {
            const BYTE* row = Rgb24Row(y);
            for (int i = 0; i < width * 3; ++i) out[i] = row[i];
            return;
        }
        const BYTE* luma = LumaRow(y);
        // Two pixels share their chroma: its three terms are worked out once a pair.
        for (int x = 0; x < width; x += 2) {
            const int cb = Cb(y, x), cr = Cr(y, x);
            const int blue = kTerms.blue[cb], green = kTerms.greenOfCb[cb] + kTerms.greenOfCr[cr];
            const int red = kTerms.red[cr];
            // The bound on width keeps an odd last pixel from writing past the end of `out`.
            for (int k = x; k < std::min(x + 2, width); ++k) {
                const int luminance = luma[k];
                out[3 * k] = luminance + blue;
                out[3 * k + 1] = luminance + green;
                out[3 * k + 2] = luminance + red;
            }
        }
    }
};

BYTE* Rgb24RowOf(BYTE* image, int width, int padding, int y) {
    return image + static_cast<std::size_t>(y) * static_cast<std::size_t>(width + padding) * 3;
}

// One output pixel's three sums over a row of ints.
inline void FilterPixel(const ResampleFilter& f, int i, const int* values, int* sums) {
    // first and last are both inside the window, hence the + 1.
    const LONG count = f.last[i] - f.first[i] + 1;
    const ce::WORD* w = f.weights + static_cast<std::size_t>(i) * f.taps;
    const int* v = values + 3 * static_cast<std::size_t>(f.first[i]);
    int blue = 0, green = 0, red = 0;
    for (LONG k = 0; k < count; ++k, v += 3) {
        const int weight = w[k];
        blue += v[0] * weight;
        green += v[1] * weight;
        red += v[2] * weight;
    }
    // These are still a hundred times the pixel value; the caller divides after adding the
    // vertical weight.
    sums[0] = blue;
    sums[1] = green;
    sums[2] = red;
}

// A filter's weights with every output pixel's slots padded with zeros to a multiple of eight,
// so that each pixel's sum runs over a fixed count of contiguous slots (those past its window
// weigh 0) in a loop the compiler turns into vector multiply-adds of 16-bit values.
struct PaddedWeights {
    int slots;
    std::vector<std::int16_t> weights;
    // Taps of 3 to 7 give 8 slots and 9 gives 16. `slots` must stay declared before `weights`,
    // whose initialiser reads it.
    explicit PaddedWeights(const ResampleFilter& f, int length)
        : slots((static_cast<int>(f.taps) + 7) / 8 * 8), weights(static_cast<std::size_t>(length) * slots) {
        for (int i = 0; i < length; ++i) {
            const LONG count = f.last[i] - f.first[i] + 1;
            // Only the real window is copied; the vector starts as zeros, and those make up the
            // padding.
            for (LONG k = 0; k < count; ++k)
                weights[static_cast<std::size_t>(i) * slots + k] =
                    static_cast<std::int16_t>(f.weights[static_cast<std::size_t>(i) * f.taps + k]);
        }
    }
    const std::int16_t* Of(int i) const { return weights.data() + static_cast<std::size_t>(i) * slots; }
};

// Each output pixel's three sums of one row (blue, green, red in turn); kSlots is the weights'
// slot count where it is one the loops are built for (0: the count at run time).
template <int kSlots>
void FilterRow(const std::int16_t* __restrict blue, const std::int16_t* __restrict green,
               const std::int16_t* __restrict red, const PaddedWeights& weights, const LONG* first, int length,
               int* __restrict sums) {
    // With a nonzero kSlots this is a compile-time constant, which gives the inner loop a fixed
    // length. The caller must then pass weights with that same slot count.
    const int slots = kSlots ? kSlots : weights.slots;
    auto weighted = [&](const std::int16_t* __restrict values, const std::int16_t* __restrict w) {
        int sum = 0;
        // Kept a loop, which the compiler makes vector code; unrolled whole it would not.
#pragma GCC unroll 1
        for (int k = 0; k < slots; ++k) sum += values[k] * w[k];
        return sum;
    };
    for (int i = 0; i < length; ++i) {
        const std::int16_t* w = weights.Of(i);
        // Reading starts at the window's first pixel and runs for all slots, possibly beyond the
        // end of the row, so each plane needs at least that many readable values after it.
        const std::size_t at = static_cast<std::size_t>(first[i]);
        sums[3 * i] = weighted(blue + at, w);
        sums[3 * i + 1] = weighted(green + at, w);
        sums[3 * i + 2] = weighted(red + at, w);
    }
}

}  // namespace

// 1 becomes 4096 and 4097 becomes 8192. Adding 4095 carries past the boundary unless the value is
// already on it, and the mask drops the rest.
DWORD CamGFunc::PageAlign(DWORD bytes) { return (bytes + 4095u) & ~4095u; }

// The pointers are cleared after deletion, so a second call, or a call on a filter never built,
// does nothing. ResizeImage relies on both. The struct has no destructor, so whoever builds a
// filter must call this.
void CamGFunc::FreeResampleFilter(ResampleFilter* filter) {
    if (!filter) return;
    delete[] filter->first;
    delete[] filter->last;
    delete[] filter->weights;
    filter->first = filter->last = nullptr;
    filter->weights = nullptr;
}

// For each output pixel this finds the nearest source pixel, opens a window around it, weighs the
// window by a tent and scales the weights to percents. The filter should hold no arrays on entry,
// since its pointers are overwritten without being freed.
int CamGFunc::BuildResampleFilter(int sourceLength, int destLength, ResampleFilter* filter) {
    if (!filter || sourceLength < 1 || destLength < 1) return 0;
    const long long S = sourceLength, D = destLength;
    // P is the scale in percent and sets the tent's width; T is the same scale in ten-thousandths,
    // for placing centres more finely. Both are held at 1 or more because they are divisors below.
    const long long P = std::max<long long>(D * 100 / S, 1);
    const long long T = std::max<long long>(D * 10000 / S, 1);
    long long taps = 3, scale = 100, support = 100;
    if (P < 100) {
        // The tent's half-width in hundredths of a source pixel: at half size P = 50, so support =
        // 200, taps = 5 and the window reaches two pixels each way.
        support = 10000 / P;
        taps = std::min<long long>(2 * ((support + 99) / 100) + 1, 101);
        scale = P;
    }
    const long long left = support / 100, right = (support + 99) / 100;

    filter->first = new (std::nothrow) LONG[destLength];
    filter->last = new (std::nothrow) LONG[destLength];
    // The trailing parentheses zero the slots, so those beyond a window shortened at the image
    // edge weigh nothing.
    filter->weights = new (std::nothrow) ce::WORD[static_cast<std::size_t>(destLength) * taps]();
    if (!filter->first || !filter->last || !filter->weights) {
        FreeResampleFilter(filter);
        return 0;
    }
    filter->taps = static_cast<LONG>(taps);

    std::vector<long long> raw(static_cast<std::size_t>(taps));
    for (long long i = 0; i < D; ++i) {
        // The source position i * S / D, rounded to the nearest pixel. Enlarging 2 pixels to 4
        // gives T = 20000 and centres 0, 1, 1, 1; the last one works out as 2 and is held to S -
        // 1.
        const long long c = std::min(S - 1, (10000 * i + (T + 1) / 2) / T);
        long long first = std::max(0LL, c - left);
        long long last = std::min(S - 1, c + right);
        // Needed only when taps was capped at 101, which happens at P = 1. Dropping pixels from
        // alternate ends keeps the window around its centre.
        while (last - first + 1 > taps) {
            if ((last - first + 1) % 2 == 1) {
                ++first;
            } else {
                --last;
            }
        }
        const long long count = last - first + 1;
        long long total = 0;
        for (long long j = first; j <= last; ++j) {
            const long long d = std::llabs(c - j) * scale;
            // The tent falls to 0 at a distance of 100. When enlarging, scale is 100, so both
            // neighbours get 0 and the centre takes everything. At half size the raw values are 0,
            // 2500, 5000, 2500, 0, which become 0, 25, 50, 25, 0 percent.
            raw[j - first] = d < 100 ? (100 - d) * scale : 0;
            total += raw[j - first];
        }
        ce::WORD* w = filter->weights + i * taps;
        if (total < 1) {
            for (long long k = 0; k < count; ++k) w[k] = static_cast<ce::WORD>(100 / count);
        } else {
            long long sum = 0, lastNonZero = -1;
            for (long long k = 0; k < count; ++k) {
                // Truncation loses a little: reducing 8 pixels to 4, output 0 has raw values 5000,
                // 2500, 0 and gets 66, 33, 0. The missing 1 goes to the last nonzero weight,
                // making it 34.
                w[k] = static_cast<ce::WORD>(raw[k] * 100 / total);
                sum += w[k];
                if (w[k]) lastNonZero = k;
            }
            // The weights must add up to 100 exactly; the truncations' remainder goes last.
            if (lastNonZero >= 0) w[lastNonZero] = static_cast<ce::WORD>(w[lastNonZero] + (100 - sum));
        }
        filter->first[i] = static_cast<LONG>(first);
        filter->last[i] = static_cast<LONG>(last);
    }
    return 1;
}

// Handles the source a row at a time: split into planes, weigh each plane, then round, clamp and
// interleave into dest. The table must have been built for sourceWidth and destWidth.
void CamGFunc::ResampleRows(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                            CamVideoType sourceType, const ResampleFilter& horizontal, int destWidth, BYTE* dest,
                            int destPadding, int outputKind) {
    if (outputKind != CAM_IMAGE_KIND_RGB24) return;
    const SourceImage image{source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType};
    // A pixel's weights add up to 100 and every value lies within -227..482: 16 bits hold both.
    const PaddedWeights weights(horizontal, destWidth);
    // The three planes of a row, each followed by zeros as long as a pixel's slots.
    const std::size_t plane = static_cast<std::size_t>(sourceWidth) + static_cast<std::size_t>(weights.slots);
    // The zeros behind each plane are never overwritten, since ReadPlanes fills only sourceWidth
    // values. They give FilterRow's fixed-length reads room at the right edge.
    std::vector<std::int16_t> planes(3 * plane), terms(3 * static_cast<std::size_t>((sourceWidth + 1) / 2));
    std::vector<int> sums(3 * static_cast<std::size_t>(destWidth));
    // Chosen once, outside the row loop; windows over 16 slots take the version that reads the
    // count at run time.
    const auto filter = weights.slots == 8 ? FilterRow<8> : weights.slots == 16 ? FilterRow<16> : FilterRow<0>;
    std::int16_t* blue = planes.data();
    std::int16_t* green = blue + plane;
    std::int16_t* red = green + plane;
    for (int y = 0; y < sourceHeight; ++y) {
        image.ReadPlanes(y, blue, green, red, terms.data());
        filter(blue, green, red, weights, horizontal.first, destWidth, sums.data());
        BYTE* out = Rgb24RowOf(dest, destWidth, destPadding, y);
        // Adding 50 rounds to nearest: a sum of 12350 gives 124. Converted YCbCr can leave the sum
        // negative or above 25500, hence the clamp.
        for (std::size_t k = 0; k < sums.size(); ++k) out[k] = static_cast<BYTE>(Clamp255((sums[k] + 50) / 100));
    }
}

// Each output row is built by adding whole weighted source rows, so memory is read along rows
// although the filter runs down columns. Output rows are written while later ones still need the
// source, so the buffers must not overlap.
void CamGFunc::ResampleColumns(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding,
                               int inputKind, CamVideoType sourceType, const ResampleFilter& vertical, int destHeight,
                               BYTE* dest, int destPadding, int outputKind) {
    if (outputKind != CAM_IMAGE_KIND_RGB24) return;
    const SourceImage image{source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType};
    const std::size_t n = static_cast<std::size_t>(sourceWidth) * 3;
    // Only one of `row` and `narrow` gets storage: 24-bit rows are read in place, and converted
    // rows can be negative, which rules out the unsigned 16-bit sums.
    std::vector<int> sums(n), row(inputKind == CAM_IMAGE_KIND_RGB24 ? 0 : n);
    std::vector<std::uint16_t> narrow(inputKind == CAM_IMAGE_KIND_RGB24 ? n : 0);
    for (int i = 0; i < destHeight; ++i) {
        const ce::WORD* w = vertical.weights + static_cast<std::size_t>(i) * vertical.taps;
        const LONG count = vertical.last[i] - vertical.first[i] + 1;
        // Bytes weighed by a window whose weights add up to no more than 257 have sums that fit
        // 16 bits: the rows are summed with twice the lanes.
        if (inputKind == CAM_IMAGE_KIND_RGB24 && std::accumulate(w, w + count, 0) <= 65535 / 255) {
            // Tables from BuildResampleFilter total 100, so a sum here reaches at most 25500.
            std::fill(narrow.begin(), narrow.end(), 0);
            for (LONG j = 0; j < count; ++j) {
                const BYTE* in = image.Rgb24Row(vertical.first[i] + j);
                const auto weight = static_cast<std::uint16_t>(w[j]);
                for (std::size_t k = 0; k < n; ++k) narrow[k] = static_cast<std::uint16_t>(narrow[k] + in[k] * weight);
            }
            BYTE* out = Rgb24RowOf(dest, sourceWidth, destPadding, i);
            for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<BYTE>(Clamp255((narrow[k] + 50) / 100));
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0);
        for (LONG j = vertical.first[i]; j <= vertical.last[i]; ++j) {
            const int weight = w[j - vertical.first[i]];
            // Skipping zero weights also saves converting the row, and windows often carry zeros
            // at their ends.
            if (!weight) continue;
            if (inputKind == CAM_IMAGE_KIND_RGB24) {
                // Bytes are read as they are: the middle image of the two-pass road comes here.
                const BYTE* in = image.Rgb24Row(j);
                for (std::size_t k = 0; k < n; ++k) sums[k] += in[k] * weight;
            } else {
                image.ReadRow(j, row.data());
                for (std::size_t k = 0; k < n; ++k) sums[k] += row[k] * weight;
            }
        }
        BYTE* out = Rgb24RowOf(dest, sourceWidth, destPadding, i);
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<BYTE>(Clamp255((sums[k] + 50) / 100));
    }
}

// Needs only two rows of working memory instead of a middle image. The price is time: a source row
// inside several vertical windows is read and filtered again for each. It rounds once, where the
// two passes round and clamp in between, so results can differ slightly.
void CamGFunc::ResampleBoth(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                            CamVideoType sourceType, const ResampleFilter& horizontal,
                            const ResampleFilter& vertical, int destWidth, int destHeight, BYTE* dest,
                            int destPadding, int outputKind) {
    if (outputKind != CAM_IMAGE_KIND_RGB24) return;
    const SourceImage image{source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType};
    std::vector<int> row(static_cast<std::size_t>(sourceWidth) * 3);
    std::vector<int> sums(static_cast<std::size_t>(destWidth) * 3);
    for (int i = 0; i < destHeight; ++i) {
        std::fill(sums.begin(), sums.end(), 0);
        const ce::WORD* wy = vertical.weights + static_cast<std::size_t>(i) * vertical.taps;
        for (LONG j = vertical.first[i]; j <= vertical.last[i]; ++j) {
            const int weight = wy[j - vertical.first[i]];
            if (!weight) continue;
            image.ReadRow(j, row.data());
            // Sum of value * wx * wy, taken row by row: the products are exact, so the order
            // of the sums does not change the result.
            for (int x = 0; x < destWidth; ++x) {
                int s[3];
                FilterPixel(horizontal, x, row.data(), s);
                for (int ch = 0; ch < 3; ++ch) sums[3 * x + ch] += s[ch] * weight;
            }
        }
        BYTE* out = Rgb24RowOf(dest, destWidth, destPadding, i);
        // Two percent weights multiply to a scale of 10000, and 5000 is half of that.
        for (std::size_t k = 0; k < sums.size(); ++k) out[k] = static_cast<BYTE>(Clamp255((sums[k] + 5000) / 10000));
    }
}

int CamGFunc::ResizeImage(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                          CamVideoType sourceType, BYTE* middle, BYTE* dest, int destWidth, int destHeight,
                          int destPadding) {
    if (inputKind != CAM_IMAGE_KIND_YCBCR && inputKind != CAM_IMAGE_KIND_RGB24) return 0;
    if (sourceWidth < 1 || sourceHeight < 1 || destWidth < 1 || destHeight < 1) return 0;
    const bool widthChanges = sourceWidth != destWidth, heightChanges = sourceHeight != destHeight;
    // Checked only when a size changes, so at equal sizes a YCbCr type that cannot be resampled
    // still reaches the copy.
    if ((widthChanges || heightChanges) && !Resampled(inputKind, sourceType)) return 0;
    constexpr int out = CAM_IMAGE_KIND_RGB24;

    ResampleFilter horizontal, vertical;
    if (widthChanges && heightChanges) {
        if (!BuildResampleFilter(sourceWidth, destWidth, &horizontal) ||
            !BuildResampleFilter(sourceHeight, destHeight, &vertical)) {
            // The filter that failed has already been freed and cleared, so freeing both is
            // harmless and covers the case where only the second one failed.
            FreeResampleFilter(&horizontal);
            FreeResampleFilter(&vertical);
            return 0;
        }
        // Records a buffer allocated here, so that the caller's own `middle` is never released.
        BYTE* own = nullptr;
        if (!middle) {
            const DWORD bytes = PageAlign(static_cast<DWORD>(sourceHeight) * static_cast<DWORD>(destWidth) * 3);
            own = static_cast<BYTE*>(ce::VirtualAlloc(nullptr, bytes, ce::MEM_COMMIT, ce::PAGE_READWRITE));
            middle = own;
        }
        if (middle) {
            ResampleRows(source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType, horizontal,
                         destWidth, middle, 0, out);
            // The row pass left tightly packed 24-bit pixels, hence the padding of 0 and the new
            // kind. The width is now destWidth, but the height is still the source's.
            ResampleColumns(middle, destWidth, sourceHeight, 0, CAM_IMAGE_KIND_RGB24, CAM_BGR24, vertical, destHeight,
                            dest, destPadding, out);
        } else {
            ResampleBoth(source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType, horizontal,
                         vertical, destWidth, destHeight, dest, destPadding, out);
        }
        // MEM_RELEASE takes a size of 0 and gives back the whole allocation.
        if (own) ce::VirtualFree(own, 0, ce::MEM_RELEASE);
    } else if (widthChanges) {
        if (!BuildResampleFilter(sourceWidth, destWidth, &horizontal)) return 0;
        ResampleRows(source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType, horizontal, destWidth,
                     dest, destPadding, out);
    } else if (heightChanges) {
        if (!BuildResampleFilter(sourceHeight, destHeight, &vertical)) return 0;
        ResampleColumns(source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType, vertical, destHeight,
                        dest, destPadding, out);
    } else if (source != dest) {
        const std::size_t w = static_cast<std::size_t>(sourceWidth), h = static_cast<std::size_t>(sourceHeight);
        if (inputKind == CAM_IMAGE_KIND_RGB24) {
            // Copied row by row because the two paddings may differ; the padding pixels in dest
            // are left as they were.
            for (int y = 0; y < sourceHeight; ++y) {
                std::memcpy(Rgb24RowOf(dest, destWidth, destPadding, y),
                            source + static_cast<std::size_t>(y) * (w + sourcePadding) * 3, w * 3);
            }
        } else if ((sourceType & 0xFFFF) == CAM_FAMILY_YUV420) {
            // Only the family is tested: a block copy does not depend on the order of the samples,
            // just on their total size.
            std::memcpy(dest, source, w * h * 3 / 2);
        } else if ((sourceType & 0xFFFF) == CAM_FAMILY_YUV422) {
            std::memcpy(dest, source, w * h * 2);
        }
    }
    // Either filter may never have been built; its null pointers make this a no-op.
    FreeResampleFilter(&horizontal);
    FreeResampleFilter(&vertical);
    return 1;
}

// Rows must be contiguous, since the stride is taken as exactly three bytes a pixel.
int CamGFunc::SharpenRGB24(BYTE* image, int width, int height, int k) {
    // The divisor k - 8 must be at least 1.
    if (k < 9) return 0;
    // Without an inner pixel there is nothing to change, which counts as success.
    if (!image || height < 3 || width < 3) return 1;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    BYTE* copy = new (std::nothrow) BYTE[stride * static_cast<std::size_t>(height)];
    if (!copy) return 0;
    // Neighbours must be read as they were before sharpening; working from `image` itself would
    // feed finished pixels into later ones.
    std::memcpy(copy, image, stride * static_cast<std::size_t>(height));
    for (int y = 1; y < height - 1; ++y) {
        const BYTE* up = copy + (y - 1) * stride;
        const BYTE* mid = copy + y * stride;
        const BYTE* down = copy + (y + 1) * stride;
        BYTE* out = image + y * stride;
        // x counts bytes, so x - 3 and x + 3 are the same channel in the next pixels. The bounds
        // leave out the first and last pixel of the row.
        for (std::size_t x = 3; x < stride - 3; ++x) {
            const int neighbours =
                up[x - 3] + up[x] + up[x + 3] + mid[x - 3] + mid[x + 3] + down[x - 3] + down[x] + down[x + 3];
            // Dividing by k - 8 keeps flat areas unchanged. With k = 16, a centre of 100 and all
            // neighbours at 90, (1600 - 720) / 8 gives 110.
            out[x] = static_cast<BYTE>(Clamp255((k * mid[x] - neighbours) / (k - 8)));
        }
    }
    delete[] copy;
    return 1;
}
