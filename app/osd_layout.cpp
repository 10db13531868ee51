// The on-screen layout for the OSD component rotation: the sideways layout (1), the upright one
// (0) and the sideways one turned half a turn (3), whose positions are made here from the
// sideways ones; the managers' screen rotation; the control panel's 4:3 and 5:3 places.
#include <algorithm>
#include <cstring>
#include <utility>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/panorama.h"
#include "app/picture_theme.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/timer_ids.h"
#include "capture/capture_kinds.h"
#include "capture/orlix_vo_color_conv.h"
#include "display/osd_command.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/registry.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

namespace {

// The controls of the control panel that the 4:3 layout moves towards the narrower preview.
constexpr int kPanelIds[] = {7129, 6056, 6043, 7107, 7108, 7109, 7110, 7111, 7112,
                             6044, 6045, 6046, 6047, 6048, 6049};
constexpr int kNarrowShift = -80;
constexpr int kZoomTextStep = 124;
constexpr int kLayoutWidth = 480, kLayoutHeight = 800;

// The placed rectangle of a control for the rotation: upright unturned, sideways turned.
CamRect PlacedFor(const CZuOSDCommonRecord& row, LONG rotation) {
    if (rotation == 0) return CamRect(row.x1, row.y1, row.x1 + row.width, row.y1 + row.height);
    const int x = rotation == 3 ? row.x2 : row.x0, y = rotation == 3 ? row.y2 : row.y0;
    return CamRect(x, y, x + row.height, y + row.width);
}

// Half a turn of a sprite in a width x height frame.
CamOsdSprite HalfTurned(const CamOsdSprite& s, int width, int height) {
    const int w = s.right - s.left, h = s.bottom - s.top;
    return {width - s.x - w, height - s.y - h, width - s.right, height - s.bottom, width - s.left, height - s.top};
}

template <class Each>
void ForEachRecordOfType(CamOsdSetCopy& set, Each each) {
    for (std::size_t i = 0; i < set.common.size(); ++i) each(set.common[i], set.TypeIndex(static_cast<int>(i)));
}

}  // namespace

int CamOsdScreen::PositionCommandFor(LONG rotation) {
    return rotation == 3 ? kOsdCmdMoveVariant2 : rotation != 0 ? kOsdCmdMoveVariant0 : kOsdCmdMoveVariant1;
}

bool CamOsdScreen::AdjustCorrectRotation(LONG& rotation, LONG& coordinateType, LONG& sensorRotation) const {
    const int slideDown = CamGFunc::IsSlideKeyRotation() ? 1 : 0;
    Log(u"\"[Dir-IR] : +++ AdjustCorrectRotation() : IsSlideDown() : %d, dwOsdComponentRotation : %d +++\"", slideDown,
        static_cast<int>(rotation));
    bool switched = false;
    const bool optioned = Settings().m_bChangeOsdOrientation || Settings().m_bDynamicOsdOrientation;
    if (optioned && rotation == 1) {
        rotation = 0;
        coordinateType = 1;
        switched = true;
    } else {
        switched = optioned && rotation == 0;
        rotation = 1;
        coordinateType = 0;
    }
    sensorRotation = 1;
    Log(u"\"[Dir-IR] : --- AdjustCorrectRotation() : IsSlideDown() : %d, dwOsdComponentRotation : %d, bRet : %d ---\"",
        slideDown, static_cast<int>(rotation), switched ? 1 : 0);
    return switched;
}

