// The panorama's pixel work: shots of planar YCbCr 4:2:0 laid side by side on a planar canvas
// with their overlap cross-faded, the part filled so far moved to the canvas start, and the
// guide that shows the previous shot's edge over the live preview.
//
// Directions: 0 each shot right of the previous, 1 left of it, 2 below it, 3 above it. The
// canvas is planar: the W x H luma plane, then two chroma planes of W/2 x H/2.
#pragma once

#include "foundation/cam_geometry.h"
#include "platform/types.h"

namespace camera {

// Where the shots of one panorama go along the direction's axis.
struct PanoramaLayout {
    int overlap = 0;  // columns (horizontal) or rows (vertical) shared with the previous shot
    int fade = 0;     // the cross-faded part of the overlap
    int step = 0;     // from one shot's position to the next
};

// The layout for shots of width x height at `ratio` percent overlap. An overlap that would
// leave an odd step grows by one, so that a shot's chroma lands at half its luma position.
PanoramaLayout PanoramaLayoutFor(int width, int height, ce::DWORD ratio, ce::DWORD direction);

// The canvas of `shots` shots; 0 x 0 for no shot, a side below 1 or another direction.
CamSize PanoramaCanvasSize(int width, int height, ce::DWORD shots, ce::DWORD ratio, ce::DWORD direction);

// Puts the shot as shot number `taken` (the shots already on the canvas) of `shots` on the
// canvas of PanoramaCanvasSize. From the second shot on, the shot's overlap is first
// cross-faded in place with what the canvas holds there; the whole shot is then copied. The
// blend mode (2 for directions 0 and 2, 0 for 1 and 3), or -1 when refused (a null buffer, odd
// or empty sizes, a canvas of another size, `taken` not below `shots`).
int StitchPanoramaShot(ce::BYTE* canvas, CamSize canvasSize, ce::BYTE* shot, int width, int height,
                       ce::DWORD taken, ce::DWORD shots, ce::DWORD ratio, ce::DWORD direction);

// The part made of the first `taken` shots, moved to the canvas start as a planar picture of
// its own size, which is returned (0 x 0 when refused, as above).
CamSize CompactPanorama(ce::BYTE* canvas, CamSize canvasSize, int width, int height, ce::DWORD taken,
                        ce::DWORD ratio, ce::DWORD direction);

// The guide: a band of the previous shot's picture (`review`, RGB565, previewWidth wide) laid
// over the frame's band on the side the next shot overlaps, in a 2x2 checker and only where
// the frame holds the overlay key 0x0040. The preview area's top-left is the frame's
// (0, top); `frameStride` is in pixels.
void DrawPanoramaGuide(ce::WORD* frame, int frameStride, int top, const ce::WORD* review, int previewWidth,
                       int previewHeight, ce::DWORD ratio, ce::DWORD direction, int coordinateType);

}  // namespace camera
