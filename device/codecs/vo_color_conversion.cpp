/*
 * Converts, scales, crops and turns whole frames between the supported pixel layouts. The general
 * path reads the source into a Pivot, scales and turns that as needed, and writes it out in the
 * destination type, so layouts need not know about each other. Common conversions skip the Pivot
 * and call libyuv directly. The entry points share no state: they check their arguments, then
 * either take a short path or delegate to CropScaleRotate or to a more general entry point.
 */
#include "device/codecs/vo_color_conversion.h"

#include <vector>

#include <libyuv.h>

#include "device/codecs/frame_pivot_core.h"

using codecs::Crop;
using codecs::Pivot;

namespace {

// Crop, scale to the turned output size and turn, then write the type.
VO_U32 CropScaleRotate(const std::uint8_t* source, int sourceType, std::uint8_t* dest, int destType, int sourceWidth,
                       int sourceHeight, const Crop& crop, int outWidth, int outHeight, int rotation) {
    if (!source || !dest || outWidth <= 0 || outHeight <= 0) return VO_ERR_INVALID_ARG;
    // The order of the checks decides the error code: with valid pointers and output sizes, an
    // unknown rotation is reported as not supported even if the crop is bad too.
    if (!codecs::ValidRotation(rotation)) return VO_ERR_NOT_SUPPORTED;
    if (!codecs::CropInside(crop, sourceWidth, sourceHeight)) return VO_ERR_INVALID_ARG;
    Pivot in;
    if (VO_U32 r = codecs::ReadFrame(source, sourceType, sourceWidth, sourceHeight, 0, &in); r != VO_ERR_NONE) return r;
    const bool turns = codecs::Turns90(rotation);
    // The caller gives the size after the turn, while scaling happens before it. A 240x320 output
    // with a quarter turn is therefore scaled to 320x240 first.
    const int scaledWidth = turns ? outHeight : outWidth;
    const int scaledHeight = turns ? outWidth : outHeight;
    Pivot scaled, turned;
    Pivot* current = &in;
    Crop whole = crop;
    // Scaling is skipped only when the crop is the whole source and already has the wanted size. A
    // crop at its own size still goes through ScalePivot, since that is what cuts it out: 320x240
    // taken from 640x480 is copied here even though its size does not change. After scaling, the
    // region to turn is the whole scaled picture, so the old crop offsets must not be used again.
    if (crop.width != scaledWidth || crop.height != scaledHeight || crop.x || crop.y ||
        crop.width != sourceWidth || crop.height != sourceHeight) {
        codecs::ScalePivot(in, crop, scaledWidth, scaledHeight, &scaled);
        current = &scaled;
        whole = Crop{0, 0, scaledWidth, scaledHeight};
    }
    if (rotation != VO_RT_DISABLE) {
        // The turn never writes into its own source, which is why it has a Pivot of its own.
        codecs::RotatePivot(*current, whole, rotation, &turned);
        current = &turned;
    }
    return codecs::WriteFrame(*current, destType, dest);
}

// Line-packed 4:2:0 (Cr first) to RGB565, the frame as it is.
VO_U32 LinePackedTo565(const std::uint8_t* source, std::uint8_t* dest, int width, int height, int stride) {
    // Each chroma pair serves a 2x2 block, so odd sides are refused before any buffer is
    // allocated.
    if (width % 2 || height % 2) return VO_ERR_INVALID_ARG;
    // The pairs follow the last luma row, counted with the stride and not the width: at stride 8
    // and height 4 they begin at byte 32. Chroma rows have the same stride, as each pair takes two
    // bytes for two pixels.
    const std::uint8_t* chroma = source + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The JPEG constants select full-range BT.601. Plain NV21ToARGB would use the limited-range
    // matrix and shift black, white and contrast.
    libyuv::NV21ToARGBMatrix(source, stride, chroma, stride, argb.data(), 4 * width, &libyuv::kYuvJPEGConstants,
                             width, height);
    libyuv::ARGBToRGB565(argb.data(), 4 * width, dest, 2 * width, width, height);
    return VO_ERR_NONE;
}

}  // namespace

