// The auto focus: its start, stop, reset and cancel with the focus indicator (control 7035), and
// what the camera key's half press and the driver's focus result do. The event thread only
// hands its events over (WM_FOCUS_EVENT), so everything here runs on the window thread, in the
// order the events came.
#include <cstdint>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "device/exports/camera_driver_api.h"
#include "display/osd_manager.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr DWORD kFocusBlinkMs = 250;
constexpr DWORD kFocusTimeoutMs = 10000;
constexpr DWORD kFocusWaitMs = 500;
// From a lock to the capture it allows, so the indicator is seen.
constexpr DWORD kLockToCaptureMs = 50;
// ShootOption: the half press focuses, or captures at once.
constexpr DWORD kShootFocusFirst = 0;
constexpr DWORD kShootAtOnce = 1;

}  // namespace

// The frame is set before the show command, so an indicator that was hidden does not come up with
// its last frame. Without an on-screen display nothing is sent, and the focus itself goes on.
void CamSettingCyclers::ShowFocusIndicator(int frame, bool shown) {
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    if (!osd) return;
    osd->SendCommand(IDC_OSD_FOCUS, kOsdCmdSetFrame, 0, frame);
    osd->SendCommand(IDC_OSD_FOCUS, kOsdCmdShow, shown ? 1 : 0, 0);
}

bool CamSettingCyclers::TouchFocusApplies() const {
    return SelectFocus().IsUsable();
}

// AF_FOCUSING goes in before the driver or the touch focus is asked for anything, because
// OnFocusResult drops a result that finds the bit missing. The focus is then started by one road
// or the other: through SelectFocus when touch focus is usable, else by the driver's focus
// property.
void CamSettingCyclers::StartAutoFocus() {
    MainWindow().AddFocusState(AF_FOCUSING);
    ShowFocusIndicator(kFocusFrameNone, true);
    const HWND window = MainWindow().m_hWnd;
    SetTimer(window, kTimerFocusBlink, kFocusBlinkMs, nullptr);
    SetTimer(window, kTimerFocusTimeout, kFocusTimeoutMs, nullptr);
    // A wait left over from an earlier lock must not run out in the middle of this new focus.
    KillTimer(window, kTimerFocusWait);
    if (TouchFocusApplies()) {
        SelectFocus().SendFocusWindow(1);
    } else {
        DWORD start = CAMERA_FOCUS_START;
        if (DriverConnection().m_pfnCameraSetProperty)
            DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_FOCUS, &start);
    }
    if (Sounds().ShutterSoundOn() && Sounds().PrepareShutterSound()) {
        Sounds().PlayResourceSound(kSoundFocusStart, kPlayAtOnce, 0);
    }
}

// Ends the two waits and tells the driver to stop, but leaves the blink timer and the AF_ bits as
// they are. The callers in these methods kill the blink timer before they come here.
void CamSettingCyclers::StopAutoFocus() {
    const HWND window = MainWindow().m_hWnd;
    KillTimer(window, kTimerFocusTimeout);
    KillTimer(window, kTimerFocusWait);
    DWORD stop = CAMERA_FOCUS_STOP;
    if (DriverConnection().m_pfnCameraSetProperty) DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_FOCUS, &stop);
    if (TouchFocusApplies()) SelectFocus().DrawFocusUI();
}

void CamSettingCyclers::ResetAutoFocus() {
    DWORD reset = CAMERA_FOCUS_RESET;
    if (DriverConnection().m_pfnCameraSetProperty) DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_FOCUS, &reset);
}

// Unlike the key's release in OnFocusEvent, this sends the driver a stop without a reset, and the
// next half press does nothing until AF_USABLE is set again.
void CamSettingCyclers::CancelAutoFocus() {
    // The usable bit goes too; the timers or the next preview bring it back.
    MainWindow().RemoveFocusState(AF_USABLE | AF_FOCUSING | AF_LOCK_A | AF_LOCK_B | AF_BUSY);
    KillTimer(MainWindow().m_hWnd, kTimerFocusBlink);
    ShowFocusIndicator(kFocusFrameNone, false);
    StopAutoFocus();
}

