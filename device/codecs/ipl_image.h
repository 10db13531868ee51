// The image-processing kit's two operations on the driver's frames, as the camera links them:
// crop-resize-turn of a line-packed 4:2:0 frame into RGB565 or line-packed 4:2:0, and RGB565
// back to line-packed 4:2:0. Built on libyuv; BT.601 full range, as the driver's frames and a
// JPEG hold it.
#pragma once

#include <cstdint>

enum ipl_status_type { IPL_SUCCESS = 0, IPL_FAILURE = 1 };

// Colour codes. 14 and 2 are the same line-packed 4:2:0 bytes: the Y plane, then per 2x2
// block one pair Cr, Cb (clrPtr points at the pairs).
inline constexpr int IPL_YCbCr420_FRAME_PK = 2;
inline constexpr int IPL_RGB565 = 4;
inline constexpr int IPL_YCrCb420_LINE_PK = 14;

struct ipl_image_type {
    std::uint32_t dx;  // width
    std::uint32_t dy;  // height
    int cFormat;
    std::uint8_t* imgPtr;
    std::uint8_t* clrPtr;  // chroma pairs of the 4:2:0 forms, else unused
};

struct ipl_rect_type {
    std::uint32_t x, y, dx, dy;
};

// Rotations: 0 none, 1 clockwise, 2 half turn, 3 counter-clockwise.
inline constexpr int IPL_NOROT = 0;
inline constexpr int IPL_ROT90 = 1;
inline constexpr int IPL_ROT180 = 2;
inline constexpr int IPL_ROT270 = 3;

// The input crop resized to fill the output crop after the turn. `quality` 0..3 (3 the best)
// is accepted; the resize is bilinear at every level. IPL_FAILURE for a null image, a crop
// outside its image, or a colour code other than 14 in and 4 or 2 / 14 out.
ipl_status_type ipl_crop_resize_rot(const ipl_image_type* in, ipl_image_type* out, const ipl_rect_type* cropIn,
                                    const ipl_rect_type* cropOut, int rotate, int quality);

// RGB565 to line-packed 4:2:0 of the same size: Y per pixel, Cr and Cb of each 2x2 block's mean.
ipl_status_type ipl_convert_image(const ipl_image_type* in, ipl_image_type* out);
