/*
 * Turns frames of many colour layouts into one unpadded working form, a Pivot, and back. ReadFrame
 * checks its arguments, shapes the Pivot and fills it; ScalePivot and RotatePivot each take a crop
 * of one Pivot into another; WriteFrame lays the result out in the wanted type, calling
 * ConvertPivot first when the kinds differ. Pixel work is left to libyuv, apart from the packed
 * 4:2:2 byte shuffling and the ARGB to YCbCr step. Scaling and rotating do not check their crop or
 * rotation, so CropInside and ValidRotation have to be consulted beforehand.
 */
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <new>

#include <libyuv.h>

#include "device/codecs/frame_pivot_core.h"

namespace codecs {

namespace {

// Byte offsets of Y0, Y1, Cb, Cr in one pair of a packed 4:2:2 type.
struct PackedOrder {
    int y0, y1, u, v;
};
// Fills the order only when it returns true. With {0, 2, 1, 3} the four bytes are Y0, Cb, Y1, Cr;
// in the two _2 types the second pixel's luma comes before the first's: {3, 1, 0, 2} is Cb, Y1,
// Cr, Y0.
bool PackedOrderOf(int type, PackedOrder* order) {
    switch (type) {
        case VO_COLOR_YUYV422_PACKED: *order = {0, 2, 1, 3}; return true;
        case VO_COLOR_YVYU422_PACKED: *order = {0, 2, 3, 1}; return true;
        case VO_COLOR_UYVY422_PACKED: *order = {1, 3, 0, 2}; return true;
        case VO_COLOR_VYUY422_PACKED: *order = {1, 3, 2, 0}; return true;
        case VO_COLOR_UYVY422_PACKED_2: *order = {3, 1, 0, 2}; return true;
        case VO_COLOR_VYUY422_PACKED_2: *order = {3, 1, 2, 0}; return true;
        default: return false;
    }
}

// KindOf answers Yuv444 for every type that is not RGB, unknown ones too, so this means something
// only after KnownType has passed.
bool Subsampled(int type) { return type != VO_COLOR_YUV_PLANAR444 && KindOf(type) == PivotKind::Yuv444; }
// A size the type's chroma cannot cover: 4:2:2 halves the width only, 4:2:0 both.
bool UnevenFor(int type, int width, int height) {
    if (!Subsampled(type)) return false;
    // A 4x3 frame is accepted as 4:2:2 but refused as 4:2:0, and 5x4 is refused as both.
    const bool halvedRows = type == VO_COLOR_YUV_PLANAR420 || type == VO_COLOR_YUV420_PACK_VU;
    return width % 2 || (halvedRows && height % 2);
}

// Widens before multiplying, so 40000 x 60000 does not overflow int. Negative arguments would turn
// into huge sizes; callers pass none.
std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

}  // namespace

// Resizes and zeroes the buffer, so pointers taken earlier from Y(), U(), V() or Argb() are no
// longer valid. The plane accessors compute their offsets from width and height, which must
// therefore change together with the bytes.
void Pivot::Reset(PivotKind k, int w, int h) {
    kind = k;
    width = w;
    height = h;
    bytes.assign(Area(w, h) * (k == PivotKind::Argb ? 4 : 3), 0);
}

bool KnownType(int type) {
    PackedOrder order{};
    return type == VO_COLOR_YUV_PLANAR444 || type == VO_COLOR_YUV_PLANAR422 || type == VO_COLOR_YUV_PLANAR420 ||
           type == VO_COLOR_YUV420_PACK_VU || type == VO_COLOR_RGB565_PACKED || type == VO_COLOR_RGB888_PACKED ||
           PackedOrderOf(type, &order);
}

PivotKind KindOf(int type) {
    return type == VO_COLOR_RGB565_PACKED || type == VO_COLOR_RGB888_PACKED ? PivotKind::Argb : PivotKind::Yuv444;
}

// Counts unpadded rows: a 4x2 frame takes 12 bytes in 4:2:0 and 16 in 4:2:2 or RGB565, which share
// the default branch.
std::size_t FrameBytes(int type, int width, int height) {
    const std::size_t n = Area(width, height);
    switch (type) {
        case VO_COLOR_YUV_PLANAR444: return 3 * n;
        case VO_COLOR_YUV_PLANAR420:
        case VO_COLOR_YUV420_PACK_VU: return n * 3 / 2;
        case VO_COLOR_RGB888_PACKED: return 3 * n;
        default: return KnownType(type) ? 2 * n : 0;
    }
}

// The source carries no length, so the caller must guarantee stride x height pixels in the type's
// layout. On an error return the output pivot is left untouched.
VO_U32 ReadFrame(const std::uint8_t* source, int type, int width, int height, int stride, Pivot* out) {
    if (!source || width <= 0 || height <= 0) return VO_ERR_INVALID_ARG;
    if (!KnownType(type)) return VO_ERR_NOT_SUPPORTED;
    if (UnevenFor(type, width, height)) return VO_ERR_INVALID_ARG;
    if (stride == 0) stride = width;
    if (stride < width) return VO_ERR_INVALID_ARG;
    out->Reset(KindOf(type), width, height);
    const std::size_t lumaBytes = Area(stride, height);
    // Planar chroma rows are spaced at half the luma stride, padding included. For 4:2:0 with
    // stride 8 and height 4, luma fills 32 bytes, the first chroma plane starts at 32 and the
    // second at 40.
    const int half = stride / 2;
    PackedOrder o{};
    switch (type) {
        case VO_COLOR_YUV_PLANAR444:
            libyuv::I444Copy(source, stride, source + lumaBytes, stride, source + 2 * lumaBytes, stride, out->Y(), width,
                             out->U(), width, out->V(), width, width, height);
            break;
        case VO_COLOR_YUV_PLANAR422: {
            const std::size_t chroma = Area(half, height);
            libyuv::I422ToI444(source, stride, source + lumaBytes, half, source + lumaBytes + chroma, half, out->Y(),
                               width, out->U(), width, out->V(), width, width, height);
            break;
        }
        case VO_COLOR_YUV_PLANAR420: {
            const std::size_t chroma = Area(half, height / 2);
            libyuv::I420ToI444(source, stride, source + lumaBytes, half, source + lumaBytes + chroma, half, out->Y(),
                               width, out->U(), width, out->V(), width, width, height);
            break;
        }
        case VO_COLOR_YUV420_PACK_VU: {
            // Goes through a temporary 4:2:0 frame: the interleaved V, U rows are split into
            // planes first, then those are enlarged to 4:4:4. An interleaved row holds width / 2
            // pairs of two bytes, hence the full stride for it.
            std::vector<std::uint8_t> planar(Area(width, height) * 3 / 2);
            std::uint8_t* u = planar.data() + Area(width, height);
            std::uint8_t* v = u + Area(width / 2, height / 2);
            libyuv::NV21ToI420(source, stride, source + lumaBytes, stride, planar.data(), width, u, width / 2, v,
                               width / 2, width, height);
            libyuv::I420ToI444(planar.data(), width, u, width / 2, v, width / 2, out->Y(), width, out->U(), width,
                               out->V(), width, width, height);
            break;
        }
        case VO_COLOR_RGB565_PACKED:
            libyuv::RGB565ToARGB(source, 2 * stride, out->Argb(), 4 * width, width, height);
            break;
        case VO_COLOR_RGB888_PACKED:
            libyuv::RGB24ToARGB(source, 3 * stride, out->Argb(), 4 * width, width, height);
            break;
        default: {
            // Only packed 4:2:2 types get here, because KnownType has passed and the others have
            // their own cases, so the lookup cannot fail.
            PackedOrderOf(type, &o);
            // Packed pairs to 4:2:2 planes, then up to 4:4:4.
            std::vector<std::uint8_t> planar(Area(width, height) * 2);
            std::uint8_t* y = planar.data();
            std::uint8_t* u = y + Area(width, height);
            std::uint8_t* v = u + Area(width / 2, height);
            for (int row = 0; row < height; ++row) {
                // The stride is in pixels of two bytes each: with stride 8, row 3 starts at byte
                // 48.
                const std::uint8_t* in = source + Area(row, 2 * stride);
                for (int p = 0; p < width / 2; ++p) {
                    const std::uint8_t* pair = in + 4 * p;
                    y[Area(row, width) + 2 * p] = pair[o.y0];
                    y[Area(row, width) + 2 * p + 1] = pair[o.y1];
                    u[Area(row, width / 2) + p] = pair[o.u];
                    v[Area(row, width / 2) + p] = pair[o.v];
                }
            }
            libyuv::I422ToI444(y, width, u, width / 2, v, width / 2, out->Y(), width, out->U(), width, out->V(), width,
                               width, height);
            break;
        }
    }
    return VO_ERR_NONE;
}

// Writes rows without padding, so dest must have room for FrameBytes of the pivot's size. The
// caller's pivot keeps its contents; a change of kind goes into a local one, and ConvertPivot's
// std::bad_alloc passes through.
VO_U32 WriteFrame(Pivot& pivot, int type, std::uint8_t* dest) {
    if (!dest) return VO_ERR_INVALID_ARG;
    if (!KnownType(type)) return VO_ERR_NOT_SUPPORTED;
    const int w = pivot.width, h = pivot.height;
    if (UnevenFor(type, w, h)) return VO_ERR_INVALID_ARG;
    Pivot converted;
    Pivot* p = &pivot;
    if (pivot.kind != KindOf(type)) {
        ConvertPivot(pivot, KindOf(type), &converted);
        p = &converted;
    }
    const std::size_t n = Area(w, h);
    // 4:4:4 chroma halved horizontally (4:2:2) into u and v of (w/2) x h.
    auto to422 = [&](std::uint8_t* u, std::uint8_t* v) {
        libyuv::ScalePlane(p->U(), w, w, h, u, w / 2, w / 2, h, libyuv::kFilterBox);
        libyuv::ScalePlane(p->V(), w, w, h, v, w / 2, w / 2, h, libyuv::kFilterBox);
    };
    PackedOrder o{};
    switch (type) {
        // One copy is enough because the pivot keeps Y, U and V back to back in the same order.
        case VO_COLOR_YUV_PLANAR444: std::memcpy(dest, p->bytes.data(), 3 * n); break;
        case VO_COLOR_YUV_PLANAR422:
            std::memcpy(dest, p->Y(), n);
            to422(dest + n, dest + n + n / 2);
            break;
        case VO_COLOR_YUV_PLANAR420:
            // For 4x4, n is 16: Cb goes to byte 16, Cr to 20, and the frame ends at 24.
            libyuv::I444ToI420(p->Y(), w, p->U(), w, p->V(), w, dest, w, dest + n, w / 2, dest + n + n / 4, w / 2, w, h);
            break;
        case VO_COLOR_YUV420_PACK_VU:
            libyuv::I444ToNV21(p->Y(), w, p->U(), w, p->V(), w, dest, w, dest + n, w, w, h);
            break;
        case VO_COLOR_RGB565_PACKED: libyuv::ARGBToRGB565(p->Argb(), 4 * w, dest, 2 * w, w, h); break;
        case VO_COLOR_RGB888_PACKED: libyuv::ARGBToRGB24(p->Argb(), 4 * w, dest, 3 * w, w, h); break;
        default: {
            PackedOrderOf(type, &o);
            std::vector<std::uint8_t> chroma(n);
            std::uint8_t* u = chroma.data();
            std::uint8_t* v = u + n / 2;
            to422(u, v);
            for (int row = 0; row < h; ++row) {
                std::uint8_t* out = dest + Area(row, 2 * w);
                for (int q = 0; q < w / 2; ++q) {
                    std::uint8_t* pair = out + 4 * q;
                    pair[o.y0] = p->Y()[Area(row, w) + 2 * q];
                    pair[o.y1] = p->Y()[Area(row, w) + 2 * q + 1];
                    pair[o.u] = u[Area(row, w / 2) + q];
                    pair[o.v] = v[Area(row, w / 2) + q];
                }
            }
            break;
        }
    }
    return VO_ERR_NONE;
}

// Expects `in` to be of the other kind, and `out` to be a different object, since Reset wipes it
// before `in` is read.
void ConvertPivot(Pivot& in, PivotKind to, Pivot* out) {
    out->Reset(to, in.width, in.height);
    const int w = in.width;
    if (to == PivotKind::Argb) {
        libyuv::J444ToARGB(in.Y(), w, in.U(), w, in.V(), w, out->Argb(), 4 * w, w, in.height);
        return;
    }
    // libyuv has no full-range 4:4:4 from ARGB; the JPEG library's own conversion is the one
    // a JPEG means. ARGB is B, G, R, A in memory.
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), &tjDestroy);
    unsigned char* planes[3] = {out->Y(), out->U(), out->V()};
    int strides[3] = {w, w, w};
    // A missing handle and a failed conversion both end in the same exception, by which time `out`
    // has already been reshaped. BGRX skips the fourth byte, so alpha plays no part.
    if (!tj || tjEncodeYUVPlanes(tj.get(), in.Argb(), w, 4 * w, in.height, TJPF_BGRX, planes, strides, TJSAMP_444,
                                 0) != 0) {
        throw std::bad_alloc();
    }
}

