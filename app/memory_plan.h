// Memory planning and the capture arena (app/memory_plan.cpp); window thread only.
#pragma once

#include <memory>

#include "app/camera_area.h"
#include "capture/virtual_arena.h"
#include "foundation/cam_array.h"
#include "foundation/cam_geometry.h"
#include "platform/types.h"

class CamMemoryPlan : public CamArea {
public:
    using CamArea::CamArea;

    // Buffer masks of PrepareBuffer and AllocateBuffer.
    static constexpr ce::DWORD BUF_SAVE = 0x1;    // the save buffer (arena)
    static constexpr ce::DWORD BUF_BACK = 0x2;    // the display's 480 x 800 back buffer
    static constexpr ce::DWORD BUF_REVIEW = 0x4;  // the review bitmap, two frames
    static constexpr ce::DWORD BUF_STAMP = 0x8;   // the date-stamp bitmap
    static constexpr ce::DWORD BUF_BURST = 0x10;  // the burst frames (arena)

    // The save buffer's size in bytes for the current profile's kind, size code and camera.
    ce::DWORD CalSaveBufferSize();
    // Whether what the mask's buffers (BUF_*), the driver (with `driver`) and the kind's
    // sequence buffers need, with a fixed base, fits into the free physical memory; the total
    // goes to *total when given.
    bool CalMemRequired(ce::BOOL driver, ce::DWORD mask, ce::DWORD* total = nullptr);
    // Takes the mask's buffers and those of the kind: 1, or 0 when one cannot be had.
    int AllocateBuffer(ce::DWORD mask);
    // The panorama canvas's bytes with its spare; 0 when it would not fit 32 bits.
    ce::DWORD PanoramaBytes() const;
    // Lets the mask's buffers go, plans again and allocates: 0, or 46040 when memory is short
    // (the low-memory box has then been shown and the program is to close).
    int PrepareBuffer(ce::BOOL driver, ce::DWORD mask);
    // Deletes the review bitmap (BUF_REVIEW), forgetting a review picture that lay in it.
    void FreeReviewBitmap();
    // The canvas of `shots` shots of `shot` overlapping by `ratio` percent, side by side for
    // directions 0 and 1, one under the other for 2 and 3 (else 0 x 0).
    static CamSize PanoramaCanvas(CamSize shot, ce::DWORD shots, ce::DWORD ratio, ce::DWORD direction);

    CVirtualArena m_arena;
    ce::DWORD m_nSaveBufSize = 0;
    ce::BYTE* m_pSaveBuf = nullptr;      // an arena block of m_nSaveBufSize bytes
    CamPtrArray m_apBurstBuf;            // arena blocks: burst frames, or sport JPEGs
    ce::BYTE* m_pPanoramaBuf = nullptr;  // an arena block
    ce::LONG m_nPanoramaWidth = 0;       // the canvas, set by CalMemRequired
    ce::LONG m_nPanoramaHeight = 0;
    std::unique_ptr<ce::BYTE[]> m_pSportJpegBuf;  // the sport kind's conversion buffer

    // What other areas change; each sets one word of this area.
    void SetPanoramaBuf(ce::BYTE* value) { m_pPanoramaBuf = value; }
    void SetSaveBuf(ce::BYTE* value) { m_pSaveBuf = value; }
    void SetSaveBufSize(ce::DWORD value) { m_nSaveBufSize = value; }
};
