// The camera's own resampler: a separable tent filter (nearest pixel when enlarging) that
// converts YCbCr to 24-bit colour in the same pass, and the 3 x 3 sharpen that follows it.
//
// Input kinds: 2 a YCbCr frame (0x20001 or 0x10001 are resampled), 3 24-bit pixels (blue,
// green, red). The output is 24-bit (0x10010), except where ResizeImage says otherwise.
// Paddings are in pixels; a YCbCr frame's luma rows are (width + padding) bytes, its planar
// chroma rows half that, its line-packed chroma rows as long as the luma rows.
#pragma once

#include "capture/cam_video_type.h"
#include "platform/types.h"

inline constexpr int CAM_IMAGE_KIND_YCBCR = 2;
inline constexpr int CAM_IMAGE_KIND_RGB24 = 3;

// One axis: for each output pixel the window of source pixels it reads and their weights in
// percent (taps slots per output pixel, slot k for source first + k; each pixel's add up to 100).
struct ResampleFilter {
    ce::LONG taps = 0;
    ce::LONG* first = nullptr;
    ce::LONG* last = nullptr;
    ce::WORD* weights = nullptr;
};

namespace CamGFunc {

// Up to the next multiple of 4096 (a multiple stays).
ce::DWORD PageAlign(ce::DWORD bytes);

// 1, or 0 with the filter freed when an array cannot be allocated (or a length is below 1).
int BuildResampleFilter(int sourceLength, int destLength, ResampleFilter* filter);
void FreeResampleFilter(ResampleFilter* filter);

// The passes; each does nothing unless outputKind is 3. Rows: every source row through
// `horizontal` into a (horizontal's length) x sourceHeight image. Columns: every column through
// `vertical` into a sourceWidth x (vertical's length) image. Both: both tables in one pass.
void ResampleRows(const ce::BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                  CamVideoType sourceType, const ResampleFilter& horizontal, int destWidth, ce::BYTE* dest,
                  int destPadding, int outputKind);
void ResampleColumns(const ce::BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                     CamVideoType sourceType, const ResampleFilter& vertical, int destHeight, ce::BYTE* dest,
                     int destPadding, int outputKind);
void ResampleBoth(const ce::BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                  CamVideoType sourceType, const ResampleFilter& horizontal, const ResampleFilter& vertical,
                  int destWidth, int destHeight, ce::BYTE* dest, int destPadding, int outputKind);

// Resamples to destWidth x destHeight 24-bit pixels, through `middle` (destWidth x sourceHeight
// x 3 bytes) when given, else through a buffer of its own, else in one slower pass when that
// cannot be had. When neither size changes nothing is converted: 24-bit rows are copied across
// the paddings, and a YCbCr frame is copied as it is (w*h*3/2 bytes for 4:2:0, w*h*2 for
// 4:2:2), so the destination then holds YCbCr, not 24-bit pixels; source and destination the
// same buffer: nothing. 0 for an input kind other than 2 and 3, a YCbCr type that cannot be
// resampled, a size below 1, or a filter table that cannot be allocated; else 1.
int ResizeImage(const ce::BYTE* source, int sourceWidth, int sourceHeight, int sourcePadding, int inputKind,
                CamVideoType sourceType, ce::BYTE* middle, ce::BYTE* dest, int destWidth, int destHeight,
                int destPadding);

// Each inner pixel's channels become (k * centre - the eight neighbours) / (k - 8), clamped;
// the border stays. 0 (image unchanged) for k below 9 or when the copy cannot be had, else 1.
int SharpenRGB24(ce::BYTE* image, int width, int height, int k);

}  // namespace CamGFunc
