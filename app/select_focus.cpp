// Touch focus: the tap's spot, its grid cell for the driver, the focus mark and the outline
// that blinks when a tap misses the allowed area.
#include "app/select_focus.h"

#include <algorithm>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "device/exports/camera_driver_api.h"
#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

namespace {

constexpr int kMarkHalf = 20;  // the mark is 40 x 40 and stays this far inside the area
constexpr UINT kAnimMs = 300;
constexpr int kAnimTicks = 6;  // three blinks
constexpr DWORD kFocusReset = 2;
// The screen the display's turns are taken on.
constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;

// The part of `rect` inside `within`, or `within` itself when they do not meet.
CamRect WithinOr(const CamRect& rect, const CamRect& within) {
    CamRect meet;
    return meet.Intersect(rect, within) ? meet : within;
}

}  // namespace

CSelectFocus::CSelectFocus(CZuCameraApp& app) : CamArea(app) {}

void CSelectFocus::Attach(CZuCameraApp* owner, LONG rotation) {
    m_pOwner = owner;
    m_nRotation = rotation;
}

bool CSelectFocus::IsUsable() const {
    const CaptureProfile* profile = Settings().CurrentProfile();
    return IsEnabled() && profile && (profile->dwProperty & PROP_TOUCH_FOCUS) && Modes().ActiveCamera() == 1;
}

void CSelectFocus::Enable(BOOL enable) {
    const bool was = m_bEnabled != 0;
    m_bEnabled = enable ? 1 : 0;
    if (was && !enable) {
        m_ptFocus = m_rcPreview.Center();
        m_ptCell = DriverCell(CellAt(m_ptFocus));
        DrawFocusUI();
    }
}

void CSelectFocus::SetLayout(const CamRect& display, const CamRect& preview, const CamRect& clip) {
    m_rcDisplay = display;
    m_rcPreview = WithinOr(preview, display);
    SetClipRect(clip);
}

void CSelectFocus::SetClipRect(const CamRect& clip) { m_rcFocusArea = WithinOr(clip, m_rcPreview); }

void CSelectFocus::OnTap(CamPoint point) {
    // A turned display gives the point turned: back to the screen's own layout.
    const LONG angle = CamGFunc::GetOSAngle();
    if (angle == 2) CamGFunc::RotatePoint(kScreenWidth, kScreenHeight, point, 1);
    if (angle == 3) CamGFunc::RotatePoint(kScreenWidth, kScreenHeight, point, 3);
    MoveFocus(point, 1, false);
}

void CSelectFocus::ResetToCenter(BOOL notify) { MoveFocus(m_rcPreview.Center(), notify, true); }

void CSelectFocus::MoveFocus(CamPoint point, BOOL notify, bool clamp) {
    const CamPoint before = m_ptFocus;
    bool blink = false;
    if (!clamp) {
        if (m_rcFocusArea.Contains(point)) {
            m_ptFocus = point;
        } else {
            blink = true;
        }
    } else {
        CamPoint limited(std::max(m_rcFocusArea.left, std::min(point.x, m_rcFocusArea.right)),
                         std::max(m_rcFocusArea.top, std::min(point.y, m_rcFocusArea.bottom)));
        blink = limited != point;
        m_ptFocus = limited;
    }
    Log(u"[Dir-IR] : SelectFocus -- Focus position(%d , %d)", m_ptFocus.x, m_ptFocus.y);
    if (blink) StartAnimation();
    m_ptCell = DriverCell(CellAt(m_ptFocus));
    Log(u"[Dir-IR] : SelectFocus -- Focus area(%d , %d)", m_ptCell.x, m_ptCell.y);
    DrawFocusUI();
    if (m_ptFocus != before) SendFocusWindow(notify);
}

CamPoint CSelectFocus::CellAt(CamPoint position) const {
    // Cells include both edges: a position on the line between two is the lower one's.
    const auto index = [](LONG at, LONG origin, LONG side, LONG count) -> LONG {
        const LONG cell = side / count;
        if (cell <= 0 || at < origin || at > origin + cell * count) return 0;
        return at == origin ? 0 : (at - origin - 1) / cell;
    };
    return CamPoint(index(position.x, m_rcDisplay.left, m_rcDisplay.Width(), m_sizeGrid.cx),
                    index(position.y, m_rcDisplay.top, m_rcDisplay.Height(), m_sizeGrid.cy));
}

CamPoint CSelectFocus::DriverCell(CamPoint cell) const {
    if (m_nRotation == 1) return CamPoint(cell.y, m_sizeGrid.cx - 1 - cell.x);
    if (m_nRotation == 3) return CamPoint(m_sizeGrid.cy - 1 - cell.y, cell.x);
    return cell;
}

void CSelectFocus::SendFocusWindow(BOOL notify) {
    if (!m_pOwner) return;
    DWORD value = kFocusReset;
    if (m_bEnabled && notify)
        value = (static_cast<DWORD>(m_ptCell.x + m_ptCell.y * m_sizeGrid.cx) << 8) | 0xFF;
    if (DriverConnection().m_pfnCameraSetProperty)
        DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_FOCUS, &value);
}

