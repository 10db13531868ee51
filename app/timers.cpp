// The main window's timers: what every tick does. Each timer is armed by the part of the
// program that owns its behaviour; a tick that waits for a state keeps its timer until then.
#include <algorithm>
#include <cstdint>

#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gps.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/system_glue.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "app/upload_agent.h"
#include "capture/start_record.h"
#include "display/osd_manager.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "recording/av_recorder.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Runs the work of the main window's timers: OnTimer picks one handler by id, and the handler
// reads the current modes and settings from the application object at every tick. System timers
// repeat until killed, so a handler meant to run once kills its own timer, and one whose condition
// is not met yet returns and is called again a period later. The countdown, the power state, the
// review start and the keep-alive time live in CamTimers between ticks. Several handlers depend on
// each other through shared flags: the return from the start menu, for one, waits until the burst
// cancel has marked the capture ready.
constexpr UINT kDisplayRetryMs = 125;
constexpr DWORD kMaxShownRecordMs = 359999000;  // 99:59:59
constexpr DWORD kKeepAliveMs = 30000;
// The silent key that tells the system the user is there.
constexpr BYTE kVkKeepAlive = 0xF1;
// A ten-second review outlasts the device's dimming unless the idle time is reset near 8 s.
constexpr DWORD kReviewIdleResetFrom = 8001;
// The window holds 250 millisecond values, 8001 to 8250, so the review timer has to tick at least
// that often to be sure to land in it.
constexpr DWORD kReviewIdleResetTo = 8250;

constexpr const WCHAR* kEnableShowRecbar = u"Software\\Orlix\\Camera\\General\\EnableShowRecbar";
constexpr const WCHAR* kInnerStoragePrompt = u"Software\\Orlix\\Camera\\General\\EnableNewPromptStr4InnerStorage";
constexpr const WCHAR* kStoragePlugInMsg = u"Software\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg";
constexpr const WCHAR* kContactChooserValue = u"SOFTWARE\\Orlix\\Camera\\Common\\ContactChooser";

// The value is set back to the fallback after a failed read, so whatever the call left in it is
// not used.
DWORD ReadMachineDword(const WCHAR* path, DWORD fallback) {
    DWORD value = fallback;
    if (!CamRegReadDword(path, &value, HKEY_LOCAL_MACHINE)) value = fallback;
    return value;
}

// Counts down one step per tick and takes the photo at 0. Starting from 2, the first tick shows 1
// and the second shows 0 and captures.
void SelfTimerTick(CZuCameraApp& app) {
    // A tick that arrives after the countdown has ended must not take the count below 0 or capture
    // a second time.
    if (app.Timers().m_nSelfTimerLeft == 0) return;
    --app.Timers().m_nSelfTimerLeft;
    app.Timers().SetSelfTimerText(CamString(Format(u"%d", app.Timers().m_nSelfTimerLeft).c_str()));
    if (CZuOSDManager* osd = app.Painting().m_pOsdMgr) {
        // The pointer goes to the text stored in CamTimers and not to a temporary, so it still
        // holds after this tick returns.
        osd->SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdSetText, 0,
                         reinterpret_cast<std::intptr_t>(app.Timers().m_strSelfTimerText.CStr()));
    }
    if (app.Sounds().ShutterSoundOn() && (app.Modes().m_dwCurrentMode & CAMMODE_SELFTIMER) &&
        app.Sounds().PrepareShutterSound()) {
        app.Sounds().PlaySelfTimerBeep(app.Timers().m_nSelfTimerLeft);
    }
    // The beep for 0 is stopped before the capture. The timer is killed before the capture button
    // is handled, so the countdown cannot fire again, while CAMMODE_SELFTIMER is still set during
    // that call and is removed after it.
    if (app.Timers().m_nSelfTimerLeft != 0) return;
    app.Sounds().StopSound();
    if (CZuOSDManager* osd = app.Painting().m_pOsdMgr) osd->SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdShow, 0, 0);
    KillTimer(app.MainWindow().m_hWnd, kTimerSelfTimer);
    app.Recording().OnCaptureButton();
    app.Modes().RemoveMode(CAMMODE_SELFTIMER);
}

