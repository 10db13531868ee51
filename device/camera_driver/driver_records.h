// The records the camera driver takes from the camera program, as the driver declares them:
// in-process records, with their fields, order and value widths, and native pointers (so on a
// 64-bit build those holding a pointer are larger than the size their size word names).
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace phone {

// The start record's one callback field holds the callback of the run's kind; the driver casts
// it to the right one (see CameraStartParam).
using CameraCallback = void (*)();
using CameraStillCallback = void (*)(ce::BYTE* frame, ce::DWORD length, ce::DWORD length2);
using CameraBurstCallback = void (*)(ce::BYTE* frame, ce::DWORD length);
using CameraRecordDataCallback = void (*)(ce::BYTE* block, ce::DWORD length, ce::DWORD value);
using CameraRecordEventCallback = void (*)(ce::DWORD type, ce::DWORD value);

// Camera_Begin's record. Rectangles are inclusive.
struct CameraStartParam {
    ce::BYTE byStartMode;  // 1 preview with light, 2 preview, 3 still with flash, 4 still, 5 video with light, 6 video
    ce::LONG nSourceWidth;
    ce::LONG nSourceHeight;
    ce::LONG nCropLeft;
    ce::LONG nCropTop;
    ce::LONG nCropRight;
    ce::LONG nCropBottom;
    ce::BYTE byDisplay;  // still kind: 1 a burst or sport callback, 0 a still one
    ce::LONG nScreenLeft;
    ce::LONG nScreenTop;
    ce::LONG nScreenRight;
    ce::LONG nScreenBottom;
    ce::BYTE byFixed[3];  // 0, 8, 0
    CameraCallback pfnCallback;
    ce::BYTE byDriverKind;  // 0 preview, 2 still, 3 video
    ce::LONG nEncodeLeft;
    ce::LONG nEncodeTop;
    ce::LONG nEncodeRight;
    ce::LONG nEncodeBottom;
};

inline constexpr ce::DWORD kJpegEncodeParamSize = 40;

struct JpegEncodeParam {
    ce::DWORD dwSize;
    ce::DWORD dwFlags;
    ce::BYTE* pFrame;
    ce::LONG nFrameWidth;
    ce::LONG nFrameHeight;
    ce::LONG nOutputWidth;
    ce::LONG nOutputHeight;
    ce::DWORD dwQuality;
    ce::BYTE* pJpeg;         // out
    ce::DWORD* pdwJpegSize;  // out
};

inline constexpr ce::DWORD kExifInfoParamSize = 540;

struct ExifInfoParam {
    ce::DWORD dwSize;
    ce::DWORD dwFlashFired;
    ce::DWORD dwGpsPosition;
    ce::WCHAR szOwnerName[260];
    ce::DWORD dwLargePicture;
    ce::SHORT sFixedOne;
    ce::WORD wReserved;
};

inline constexpr ce::DWORD kRecordParamSize = 564;
inline constexpr ce::DWORD kRecordParamMagic = 96112;

struct RecordParam {
    ce::DWORD dwSize;
    ce::DWORD dwFlags;
    ce::DWORD dwWidth;
    ce::DWORD dwHeight;
    ce::DWORD dwBitRate;
    ce::DWORD dwFrameRate;
    ce::DWORD dwLimitType;
    ce::DWORD dwLimitValue;
    ce::WCHAR szRootFolder[260];
    ce::DWORD dwMagic;
    ce::BYTE* pLastFrame;      // out: the driver's last-frame buffer
    ce::DWORD* pdwFrameSize;  // bytes of a 4:2:0 frame of the preview
};

static_assert(sizeof(ExifInfoParam) == kExifInfoParamSize);
static_assert(offsetof(RecordParam, dwMagic) == 0x228);
static_assert(sizeof(void*) != 4 || sizeof(CameraStartParam) == 76);
static_assert(sizeof(void*) != 4 || sizeof(JpegEncodeParam) == kJpegEncodeParamSize);
static_assert(sizeof(void*) != 4 || sizeof(RecordParam) == kRecordParamSize);

}  // namespace phone