void CamOsdScreen::LayoutOsdForOrientation(int width, int height, LONG rotation) {
    m_nPositionCommand = PositionCommandFor(rotation);
    for (CamOsdSetCopy* set : {&m_MainSet, &m_MenuSet}) {
        ForEachRecordOfType(*set, [](CZuOSDCommonRecord& row, int index) { row.index = index; });
    }
    const COLORREF text = Painting().m_crOsdText;
    for (CZuOSDTextRecord& record : m_MainSet.texts)
        if (record.replace != 0xFFFFFFFF) record.textColor = text;
    for (CZuOSDIconRecord& record : m_MainSet.icons)
        if (record.replacement != 0xFFFFFFFF) record.replacement = text;

    // The sprites are turned from the tables as compiled, so a second layout does not undo the first.
    m_Sprites = OsdSpriteTables();
    if (rotation == 3) {
        for (CZuOSDCommonRecord& row : m_MainSet.common) {
            row.x2 = width - row.x0 - row.height;
            row.y2 = height - row.y0 - row.width;
        }
        for (CamOsdSprite& sprite : m_Sprites.indicators) sprite = HalfTurned(sprite, width, height);
        for (CamOsdSprite* sprite : {&m_Sprites.selfTimer, &m_Sprites.menu, &m_Sprites.third})
            *sprite = HalfTurned(*sprite, width, height);
    }

    for (std::size_t i = 0; i < m_MainSet.common.size(); ++i) {
        const CZuOSDCommonRecord& row = m_MainSet.common[i];
        if (row.id == 6001) {
            const CamPoint v0(row.x0, row.y0), v1(row.x1, row.y1), v2(row.x2, row.y2);
            m_ptZoomText[0] = rotation == 1 ? v0 : rotation == 0 ? v1 : v2;
            m_ptZoomText[1] = rotation == 1   ? CamPoint(row.x0 - kZoomTextStep, row.y0)
                              : rotation == 0 ? CamPoint(row.x1, row.y1 + kZoomTextStep)
                                              : CamPoint(row.x2 + kZoomTextStep, row.y2);
        } else if (row.id == 6032) {
            m_ptZoomBar = rotation == 1 ? CamPoint(row.x0, row.y0)
                          : rotation == 0 ? CamPoint(row.x1, row.y1)
                                          : CamPoint(row.x2, row.y2);
        }
        for (KeptControl& kept : m_RecordingControls) {
            if (kept.id != row.id) continue;
            kept.common = row;
            kept.index = static_cast<int>(i);
            kept.placed = PlacedFor(row, rotation);
            if (row.type == kOsdTypeText) kept.text = *m_MainSet.TextOf(row.id);
            if (row.type == kOsdTypeIcon) kept.icon = *m_MainSet.IconOf(row.id);
            if (row.id == 7055) m_sizeRecordingBar = CamSize(row.width, row.height);
        }
    }
    const bool changed = rotation != m_nLaidOutRotation;
    if (Commands().m_pMenu)
        Commands().m_pMenu->Rotate(width, height, static_cast<int>(rotation), changed, m_MenuSet.common.data(),
                                   m_MenuSet.Count());
    if (Commands().m_pMsgBox) Commands().m_pMsgBox->Rotate(width, height, static_cast<int>(rotation), changed);
    m_nLaidOutRotation = rotation;
}

void CamOsdScreen::LayoutLaunchOsd(int width, int height, LONG rotation) {
    const COLORREF text = Painting().m_crOsdText;
    ForEachRecordOfType(m_LaunchSet, [&](CZuOSDCommonRecord& row, int index) {
        row.key = 0x000800;
        row.index = index;
        if (rotation == 3) {
            row.x2 = width - row.x0 - row.height;
            row.y2 = height - row.y0 - row.width;
        }
    });
    for (CZuOSDTextRecord& record : m_LaunchSet.texts)
        if (record.replace != 0xFFFFFFFF) record.textColor = text;
    for (CZuOSDIconRecord& record : m_LaunchSet.icons)
        if (record.replacement != 0xFFFFFFFF) record.replacement = text;
}