// Keeps the system's own idle timers from running out while the camera is in front, and leaves the
// suspend to kTimerSuspend. That timer is stopped on external power and started again on battery.
void IdleCheckTick(CZuCameraApp& app) {
    if (!app.MainWindow().IsInFront()) return;
    SystemIdleTimerReset();
    SHIdleTimerReset();
    // A message box in the GPS photo mode leaves the suspend timer as it is, though the idle
    // timers have already been reset.
    if (app.Settings().CurrentKind() == CAPTYPE_GPS_PHOTO && (app.Modes().m_dwCurrentMode & CAMMODE_MSGBOX)) return;
    SYSTEM_POWER_STATUS_EX2 status{};
    const bool read = GetSystemPowerStatusEx2(&status, sizeof(status), TRUE) != 0;
    // Unknown power counts as battery: restarting the suspend at every failed check would keep
    // a suspend time longer than the check's period from ever running out.
    Log(read ? u"[Dir-IR] : ++ IDLE Detect Power state success" : u"[Dir-IR] : ++ IDLE Detect Power state failed");
    if (read && status.ACLineStatus == AC_LINE_ONLINE) {
        Log(u"[Dir-IR] :++ IDLE Have AC");
        // m_bOnExternalPower marks that the stop has been done, so it happens only on the change
        // to external power. A suspend time of 0 means there is no suspend timer to manage.
        if (app.Settings().m_dwSuspendTime && !app.Timers().m_bOnExternalPower) {
            KillTimer(app.MainWindow().m_hWnd, kTimerSuspend);
            app.Timers().SetOnExternalPower(1);
        }
        return;
    }
    if (read) Log(u"[Dir-IR] : ++ IDLE No AC");
    // Restarts only on the change from external power to battery. Without the flag, each check
    // would start the suspend time from the beginning.
    if (app.Settings().m_dwSuspendTime && app.Timers().m_bOnExternalPower) {
        KillTimer(app.MainWindow().m_hWnd, kTimerSuspend);
        // A running recording must not be cut off by the suspend, so the timer is stopped but not
        // armed again here.
        if (!(app.Modes().m_dwCurrentMode & CAMMODE_RECORDING)) {
            SetTimer(app.MainWindow().m_hWnd, kTimerSuspend, app.Settings().m_dwSuspendTime, nullptr);
        }
        app.Timers().SetOnExternalPower(0);
    }
}

// Looks for the flag that says the screen controls ran out of memory. The timer is killed first
// and armed again only when no box was shown, so a second box cannot be stacked on the first.
void DisplayRetryTick(CZuCameraApp& app) {
    const bool osdNoMemory = (app.Modes().m_dwStateFlags & STATE_OSD_NO_MEMORY) != 0;
    Log(u"[Dir-IR]: +++ Display err event : CurrentMode() : %x, m_hWnd: %d, IsOsdMemEmpty(): %d",
        static_cast<DWORD>(app.Modes().m_dwCurrentMode),
        static_cast<int>(reinterpret_cast<std::intptr_t>(app.MainWindow().m_hWnd)), osdNoMemory ? 1 : 0);
    KillTimer(app.MainWindow().m_hWnd, kTimerDisplayRetry);
    if (IsWindow(app.MainWindow().m_hWnd) && osdNoMemory) {
        // Answering the box closes the camera.
        app.Commands().SetMsgBoxAction(kMsgBoxCloseCamera);
        app.MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_NO_OSD_MEMORY, 0, nullptr);
    } else {
        SetTimer(app.MainWindow().m_hWnd, kTimerDisplayRetry, kDisplayRetryMs, nullptr);
    }
    Log(u"[Dir-IR]: ---Display err event");
}

