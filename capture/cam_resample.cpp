#include "capture/cam_resample.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/kernel.h"

using ce::BYTE;
using ce::DWORD;
using ce::LONG;

namespace {

int Clamp255(int v) { return std::clamp(v, 0, 255); }

bool Resampled(int kind, CamVideoType type) {
    return kind == CAM_IMAGE_KIND_RGB24 ||
           (kind == CAM_IMAGE_KIND_YCBCR && (type == CAM_YUV420_PLANAR || type == CAM_YUV420_LINE_PACKED));
}

// Where one source image's rows are, and each of its pixels as blue, green, red (converted from
// YCbCr by the camera's full-range equations, not yet clamped).
struct SourceImage {
    const BYTE* bytes;
    int width, height, padding, kind;
    CamVideoType type;

    std::size_t Stride() const { return static_cast<std::size_t>(width + padding); }
    const BYTE* Rgb24Row(int y) const { return bytes + static_cast<std::size_t>(y) * Stride() * 3; }

    // Row y as 3 * width ints.
    void ReadRow(int y, int* out) const {
        if (kind == CAM_IMAGE_KIND_RGB24) {
            const BYTE* row = Rgb24Row(y);
            for (int i = 0; i < width * 3; ++i) out[i] = row[i];
            return;
        }
        const std::size_t stride = Stride();
        const BYTE* luma = bytes + static_cast<std::size_t>(y) * stride;
        const BYTE* chroma = bytes + stride * static_cast<std::size_t>(height);
        const BYTE* cbRow = nullptr;
        const BYTE* crRow = nullptr;
        if (type == CAM_YUV420_PLANAR) {
            const std::size_t half = stride / 2;
            cbRow = chroma + static_cast<std::size_t>(y / 2) * half;
            crRow = chroma + half * static_cast<std::size_t>(height / 2) + static_cast<std::size_t>(y / 2) * half;
        } else {
            cbRow = chroma + static_cast<std::size_t>(y / 2) * stride;
        }
        // Two pixels share their chroma: its three terms are worked out once a pair.
        for (int x = 0; x < width; x += 2) {
            int cb = 0, cr = 0;
            if (type == CAM_YUV420_PLANAR) {
                cb = cbRow[x / 2];
                cr = crRow[x / 2];
            } else {
                cr = cbRow[x];
                cb = cbRow[x + 1];
            }
            const int blue = (cb - 128) * 1772 / 1000;
            const int green = (128 - cb) * 344 / 1000 + (128 - cr) * 714 / 1000;
            const int red = (cr - 128) * 1402 / 1000;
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
    sums[0] = blue;
    sums[1] = green;
    sums[2] = red;
}

}  // namespace

DWORD CamGFunc::PageAlign(DWORD bytes) { return (bytes + 4095u) & ~4095u; }

void CamGFunc::FreeResampleFilter(ResampleFilter* filter) {
    if (!filter) return;
    delete[] filter->first;
    delete[] filter->last;
    delete[] filter->weights;
    filter->first = filter->last = nullptr;
    filter->weights = nullptr;
}

int CamGFunc::BuildResampleFilter(int sourceLength, int destLength, ResampleFilter* filter) {
    if (!filter || sourceLength < 1 || destLength < 1) return 0;
    const long long S = sourceLength, D = destLength;
    const long long P = std::max<long long>(D * 100 / S, 1);
    const long long T = std::max<long long>(D * 10000 / S, 1);
    long long taps = 3, scale = 100, support = 100;
    if (P < 100) {
        support = 10000 / P;
        taps = std::min<long long>(2 * ((support + 99) / 100) + 1, 101);
        scale = P;
    }
    const long long left = support / 100, right = (support + 99) / 100;

    filter->first = new (std::nothrow) LONG[destLength];
    filter->last = new (std::nothrow) LONG[destLength];
    filter->weights = new (std::nothrow) ce::WORD[static_cast<std::size_t>(destLength) * taps]();
    if (!filter->first || !filter->last || !filter->weights) {
        FreeResampleFilter(filter);
        return 0;
    }
    filter->taps = static_cast<LONG>(taps);

    std::vector<long long> raw(static_cast<std::size_t>(taps));
    for (long long i = 0; i < D; ++i) {
        const long long c = std::min(S - 1, (10000 * i + (T + 1) / 2) / T);
        long long first = std::max(0LL, c - left);
        long long last = std::min(S - 1, c + right);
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
            raw[j - first] = d < 100 ? (100 - d) * scale : 0;
            total += raw[j - first];
        }
        ce::WORD* w = filter->weights + i * taps;
        if (total < 1) {
            for (long long k = 0; k < count; ++k) w[k] = static_cast<ce::WORD>(100 / count);
        } else {
            long long sum = 0, lastNonZero = -1;
            for (long long k = 0; k < count; ++k) {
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

void CamGFunc::ResampleRows(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                            CamVideoType sourceType, const ResampleFilter& horizontal, int destWidth, BYTE* dest,
                            int destPadding, int outputKind) {
    if (outputKind != CAM_IMAGE_KIND_RGB24) return;
    const SourceImage image{source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType};
    std::vector<int> row(static_cast<std::size_t>(sourceWidth) * 3);
    for (int y = 0; y < sourceHeight; ++y) {
        image.ReadRow(y, row.data());
        BYTE* out = Rgb24RowOf(dest, destWidth, destPadding, y);
        for (int i = 0; i < destWidth; ++i) {
            int sums[3];
            FilterPixel(horizontal, i, row.data(), sums);
            for (int ch = 0; ch < 3; ++ch) out[3 * i + ch] = static_cast<BYTE>(Clamp255((sums[ch] + 50) / 100));
        }
    }
}

void CamGFunc::ResampleColumns(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding,
                               int inputKind, CamVideoType sourceType, const ResampleFilter& vertical, int destHeight,
                               BYTE* dest, int destPadding, int outputKind) {
    if (outputKind != CAM_IMAGE_KIND_RGB24) return;
    const SourceImage image{source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType};
    const std::size_t n = static_cast<std::size_t>(sourceWidth) * 3;
    std::vector<int> sums(n), row(inputKind == CAM_IMAGE_KIND_RGB24 ? 0 : n);
    for (int i = 0; i < destHeight; ++i) {
        std::fill(sums.begin(), sums.end(), 0);
        const ce::WORD* w = vertical.weights + static_cast<std::size_t>(i) * vertical.taps;
        for (LONG j = vertical.first[i]; j <= vertical.last[i]; ++j) {
            const int weight = w[j - vertical.first[i]];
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
        for (std::size_t k = 0; k < sums.size(); ++k) out[k] = static_cast<BYTE>(Clamp255((sums[k] + 5000) / 10000));
    }
}

int CamGFunc::ResizeImage(const BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                          CamVideoType sourceType, BYTE* middle, BYTE* dest, int destWidth, int destHeight,
                          int destPadding) {
    if (inputKind != CAM_IMAGE_KIND_YCBCR && inputKind != CAM_IMAGE_KIND_RGB24) return 0;
    if (sourceWidth < 1 || sourceHeight < 1 || destWidth < 1 || destHeight < 1) return 0;
    const bool widthChanges = sourceWidth != destWidth, heightChanges = sourceHeight != destHeight;
    if ((widthChanges || heightChanges) && !Resampled(inputKind, sourceType)) return 0;
    constexpr int out = CAM_IMAGE_KIND_RGB24;

    ResampleFilter horizontal, vertical;
    if (widthChanges && heightChanges) {
        if (!BuildResampleFilter(sourceWidth, destWidth, &horizontal) ||
            !BuildResampleFilter(sourceHeight, destHeight, &vertical)) {
            FreeResampleFilter(&horizontal);
            FreeResampleFilter(&vertical);
            return 0;
        }
        BYTE* own = nullptr;
        if (!middle) {
            const DWORD bytes = PageAlign(static_cast<DWORD>(sourceHeight) * static_cast<DWORD>(destWidth) * 3);
            own = static_cast<BYTE*>(ce::VirtualAlloc(nullptr, bytes, ce::MEM_COMMIT, ce::PAGE_READWRITE));
            middle = own;
        }
        if (middle) {
            ResampleRows(source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType, horizontal,
                         destWidth, middle, 0, out);
            ResampleColumns(middle, destWidth, sourceHeight, 0, CAM_IMAGE_KIND_RGB24, CAM_BGR24, vertical, destHeight,
                            dest, destPadding, out);
        } else {
            ResampleBoth(source, sourceWidth, sourceHeight, sourcePadding, inputKind, sourceType, horizontal,
                         vertical, destWidth, destHeight, dest, destPadding, out);
        }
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
            for (int y = 0; y < sourceHeight; ++y) {
                std::memcpy(Rgb24RowOf(dest, destWidth, destPadding, y),
                            source + static_cast<std::size_t>(y) * (w + sourcePadding) * 3, w * 3);
            }
        } else if ((sourceType & 0xFFFF) == CAM_FAMILY_YUV420) {
            std::memcpy(dest, source, w * h * 3 / 2);
        } else if ((sourceType & 0xFFFF) == CAM_FAMILY_YUV422) {
            std::memcpy(dest, source, w * h * 2);
        }
    }
    FreeResampleFilter(&horizontal);
    FreeResampleFilter(&vertical);
    return 1;
}

int CamGFunc::SharpenRGB24(BYTE* image, int width, int height, int k) {
    if (k < 9) return 0;
    if (!image || height < 3 || width < 3) return 1;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    BYTE* copy = new (std::nothrow) BYTE[stride * static_cast<std::size_t>(height)];
    if (!copy) return 0;
    std::memcpy(copy, image, stride * static_cast<std::size_t>(height));
    for (int y = 1; y < height - 1; ++y) {
        const BYTE* up = copy + (y - 1) * stride;
        const BYTE* mid = copy + y * stride;
        const BYTE* down = copy + (y + 1) * stride;
        BYTE* out = image + y * stride;
        for (std::size_t x = 3; x < stride - 3; ++x) {
            const int neighbours =
                up[x - 3] + up[x] + up[x + 3] + mid[x - 3] + mid[x + 3] + down[x - 3] + down[x] + down[x + 3];
            out[x] = static_cast<BYTE>(Clamp255((k * mid[x] - neighbours) / (k - 8)));
        }
    }
    delete[] copy;
    return 1;
}
