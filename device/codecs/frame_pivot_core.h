// The colour-conversion libraries' common work: any frame type is read into a pivot (planar
// 4:4:4 for YCbCr, ARGB for RGB), cropped, scaled and turned there with libyuv, and written
// back out in any type. Private to device/codecs.
#pragma once

#include <cstdint>
#include <vector>

#include "device/codecs/vo_color_conversion.h"

namespace codecs {

enum class PivotKind { Yuv444, Argb };

struct Pivot {
    PivotKind kind = PivotKind::Yuv444;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    std::uint8_t* Y() { return bytes.data(); }
    std::uint8_t* U() { return bytes.data() + Plane(); }
    std::uint8_t* V() { return bytes.data() + 2 * Plane(); }
    std::uint8_t* Argb() { return bytes.data(); }
    std::size_t Plane() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    void Reset(PivotKind k, int w, int h);
};

struct Crop {
    int x = 0, y = 0, width = 0, height = 0;
};

// Whether the library reads and writes the type; its pivot kind.
bool KnownType(int type);
PivotKind KindOf(int type);

// The frame's bytes for a w x h frame of the type (0 for an unknown type).
std::size_t FrameBytes(int type, int width, int height);

// `stride` in pixels (0: the width). VO_ERR_* results.
VO_U32 ReadFrame(const std::uint8_t* source, int type, int width, int height, int stride, Pivot* out);
VO_U32 WriteFrame(Pivot& pivot, int type, std::uint8_t* dest);
// The pivot in the other kind (BT.601 full range, as in a JPEG). Throws std::bad_alloc when
// the JPEG library cannot start.
void ConvertPivot(Pivot& in, PivotKind to, Pivot* out);
// The crop scaled to width x height (bilinear).
void ScalePivot(Pivot& in, const Crop& crop, int width, int height, Pivot* out);
// The crop turned by a VO_RT_* rotation (validated by the caller).
void RotatePivot(Pivot& in, const Crop& crop, int rotation, Pivot* out);

bool ValidRotation(int rotation);
bool Turns90(int rotation);
bool CropInside(const Crop& crop, int width, int height);

}  // namespace codecs