// Updates the recording indicator and time, stops the recording at its limit and keeps the system
// awake. The keep-alive part at the end runs even when there is no recorder yet.
void RecordTick(CZuCameraApp& app) {
    if (app.Modes().m_dwOptions & OPT_POWER_KEY_RELEASED) return;
    // The indicator is drawn on every other tick.
    const bool indicatorShown = app.Recording().m_bRecBlinkOn == 0;
    // The state to draw was taken before this flip: a flag of 0 draws the indicator now and
    // becomes 1, so the next tick leaves it out.
    app.Recording().SetRecBlinkOn(app.Recording().m_bRecBlinkOn ^ 1);
    if (!app.Recording().m_pRecorder) app.Timers().DrawRecordTick(indicatorShown, false, 0);
    if (app.Recording().m_pRecorder) {
        DWORD elapsed = app.Recording().m_pRecorder->GetElapsedTime();
        // The setting is read at each tick, so a change takes effect during a recording. Unless it
        // is 1, the time is capped at what the hours display can show; with 1 it is capped at the
        // remaining recording time.
        if (ReadMachineDword(kEnableShowRecbar, 0) != 1) {
            elapsed = std::min(elapsed, kMaxShownRecordMs);
        } else {
            // The multiplication is done in 64 bits because more than 4294967 seconds would
            // overflow 32 bits as milliseconds. The smaller of the two values always fits back
            // into a DWORD, since elapsed is one.
            const std::uint64_t total = std::uint64_t{app.Estimates().m_dwRemainRecordSec} * 1000;
            elapsed = static_cast<DWORD>(std::min<std::uint64_t>(elapsed, total));
        }
        app.Timers().DrawRecordTick(indicatorShown, true, elapsed);
        const CaptureProfile* profile = app.Settings().CurrentProfile();
        // The limit counts only when both low flag bits are set. dwRecLimitSize is used as
        // seconds: 30 stops the recording once 30000 ms have passed. The stop is posted and not
        // called, so it runs after this tick has finished.
        if (profile && (profile->dwLimitFlags & 0x3) == 0x3 &&
            std::uint64_t{profile->dwRecLimitSize} * 1000 <= elapsed) {
            PostMessage(app.MainWindow().m_hWnd, WM_COMMAND, IDC_CMD_STOPCAPTURE, 0);
            Log(u"RecordTime = %lu, %lu", elapsed, profile->dwRecLimitSize);
        }
    }
    const DWORD now = GetTickCount();
    // The key is sent when more than 30 seconds have passed since the last one, and the time is
    // stored at once so that the following ticks stay quiet.
    if (TickDiff(app.Timers().m_dwLastKeepAlive, now) > kKeepAliveMs) {
        app.Timers().SetLastKeepAlive(now);
        keybd_event(kVkKeepAlive, 0, KEYEVENTF_SILENT, 0);
    }
}

