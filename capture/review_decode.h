// Decoding a stored JPEG into the capture buffers for review, through voJPEGDec.dll and the
// colour-conversion wrapper. The application object chooses the buffers, shows the wait
// cursor and encodes the review frame; these do the decoding and the copies.
#pragma once

#include <vector>

#include "capture/cam_video_type.h"
#include "capture/orlix_vo_color_conv.h"
#include "platform/types.h"

// Where a decode may write: `capacity` bytes, for a picture of width x height.
struct CamDecodeTarget420 {
    ce::BYTE* buffer = nullptr;
    ce::DWORD capacity = 0;
    int width = 0;
    int height = 0;
};

// Decodes a JPEG into the target, its planes one after the other (luma stride x height, then
// the chroma planes at their strides). The picture must be the target's width x height, read
// from its header before anything is decoded, and fit its capacity: a file from elsewhere is
// refused before anything is copied. *outType (may be null) gets 0x100004, 0x1000002, 0x20001
// or 0 (grey and others); *lumaStride the decoder's luma stride once decoded, else 0. 1 when
// decoded and copied, else 0 with a log line.
int DecodeJpegVo(const ce::BYTE* jpeg, ce::DWORD length, const CamDecodeTarget420& target, CamVideoType* outType,
                 int* lumaStride);

// What the review of a loaded file hands the still road: the frame's two buffers and its
// format, and the file buffer that the second (or first) buffer points into, which must live
// until the review frame is encoded.
struct CamReviewFrame {
    ce::BYTE* firstBuffer = nullptr;
    ce::BYTE* secondBuffer = nullptr;
    int width = 0;  // the review size
    int height = 0;
    CamVideoType format = 0;
    std::vector<ce::BYTE> fileBuffer;
};

// Reads and decodes `path` (a picture of width x height) into the decode target and scales it
// to the review size. 0 done (or the file cannot be opened: nothing happens, *frame untouched),
// 8 no target or no memory, 12 decoding failed, the picture is not the size given, or a buffer
// is too small for the review frame.
int LoadReviewJpegFile(const ce::WCHAR* path, int width, int height, int reviewWidth, int reviewHeight,
                       const CamDecodeTarget420& target, CVoColorConvBase& colorConv, CamReviewFrame* frame);

// Planar 4:2:2 (w x h) repacked as 0x800002: per pixel pair Cr, right luma, Cb, left luma.
void RepackI422ToCrY1CbY0(const ce::BYTE* planar, ce::BYTE* packed, int width, int height);
