/*
 * Hands the caller's frame buffers to the image-processing kit for resizing, turning and format
 * conversion. Each entry point checks its pointers and sizes, has Image describe both buffers in
 * the kit's structure, makes one kit call and reduces the status to 1 or 0. The descriptions only
 * point into the caller's memory, so both buffers must be large enough for their whole frames.
 */
#include "capture/ipl_convert.h"

#include <cstddef>

#include "device/codecs/ipl_image.h"
#include "platform/clock.h"
#include "platform/debug.h"

namespace CamGFunc {

namespace {

std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

ipl_image_type Image(ce::BYTE* bytes, int width, int height, int format) {
    ipl_image_type image{};
    image.dx = static_cast<std::uint32_t>(width);
    image.dy = static_cast<std::uint32_t>(height);
    image.cFormat = format;
    image.imgPtr = bytes;
    // Chroma starts right after the width x height luma bytes, at offset 307200 for 640 x 480.
    // RGB565 is a single plane and has no second pointer.
    image.clrPtr = format == IPL_RGB565 ? nullptr : bytes + Area(width, height);
    return image;
}

}  // namespace

int IplScaleRotateConvert(const ce::BYTE* source, int sourceWidth, int sourceHeight, ce::BYTE* dest, int destWidth,
                          int destHeight, int rotation, CamVideoType destType) {
    if (destType != CAM_YUV420_LINE_PACKED && destType != CAM_RGB565) return 0;
    if (!source || !dest || sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0) return 0;
    const ce::DWORD start = ce::GetTickCount();
    // The kit only reads the source.
    const ipl_image_type in =
        Image(const_cast<ce::BYTE*>(source), sourceWidth, sourceHeight, IPL_YCrCb420_LINE_PK);
    ipl_image_type out =
        Image(dest, destWidth, destHeight, destType == CAM_RGB565 ? IPL_RGB565 : IPL_YCbCr420_FRAME_PK);
    const ipl_rect_type cropIn{0, 0, in.dx, in.dy};
    const ipl_rect_type cropOut{0, 0, out.dx, out.dy};
    // A code outside 1 to 3 means no turn; it does not fail the call.
    const int turn = rotation == 1 || rotation == 2 || rotation == 3 ? rotation : 0;
    const ipl_status_type status = ipl_crop_resize_rot(&in, &out, &cropIn, &cropOut, turn, 3);
    ce::Log(u"IPL: scale&rotate&convert=%lu)", ce::GetTickCount() - start);
    return status == IPL_SUCCESS ? 1 : 0;
}

int IplRgb565ToLinePacked(const ce::BYTE* source, ce::BYTE* dest, int width, int height) {
    if (!source || !dest || width <= 0 || height <= 0) return 0;
    const ipl_image_type in = Image(const_cast<ce::BYTE*>(source), width, height, IPL_RGB565);
    ipl_image_type out = Image(dest, width, height, IPL_YCrCb420_LINE_PK);
    return ipl_convert_image(&in, &out) == IPL_SUCCESS ? 1 : 0;
}

}  // namespace CamGFunc