// Measures the review from its start time and not by counting ticks, so late ticks do not lengthen
// it by their number. With a review time of 3000, the first tick at 3001 ms or later leaves the
// review.
void ReviewTick(CZuCameraApp& app) {
    const DWORD shown = TickDiff(app.Timers().m_dwReviewStart, GetTickCount());
    Log(u"REVIEW_DURATION_EVENT, %d, %d", shown, app.Settings().m_dwReviewTime);
    // Only the key's release is sent here, unlike the press sent while recording.
    if (shown >= kReviewIdleResetFrom && shown <= kReviewIdleResetTo) {
        keybd_event(kVkKeepAlive, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
        Log(u"[Camera-App] Review Duration Reset Idle, %d, %d", shown, app.Settings().m_dwReviewTime);
    }
    if (shown > app.Settings().m_dwReviewTime) app.Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
}

// Hides the controls once and kills its timer. The show state and the setting are changed before
// UpdateOsdScreen, so that the redraw already works with the hidden state.
void OsdAutoHideTick(CZuCameraApp& app) {
    // Not while something on the screen still needs the controls; the timer fires again.
    if (app.Modes().m_dwCurrentMode & (CAMMODE_SELFTIMER | CAMMODE_MSGBOX | CAMMODE_MENU | CAMMODE_CONTROL_PANEL))
        return;
    if (app.Commands().m_nOsdShowState == 0) InvalidateRect(app.MainWindow().m_hWnd, nullptr, FALSE);
    app.Commands().SetOsdTapShown(0);
    // Replaces the low four bits with 1 and keeps the rest: 0x32 becomes 0x31.
    app.Settings().SetDisableOsdShowMode((app.Settings().m_dwDisableOsdShowMode & ~0xFu) | 1);
    KillTimer(app.MainWindow().m_hWnd, kTimerOsdAutoHide);
    app.Commands().SetOsdShowState(2);
    if (app.SelectFocus().IsUsable()) app.SelectFocus().SetClipRect(CamRect(10, 10, 470, 630));
    app.OsdScreen().UpdateOsdScreen(0);
}

// Closes what is open on the screen, marks the camera suspended, draws that state and only then
// leaves the camera view. The order matters because the closing commands and the redraw depend on
// the current mode.
void SuspendTick(CZuCameraApp& app) {
    Log(u"   Enter Suspend mode");
    app.MainWindow().RemoveFocusState(AF_USABLE);
    // The start menu is cancelled only if one was noted earlier; the window is looked up again
    // because it may have closed since.
    if (app.Timers().m_hStartMenuWnd) {
        if (const HWND startMenu = FindWindow(u"MNU", nullptr)) PostMessage(startMenu, WM_CANCELMODE, 0, 0);
    }
    if (app.Modes().m_dwCurrentMode & CAMMODE_MENU) {
        // Closing it must not bring the controls back.
        app.Commands().SetShowOsdOnMenuClose(0);
        app.Commands().OnCommand(IDC_CMD_CLOSE_MENU, 0);
        app.Commands().SetShowOsdOnMenuClose(1);
    }
    if (app.Commands().m_pControlPanel) app.ControlPanels().CloseOpenPanel(false);
    // The mode is set before LeaveCurrentMode and the redraw, so both run with the suspended state
    // known.
    app.Modes().AddMode(CAMMODE_SUSPENDED);
    // The storage check is marked as done and its timer stopped, so it cannot put up a question
    // during the suspend.
    app.Timers().SetStorageChecked(1);
    KillTimer(app.MainWindow().m_hWnd, kTimerStorageCheck);
    app.Modes().LeaveCurrentMode();
    InvalidateRect(app.MainWindow().m_hWnd, nullptr, FALSE);
    app.OsdScreen().UpdateOsdScreen(0);
    // Copying straight to the frame buffer is done only while the camera is the foreground window,
    // or it would draw over another program.
    if (GetForegroundWindow() == app.MainWindow().m_hWnd) app.Painting().CopyOsdToFrameBuffer();
    app.Modes().ExitCameraView();
    KillTimer(app.MainWindow().m_hWnd, kTimerSuspend);
}

// Brings the camera back after the start menu has closed. It waits until the menu window is gone
// and the capture is ready, then resumes according to the mode the camera was in.
void DetectStartMenuTick(CZuCameraApp& app) {
    // A cancelled burst still finishing holds the return too (timer 148).
    if (FindWindow(u"MNU", nullptr) || !app.StillRoad().m_bCaptureReady) return;
    Log(u"DETECT_START_MENU_EVENT");
    app.Timers().SetStartMenuWnd(nullptr);
    KillTimer(app.MainWindow().m_hWnd, kTimerDetectStartMenu);
    // The timer and the noted menu window are already cleared at this point, so if the camera is
    // not active nothing is resumed and no further tick follows.
    if (!app.Keys().IsActivate()) return;
    app.Timers().SetAfterStartMenu(1);
    // The overlay is created before the branches below, since they bring back a picture on the
    // screen.
    app.Painting().m_MDPDisplay.CreateOverlay(app.MainWindow().m_hWnd, false);
    const DWORD mode = app.Modes().m_dwCurrentMode;
    // The first match wins. A review is shown again with its frame, and a box or a suspend only
    // needs its controls copied back. GPS photo comes before the idle test, so that mode starts
    // its GPS instead of a preview.
    if (mode & CAMMODE_REVIEW) {
        app.Review().Switch2Review(FALSE, app.Review().m_pReviewFrame, 0);
    } else if (mode & (CAMMODE_MSGBOX | CAMMODE_SUSPENDED)) {
        app.Painting().CopyOsdToFrameBuffer();
    } else if (app.Settings().CurrentKind() == CAPTYPE_GPS_PHOTO) {
        app.Gps().StartGPS();
    } else if (!(mode & CAMMODE_IDLE)) {
        // A preview that is still running needs only a fresh focus: it is cancelled, reset and
        // marked usable again. The idle state below has no preview and enters it anew.
        if (mode & CAMMODE_PREVIEW) {
            app.SettingCyclers().CancelAutoFocus();
            app.SettingCyclers().ResetAutoFocus();
            app.MainWindow().AddFocusState(AF_USABLE);
        }
    } else {
        app.Modes().ReEnterPreview(1, 1);
        app.OsdScreen().UpdateOsdScreen(0);
    }
}

// Looks once for storage cards and may ask which storage to use. While the camera is busy or
// focusing it returns with the timer still running, so the question waits for a quiet moment.
void StorageCheckTick(CZuCameraApp& app) {
    const DWORD mode = app.Modes().m_dwCurrentMode;
    if (mode & (CAMMODE_REVIEW | CAMMODE_MENU | CAMMODE_SELFTIMER | CAMMODE_RECORDING | CAMMODE_SUSPENDED)) return;
    if (app.MainWindow().AutoFocusState() & (AF_FOCUSING | AF_LOCK_A | AF_LOCK_B)) return;
    // The prompt is taken as done from the start and set back to 0 only if a box was really shown,
    // so the paths without a question need no extra step.
    app.Timers().SetStoragePromptDone(1);
    KillTimer(app.MainWindow().m_hWnd, kTimerStorageCheck);
    // In the IPC mode the cards are neither listed nor asked about; the check still ends as done.
    if (!(mode & CAMMODE_IPC)) {
        app.Storage().m_storageList.Enumerate();
        // The list always counts the first storage, so a card is present only from the second
        // entry on.
        const bool cards = app.Storage().m_storageList.Count() > 1;
        const DWORD innerPrompt = ReadMachineDword(kInnerStoragePrompt, 0);
        const DWORD plugInMsg = ReadMachineDword(kStoragePlugInMsg, 0);
        // Either low bit allows the question. With bit 0x2 the value is replaced by 4, and since 4
        // & 3 is 0 this test fails the next time; with bit 0x1 alone the value is kept and the
        // question comes back at the next start.
        if (cards && (plugInMsg & 0x3)) {
            // Asked once: the next start does not ask again.
            if (plugInMsg & 0x2) CamRegWriteDword(kStoragePlugInMsg, 4, HKEY_LOCAL_MACHINE);
            // Done once the box is answered.
            if (app.MainWindow().AskForStorage(innerPrompt != 0, (plugInMsg & 0x2) != 0))
                app.Timers().SetStoragePromptDone(0);
        }
        app.Settings().EditPrefs().dwWordC = CamSetBits(app.Settings().m_prefs.dwWordC, 0, 1, cards ? 1 : 0);
    }
    app.Timers().SetStorageChecked(1);
}

// Shows the driver's frame rate for as long as the rate flag is set, and ends its own timer once
// the flag is gone. A driver without the property function gives a shown rate of 0.
void DriverPropertyTick(CZuCameraApp& app) {
    if (!(app.DriverConnection().m_dwFrameFlags & capture::FRAME_FLAG_RATE_INFO)) {
        KillTimer(app.MainWindow().m_hWnd, kTimerDriverProperty);
        return;
    }
    DWORD frameRate = 0;
    if (app.DriverConnection().m_pfnCameraGetProperty)
        app.DriverConnection().m_pfnCameraGetProperty(CAMERA_PROPERTY_FRAME_RATE, &frameRate);
    app.Recording().DrawFPS(frameRate);
}

// Waits for the contact chooser to appear and publishes its window handle in the registry. Until
// then it returns with the timer running.
void ContactChooserTick(CZuCameraApp& app) {
    const HWND chooser = FindWindow(u"MSContactChooser", nullptr);
    if (!chooser) return;
    DWORD process = 0;
    GetWindowThreadProcessId(chooser, &process);
    // Another program may have a window of the same class open, so only one that belongs to this
    // process is published.
    if (process != GetCurrentProcessId()) return;
    // Another program finds the chooser by this value.
    CamRegWriteDword(kContactChooserValue, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(chooser)),
                     HKEY_LOCAL_MACHINE);
    KillTimer(app.MainWindow().m_hWnd, kTimerContactChooser);
}

