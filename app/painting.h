// The main window's paint (app/painting.cpp) and the display objects it draws through.
#pragma once

#include "app/camera_area.h"
#include "capture/cam_dib.h"
#include "display/frame_buffer.h"
#include "display/mdp_display.h"
#include "display/osd_draw_context.h"
#include "foundation/cam_geometry.h"
#include "platform/gdi.h"
#include "platform/types.h"

// Classes of other subsystems the area points to; each is declared by its own library.
class CZuOSDManager;

class CamPainting : public CamArea {
public:
    using CamArea::CamArea;

    void OnPaint(ce::HDC dc, const ce::PAINTSTRUCT* paint);
    // The marker of zoom step `index` (clamped) of a bar of `count` steps whose origin is
    // `origin`, laid for the OSD orientation `rotation`; empty without steps.
    static CamRect ZoomMarkerRect(int count, int index, CamPoint origin, ce::LONG rotation);
    // The current zoom step's marker on the main set's zoom bar, filled with the zoom-bar colour
    // (moved by a pixel right and down) into `osdDc` when given.
    CamRect GetListItemRect(ce::HDC osdDc, int count, int index);
    // The maker's logo of "\Windows\OrlixAboutLogo.bmp" into `rect` of `dc`, placed and turned
    // for the OSD orientation; nothing without the file or under the "ControlPanel\LV" key.
    void DrawAboutLogo(const CamRect& rect, ce::HDC dc);
    // The compose bitmap (480 x 800) and the two scratch images (800 x 480, 480 x 800, both
    // cleared), each replaced when it exists; false at the first that cannot be made.
    bool AllocAnimationDibs();
    void FreeAnimationDibs();
    // The OSD screen's rows of the compose bitmap into the frame buffer, when both exist.
    void CopyOsdToFrameBuffer();
    // A draw context over the scratch images, for the OSD component rotation.
    CZuOSDDrawContext ScratchContext(ce::HDC target, CamRect* clip) const;
    // Opens the frame buffer for the main window into m_FrameBuffer; false when no way works.
    bool OpenFrameBuffer();
    void CloseFrameBuffer();
    bool IsFrameBufferMapped() const { return m_nGapiMode != ZUGAPI_NONE && m_FrameBuffer.pFramePointer; }

    // The overlay, its bitmap and the display processor's service.
    CMDPDisplay m_MDPDisplay;
    CZuFrameBufferInfo m_FrameBuffer{};
    int m_nGapiMode = ZUGAPI_NONE;
    // The paint bitmaps: the compose bitmap (the back buffer every paint builds) and the
    // scratch images of the controls' drawing path.
    CamDIB m_dibCompose;
    CamDIB m_dibScratch;
    CamDIB m_dibTurned;
    // What the OSD manager's Draw gets; cleared before each paint.
    CZuOSDDrawContext m_DrawContext;
    // Damaged while painting was held: repainted when the hold ends.
    CamRect m_rcPendingPaint{0, 0, 0, 0};
    // Set by review's send menu: the next paint covers the whole screen.
    ce::DWORD m_bForceFullScreen = 0;
    CamSize m_sizeOsdScreen{480, 800};
    CamRect m_rcOsdScreen{0, 0, 480, 800};
    ce::COLORREF m_crOsdText = 0;
    ce::LONG m_nCurLayer = 0;

    CZuOSDManager* m_pOsdMgr = nullptr;  // the on-screen set in use

private:
    void DrawGrid(ce::HDC dc);
    // The review frame with the work area of the back buffer laid over it, where the frame
    // buffer's rows come from in review; null without a review bitmap.
    const ce::WORD* BlendReview(const CamRect& work, int& stride);

public:

    // What other areas change; each sets one word of this area.
    void SetOsdMgr(CZuOSDManager* value) { m_pOsdMgr = value; }
    void SetOsdText(ce::COLORREF value) { m_crOsdText = value; }
    void SetForceFullScreen(ce::DWORD value) { m_bForceFullScreen = value; }
    void SetCurLayer(ce::LONG value) { m_nCurLayer = value; }
};