void CamOsdScreen::SetOsdManagersOrientation(DWORD flags) {
    const LONG angle = Modes().m_nOSAngle;
    const DWORD rotation = angle == 3 ? 3 : angle == 2 ? 1 : 0;
    if ((flags & OSDSET_MAIN) && IsBuilt(OSDSET_MAIN)) m_OsdMainMgr.SetRotation(rotation);
    if ((flags & OSDSET_MENU) && IsBuilt(OSDSET_MENU)) m_OsdMenuMgr.SetRotation(rotation);
    if ((flags & OSDSET_LAUNCH) && IsBuilt(OSDSET_LAUNCH)) m_OsdLaunchMgr.SetRotation(rotation);
}

void CamOsdScreen::ChangeUILayout() {
    if (!m_bControlPanelsSetUp) return;
    const CaptureProfile* profile = Settings().CurrentProfile();
    const DWORD wide = Settings().m_prefs.dwEnableWideScreenCapture && profile &&
                               (profile->dwProperty & PROP_WIDE_SCREEN)
                           ? 1
                           : 0;
    if (wide == m_bWideLayout) return;
    const LONG held = Commands().m_nDuringUpdateOsd;
    Commands().SetDuringUpdateOsd(1);
    Log(wide ? u"\"[Dir-IR] : Change to 5:3 UI layout\"" : u"\"[Dir-IR] : Change to 4:3 UI layout\"");
    for (int id : kPanelIds) m_OsdMainMgr.SendCommand(id, wide ? kOsdCmdUnshift : kOsdCmdShift, kNarrowShift, 0);
    m_bWideLayout = wide;
    Commands().SetDuringUpdateOsd(held);
}

bool CamOsdScreen::ChangeOsdOrientation(BOOL reset) {
    if (!Commands().m_pMsgBox || !Commands().m_pMenu) return false;
    LONG rotation = 1, type = 0, sensor = 1;
    if (!reset) {
        rotation = Settings().m_nOsdComponentRotation;
        type = Settings().m_nOsdCoordinateType;
        sensor = Settings().m_nSensorSourceRotation;
        AdjustCorrectRotation(rotation, type, sensor);
    }
    Settings().SetOsdOrientation(rotation, type, sensor);
    const DWORD degrees = rotation == 1 ? 270 : rotation == 3 ? 90 : 0;
    CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\General\\CurCameraUIOrientation", degrees, HKEY_LOCAL_MACHINE);
    Log(u"\"[Camera-AP] : ChangeOsdOrientation() : OsdComponentRotation : %d, OsdCoordinateType : %d, "
        u"SensorSourceRotation : %d\"",
        static_cast<int>(rotation), static_cast<int>(type), static_cast<int>(sensor));
    LayoutOsdForOrientation(kLayoutWidth, kLayoutHeight, rotation);
    for (CZuOSDManager* manager : {&m_OsdMainMgr, &m_OsdMenuMgr})
        manager->SetOrientation(static_cast<DWORD>(rotation), static_cast<DWORD>(type), true);
    return true;
}

void CamOsdScreen::OnOrientationChange() {
    if (!Commands().m_pMsgBox || !Commands().m_pMenu) return;
    const DWORD mode = Modes().m_dwCurrentMode;
    const DWORD kind = Settings().CurrentKind();
    // What was under way cannot go on in the other layout: it is ended as its own finish does.
    if (mode & CAMMODE_RECORDING) {
        Commands().OnCommand(camera::IDC_CMD_STOPCAPTURE, 0);
    } else if ((kind == CAPTYPE_PANORAMA && Panorama().ShotsTaken() != 0) ||
               (kind == CAPTYPE_TEMPLATE && PictureTheme().m_nThemeFramePrev != Painting().m_nCurLayer)) {
        Commands().OnCommand(camera::IDC_CMD_FINISH_CAPTURE, 0);
    }
    const CamDIB& review = StillRoad().m_dibReview;
    if ((mode & CAMMODE_REVIEW) && review.pBits) {
        const CamSize screen = Painting().m_sizeOsdScreen;
        const std::size_t bytes =
            static_cast<std::size_t>(screen.cx + review.nPadding) * 2 * static_cast<std::size_t>(screen.cy);
        BYTE* frame = static_cast<BYTE*>(review.pBits);
        BYTE* picture = frame + bytes;
        const HANDLE lock = StillRoad().m_hReviewFrameEvent;
        const DWORD waited = lock ? WaitForSingleObject(lock, INFINITE) : WAIT_OBJECT_0;
        COrlixVoColorConv localConv;
        CVoColorConvBase& conv = StillRoad().m_pColorConv ? *StillRoad().m_pColorConv : localConv;
        if (conv.fnRotateRGB16(picture, frame, screen.cx, screen.cy, screen.cx, screen.cy, CAM_ROTATE_180))
            std::memcpy(picture, frame, bytes);
        if (lock && waited == WAIT_OBJECT_0) SetEvent(lock);
    }
    ChangeOsdOrientation(FALSE);
}