// Finishes a cancelled burst. The capture threads are waited for before the mode is left and the
// save buffer is prepared again, because they may still be using that buffer.
void BurstCancelTick(CZuCameraApp& app) {
    // A callback is still counting the shots on the driver's thread.
    if (app.Timers().m_bShotCounterBusy) return;
    app.StillRoad().WaitCaptureThreads(1);
    app.Modes().LeaveCurrentMode();
    if (app.Settings().CurrentKind() == CAPTYPE_SPORT) app.MemoryPlan().PrepareBuffer(0, CamMemoryPlan::BUF_SAVE);
    KillTimer(app.MainWindow().m_hWnd, kTimerBurstCancel);
    // Set last, as DetectStartMenuTick takes this flag as the sign that the burst has finished.
    app.StillRoad().SetCaptureReady(1);
}

// Works over two ticks or more: a window of the wrong size is moved and the timer kept, and a
// later tick that finds the size right makes it full screen and kills the timer. After a change
// from 480 x 640 to 640 x 480, the first tick resizes and the next one finishes.
void FullScreenTick(CZuCameraApp& app) {
    if (!IsWindow(app.MainWindow().m_hWnd) || !app.Modes().IsCameraView() || !app.MainWindow().IsInFront()) return;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    RECT rect{};
    GetWindowRect(app.MainWindow().m_hWnd, &rect);
    if (rect.right - rect.left == width && rect.bottom - rect.top == height) {
        CamGFunc::SetFullScreen(app.MainWindow().m_hWnd);
        KillTimer(app.MainWindow().m_hWnd, kTimerFullScreen);
        return;
    }
    MoveWindow(app.MainWindow().m_hWnd, 0, 0, width, height, FALSE);
}

