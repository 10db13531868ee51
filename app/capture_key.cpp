// The capture key: its gates, then the still capture of the current kind or a recording.
// Window thread only.
#include "app/camera_app.h"
#include "app/camera_log.h"
#include "app/timer_ids.h"
#include "foundation/cam_exception.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using camera::Log;

namespace {

constexpr DWORD kAfAllBusy = AF_FOCUSING | AF_LOCK_A | AF_LOCK_B | AF_BUSY;

bool IsVideoProfile(const CaptureProfile* profile) { return profile && (profile->dwProperty & PROP_VIDEO); }

}  // namespace

void CZuCameraApp::OnCaptureButton() {
    Log(u"  +OnCaptureButton()");
    const CaptureProfile* profile = CurrentProfile();
    const bool video = IsVideoProfile(profile);
    const bool still = profile && profile->IsStill();
    const DWORD kind = profile ? profile->Kind() : 0xFF;

    // 1. The cap-key delay holds stills only.
    if ((m_dwOptions & OPT_CAPKEY_DELAY) && !video) {
        const DWORD since = GetTickCount() - m_dwPreviewStartTick;
        if (since < m_dwCapKeyDelayTime) Sleep(m_dwCapKeyDelayTime - since);
    }
    // 2.
    if (m_bAfterStartMenu) return;
    if (!m_bStorageChecked) Log(u"[Dir-IR] : Capture flow, not detecting storage card yet");
    // 3.
    const DWORD mode = m_dwCurrentMode;
    if (!(mode & CAMMODE_PREVIEW) || !IsCameraView()) {
        Log(u"+++[Camera] OnCapturebutton(), CurrentMode(): %d, IsCameraView():%d, IsFirstFrameReady():%d", mode,
            IsCameraView() ? 1 : 0, (m_dwStateFlags & STATE_FIRST_FRAME) ? 1 : 0);
        MessageBeep(0xFFFFFFFF);
        return;
    }
    if (kind > CAPTYPE_VIDEO_SHARE) {
        Log(u"    !MIN_MAX_CAPTURE_MODE");
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // 4.
    WaitCaptureThreads(0);
    SaveNextFileName();

    const bool serving = (mode & CAMMODE_IPC) != 0;
    const auto setEndReason = [this](DWORD reason) {
        m_dwStateFlags = CamSetBits(m_dwStateFlags, STATE_IPC_END_REASON_SHIFT, 4, reason);
    };
    // A refused capture's box; during a capture request its answer ends the request.
    const auto refuse = [&](UINT textId, UINT detailId) {
        if (serving) setEndReason(1);
        m_nMsgBoxAction = 2006;
        // Until the on-screen box exists, the boxes are the platform's.
        ShowSystemMessageBox(m_hWnd, 35000, textId, detailId, nullptr, 0);
        if (serving) m_nMsgBoxAction = 2008;
    };
    // 5. Free space.
    if (profile->dwProperty & PROP_CHECK_SPACE) {
        if ((still && m_dwRemainShots == 0) || (video && m_dwRemainRecordSec == 0)) {
            Log(u"Disk Full");
            m_dwAutoFocusState &= ~kAfAllBusy;
            KillTimer(m_hWnd, kTimerFocusBlink);
            // Seam: the focus indicator (control 7035) gets command 15 with 0 once the on-screen sets exist.
            refuse(still ? 30020 : 30021, 46022);
            Log(u"  -OnCaptureButton()");
            return;
        }
        setEndReason(0);
    }
    // 6. Memory for a recording.
    if (video) {
        MEMORYSTATUS memory{};
        GlobalMemoryStatus(&memory);
        if (memory.dwAvailPhys < m_dwRecMemLimit) {
            refuse(30021, 46040);
            Log(u"  -OnCaptureButton()");
            return;
        }
    }
    // 8. Self-timer.
    const DWORD selfTimer = CamBits(m_dwSelfTimer, 2, 2);
    if ((profile->dwProperty & PROP_SELFTIMER) && selfTimer != 0) {
        if (!(m_dwCurrentMode & CAMMODE_SELFTIMER)) {
            Log(u"[Dir-IR] : +++OnCapturebutton Focus SelfTime is on+++ AutoFocusState() : 0x%x", AutoFocusState());
            m_dwAutoFocusState &= ~(AF_FOCUSING | AF_LOCK_A | AF_BUSY);
            KillTimer(m_hWnd, kTimerFocusBlink);
            // Seam: the focus indicator (control 7035) gets command 15 with 0 once the on-screen sets exist.
            Log(u"[Dir-IR] : ----OnCapturebutton Focus SelfTime is on----- AutoFocusState() : 0x%x", AutoFocusState());
            m_dwCurrentMode |= CAMMODE_SELFTIMER;
            m_dwStateFlags &= ~STATE_FAST_BEEP;
            SetTimer(m_hWnd, kTimerSelfTimer, 1000, nullptr);
            m_dwSelfTimerStart = GetTickCount();
            // Seam: the countdown control 6015 gets "%d" of m_nSelfTimerLeft (command 2) and is shown
            // (command 15 with 1) once the on-screen sets exist.
            // Seam: the tick sound 1024 (flags 0x42005) above 3 seconds left, else once the fast
            // beep 1025 (flags 0x4200D, m_nSelfTimerLeft x 4) with bit 24 set, when the shutter
            // sound is on and PrepareShutterSound allows it, once CamPlaySound exists.
            Log(u"  -OnCaptureButton()");
            return;
        }
        m_nSelfTimerLeft = selfTimer == 1 ? 2 : 10;
    }
    // 9.
    if (!(m_dwCurrentMode & CAMMODE_PREVIEW)) {
        MessageBeep(0xFFFFFFFF);
        ReEnterPreview(1, 1);
        Log(u"  -OnCaptureButton()");
        return;
    }
    // 10.
    if (m_bOsdTapShown && (video || kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST)) {
        OnTimer(136);
        Sleep(200);
    }
    if (m_bOsdTapShown) {
        m_bOsdTapShown = 0;
        m_dwDisableOsdShowMode = 1;
        KillTimer(m_hWnd, 136);
        m_nOsdShowState = 2;
        // Seam: CSelectFocus::SetClipRect(10, 10, 470, 630) once touch focus exists.
    }
    // 11. Seam: with touch focus usable (CSelectFocus::IsEnabled, PROP_TOUCH_FOCUS, main camera)
    // m_nDuringUpdateOsd is held around the leave and the focus frame invalidated, once touch focus exists.
    LeaveCurrentMode();
    // 12.
    Log(u"[Dir-IR] : +++OnCaptureButton : AutoFocusState() : 0x%x +++", AutoFocusState());
    m_dwAutoFocusState &= ~(AF_FOCUSING | AF_LOCK_A);
    KillTimer(m_hWnd, kTimerFocusBlink);
    // Seam: the focus indicator (control 7035) gets command 15 with 0 once the on-screen sets exist.
    Log(u"[Dir-IR] : ---OnCaptureButton : AutoFocusState() : 0x%x ---", AutoFocusState());

    // 13.
    if (m_bSuspendedByPower) {
        m_bInterruptedBySuspend = 1;
        Log(u"  -OnCaptureButton()");
        return;
    }
    CamTry(
        [&] {
            if (!(m_dwCurrentMode & CAMMODE_IDLE)) CamThrowNew(46003);
            if (!MakeNextFileName()) {
                m_nMsgBoxAction = 2006;
                ShowSystemMessageBox(m_hWnd, 35000, 30020, 30005, nullptr, 0);
                // The platform's box is answered already: preview again, as its answer does.
                ReEnterPreview(1, 1);
                return;
            }
            // Seam: the slide-key rotation (CamGFunc::IsSlideKeyRotation) and the G-sensor
            // orientation are taken here too, once they exist.
            m_nKeySensorRotation = m_nSensorSourceRotation;
            if (still) {
                OnEnterRecImage();
                if (!(m_dwCurrentMode & CAMMODE_CAPTURING)) return;
                if (kind == CAPTYPE_TEMPLATE) {
                    // Seam: CaptureCompositionImage() once the picture theme exists.
                } else if (kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST) {
                    // Seam: BurstCaptureThread into m_htBurstThread once the sequences exist.
                } else if (kind == CAPTYPE_PANORAMA) {
                    // Seam: ProcessCapturedImage() once panorama exists.
                } else if (!(profile->dwProperty & PROP_NOT_PLAIN_STILL)) {
                    StartCaptureImage();
                }
                return;
            }
            // The template folder's notification rests while recording; leaving it registers
            // it again.
            SHChangeNotifyDeregister(m_hWnd);
            OnEnterRecVideo();
            if (!(m_dwCurrentMode & (CAMMODE_RECORDING | CAMMODE_MSGBOX))) CamThrowNew(46003);
        },
        [&](CamException*) { ReEnterPreview(1, 1); });
    Log(u"  -OnCaptureButton()");
}
