// The GPS-photo kind's receiver on the window thread: start-up (timer 144) with its wait box,
// poll (timer 145) with its indicator, and the close that every way out of the kind runs.
#include "app/gps.h"

#include <algorithm>
#include <cstdint>

#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/driver_connection.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_string.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;

namespace {

constexpr int IDC_OSD_GPS = 7018;
// With a refresh at this pace the wait text's dots go through 0, 1, 2 and 3 and start over after
// about 800 ms.
constexpr UINT kGpsInitMs = 200;
constexpr UINT kGpsPollMs = 1000;
constexpr UINT kIdleCheckMs = 5000;
// Below this much start-up left the wait text counts the seconds down.
constexpr LONG kCountDownFromMs = 11000;
// The wait box's own button style: one OK button.
constexpr UINT kStyleWait = 0x40;

// Without a window (before it is made, after it is gone) the caller's thread is the only one.
bool OnWindowThread(HWND window) {
    return !window || !IsWindow(window) || GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

}  // namespace

// Nothing is opened here. A timer is set and its first tick does the work, so the call returns at
// once. Calling it again restarts the same timer instead of adding another.
void CamGps::StartGPS() {
    if (Modes().m_bSuspendedByPower) {
        Log(u"[CZuCameraApp::StartGPS()] : Can't open gps");
        return;
    }
    if (Modes().CurrentMode() & CAMMODE_MENU) {
        Log(u"[CZuCameraApp::StartGPS() : Can not open GPS, on Menu setting]");
        return;
    }
    if (Settings().CurrentKind() != CAPTYPE_GPS_PHOTO) return;
    // The lost box's answer while the view is left: nothing is polled outside it.
    if (Modes().LeavingCameraView()) return;
    if (m_CameraGPS.HasFix()) {
        SetTimer(MainWindow().m_hWnd, kTimerGpsPoll, kGpsPollMs, nullptr);
    } else {
        SetTimer(MainWindow().m_hWnd, kTimerGpsInit, kGpsInitMs, nullptr);
    }
}

// Whether a fix is stored tells which timers are running, so the fix may be forgotten only at the
// end. The kind must still be GPS photo when this runs, also when it comes by the posted message:
// a caller that changes the kind has to close the GPS first.
void CamGps::CloseGPS(int reinitialise) {
    const HWND window = MainWindow().m_hWnd;
    if (!OnWindowThread(window)) {
        // The timers, the box and the driver are the window thread's.
        PostMessage(window, WM_CLOSE_GPS, static_cast<WPARAM>(reinitialise), 0);
        return;
    }
    if (Settings().CurrentKind() != CAPTYPE_GPS_PHOTO) return;
    if (!m_CameraGPS.HasFix()) {
        // The timers go before the box is answered, so that no further start-up tick can put the
        // wait box up again.
        KillTimer(window, kTimerIdleCheck);
        KillTimer(window, kTimerGpsInit);
        Log(u"[CZuCameraApp::CloseGPS()] : Close Message Box");
        CloseGpsWaitBox();
        if (reinitialise) {
            Log(u"[Dir-IR] : CloseGPS - Init camera : IsCameraView() : %d", Modes().IsCameraView() ? 1 : 0);
            // GpsInitTick closed the camera when it put up the wait box, so a caller that stays in
            // the camera view needs it opened again.
            DriverConnection().CameraInit();
        }
        Log(u"[CZuCameraApp::CloseGPS()] : After Close Message Box");
    } else {
        KillTimer(window, kTimerGpsPoll);
    }
    m_CameraGPS.Reset();
}

// It does not ask which box is up. The key takes the usual way through CamKeys::OnKeyDown, so it
// has no effect while the start menu window is open.
void CamGps::CloseGpsWaitBox() {
    if (Modes().CurrentMode() & CAMMODE_MSGBOX) Keys().OnKeyDown(VK_RETURN, 1, 0);
}

void CamGps::UpdateGpsWaitText() {
    // The difference is signed, because it goes below zero once the time has run out. With 60000
    // ms allowed and 49500 gone, 10500 are left, which is under the limit and shows as 10 seconds;
    // at 11000 there are still dots.
    const LONG remaining = static_cast<LONG>(Settings().m_dwGpsInitTime) -
                           static_cast<LONG>(TickDiff(Timers().m_dwGpsWaitStart, GetTickCount()));
    CamString text;
    text.LoadString(IDS_GPS_SEARCHING);
    if (remaining >= kCountDownFromMs) {
        for (DWORD i = 0; i < m_nGpsWaitDots % 4; ++i) text += u". ";
    } else {
        CamString format;
        format.LoadString(IDS_GPS_SECONDS_LEFT);
        const LONG seconds = std::max<LONG>(remaining, 0) / 1000;
        text += Format(format.CStr(), seconds, seconds).c_str();
    }
    if (CZuOSDManager* osd = Painting().m_pOsdMgr)
        osd->SendCommand(kMsgBoxBody, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text.CStr()));
    // The counter may overflow without a jump in the dots, since its range is a multiple of four.
    ++m_nGpsWaitDots;
}

