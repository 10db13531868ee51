// The capture key: its gates, then the still capture of the current kind or a recording.
// Window thread only.
#include <cstdint>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/panorama.h"
#include "app/picture_theme.h"
#include "app/recording.h"
#include "app/select_focus.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "display/osd_manager.h"
#include "foundation/cam_exception.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Takes one press of the capture key from the live preview to a running capture. OnCaptureButton
// goes through a chain of gates in order: start-up state, mode, kind, free space, memory and
// self-timer; a refusal returns early. Past the gates it leaves the preview, clears the focus
// marks, and starts either the still capture of the profile's kind or a recording. The mode word
// is shared with the methods it calls, so it is read again after steps that may change it.
constexpr DWORD kAfAllBusy = AF_FOCUSING | AF_LOCK_A | AF_LOCK_B | AF_BUSY;

bool IsVideoProfile(const CaptureProfile* profile) { return profile && (profile->dwProperty & PROP_VIDEO); }

void HideFocusIndicator(CZuCameraApp& app) {
    if (CZuOSDManager* osd = app.Painting().m_pOsdMgr) osd->SendCommand(IDC_OSD_FOCUS, kOsdCmdShow, 0, 0);
}

}  // namespace

// Space, memory and the self-timer are judged before LeaveCurrentMode, so a press they stop has
// not yet torn the preview down. Failures in the guarded block near the end come after it and have
// to bring the preview back through ReEnterPreview.
void CamRecording::OnCaptureButton() {
    Log(u"  +OnCaptureButton()");
    const CaptureProfile* profile = Settings().CurrentProfile();
    const bool video = IsVideoProfile(profile);
    const bool still = profile && profile->IsStill();
    const DWORD kind = profile ? profile->Kind() : 0xFF;

    // 1. The cap-key delay holds stills only.
    if ((Modes().m_dwOptions & OPT_CAPKEY_DELAY) && !video) {
        // The unsigned difference stays right when the tick count wraps. With a delay of 500 ms
        // and a preview 200 ms old, the window thread sleeps 300 ms; from 500 ms on it does not
        // sleep.
        const DWORD since = GetTickCount() - Modes().m_dwPreviewStartTick;
        if (since < Settings().m_dwCapKeyDelayTime) Sleep(Settings().m_dwCapKeyDelayTime - since);
    }
    // 2.
    if (Timers().m_bAfterStartMenu) return;
    // An unchecked card is logged, not refused: the capture goes on.
    if (!Timers().m_bStorageChecked) Log(u"[Dir-IR] : Capture flow, not detecting storage card yet");
    // 3.
    const DWORD mode = Modes().m_dwCurrentMode;
    if (!(mode & CAMMODE_PREVIEW) || !Modes().IsCameraView()) {
        Log(u"+++[Camera] OnCapturebutton(), CurrentMode(): %d, IsCameraView():%d, IsFirstFrameReady():%d", mode,
            Modes().IsCameraView() ? 1 : 0, (Modes().m_dwStateFlags & STATE_FIRST_FRAME) ? 1 : 0);
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // A missing profile carries kind 0xFF and is turned away here, which is why the code below
    // uses `profile` without a null check.
    if (kind > CAPTYPE_VIDEO_SHARE) {
        Log(u"    !MIN_MAX_CAPTURE_MODE");
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // 4.
    StillRoad().WaitCaptureThreads(0);
    Storage().SaveNextFileName();

    const bool serving = (mode & CAMMODE_IPC) != 0;
    const auto setEndReason = [this](DWORD reason) {
        Modes().SetStateField(STATE_IPC_END_REASON_SHIFT, 4, reason);
    };
    // A refused capture's box; during a capture request its answer ends the request.
    const auto refuse = [&](UINT textId, UINT detailId) {
        if (serving) setEndReason(1);
        Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
        MainWindow().ShowErrorBox(IDS_CAM_CAPTION, textId, detailId, nullptr);
        // Replaces the action set before the box was shown, so a served request ends instead of
        // going back to the camera.
        if (serving) Commands().SetMsgBoxAction(kMsgBoxEndRequest);
    };
    // 5. Free space.
    if (profile->dwProperty & PROP_CHECK_SPACE) {
        // Each count matters to its own sort of profile: a full card for stills does not stop a
        // recording that still has seconds left.
        if ((still && Estimates().m_dwRemainShots == 0) || (video && Estimates().m_dwRemainRecordSec == 0)) {
            Log(u"Disk Full");
            MainWindow().RemoveFocusState(kAfAllBusy);
            KillTimer(MainWindow().m_hWnd, kTimerFocusBlink);
            HideFocusIndicator(App());
            refuse(still ? 30020 : 30021, 46022);
            Log(u"  -OnCaptureButton()");
            return;
        }
        // Clears a reason left by an earlier refusal, whether or not a request is being served.
        setEndReason(0);
    }
    // 6. Memory for a recording.
    if (video) {
        MEMORYSTATUS memory{};
        GlobalMemoryStatus(&memory);
        // Free physical memory exactly at the limit still records.
        if (memory.dwAvailPhys < Settings().m_dwRecMemLimit) {
            refuse(30021, 46040);
            Log(u"  -OnCaptureButton()");
            return;
        }
    }
    // 8. Self-timer.
    const DWORD selfTimer = CamBits(Modes().m_dwSelfTimer, 2, 2);
    // The choice sits in bits 2 and 3 of the word: 4 gives 1, a two-second delay; 8 gives 2, a
    // ten-second one.
    if ((profile->dwProperty & PROP_SELFTIMER) && selfTimer != 0) {
        // The first pass starts the countdown and returns without capturing. A call made with
        // CAMMODE_SELFTIMER already set skips this block and goes on to the capture.
        if (!(Modes().m_dwCurrentMode & CAMMODE_SELFTIMER)) {
            Log(u"[Dir-IR] : +++OnCapturebutton Focus SelfTime is on+++ AutoFocusState() : 0x%x",
                MainWindow().AutoFocusState());
            MainWindow().RemoveFocusState((AF_FOCUSING | AF_LOCK_A | AF_BUSY));
            KillTimer(MainWindow().m_hWnd, kTimerFocusBlink);
            HideFocusIndicator(App());
            Log(u"[Dir-IR] : ----OnCapturebutton Focus SelfTime is on----- AutoFocusState() : 0x%x",
                MainWindow().AutoFocusState());
            Modes().AddMode(CAMMODE_SELFTIMER);
            Modes().RemoveState(STATE_FAST_BEEP);
            SetTimer(MainWindow().m_hWnd, kTimerSelfTimer, 1000, nullptr);
            m_dwSelfTimerStart = GetTickCount();
            // The count shown is whatever m_nSelfTimerLeft already holds; this method refills it
            // on the pass that captures, not here.
            Timers().SetSelfTimerText(CamString(Format(u"%d", static_cast<int>(Timers().m_nSelfTimerLeft)).c_str()));
            if (CZuOSDManager* osd = Painting().m_pOsdMgr) {
                // The pointer leads into the string Timers keeps, not into the formatted
                // temporary, which is gone by now.
                osd->SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdSetText, 0,
                                 reinterpret_cast<std::intptr_t>(Timers().m_strSelfTimerText.CStr()));
                osd->SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdShow, 1, 0);
            }
            if (Sounds().ShutterSoundOn() && Sounds().PrepareShutterSound()) {
                Sounds().PlaySelfTimerBeep(Timers().m_nSelfTimerLeft);
            }
            Log(u"  -OnCaptureButton()");
            return;
        }
        // Refills the count for the next countdown, as this one is over.
        Timers().SetSelfTimerLeft(selfTimer == 1 ? 2 : 10);
    }
    // 9.
    if (!(Modes().m_dwCurrentMode & CAMMODE_PREVIEW)) {
        // The mode was read afresh for this test, after the wait for the capture threads, and
        // unlike the first mode check this one also restores the preview.
        MessageBeep(0xFFFFFFFF);
        Modes().ReEnterPreview(1, 1);
        Log(u"  -OnCaptureButton()");
        return;
    }
    // 10.
    if (Commands().m_bOsdTapShown && (video || IsSequenceKind(kind))) {
        // The handler is called directly, so its work is done before the capture starts and not at
        // some later timer message. The flag is tested again below because the handler may have
        // changed it.
        Timers().OnTimer(136);
        Sleep(200);
    }
    if (Commands().m_bOsdTapShown) {
        Commands().SetOsdTapShown(0);
        Settings().SetDisableOsdShowMode(1);
        KillTimer(MainWindow().m_hWnd, kTimerOsdAutoHide);
        Commands().SetOsdShowState(2);
        SelectFocus().SetClipRect(CamRect(10, 10, 470, 630));
    }
    // 11. The focus mark goes with the preview, in one repaint.
    if (SelectFocus().IsUsable()) Commands().SetDuringUpdateOsd(1);
    // The flag raised just before has to stay up while the preview is left, and is lowered before
    // the frame is invalidated: InvalidateRect merely marks the area, and the paint that follows
    // must find the flag down.
    Modes().LeaveCurrentMode();
    if (Commands().m_nDuringUpdateOsd) {
        Commands().SetDuringUpdateOsd(0);
        InvalidateRect(MainWindow().m_hWnd, &SelectFocus().m_rcFocusFrame, FALSE);
    }
    // 12.
    Log(u"[Dir-IR] : +++OnCaptureButton : AutoFocusState() : 0x%x +++", MainWindow().AutoFocusState());
    // AF_LOCK_B and AF_BUSY are not in this mask, so they outlast this step, whereas the disk-full
    // refusal clears them too.
    MainWindow().RemoveFocusState((AF_FOCUSING | AF_LOCK_A));
    KillTimer(MainWindow().m_hWnd, kTimerFocusBlink);
    HideFocusIndicator(App());
    Log(u"[Dir-IR] : ---OnCaptureButton : AutoFocusState() : 0x%x ---", MainWindow().AutoFocusState());

    // 13.
    if (Modes().m_bSuspendedByPower) {
        // The power thread sets the suspend flag directly, so it can rise during the waits above.
        // The press is noted as interrupted and nothing is started.
        Modes().SetInterruptedBySuspend(1);
        Log(u"  -OnCaptureButton()");
        return;
    }
    // A `return` inside the first lambda leaves just the lambda, so the closing log line still
    // runs. A CamThrowNew lands in the second lambda, which re-enters the preview.
    CamTry(
        [&] {
            if (!(Modes().m_dwCurrentMode & CAMMODE_IDLE)) CamThrowNew(46003);
            if (!Storage().MakeNextFileName()) {
                Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
                // The platform's box is answered already: preview again, as the camera's box's
                // answer does.
                if (!MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_SAVE_FAILED, IDS_NO_FREE_NAME, nullptr))
                    Modes().ReEnterPreview(1, 1);
                return;
            }
            GSensor().TakeCaptureKeyOrientation();
            // Orientation and sensor rotation are taken at the key press, before the capture
            // starts, so turning the device later does not alter these values.
            m_nKeySensorRotation = Settings().m_nSensorSourceRotation;
            if (still) {
                Modes().OnEnterRecImage();
                // Without CAMMODE_CAPTURING the still mode was not entered, so no capture is
                // started.
                if (!(Modes().m_dwCurrentMode & CAMMODE_CAPTURING)) return;
                if (kind == CAPTYPE_TEMPLATE) {
                    PictureTheme().CaptureCompositionImage();
                } else if (IsSequenceKind(kind)) {
                    // The burst thread is the one still branch whose failure is reported here, by
                    // the throw.
                    if (!Sequences().StartBurstThread()) CamThrowNew(46003);
                } else if (kind == CAPTYPE_PANORAMA) {
                    Panorama().ProcessCapturedImage();
                } else if (!(profile->dwProperty & PROP_NOT_PLAIN_STILL)) {
                    // A still marked PROP_NOT_PLAIN_STILL that matched no kind above starts
                    // nothing.
                    StillRoad().StartCaptureImage();
                }
                return;
            }
            // The template folder's notification rests while recording; leaving it registers
            // it again.
            SHChangeNotifyDeregister(MainWindow().m_hWnd);
            OnEnterRecVideo();
            // A message box counts as an accepted outcome, so the preview is not re-entered
            // underneath it.
            if (!(Modes().m_dwCurrentMode & (CAMMODE_RECORDING | CAMMODE_MSGBOX))) CamThrowNew(46003);
        },
        [&](CamException*) { Modes().ReEnterPreview(1, 1); });
    Log(u"  -OnCaptureButton()");
}