// The crop must lie inside `in`, and `out` must be another pivot.
void ScalePivot(Pivot& in, const Crop& crop, int width, int height, Pivot* out) {
    out->Reset(in.kind, width, height);
    const int s = in.width;
    if (in.kind == PivotKind::Argb) {
        libyuv::ARGBScale(in.Argb() + 4 * (Area(crop.y, s) + static_cast<std::size_t>(crop.x)), 4 * s, crop.width,
                          crop.height, out->Argb(), 4 * width, width, height, libyuv::kFilterBilinear);
        return;
    }
    // The three planes are equal in size, so one offset serves them all: in a 100 wide pivot, a
    // crop at x 10, y 2 starts at 210.
    const std::size_t at = Area(crop.y, s) + static_cast<std::size_t>(crop.x);
    libyuv::I444Scale(in.Y() + at, s, in.U() + at, s, in.V() + at, s, crop.width, crop.height, out->Y(), width,
                      out->U(), width, out->V(), width, width, height, libyuv::kFilterBilinear);
}

// A quarter turn swaps the output's sides: a 100x40 crop becomes 40x100. `out` must not be `in`,
// as it is reset first.
void RotatePivot(Pivot& in, const Crop& crop, int rotation, Pivot* out) {
    const bool turns = Turns90(rotation);
    out->Reset(in.kind, turns ? crop.height : crop.width, turns ? crop.width : crop.height);
    // VO_RT_DISABLE keeps this mode, so the crop is copied unturned. libyuv counts its angles
    // clockwise, which makes a left turn 270.
    libyuv::RotationMode mode = libyuv::kRotate0;
    if (rotation == VO_RT_90R) mode = libyuv::kRotate90;
    if (rotation == VO_RT_90L) mode = libyuv::kRotate270;
    if (rotation == VO_RT_180) mode = libyuv::kRotate180;
    // The output stride is read after Reset, so it is the turned width, while libyuv is given the
    // crop's size before turning.
    const int s = in.width, d = out->width;
    const std::size_t at = Area(crop.y, s) + static_cast<std::size_t>(crop.x);
    if (in.kind == PivotKind::Argb) {
        libyuv::ARGBRotate(in.Argb() + 4 * at, 4 * s, out->Argb(), 4 * d, crop.width, crop.height, mode);
        return;
    }
    libyuv::I444Rotate(in.Y() + at, s, in.U() + at, s, in.V() + at, s, out->Y(), d, out->U(), d, out->V(), d,
                       crop.width, crop.height, mode);
}

bool ValidRotation(int rotation) {
    return rotation == VO_RT_DISABLE || rotation == VO_RT_90L || rotation == VO_RT_90R || rotation == VO_RT_180;
}

bool Turns90(int rotation) { return rotation == VO_RT_90L || rotation == VO_RT_90R; }

// A crop may touch the far edges, so x 60 with width 40 fits a width of 100; an empty crop is
// refused.
bool CropInside(const Crop& crop, int width, int height) {
    return crop.x >= 0 && crop.y >= 0 && crop.width > 0 && crop.height > 0 && crop.x + crop.width <= width &&
           crop.y + crop.height <= height;
}

}  // namespace codecs