void CamGps::SetGpsIconState(int frame) {
    if (CZuOSDManager* osd = Painting().m_pOsdMgr) osd->SendCommand(IDC_OSD_GPS, kOsdCmdSetFrame, 0, frame);
}

// The first tick with a working receiver puts up the box, closes the camera and notes the start
// time. Later ticks find the box up and check for a fix or the end of the time.
void CamGps::GpsInitTick() {
    // The timer keeps running meanwhile, so the start-up begins by itself once the storage
    // question is answered.
    if (!Timers().m_bStoragePromptDone) return;
    const HWND window = MainWindow().m_hWnd;
    Log(u"+++[Camera]+++ GPS initial");
    if (!m_CameraGPS.InitialGPS()) {
        if (!(Modes().CurrentMode() & CAMMODE_MSGBOX))
            MainWindow().ShowMessageBox(IDS_GPS_TITLE, IDS_GPS_CANNOT_OPEN, 0, nullptr, kStyleSingle, kMsgBoxCallerGpsFailed);
        KillTimer(window, kTimerGpsInit);
    } else {
        if (!(Modes().CurrentMode() & CAMMODE_MSGBOX)) {
            MainWindow().ShowMessageBox(IDS_GPS_TITLE, IDS_GPS_SEARCHING, 0, nullptr, kStyleWait, kMsgBoxCallerGpsWait);
            // The camera is not needed while the box waits.
            DriverConnection().CameraDeinit();
            SetTimer(window, kTimerIdleCheck, kIdleCheckMs, nullptr);
            Timers().SetGpsWaitStart(GetTickCount());
        }
        // Both a fix and a timeout end the wait by pressing Enter on the box.
        // CamKeys::OnMessageBoxAnswer then tells them apart by HasFix: with a fix it opens the
        // camera again, without one it changes to the photo kind.
        if (m_CameraGPS.HasFix() ||
            TickDiff(Timers().m_dwGpsWaitStart, GetTickCount()) > Settings().m_dwGpsInitTime) {
            Log(u"+++[Camera]+++ GPS initial successed");
            Keys().OnKeyDown(VK_RETURN, 1, 0);
        }
        // The answer may have taken the box away.
        if (Modes().CurrentMode() & CAMMODE_MSGBOX) UpdateGpsWaitText();
    }
    Log(u"---[Camera]--- GPS initial");
}

void CamGps::GpsPollTick() {
    Log(u"+++[Camera]+++ Get GPS Position data");
    bool storedNow = false;
    if (!m_CameraGPS.IsPositionValid(&storedNow)) {
        Log(u"+++[Camera]+++ Get GPS Position disconnect");
        // In review and in the menu a lost position is passed over and the poll goes on, so a
        // later tick outside them can still report it.
        if (!(Modes().CurrentMode() & (CAMMODE_REVIEW | CAMMODE_MENU))) {
            MainWindow().ShowMessageBox(IDS_CAM_CAPTION_GPS, IDS_GPS_LOST, 0, nullptr, kStyleYesNo, kMsgBoxCallerGpsLost);
            // With the fix forgotten, a yes to the box, which calls StartGPS, begins again with
            // the start-up and not with the poll.
            CloseGPS(1);
        }
    } else {
        SetGpsIconState(1);
    }
    Log(u"---[Camera]--- Get GPS Position data");
}

// The time is the receiver's UTC time, not the device's local time. When there is no fix, the
// caller's structure is left untouched.
bool CamGps::ExifPosition(ExifGpsPosition* position) const {
    GPS_POSITION fix{};
    if (!m_CameraGPS.GetPosition(&fix)) return false;
    *position = ExifGpsPosition{fix.stUTCTime.wYear,   fix.stUTCTime.wMonth,  fix.stUTCTime.wDay,
                                fix.stUTCTime.wHour,   fix.stUTCTime.wMinute, fix.stUTCTime.wSecond,
                                fix.dblLatitude,       fix.dblLongitude};
    return true;
}