// Repeats the zoom by posting an arrow key, so it takes the same path as a real key press. Leaving
// the preview ends the repeat at the next tick.
void ZoomRepeatTick(CZuCameraApp& app, bool zoomIn) {
    const DWORD mode = app.Modes().m_dwCurrentMode;
    Log(zoomIn ? u"[Dir-IR] : Smooth zoom in. 0x%x" : u"[Dir-IR] : Smooth zoom out. 0x%x", mode);
    if (!(mode & CAMMODE_PREVIEW)) {
        KillTimer(app.MainWindow().m_hWnd, zoomIn ? kTimerZoomIn : kTimerZoomOut);
        return;
    }
    // The arrow is remapped for the screen angle and the controls' rotation, so that it still
    // means zoom in or out when the device is turned.
    const UINT key = CamKeys::RemapArrowKey(zoomIn ? VK_UP : VK_DOWN, app.Modes().m_nOSAngle,
                                            app.Settings().m_nOsdComponentRotation);
    PostMessage(app.MainWindow().m_hWnd, WM_KEYDOWN, key, 0);
}

// Flips the focus mark at each tick and does not stop by itself. The flag changes even without a
// screen manager, so the rhythm is kept.
void FocusBlinkTick(CZuCameraApp& app) {
    app.Timers().m_bFocusBlinkOn ^= 1;
    if (CZuOSDManager* osd = app.Painting().m_pOsdMgr) {
        osd->SendCommand(IDC_OSD_FOCUS, kOsdCmdShow, static_cast<int>(app.Timers().m_bFocusBlinkOn), 0);
    }
}

// Holds a key release until the burst is really running. If the tick comes before the capture has
// started, the timer stays and the release is passed on later.
void SportReleaseTick(CZuCameraApp& app) {
    Log(u"[Dir-IR] : ++++++++ Delay stop capture burst timer+++++++++++++");
    const DWORD mode = app.Modes().m_dwCurrentMode;
    const bool sportRuns =
        (mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW) && app.Settings().CurrentKind() == CAPTYPE_SPORT;
    if (!sportRuns) return;
    KillTimer(app.MainWindow().m_hWnd, kTimerSportRelease);
    app.Modes().SetSportKeyReleased(1);
}

