// The program's two calls of the image-processing kit on line-packed 4:2:0 frames.
#pragma once

#include "capture/cam_video_type.h"
#include "platform/types.h"

namespace CamGFunc {

// A whole 0x10001 frame resized and turned into a whole 0x10001 or 0x10008 destination; other
// destination types do nothing. Logs the milliseconds taken. 1 when the kit converted.
int IplScaleRotateConvert(const ce::BYTE* source, int sourceWidth, int sourceHeight, ce::BYTE* dest, int destWidth,
                          int destHeight, int rotation, CamVideoType destType);

// An RGB565 image to a 0x10001 frame of the same size (a zoomed review frame written back into
// the driver's buffer). 1 when converted.
int IplRgb565ToLinePacked(const ce::BYTE* source, ce::BYTE* dest, int width, int height);

}  // namespace CamGFunc
