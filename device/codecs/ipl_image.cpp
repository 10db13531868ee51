/*
 * Crops, resizes and turns a line-packed 4:2:0 image into a region of another image, and converts
 * a whole RGB565 image to line-packed 4:2:0. The first operation expands the source to three
 * full-size planes, scales the crop, turns it if asked, and has the result written tightly packed
 * before copying it into the output crop. The second goes through ARGB and separate chroma planes.
 * No state outlives a call, and both operations check their arguments before any pixel is written.
 */
#include "device/codecs/ipl_image.h"

#include <libyuv.h>

#include "device/codecs/frame_pivot_core.h"

namespace {

bool LinePacked(int format) { return format == IPL_YCrCb420_LINE_PK || format == IPL_YCbCr420_FRAME_PK; }

bool Inside(const ipl_rect_type& r, const ipl_image_type& image) {
    return r.dx > 0 && r.dy > 0 && r.x + r.dx <= image.dx && r.y + r.dy <= image.dy;
}

codecs::Crop CropOf(const ipl_rect_type& r) {
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.dx), static_cast<int>(r.dy)};
}

// The IPL codes count clockwise quarter turns, so 3 becomes a single quarter turn to the left.
// IPL_NOROT takes the default branch.
int VoRotation(int rotate) {
    switch (rotate) {
        case IPL_ROT90: return VO_RT_90R;
        case IPL_ROT180: return VO_RT_180;
        case IPL_ROT270: return VO_RT_90L;
        default: return VO_RT_DISABLE;
    }
}

}  // namespace

ipl_status_type ipl_crop_resize_rot(const ipl_image_type* in, ipl_image_type* out, const ipl_rect_type* cropIn,
                                    const ipl_rect_type* cropOut, int rotate, int quality) {
    if (!in || !out || !cropIn || !cropOut || !in->imgPtr || !in->clrPtr || !out->imgPtr) return IPL_FAILURE;
    if (in->cFormat != IPL_YCrCb420_LINE_PK || (out->cFormat != IPL_RGB565 && !LinePacked(out->cFormat)))
        return IPL_FAILURE;
    if (LinePacked(out->cFormat) && !out->clrPtr) return IPL_FAILURE;
    if (rotate < IPL_NOROT || rotate > IPL_ROT270 || quality < 0 || quality > 3) return IPL_FAILURE;
    if (!Inside(*cropIn, *in) || !Inside(*cropOut, *out) || in->dx % 2 || in->dy % 2) return IPL_FAILURE;
    // One Cr, Cb pair covers two columns and two rows, so a 4:2:0 output crop must start and end
    // on even positions. RGB565 output has no such limit.
    if (LinePacked(out->cFormat) && (out->dx % 2 || out->dy % 2 || cropOut->x % 2 || cropOut->y % 2 ||
                                     cropOut->dx % 2 || cropOut->dy % 2))
        return IPL_FAILURE;

    // The source as one contiguous frame: its chroma pairs may live apart from the luma.
    const int w = static_cast<int>(in->dx), h = static_cast<int>(in->dy);
    codecs::Pivot source;
    source.Reset(codecs::PivotKind::Yuv444, w, h);
    {
        // Both sides are even here, so the size is exact: 4x2 needs 8 luma bytes and 2 for each
        // chroma plane, 12 in all. The enclosing block frees this copy before scaling starts.
        std::vector<std::uint8_t> planar(static_cast<std::size_t>(w) * h * 3 / 2);
        std::uint8_t* u = planar.data() + static_cast<std::size_t>(w) * h;
        std::uint8_t* v = u + static_cast<std::size_t>(w / 2) * (h / 2);
        libyuv::NV21ToI420(in->imgPtr, w, in->clrPtr, w, planar.data(), w, u, w / 2, v, w / 2, w, h);
        libyuv::I420ToI444(planar.data(), w, u, w / 2, v, w / 2, source.Y(), w, source.U(), w, source.V(), w, w, h);
    }
    const int rotation = VoRotation(rotate);
    const bool turns = codecs::Turns90(rotation);
    const int outW = static_cast<int>(cropOut->dx), outH = static_cast<int>(cropOut->dy);
    codecs::Pivot scaled, turned;
    // Scaling comes before the turn, so a quarter turn needs the sides swapped: for a 240x320
    // output crop the source is scaled to 320x240 and then turned.
    codecs::ScalePivot(source, CropOf(*cropIn), turns ? outH : outW, turns ? outW : outH, &scaled);
    codecs::Pivot* result = &scaled;
    if (rotation != VO_RT_DISABLE) {
        codecs::RotatePivot(scaled, codecs::Crop{0, 0, scaled.width, scaled.height}, rotation, &turned);
        result = &turned;
    }
    // Written into the output crop of the output image.
    const std::size_t stride = out->dx;
    if (out->cFormat == IPL_RGB565) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(outW) * outH * 2);
        codecs::WriteFrame(*result, VO_COLOR_RGB565_PACKED, pixels.data());
        // The offset counts pixels and is then doubled to bytes: in an image 640 wide, a crop at
        // (10, 2) starts at (2 * 640 + 10) * 2 = 2580. Pixels outside the crop keep their values.
        libyuv::CopyPlane(pixels.data(), 2 * outW, out->imgPtr + (cropOut->y * stride + cropOut->x) * 2,
                          static_cast<int>(2 * stride), 2 * outW, outH);
        return IPL_SUCCESS;
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(outW) * outH * 3 / 2);
    codecs::WriteFrame(*result, VO_COLOR_YUV420_PACK_VU, frame.data());
    libyuv::CopyPlane(frame.data(), outW, out->imgPtr + cropOut->y * stride + cropOut->x, static_cast<int>(stride),
                      outW, outH);
    // Chroma has half the rows but the same bytes per row, so y is halved and x is not. With a
    // stride of 16 and a crop at (4, 6), luma starts at byte 100 and chroma at byte 52.
    libyuv::CopyPlane(frame.data() + static_cast<std::size_t>(outW) * outH, outW,
                      out->clrPtr + (cropOut->y / 2) * stride + cropOut->x, static_cast<int>(stride), outW, outH / 2);
    return IPL_SUCCESS;
}

ipl_status_type ipl_convert_image(const ipl_image_type* in, ipl_image_type* out) {
    if (!in || !out || !in->imgPtr || !out->imgPtr || !out->clrPtr) return IPL_FAILURE;
    if (in->cFormat != IPL_RGB565 || !LinePacked(out->cFormat)) return IPL_FAILURE;
    if (in->dx != out->dx || in->dy != out->dy || in->dx == 0 || in->dy == 0 || in->dx % 2 || in->dy % 2)
        return IPL_FAILURE;
    const int w = static_cast<int>(in->dx), h = static_cast<int>(in->dy);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
    libyuv::RGB565ToARGB(in->imgPtr, 2 * w, argb.data(), 4 * w, w, h);
    // Full range, as the driver's frames are; the pairs are Cr first.
    std::vector<std::uint8_t> chroma(static_cast<std::size_t>(w / 2) * (h / 2) * 2);
    std::uint8_t* cb = chroma.data();
    std::uint8_t* cr = cb + chroma.size() / 2;
    libyuv::ARGBToJ420(argb.data(), 4 * w, out->imgPtr, w, cb, w / 2, cr, w / 2, w, h);
    // MergeUVPlane writes its first source first in each pair, so passing cr before cb gives the
    // Cr, Cb order.
    libyuv::MergeUVPlane(cr, w / 2, cb, w / 2, out->clrPtr, w, w / 2, h / 2);
    return IPL_SUCCESS;
}