void CamOsdScreen::OrientationChanged(BOOL turn) {
    Log(u"\"+++[Camera]+++ CZuCameraApp::OrientationChanged()\"");
    Modes().SetOSAngle(CamGFunc::GetOSAngle());
    Commands().SetDuringUpdateOsd(1);
    if (Settings().m_bChangeOsdOrientation && turn) OnOrientationChange();
    SetOsdManagersOrientation(m_dwOsdBuilt);
    Commands().SetDuringUpdateOsd(0);
    const HWND window = MainWindow().m_hWnd;
    const DWORD mode = Modes().m_dwCurrentMode;
    if (mode & CAMMODE_REVIEW) {
        InvalidateRect(window, nullptr, FALSE);
        Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
    } else if (mode & CAMMODE_MSGBOX) {
        Log(u"\"+++Orient change+++\"");
        InvalidateRect(window, nullptr, FALSE);
        UpdateOsdScreen(0);
        // The box stays on the screen at once, not only at the next paint. No OSD picture buffer
        // is kept, so the rows come from the compose bitmap.
        if (GetForegroundWindow() == window) {
            Painting().CopyOsdToFrameBuffer();
            Log(u"\"+++Orient change+++ Paint message box\"");
            Log(u"\"---Orient change---\"");
        }
    } else {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    Log(u"\"---[Camera]--- CZuCameraApp::OrientationChanged()\"");
}

void CamOsdScreen::UpdateZoomUI() {
    const DWORD start = GetTickCount();
    const HWND window = MainWindow().m_hWnd;
    if (Settings().m_dwDisableOsdShowMode & 0xF) {
        SetTimer(window, kTimerOsdAutoHide, Settings().m_dwTimer4OsdShowMode, nullptr);
        Commands().SetOsdTapShown(1);
        Settings().SetDisableOsdShowMode(Settings().m_dwDisableOsdShowMode & ~0xFu);
        Commands().SetOsdShowState(3);
        InvalidateRect(window, nullptr, FALSE);
        UpdateOsdScreen(0);
    } else {
        Modes().AddMode(CAMMODE_ZOOMBAR_PAINT);
        const int x = m_ptZoomBar.x, y = m_ptZoomBar.y;
        RECT bar = Settings().m_nOsdComponentRotation == 0 ? RECT{x + 3, y + 3, x + 27, y + 197}
                                                           : RECT{x + 3, y + 3, x + 197, y + 27};
        // Into window coordinates, which the paint turns back for angles 2 and 3 only: at 180
        // degrees it reads the area as it is, so turning it there would repaint the wrong place.
        const LONG angle = Modes().m_nOSAngle;
        if (angle == 2 || angle == 3) CamGFunc::RotateRectBySize(kLayoutWidth, kLayoutHeight, bar, angle);
        InvalidateRect(window, &bar, FALSE);
        Commands().SetDuringUpdateOsd(0);
        UpdateWindow(window);
        Modes().RemoveMode(CAMMODE_ZOOMBAR_PAINT);
    }
    Log(u"\"[Dir-IR] : Zoom UI time :%d\"", static_cast<int>(GetTickCount() - start));
}
