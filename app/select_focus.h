// Touch focus (app/select_focus.cpp): the spot a tap on the preview chose, its cell of a 16 x 16
// grid told to the driver, the focus mark, and the blinking outline of the allowed area when a
// tap falls outside it. Window thread only.
#pragma once

#include "app/camera_area.h"
#include "foundation/cam_geometry.h"
#include "platform/gdi.h"
#include "platform/types.h"

class CSelectFocus : public CamArea {
public:
    explicit CSelectFocus(CZuCameraApp& app);

    void Attach(CZuCameraApp* owner, ce::LONG rotation);
    bool IsEnabled() const { return m_bEnabled != 0; }
    // Enabled, with the current profile's touch focus and the main camera active.
    bool IsUsable() const;
    // Disabling an enabled object puts the mark back in the centre, the driver not told.
    void Enable(ce::BOOL enable);
    void SetLayout(const CamRect& display, const CamRect& preview, const CamRect& clip);
    void SetClipRect(const CamRect& clip);
    // A tap at a screen point.
    void OnTap(CamPoint point);
    void ResetToCenter(ce::BOOL notify);
    // Property 15: the chosen cell with `notify` while enabled, else the plain reset.
    void SendFocusWindow(ce::BOOL notify);
    void DrawFocusUI();
    void PaintFocusFrame(ce::HDC dc, const CamRect& painted);
    // Timer 155.
    void OnAnimTimer();
    void StartAnimation();
    void StopAnimation();

    // The 16 x 16 cell a screen position falls in, as the screen shows it.
    CamPoint CellAt(CamPoint position) const;
    // The cell as the driver counts it, after the rotation value.
    CamPoint DriverCell(CamPoint cell) const;

    // In the order the design gives them.
    CamRect m_rcDisplay{0, 0, 0, 0};
    CamRect m_rcPreview{0, 0, 0, 0};
    CamRect m_rcFocusArea{0, 0, 0, 0};
    CamPoint m_ptFocus{0, 0};
    CamPoint m_ptDrawn{0, 0};
    CamRect m_rcFocusFrame{0, 0, 0, 0};
    CamPoint m_ptCell{0, 0};
    CamSize m_sizeGrid{16, 16};
    CZuCameraApp* m_pOwner = nullptr;
    ce::LONG m_nRotation = 0;
    ce::BOOL m_bEnabled = 1;
    ce::BOOL m_bOutlineVisible = 0;
    int m_nAnimTicks = 0;

private:
    // The shared step of a tap and a reset.
    void MoveFocus(CamPoint point, ce::BOOL notify, bool clamp);
};
