// What the paint handler hands to every control's Draw: where to draw (the compose bitmap, or
// the overlay for on-overlay controls), what to repaint, and the two scratch images of the
// drawing path (the second is the first one turned a quarter).
#pragma once

#include "foundation/cam_geometry.h"
#include "platform/gdi.h"

struct CZuOSDDrawContext {
    ce::HDC hdcTarget = nullptr;   // memory DC on the 480 x 800 compose bitmap
    ce::HDC hdcOverlay = nullptr;  // memory DC on the overlay bitmap, or null
    CamRect rcOverlayDirty{0, 0, 0, 0};  // grows with each on-overlay control drawn
    CamRect* pClip = nullptr;            // the rectangle to repaint
    ce::HBITMAP hScratch = nullptr;      // 16-bit, 800 x 480
    void* pScratchBits = nullptr;
    int nScratchExtra = 0;  // pixels a row beyond the width
    int nRotation = 0;      // 0, 1 or 3
    ce::HBITMAP hTurned = nullptr;  // 16-bit, 480 x 800: rows as long as the first has rows
    void* pTurnedBits = nullptr;
    int nTurnedExtra = 0;
};