void CSelectFocus::DrawFocusUI() {
    CamPoint at = m_ptFocus;
    if (at.x < m_rcFocusArea.left + kMarkHalf) {
        at.x = m_rcFocusArea.left + kMarkHalf;
    } else if (at.x > m_rcFocusArea.right - kMarkHalf) {
        at.x = m_rcFocusArea.right - kMarkHalf;
    }
    if (at.y < m_rcFocusArea.top + kMarkHalf) {
        at.y = m_rcFocusArea.top + kMarkHalf;
    } else if (at.y > m_rcFocusArea.bottom - kMarkHalf) {
        at.y = m_rcFocusArea.bottom - kMarkHalf;
    }
    const CamRect old = m_rcFocusFrame;
    m_ptDrawn = at;
    m_rcFocusFrame = CamRect(at.x - kMarkHalf, at.y - kMarkHalf, at.x + kMarkHalf, at.y + kMarkHalf);
    Log(u"[Dir-IR] : SelectFocus -- Draw focus UI position(%d , %d)", at.x, at.y);
    CamRect repaint;
    repaint.Union(old, m_rcFocusFrame);
    CamGFunc::RotateRectBySize(kScreenWidth, kScreenHeight, repaint, CamGFunc::GetOSAngle());
    if (!m_pOwner) return;
    CZuOSDManager& osd = OsdScreen().m_OsdMainMgr;
    const int width = osd.SendCommand(IDC_OSD_FOCUS, kOsdCmdGetWidth, 0, 0);
    const int height = osd.SendCommand(IDC_OSD_FOCUS, kOsdCmdGetHeight, 0, 0);
    if (Settings().m_nOsdComponentRotation != 0) {
        osd.SendCommand(IDC_OSD_FOCUS, kOsdCmdSetPosition, at.x - height / 2, at.y - width / 2);
    } else {
        osd.SendCommand(IDC_OSD_FOCUS, kOsdCmdSetPosition, at.x - width / 2, at.y - height / 2);
    }
    InvalidateRect(MainWindow().m_hWnd, &repaint, FALSE);
}

void CSelectFocus::PaintFocusFrame(HDC dc, const CamRect& painted) {
    if (!m_bEnabled) {
        Log(u"[Dir-IR] : SelectFocus -- Disable to draw UI");
        return;
    }
    CamRect meet;
    if (meet.Intersect(painted, m_rcFocusFrame)) {
        const HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
        const HGDIOBJ old = SelectObject(dc, pen);
        const CamRect& f = m_rcFocusFrame;
        const CamPoint c = f.Center();
        const int w = f.Width(), h = f.Height();
        // The middle cross without its centre.
        MoveToEx(dc, f.left, c.y, nullptr);
        LineTo(dc, f.left + w / 3, c.y);
        MoveToEx(dc, f.left + w * 2 / 3, c.y, nullptr);
        LineTo(dc, f.right, c.y);
        MoveToEx(dc, c.x, f.top, nullptr);
        LineTo(dc, c.x, f.top + h / 3);
        MoveToEx(dc, c.x, f.top + h * 2 / 3, nullptr);
        LineTo(dc, c.x, f.bottom);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if (m_bOutlineVisible && meet.Intersect(painted, m_rcFocusArea)) {
        const HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 255, 255));
        const HGDIOBJ old = SelectObject(dc, pen);
        const int mode = SetBkMode(dc, TRANSPARENT);
        const CamRect& a = m_rcFocusArea;
        const POINT edges[] = {{a.left, a.top}, {a.right - 1, a.top}, {a.right - 1, a.bottom - 1},
                               {a.left, a.bottom - 1}, {a.left, a.top}};
        Polyline(dc, edges, 5);
        SetBkMode(dc, mode);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void CSelectFocus::StartAnimation() {
    if (!m_pOwner || !m_bEnabled) return;
    Log(u"[Dir-IR] : SelectFocus -- Start focus layout animation");
    SetTimer(MainWindow().m_hWnd, kTimerFocusLayout, kAnimMs, nullptr);
    m_nAnimTicks = 0;
}

void CSelectFocus::StopAnimation() {
    if (!m_pOwner) return;
    Log(u"[Dir-IR] : SelectFocus -- Stop focus layout animation");
    KillTimer(MainWindow().m_hWnd, kTimerFocusLayout);
    m_bOutlineVisible = 0;
    m_nAnimTicks = 0;
}

void CSelectFocus::OnAnimTimer() {
    m_bOutlineVisible = m_nAnimTicks % 2 == 0 ? 1 : 0;
    if (++m_nAnimTicks >= kAnimTicks) StopAnimation();
    if (MainWindow().IsInFront()) {
        CamRect area = m_rcFocusArea;
        CamGFunc::RotateRectBySize(kScreenWidth, kScreenHeight, area, CamGFunc::GetOSAngle());
        area.Inflate(2, 2);
        InvalidateRect(MainWindow().m_hWnd, &area, FALSE);
    }
}
