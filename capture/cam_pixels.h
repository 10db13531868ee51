// The camera's own pixel routines: conversions between the YCbCr layouts, packed 4:2:2 and
// 24-bit to RGB565, quarter and half turns, block copies, a 16-bit blend, colour-key avoidance
// and the date stamp's blend into a frame.
//
// Plain functions over caller-owned buffers: none allocates or keeps state, except the
// conversion tables that InitYUV2RGBTable builds once per process. None checks that a buffer
// is as large as the sizes given unless it says so. Those with a result return 1 when done and
// 0 when refused, and change nothing when they refuse.
#pragma once

#include "capture/cam_video_type.h"
#include "platform/types.h"

// Builds the process's conversion tables (at program start, before any frame is converted).
// Until then the packed-to-RGB565 converters do nothing.
void InitYUV2RGBTable();

// Packed 4:2:2 (0x40002, 0x100002 or 0x800002; others do nothing) to RGB565. Source stride
// 2*W; the unturned output has stride 2*W, the turned ones (clockwise, counter-clockwise)
// stride 2*H. Nothing happens for a null pointer, tables not built or a height below 1.
void YUV422ToRGB565(const ce::BYTE* source, ce::BYTE* dest, int width, int height, CamVideoType sourceType);
void YUV422ToRGB565Rotate90(const ce::BYTE* source, ce::BYTE* dest, int width, int height, CamVideoType sourceType);
void YUV422ToRGB565Rotate270(const ce::BYTE* source, ce::BYTE* dest, int width, int height, CamVideoType sourceType);

// Line-packed 4:2:0 to planar 4:2:0: in place through a scratch of w*h/2 bytes, or into dest.
void Yuv420SemiToPlanar(ce::BYTE* frame, ce::BYTE* scratch, int width, int height);
void Yuv420SemiToPlanarCopy(const ce::BYTE* source, ce::BYTE* dest, int width, int height);

// Copies the w x h block at (sourceX, sourceY) to (destX, destY), the destination zeroed first
// with `clear`. Refused: a null buffer, bytes per pixel other than 2 and 3, or a block that does
// not lie inside both images.
int CopySubRect(ce::BYTE* dest, int destWidth, int destHeight, int destX, int destY, const ce::BYTE* source,
                int sourceWidth, int sourceHeight, int sourceX, int sourceY, int blockWidth, int blockHeight,
                int bytesPerPixel, int clear);

// *dest = source weighted (32 - weight)/32 over dest weighted weight/32 (weight 0..32).
void BlendRgb565(ce::WORD* dest, const ce::WORD* source, int weight);

namespace CamGFunc {

// Packed 4:2:2 to planar 0x20001, 0x1000002 or 0x100004, not turned (rotation 0), or to
// 0x1000002 turned clockwise (rotation 1, source 0x40002 only). Refused: a size below 1, another
// destination type, a destination smaller than the planes, a source smaller than 2*w*h, another
// rotation or combination, a source that is not packed 4:2:2.
int PackedToPlanar(ce::BYTE* dest, ce::DWORD destSize, CamVideoType destType, int rotation, const ce::BYTE* source,
                   ce::DWORD sourceSize, int width, int height, CamVideoType sourceType);

// Packed 4:2:2 (0x400002, 0x800002: V first; 0x200002: U first) to 0x20001, turned by rotation
// 1 or 3 (the result H wide), else not turned. 0 for another layout, a size below 1 or a
// destination below w*h + 2*(w*h/4).
int Packed422ToI420ByRotation(const ce::BYTE* source, int width, int height, ce::BYTE* dest, ce::DWORD destSize,
                              CamVideoType sourceType, int rotation);
int Packed422VFirstToI420(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height,
                          CamVideoType sourceType);
int Packed422VFirstToI420Rotate90(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height,
                                  CamVideoType sourceType);
int Packed422VFirstToI420Rotate270(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width,
                                   int height, CamVideoType sourceType);
int Packed422UFirstToI420(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);
int Packed422UFirstToI420Rotate90(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);
int Packed422UFirstToI420Rotate270(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);

// Planar 4:2:0 to packed 0x800002 (the only destination type); height 2 or more.
void I420ToPacked422(const ce::BYTE* source, ce::BYTE* dest, CamVideoType destType, int width, int height);

// Turns of a 0x20001 frame (quarter turns: the result H wide) and of a 0x10001 frame. 0 when
// the destination is smaller than w*h*3/2 or a pointer is null.
int RotateI420By90(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);
int RotateI420By270(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);
int RotateI420By180(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);
int RotateLinePacked420By180(const ce::BYTE* source, ce::BYTE* dest, ce::DWORD destSize, int width, int height);

// 24-bit (blue, green, red) to RGB565.
void BGR24ToRGB565(const ce::BYTE* source, ce::BYTE* dest, int width, int height);

// Copies the w x h block of a W x H image turned by `rotation` (0: top-left block, stride W;
// 1, 3: top-left block turned, stride H; 2: the centred block reversed into a w x h image).
// 0 when w > W, h > H or the rotation is not 0..3.
int CopyRectRotate(const ce::BYTE* source, ce::BYTE* dest, int rotation, int width, int height, int bitsPerPixel,
                   int blockWidth, int blockHeight);

// Replaces every pixel equal to the key by key + 1, so that a transparent draw with the key
// keeps it. Mode 1 compares the RGB565 key as it is; mode 0 takes the key as a COLORREF.
// 0 for a null image or another mode.
int AvoidColorKey(ce::WORD* image, int width, int height, ce::DWORD key, int mode);

// Blends a 24-bit stamp (b0, b1, b2 = blue, green, red; rows contiguous) into a frame by BT.601
// full range. 0x10001 and 0x20001: the stamp's top-left at (x, y), corner 0..3 required, a
// pixel opaque when b0 is not 0, taken in 2x2 blocks. 0x40002: placed at the corner (0
// bottom-right, 1 top-right, 2 bottom-left, otherwise top-left), a pixel opaque when all three
// bytes are non-zero, taken in pairs. Other types: nothing. The stamp is clipped to the frame,
// and only the samples of opaque stamp pixels change.
void BlendStampIntoFrame(const ce::BYTE* stamp, ce::BYTE* frame, int stampWidth, int stampHeight, int frameWidth,
                         int frameHeight, int x, int y, CamVideoType frameType, int corner);

}  // namespace CamGFunc
