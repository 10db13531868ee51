// Direct frame-buffer access: the display driver's raw frame buffer, its GAPI information
// escape, or GAPI ("gx.dll", reached by name), tried in that order.
#pragma once

#include <cstddef>

#include "device/exports/gapi_api.h"
#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/window.h"

// The display driver's raw frame-buffer record (ce::RawFrameBufferInfo's layout).
#pragma pack(push, 4)
struct CZuFrameBufferInfo {
    ce::WORD wFormat;  // 1 RGB565, 2 RGB555, 3 other
    ce::WORD wBPP;
    void* pFramePointer;
    int cxStride;  // bytes from one pixel to the next
    int cyStride;  // bytes from one row to the next
    int cxPixels;
    int cyPixels;
};
#pragma pack(pop)
static_assert(sizeof(CZuFrameBufferInfo) == sizeof(ce::RawFrameBufferInfo));
static_assert(offsetof(CZuFrameBufferInfo, cxStride) == offsetof(ce::RawFrameBufferInfo, cxStride));
static_assert(offsetof(CZuFrameBufferInfo, cyPixels) == offsetof(ce::RawFrameBufferInfo, cyPixels));

enum : int { ZUGAPI_NONE = 0, ZUGAPI_RAW = 1, ZUGAPI_GXINFO = 2, ZUGAPI_GAPI = 3 };

// Fills info and mode (1 raw frame buffer, 2 GETGXINFO, 3 GAPI) and returns true; mode 0 and
// false when no way works ("[Dir-IR] : GAPI Open error" is logged). window null: the screen.
// Mode 2 takes the x stride from the bits per pixel.
bool ZuGapiOpen(ce::HWND window, CZuFrameBufferInfo* info, int* mode);
// Mode 3 ends GAPI's drawing and closes its display; the other modes hold nothing.
void ZuGapiClose(int mode);

// Copies the rectangle (frame-buffer coordinates) of a 16-bit RGB565 source whose row y starts
// at source + y * sourceStride bytes (source coordinates equal to the frame buffer's) into the
// frame buffer, row by row with its strides, clipped to its width and height. Only an RGB565
// frame buffer of 16 bits per pixel is written: false for any other, or without pixels.
bool ZuFrameBufferWrite(const CZuFrameBufferInfo& info, const ce::RECT& rect, const ce::WORD* source,
                        int sourceStride);
