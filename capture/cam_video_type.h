// The pixel-layout codes every frame carries between the driver, the converters, the encoders
// and the screen, and the rotation code all pixel routines share.
//
// Low 16 bits: the family; high 16 bits: one bit naming the layout within it. Frames are
// w x h with w and h even; rows are contiguous unless a routine takes a stride.
#pragma once

#include "platform/types.h"

using CamVideoType = ce::DWORD;

inline constexpr CamVideoType CAM_FAMILY_YUV420 = 0x1;
inline constexpr CamVideoType CAM_FAMILY_YUV422 = 0x2;
inline constexpr CamVideoType CAM_FAMILY_YUV444 = 0x4;
inline constexpr CamVideoType CAM_FAMILY_RGB16 = 0x8;
inline constexpr CamVideoType CAM_FAMILY_RGB24 = 0x10;

// Y plane, then h/2 rows of w bytes: each 2x2 block one pair Cr, Cb. Every driver frame.
inline constexpr CamVideoType CAM_YUV420_LINE_PACKED = 0x10001;
// Y plane, Cb plane (w/2 x h/2), Cr plane (w/2 x h/2).
inline constexpr CamVideoType CAM_YUV420_PLANAR = 0x20001;
// Y plane, Cb plane (w/2 x h), Cr plane (w/2 x h).
inline constexpr CamVideoType CAM_YUV422_PLANAR = 0x1000002;
// Y plane, Cb plane (w x h), Cr plane (w x h).
inline constexpr CamVideoType CAM_YUV444_PLANAR = 0x100004;
// Packed 4:2:2, four bytes a horizontal pixel pair (Y0 the left pixel), in the order named.
inline constexpr CamVideoType CAM_YUV422_Y0CbY1Cr = 0x40002;
inline constexpr CamVideoType CAM_YUV422_Y0CrY1Cb = 0x80002;
inline constexpr CamVideoType CAM_YUV422_CbY0CrY1 = 0x100002;
inline constexpr CamVideoType CAM_YUV422_CbY1CrY0 = 0x200002;
inline constexpr CamVideoType CAM_YUV422_CrY0CbY1 = 0x400002;
inline constexpr CamVideoType CAM_YUV422_CrY1CbY0 = 0x800002;
// Little-endian words, red in bits 15-11, green 10-5, blue 4-0.
inline constexpr CamVideoType CAM_RGB565 = 0x10008;
// Three bytes a pixel: blue, green, red.
inline constexpr CamVideoType CAM_BGR24 = 0x10010;
// Known to the colour-conversion mapping only; nothing produces or reads them.
inline constexpr CamVideoType CAM_YUV422_OTHER = 0x10002;
inline constexpr CamVideoType CAM_YUV444_OTHER = 0x10004;
inline constexpr CamVideoType CAM_YUV422_OTHER2 = 0x20002;
inline constexpr CamVideoType CAM_RGB16_OTHER = 0x40008;

// Byte offsets of the four samples in one pixel pair of a packed 4:2:2 layout.
struct CamPackedOrder {
    int y0, y1, cb, cr;
};
// False for a code that is not one of the six packed 4:2:2 layouts.
constexpr bool CamPackedOrderOf(CamVideoType type, CamPackedOrder* order) {
    switch (type) {
        case CAM_YUV422_Y0CbY1Cr: *order = {0, 2, 1, 3}; return true;
        case CAM_YUV422_Y0CrY1Cb: *order = {0, 2, 3, 1}; return true;
        case CAM_YUV422_CbY0CrY1: *order = {1, 3, 0, 2}; return true;
        case CAM_YUV422_CbY1CrY0: *order = {3, 1, 0, 2}; return true;
        case CAM_YUV422_CrY0CbY1: *order = {1, 3, 2, 0}; return true;
        case CAM_YUV422_CrY1CbY0: *order = {3, 1, 2, 0}; return true;
        default: return false;
    }
}

// Rotation codes. Clockwise: source pixel (x, y) goes to row x, column H-1-y (the result is
// H wide); counter-clockwise: to row W-1-x, column y.
inline constexpr int CAM_ROTATE_NONE = 0;
inline constexpr int CAM_ROTATE_90 = 1;
inline constexpr int CAM_ROTATE_180 = 2;
inline constexpr int CAM_ROTATE_270 = 3;