extern "C" {

VO_U32 voScaleFrame(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight, int destWidth,
                    int destHeight, int type, int flags) {
    // Scaling a whole frame is the cropped case with the crop set to the full source, so all
    // checks, including the one on flags, happen there.
    return voScaleCroppedFrame(source, dest, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight, destWidth,
                               destHeight, type, flags);
}

VO_U32 voColorConvert(const std::uint8_t* source, std::uint8_t* dest, int sourceType, int destType, int width,
                      int height, int stride, int flags) {
    if (!source || !dest || width <= 0 || height <= 0 || flags != 0) return VO_ERR_INVALID_ARG;
    if (!codecs::KnownType(sourceType) || !codecs::KnownType(destType)) return VO_ERR_NOT_SUPPORTED;
    // From here on s is the real row length in pixels; a value shorter than the width, negative
    // ones included, is refused.
    const int s = stride ? stride : width;
    if (s < width) return VO_ERR_INVALID_ARG;
    // The camera's everyday conversions go straight through libyuv.
    if (sourceType == VO_COLOR_YUV420_PACK_VU && destType == VO_COLOR_RGB565_PACKED)
        return LinePackedTo565(source, dest, width, height, s);
    // Odd sizes do not fit the plane arithmetic below and go on to the Pivot path instead.
    if (sourceType == VO_COLOR_RGB565_PACKED && destType == VO_COLOR_YUV_PLANAR420 && width % 2 == 0 &&
        height % 2 == 0) {
        const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        std::vector<std::uint8_t> argb(4 * n);
        // The stride is in pixels, so RGB565 rows are 2 * s bytes apart, while the ARGB copy is
        // packed to the width.
        libyuv::RGB565ToARGB(source, 2 * s, argb.data(), 4 * width, width, height);
        // The planes lie back to back in dest: for 4x2, n is 8, so Cb starts at byte 8 and Cr at
        // byte 10, and the frame ends at 12.
        libyuv::ARGBToJ420(argb.data(), 4 * width, dest, width, dest + n, width / 2, dest + n + n / 4, width / 2, width,
                           height);
        return VO_ERR_NONE;
    }
    Pivot in;
    if (VO_U32 r = codecs::ReadFrame(source, sourceType, width, height, s, &in); r != VO_ERR_NONE) return r;
    return codecs::WriteFrame(in, destType, dest);
}

VO_U32 voYUV420PlanartoRGB16Rotate(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                                   int cropX, int cropY, int cropWidth, int cropHeight, int outHeight, int outWidth,
                                   int, int, int rotation) {
    // An uncropped, unscaled, unturned frame of even size needs only one libyuv call. Anything
    // else, null pointers and bad sizes included, falls through to CropScaleRotate, which picks
    // the error code. Mind the parameter order: outHeight comes before outWidth here, but
    // CropScaleRotate takes the width first.
    if (source && dest && rotation == VO_RT_DISABLE && cropX == 0 && cropY == 0 && cropWidth == sourceWidth &&
        cropHeight == sourceHeight && outWidth == sourceWidth && outHeight == sourceHeight && sourceWidth > 0 &&
        sourceHeight > 0 && sourceWidth % 2 == 0 && sourceHeight % 2 == 0) {
        const int w = sourceWidth, h = sourceHeight;
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        libyuv::J420ToRGB565(source, w, source + n, w / 2, source + n + n / 4, w / 2, dest, 2 * w, w, h);
        return VO_ERR_NONE;
    }
    return CropScaleRotate(source, VO_COLOR_YUV_PLANAR420, dest, VO_COLOR_RGB565_PACKED, sourceWidth, sourceHeight,
                           Crop{cropX, cropY, cropWidth, cropHeight}, outWidth, outHeight, rotation);
}

VO_U32 voYUV420PacktoRGB16Rotate(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                                 int cropX, int cropY, int cropWidth, int cropHeight, int outHeight, int outWidth, int,
                                 int, int rotation) {
    // Evenness is not part of this test, because LinePackedTo565 refuses odd sizes itself.
    if (source && dest && rotation == VO_RT_DISABLE && cropX == 0 && cropY == 0 && cropWidth == sourceWidth &&
        cropHeight == sourceHeight && outWidth == sourceWidth && outHeight == sourceHeight && sourceWidth > 0 &&
        sourceHeight > 0)
        return LinePackedTo565(source, dest, sourceWidth, sourceHeight, sourceWidth);
    return CropScaleRotate(source, VO_COLOR_YUV420_PACK_VU, dest, VO_COLOR_RGB565_PACKED, sourceWidth, sourceHeight,
                           Crop{cropX, cropY, cropWidth, cropHeight}, outWidth, outHeight, rotation);
}

VO_U32 voYUV422PacktoRGB16Rotate(int type, const std::uint8_t* source, std::uint8_t* dest, int sourceWidth,
                                 int sourceHeight, int cropX, int cropY, int cropWidth, int cropHeight, int outHeight,
                                 int outWidth, int, int, int rotation) {
    // The type is checked before the pointers, so a type outside the packed 4:2:2 set is reported
    // as not supported even with a null source.
    if (codecs::KindOf(type) != codecs::PivotKind::Yuv444 ||
        (type != VO_COLOR_YUYV422_PACKED && type != VO_COLOR_YVYU422_PACKED && type != VO_COLOR_UYVY422_PACKED &&
         type != VO_COLOR_VYUY422_PACKED && type != VO_COLOR_UYVY422_PACKED_2 && type != VO_COLOR_VYUY422_PACKED_2))
        return VO_ERR_NOT_SUPPORTED;
    return CropScaleRotate(source, type, dest, VO_COLOR_RGB565_PACKED, sourceWidth, sourceHeight,
                           Crop{cropX, cropY, cropWidth, cropHeight}, outWidth, outHeight, rotation);
}

VO_U32 voRotateFrame(const std::uint8_t* source, std::uint8_t* dest, int width, int height, int regionWidth,
                     int regionHeight, int type, int rotation) {
    // The output size is derived from the region so that it passes the exact size check in
    // voRotateCroppedFrame, which also validates the rotation.
    const bool turns = codecs::Turns90(rotation);
    return voRotateCroppedFrame(source, dest, width, height, 0, 0, regionWidth, regionHeight,
                                turns ? regionHeight : regionWidth, turns ? regionWidth : regionHeight, type, rotation);
}

VO_U32 voRotateCroppedFrame(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                            int cropX, int cropY, int cropWidth, int cropHeight, int outWidth, int outHeight, int type,
                            int rotation) {
    if (!source || !dest) return VO_ERR_INVALID_ARG;
    if (!codecs::ValidRotation(rotation) || !codecs::KnownType(type)) return VO_ERR_NOT_SUPPORTED;
    const Crop crop{cropX, cropY, cropWidth, cropHeight};
    if (!codecs::CropInside(crop, sourceWidth, sourceHeight)) return VO_ERR_INVALID_ARG;
    // The output must be the crop at its own (turned) size: this call does not scale.
    const bool turns = codecs::Turns90(rotation);
    // For example, a 640x480 crop with a quarter turn must be announced as 480x640, and with a
    // half turn as 640x480.
    if (outWidth != (turns ? cropHeight : cropWidth) || outHeight != (turns ? cropWidth : cropHeight))
        return VO_ERR_INVALID_ARG;
    Pivot in, turned;
    if (VO_U32 r = codecs::ReadFrame(source, type, sourceWidth, sourceHeight, 0, &in); r != VO_ERR_NONE) return r;
    // This runs for VO_RT_DISABLE as well, because it is also the step that takes the crop out of
    // the frame.
    codecs::RotatePivot(in, crop, rotation, &turned);
    return codecs::WriteFrame(turned, type, dest);
}

VO_U32 voScaleCroppedFrame(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                           int cropX, int cropY, int cropWidth, int cropHeight, int destWidth, int destHeight,
                           int type, int flags) {
    if (flags != 0) return VO_ERR_INVALID_ARG;
    // The same type goes in as source and destination, so the layout is kept, and the fixed
    // rotation leaves the scaled size unswapped.
    return CropScaleRotate(source, type, dest, type, sourceWidth, sourceHeight,
                           Crop{cropX, cropY, cropWidth, cropHeight}, destWidth, destHeight, VO_RT_DISABLE);
}

}  // extern "C"