// State, mode and shoot option are read once at the top, so a case decides on how things stood
// when the event was taken up, even after its own calls have changed the bits.
void CamSettingCyclers::OnFocusEvent(int event) {
    const DWORD state = MainWindow().AutoFocusState();
    const DWORD mode = Modes().m_dwCurrentMode;
    const DWORD shoot = Settings().m_prefs.dwShootOption;
    const bool mainCamera = Modes().ActiveCamera() == 1;
    const HWND window = MainWindow().m_hWnd;
    const bool notInCall = CamMainWindow::IsNotInCall() != 0;
    switch (event) {
        case kFocusEventPressed: {
            Log(u"[Dir-IR](%d)Receive EVT_AF_PRESSED event 0x%x\n", GetTickCount(), state);
            // A second press during a running focus is ignored, so the timers and the driver are
            // not started twice.
            if ((state & AF_FOCUSING) || !mainCamera || Timers().m_hStartMenuWnd || !notInCall) return;
            // The half press counts as use of the camera and starts the suspend time afresh. A
            // suspend time of 0 or external power means there is no timer to restart.
            if ((mode & CAMMODE_PREVIEW) && Settings().m_dwSuspendTime && !Timers().m_bOnExternalPower) {
                KillTimer(window, kTimerSuspend);
                SetTimer(window, kTimerSuspend, Settings().m_dwSuspendTime, nullptr);
            }
            if ((state & AF_USABLE) && !(mode & (CAMMODE_SELFTIMER | CAMMODE_CONTROL_PANEL | CAMMODE_MENU)) &&
                Commands().m_nOsdShowState != 0) {
                if (shoot == kShootFocusFirst) {
                    // The net effect is AF_LOCK_B off and AF_BUSY on. That pair makes
                    // OnFocusResult show the result without posting a capture, since the key is
                    // only half down.
                    MainWindow().SetFocusState((MainWindow().AutoFocusState() & ~(AF_LOCK_B | AF_BUSY)) | AF_BUSY);
                    StartAutoFocus();
                } else if (shoot == kShootAtOnce) {
                    PostMessage(window, WM_COMMAND, IDC_CMD_CAPTURE, 0);
                } else {
                    return;
                }
            }
            // While recording, the same press is passed on as an Enter key, which
            // CamKeys::OnKeyDown takes as the order to stop the recording.
            if (shoot == kShootAtOnce && (mode & CAMMODE_RECORDING)) PostMessage(window, WM_KEYDOWN, VK_RETURN, 0);
            return;
        }
        case kFocusEventRelease:
            Log(u"[Dir-IR](%d)Receive EVT_AF_RELEASE event 0x%x\n", GetTickCount(), state);
            // A release undoes the focus of a half press, known by AF_BUSY. With AF_LOCK_B set the
            // focus is left running, so that its result can still lead to the capture.
            if (!(state & AF_LOCK_B) && (state & AF_BUSY) && mainCamera && (state & AF_USABLE) &&
                !(mode & (CAMMODE_SELFTIMER | CAMMODE_MENU))) {
                // AF_USABLE is kept here, so the next half press can focus again at once.
                MainWindow().RemoveFocusState(AF_FOCUSING | AF_LOCK_A | AF_LOCK_B | AF_BUSY);
                KillTimer(window, kTimerFocusBlink);
                ShowFocusIndicator(kFocusFrameNone, false);
                StopAutoFocus();
                ResetAutoFocus();
            }
            // The sport kind needs the Enter's release as well: CamKeys::OnKeyUp acts on it while
            // the kind is capturing or focusing.
            if (Settings().CurrentKind() == CAPTYPE_SPORT && shoot == kShootAtOnce)
                PostMessage(window, WM_KEYUP, VK_RETURN, 1);
            return;
        case kFocusEventLock:
        case kFocusEventFailed:
            OnFocusResult(event == kFocusEventLock);
            return;
        default:
            return;
    }
}

// Shows the result once, then decides whether a capture follows. With AF_BUSY alone (a half press)
// the indicator changes and nothing is taken; without AF_BUSY, or with AF_LOCK_B beside it, the
// capture is posted, and that holds for a failed focus too.
void CamSettingCyclers::OnFocusResult(bool locked) {
    const DWORD state = MainWindow().AutoFocusState();
    if (!(state & AF_USABLE)) return;
    // A result nobody waits for (the touch-focus spot moved in preview) takes no photo.
    if (!(state & AF_FOCUSING)) {
        MainWindow().RemoveFocusState(AF_LOCK_B);
        return;
    }
    const DWORD mode = Modes().m_dwCurrentMode;
    if (mode & (CAMMODE_SELFTIMER | CAMMODE_MENU)) {
        MainWindow().RemoveFocusState(AF_LOCK_B);
        return;
    }
    const HWND window = MainWindow().m_hWnd;
    bool soundPlayed = false;
    // AF_LOCK_A marks the result as shown. A further result in the same run skips the indicator
    // and the sound but can still reach the capture below.
    if (!(state & AF_LOCK_A) && (state & AF_FOCUSING) && Modes().ActiveCamera() == 1 && !Timers().m_hStartMenuWnd) {
        MainWindow().AddFocusState(AF_LOCK_A);
        KillTimer(window, kTimerFocusBlink);
        ShowFocusIndicator(locked ? kFocusFrameLocked : kFocusFrameFailed, true);
        Log(u"[Dir-IR] : Show AF LOCK \n");
        // A lock's sound makes the capture below wait for it on the focus-wait timer instead.
        if (locked && Sounds().ShutterSoundOn() && Sounds().PrepareShutterSound()) {
            Sounds().PlayResourceSound(kSoundFocusLock, kPlayAtOnce, 0);
            soundPlayed = true;
        }
        // StopAutoFocus kills the focus-wait timer too, so it has to come before that timer is set
        // below. After a failure the timeout timer is left running.
        if (locked) StopAutoFocus();
    }
    // The bits are read again for AF_USABLE, while AF_BUSY and AF_LOCK_B are judged as they were
    // when the result came.
    const DWORD now = MainWindow().AutoFocusState();
    if ((!(state & AF_BUSY) || (state & AF_LOCK_B)) && (now & AF_USABLE)) {
        if (soundPlayed) {
            SetTimer(window, kTimerFocusWait, kFocusWaitMs, nullptr);
        } else {
            // This holds up the window thread itself; a failed focus goes on without the pause.
            if (locked) Sleep(kLockToCaptureMs);
            Log(locked ? u"[Dir-IR] : Has Focused and capture : 0x%x" : u"[Dir-IR] : Failed Has Focused and capture : 0x%x",
                MainWindow().AutoFocusState());
            PostMessage(window, WM_COMMAND, IDC_CMD_CAPTURE, 0);
        }
    }
    // The bit is used up by this result, so one request cannot bring a capture from a later result
    // as well.
    MainWindow().RemoveFocusState(AF_LOCK_B);
}