// Runs once. It only signals the failure and changes no focus state here.
void FocusTimeoutTick(CZuCameraApp& app) {
    Log(u"[Dir-IR] : Auto focus timeout : AutoFocusState() : 0x%x", app.MainWindow().AutoFocusState());
    KillTimer(app.MainWindow().m_hWnd, kTimerFocusTimeout);
    // The event thread takes the focus as failed.
    if (app.MainWindow().m_hAfFailedEvent) SetEvent(app.MainWindow().m_hAfFailedEvent);
}

// Captures when the wait for the focus is over, whatever the focus state is; the state is only
// logged.
void FocusWaitTick(CZuCameraApp& app) {
    Log(u"[Dir-IR] : Auto focus WAIT timeout : AutoFocusState() : 0x%x", app.MainWindow().AutoFocusState());
    KillTimer(app.MainWindow().m_hWnd, kTimerFocusWait);
    app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
}

// Closes a message box by itself after its time. The timer is killed before the mode is tested,
// because the box may have been answered already and there is then nothing more to do.
void CloseBoxTick(CZuCameraApp& app) {
    KillTimer(app.MainWindow().m_hWnd, kTimerCloseBox);
    if (!(app.Modes().m_dwCurrentMode & CAMMODE_MSGBOX)) return;
    if (app.Commands().m_nDuringUpdateOsd) {
        if (app.Commands().m_pMsgBox) app.Commands().m_pMsgBox->Hide();
        InvalidateRect(app.MainWindow().m_hWnd, nullptr, FALSE);
    }
    app.Commands().SetDuringUpdateOsd(0);
    // The box mode is removed before the command, so that leaving the review does not run with a
    // box still marked as open.
    app.Modes().RemoveMode(CAMMODE_MSGBOX);
    app.Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
}

}  // namespace

// Called with the id of the timer that fired. An id without a case is ignored, and the result is 0
// either way.
LRESULT CamTimers::OnTimer(UINT id) {
    switch (id) {
        case kTimerSelfTimer: SelfTimerTick(App()); break;
        case kTimerIdleCheck: IdleCheckTick(App()); break;
        case kTimerDisplayRetry: DisplayRetryTick(App()); break;
        case kTimerRecordTick: RecordTick(App()); break;
        case kTimerReviewDuration: ReviewTick(App()); break;
        case kTimerOsdAutoHide: OsdAutoHideTick(App()); break;
        case kTimerSuspend: SuspendTick(App()); break;
        case kTimerDetectStartMenu: DetectStartMenuTick(App()); break;
        case kTimerStorageCheck: StorageCheckTick(App()); break;
        case kTimerDriverProperty: DriverPropertyTick(App()); break;
        case kTimerControlPanel: ControlPanels().CloseOpenPanel(true); break;
        case kTimerContactChooser: ContactChooserTick(App()); break;
        case kTimerBurstCancel: BurstCancelTick(App()); break;
        case kTimerFullScreen: FullScreenTick(App()); break;
        case kTimerZoomIn: ZoomRepeatTick(App(), true); break;
        case kTimerZoomOut: ZoomRepeatTick(App(), false); break;
        case kTimerFocusBlink: FocusBlinkTick(App()); break;
        case kTimerSportRelease: SportReleaseTick(App()); break;
        case kTimerFocusTimeout: FocusTimeoutTick(App()); break;
        case kTimerFocusWait: FocusWaitTick(App()); break;
        case kTimerCloseBox: CloseBoxTick(App()); break;
        case kTimerMenuScroll:
            // The scrolling ends when the menu has closed or when its tick reports 0. The null
            // test comes first, since the menu can go away between two ticks.
            if (!Commands().m_pMenu || Commands().m_pMenu->ScrollTick() == 0) KillTimer(MainWindow().m_hWnd, kTimerMenuScroll);
            break;
        case kTimerIpcIdle: UploadAgent().UploaderTick(); break;
        case kTimerGpsInit: Gps().GpsInitTick(); break;
        case kTimerGpsPoll: Gps().GpsPollTick(); break;
        case kTimerFocusLayout: SelectFocus().OnAnimTimer(); break;
        default: break;
    }
    return 0;
}
