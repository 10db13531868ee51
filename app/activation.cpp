// Activation changes of the main window: an activation opens the camera view (the first one
// also the start-up animation and the launch screen), a deactivation leaves it, hands the
// camera back to the album program and makes the windows the camera drew over repaint.
#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/system_glue.h"
#include "app/timer_ids.h"
#include "display/osd_menu.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr DWORD kAlbumSyncWaitMs = 5000;
// What the preview layer shows through.
constexpr COLORREF kKeyColour = 0x000800;
// Spelt as the per-user root is, so the saved registry shows one spelling of the key.
constexpr const WCHAR kDeactivateValue[] = u"Software\\Orlix\\Camera\\DeActivate";

// Paints at once through the window's own DC instead of waiting for a paint message, so the colour
// is in place before the preview is re-entered. Without a DC nothing is painted.
void FillWithKeyColour(HWND window, const RECT& rect) {
    const HDC dc = GetDC(window);
    if (!dc) return;
    const HBRUSH brush = CreateSolidBrush(kKeyColour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}

// The window and every window below it.
void InvalidateTree(HWND window) {
    // A null ends the call, so the result of a failed FindWindow can be passed straight in, as the
    // soft-key call below does.
    if (!window) return;
    InvalidateRect(window, nullptr, TRUE);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        InvalidateTree(child);
    }
}

}  // namespace

// The inactive branch is complete in itself and returns; everything after it is the activation.
// That part runs in a fixed order: free memory, set up the launch screen, wait for the album
// event, open the frame buffer, settle close requests and policy, then show the view. Each step
// that fails returns before the later ones.
void CamKeys::OnActivate(UINT state, UINT, HWND) {
    Log(u"+OnActivate(%d)", state);
    m_bViewerLaunched = 0;
    if (state == WA_INACTIVE) {
        m_bActivate = 0;
        // An activation that returned early leaves this option set. Taking it off here means the
        // next activation is an ordinary one, without animation or launch screen.
        Modes().RemoveOption(OPT_FIRST_ACTIVATION);
        StartupThreads().StopAnimationThread();
        StartupThreads().WaitLoadRcThread(0);
        m_nFirstPaintCount = 0;
        // Gives back the volume that the activation read with waveOutGetVolume, so a level changed
        // while the camera was in front does not outlast it.
        waveOutSetVolume(nullptr, m_dwSavedWaveVolume);
        if (Commands().m_pMenu) Commands().m_pMenu->PauseScroll(true);
        // With the low-memory box up the view is not left, the frame buffer not closed and the
        // album event not set. The activation has a matching early return, ahead of its album wait
        // and its frame-buffer opening.
        if (Modes().m_dwCurrentMode & CAMMODE_LOWMEM_BOX) return;
        KillTimer(MainWindow().m_hWnd, kTimerIpcIdle);
        // A zero in the four-bit end-reason field means that none is recorded yet. With any other
        // value the block is skipped, and neither a close nor a result is issued from here.
        if ((Modes().m_dwCurrentMode & CAMMODE_IPC) &&
            CamBits(Modes().m_dwStateFlags, STATE_IPC_END_REASON_SHIFT, 4) == 0) {
            if (!CaptureRequest().IsContactChooserCaller()) {
                // Posted, not sent, so the close is handled only after this deactivation has
                // finished its clean-up. For the contact chooser the window stays open.
                PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
                SetWindowLong(MainWindow().m_hWndAgent, GWL_USERDATA, 0);
            }
            if (Modes().m_dwCurrentMode & CAMMODE_MENU) Commands().OnCommand(IDC_CMD_CLOSE_MENU, 0);
            // A review gives its own result. Otherwise an existing "ClientSide" window means no
            // result is returned yet and the camera asks to come to the front again; without that
            // window the request ends as unanswered.
            if (Modes().m_dwCurrentMode & CAMMODE_REVIEW) {
                CaptureRequest().ReturnIpcResult(IPC_RESULT_LEFT_REVIEW);
            } else if (FindWindow(u"ClientSide", nullptr)) {
                PostMessage(MainWindow().m_hWnd, WM_SET_FOREGROUND_WINDOW, 0, 0);
            } else {
                CaptureRequest().ReturnIpcResult(IPC_RESULT_NO_REPLY);
            }
            // Cleared only now because the choice above still reads the review bit.
            Modes().RemoveMode((CAMMODE_MSGBOX | CAMMODE_REVIEW));
        }
        // The reverse of an activation, which opens the frame buffer before it enters the view:
        // the view is left first, then the buffer it draws to is closed.
        Modes().ExitCameraView();
        Painting().CloseFrameBuffer();
        ControlPanels().CloseOpenPanel(true);
        if (Commands().m_bOsdTapShown) {
            Commands().SetOsdTapShown(0);
            // Replaces only the low four bits with 1 and keeps the rest: 0x23 becomes 0x21.
            Settings().SetDisableOsdShowMode((Settings().m_dwDisableOsdShowMode & ~0xFu) | 1);
            KillTimer(MainWindow().m_hWnd, kTimerOsdAutoHide);
        }
        // Written before the event is set, so that a waiter woken by the event already finds 1
        // here. The activation likewise writes 0 before it waits on the same event.
        CamRegWriteDword(kDeactivateValue, 1, HKEY_CURRENT_USER);
        if (!SetEvent(MainWindow().m_hAlbumSyncEvent))
            Log(u"[Dir-IR] : Set album sync event failed : 0x%x", GetLastError());
        Commands().SetDuringUpdateOsd(0);
        SHFullScreen(MainWindow().m_hWnd, SHFS_SHOWTASKBAR);

        CamString special;
        CamRegReadString(u"SOFTWARE\\Orlix\\Pentra\\CustomizedKey\\SpecialWndName_2", special, 260, u"",
                         HKEY_LOCAL_MACHINE);
        const HWND front = GetForegroundWindow();
        // FindWindow matches by title alone, so its result must also be the foreground window. On
        // a match, dropping the option skips the whole repaint below.
        if (!special.IsEmpty()) {
            const HWND named = FindWindow(nullptr, special);
            if (named && named == front) Modes().RemoveOption(OPT_COVERED_SCREEN);
        }
        // The camera draws through the frame buffer, past the window manager, which therefore does
        // not know that these windows need painting. Each must be invalidated by hand or would
        // keep camera pixels. With no foreground window only its own tree is skipped; the other
        // windows are still looked for.
        if ((Modes().m_dwOptions & OPT_COVERED_SCREEN) && front != MainWindow().m_hWnd) {
            if (front) {
                Log(u"    Invalidate ForegroundWindow=0x%x",
                    static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(front)));
                InvalidateTree(front);
            }
            if (const HWND corner = WindowFromPoint(POINT{0, 0})) InvalidateRect(corner, nullptr, TRUE);
            if (const HWND bar = SHFindMenuBar(front)) {
                InvalidateRect(bar, nullptr, TRUE);
                // Paints the bar now instead of when its message queue runs empty, which shortens
                // the time the old pixels stay visible.
                UpdateWindow(bar);
            }
            if (const HWND sip = FindWindow(u"MS_SIPBUTTON", nullptr); sip && IsWindowVisible(sip)) {
                InvalidateRect(sip, nullptr, TRUE);
                UpdateWindow(sip);
            }
            InvalidateTree(FindWindow(u"MS_SOFTKEY_CE_1.0", nullptr));
            // Looks at the first window of class "Dialog" only, and repaints it only if it is
            // topmost.
            if (const HWND dialog = FindWindow(u"Dialog", nullptr);
                dialog && (static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)) & WS_EX_TOPMOST)) {
                InvalidateTree(dialog);
            }
        }
        Log(u"-OnActivate(%d)", state);
        return;
    }

    // A repeated activation with no deactivation in between stops here, so the buffers and the
    // view are not set up twice.
    if (IsActivate()) {
        Log(u"++++[Camera]+++++ IsActivate(): %d , state: %d", m_bActivate, state);
        return;
    }
    // Set ahead of the steps that can fail: after an early return, further activations are ignored
    // until a deactivation clears it.
    m_bActivate = 1;
    DWORD videoShareRunning = 0;
    CamRegReadDword(u"SOFTWARE\\Orlix\\Videoshare\\VSCRunning", &videoShareRunning, HKEY_LOCAL_MACHINE);
    const bool firstActivation = (Modes().m_dwOptions & OPT_FIRST_ACTIVATION) != 0;
    // The animation needs all four conditions: no IPC launch, a first activation, no
    // ORLIX_VT_ENGINE window and a zero VSCRunning value. The window is made full screen before
    // the thread starts.
    if (!Modes().m_bLaunchedForIpc && firstActivation && !FindWindow(u"ORLIX_VT_ENGINE", nullptr) &&
        videoShareRunning == 0) {
        CamGFunc::SetFullScreen(MainWindow().m_hWnd);
        StartupThreads().StartAnimationThread();
    }
    m_nFirstPaintCount = 0;
    MainWindow().FreeMemoryForCamera();
    if (firstActivation) {
        const DWORD start = GetTickCount();
        Painting().SetOsdMgr(&OsdScreen().m_OsdLaunchMgr);
        if (!OsdScreen().SetupOsdControls(OSDSET_LAUNCH)) {
            StartupThreads().StopAnimationThread();
            // Only marks the close; this path posts no WM_CLOSE. A later activation turns the mark
            // into one, at the check after the frame buffer is opened.
            Modes().AddState(STATE_CLOSE_REQUESTED);
            OsdScreen().ShowSetupFailure();
            Log(u"Failed to init StartUp OSD manager");
            return;
        }
        Log(u"[Dir-IR]: Load startup UI time : %d", GetTickCount() - start);
    }
    if (Commands().m_pMenu) Commands().m_pMenu->PauseScroll(false);
    SetSkorvinRequest(kSkorvinRequestKB, false);
    if (Modes().m_dwCurrentMode & CAMMODE_LOWMEM_BOX) {
        // The fill comes first and the repaint does not erase the background, so whatever the
        // paint handler draws lands on top of the key colour. The frame buffer stays unopened in
        // this case.
        FillWithKeyColour(MainWindow().m_hWnd, MainWindow().m_rcScreen);
        InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
        UpdateWindow(MainWindow().m_hWnd);
        return;
    }
    // Set before the frame buffer is opened, so a deactivation at any later point knows that other
    // windows may have been drawn over.
    Modes().AddOption(OPT_COVERED_SCREEN);
    if (!m_strResizeFile.IsEmpty()) {
        DeleteFile(m_strResizeFile);
        // Clearing the name keeps the next activation from deleting the same path again.
        m_strResizeFile.Clear();
    }

    waveOutGetVolume(nullptr, &m_dwSavedWaveVolume);
    CamRegWriteDword(kDeactivateValue, 0, HKEY_CURRENT_USER);
    // Blocks this thread for at most 5000 ms on the event that a deactivation sets. A timeout or a
    // failed wait is logged and the activation goes on.
    if (MainWindow().m_hAlbumSyncEvent) {
        const DWORD waited = WaitForSingleObject(MainWindow().m_hAlbumSyncEvent, kAlbumSyncWaitMs);
        if (waited != WAIT_OBJECT_0) Log(u"[Dir-IR] : Wait album sync event failed : %d", waited);
    }
    Log(u"  +ZuGapiOpen()");
    if (!Painting().OpenFrameBuffer()) {
        Log(u"[Dir-IR] : GAPI open failed.");
        // The animation is stopped first, so its thread no longer runs behind the message box.
        StartupThreads().StopAnimationThread();
        Modes().AddState(STATE_CLOSE_REQUESTED);
        MainWindow().ShowSystemMessageBox(MainWindow().m_hWnd, IDS_CAM_CAPTION, IDS_CANNOT_START, IDS_NO_SCREEN,
                                          nullptr, 0);
        return;
    }
    Log(u"  -ZuGapiOpen()");

    // Carries out a close marked earlier, and takes the mark off so that one request posts one
    // WM_CLOSE. While the camera's own box is up the mark stays and the activation continues.
    if ((Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED) && !(Modes().m_dwCurrentMode & CAMMODE_MSGBOX)) {
        Modes().RemoveState(STATE_CLOSE_REQUESTED);
        PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    DWORD disabled = 0;
    CamRegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &disabled, HKEY_LOCAL_MACHINE);
    if (disabled == 1) {
        // A close already asked for waits only for the camera's own box; asking again would
        // bring the policy's box back at every activation its own closing causes.
        if (Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED) {
            PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
            return;
        }
        // Marked before the box is shown: when closing the box activates the window again, the
        // mark is found and the close is posted instead of a second box.
        Modes().AddState(STATE_CLOSE_REQUESTED);
        MainWindow().ShowSystemMessageBox(MainWindow().m_hWnd, IDS_CAM_CAPTION, IDS_DISABLED_BY_POLICY, 0, nullptr, 0);
        return;
    }
    // Refreshes the MMS profile's limit at each activation outside IPC that gets this far. The
    // shift by 10 divides by 1024 and drops the remainder, so 307200 becomes 300. The index check
    // covers a search that finds no profile.
    if (!(Modes().m_dwCurrentMode & CAMMODE_IPC) && Settings().m_pfnMmsSizeLimit) {
        const int mms = Settings().FindProfileByCaptureType(CAPTYPE_MMS_VIDEO);
        if (mms >= 0 && mms < kMaxProfiles)
            Settings().EditProfile(mms).dwRecLimitSize = Settings().m_pfnMmsSizeLimit() >> 10;
    }

    const DWORD kind = Settings().CurrentKind();
    if (Modes().IsCameraView()) {
        Log(u"+++[Camera] Activate+++, IsCameraView(): %d", 1);
        // A template picture brings its own holes for the preview, reset only if it loads. The
        // other kinds get the whole screen in the key colour that the preview layer shows through.
        if (kind == CAPTYPE_TEMPLATE) {
            if (PictureTheme().LoadPreviewTemplate()) PictureTheme().ResetHoles();
        } else {
            FillWithKeyColour(MainWindow().m_hWnd, MainWindow().m_rcScreen);
        }
        Estimates().UpdateRemainInfo();
        if (kind == CAPTYPE_CONTACT) StillRoad().WaitCaptureThreads(0);
        Modes().ReEnterPreview(TRUE, TRUE);
        if (kind == CAPTYPE_TEMPLATE) Estimates().UpdateShotCounter();
    } else {
        Log(u"+++[Camera] Activate+++, MoveToFullScreen");
        CamGFunc::SetFullScreen(MainWindow().m_hWnd);
        const DWORD mode = Modes().m_dwCurrentMode;
        // A message box or review still open is restored instead of being replaced by the live
        // view.
        if (!(mode & (CAMMODE_MSGBOX | CAMMODE_REVIEW))) {
            Log(u"+++[Camera] Activate+++, ToCameraView()");
            Modes().RemoveMode(CAMMODE_SUSPENDED);
            Modes().ToCameraView();
        } else {
            const bool sequenceReview = (mode & CAMMODE_REVIEW) && IsSequenceKind(kind);
            // A sequence review asks for a different buffer plan than a box or an ordinary review.
            // A non-zero result makes the message box's action close the camera.
            if (MemoryPlan().PrepareBuffer(FALSE, sequenceReview ? 10 : 11))
                Commands().SetMsgBoxAction(kMsgBoxCloseCamera);
            Sleep(10);
            InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
            if (mode & CAMMODE_REVIEW) {
                Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
            } else {
                // The OSD must be redrawn before it is copied, or the frame buffer would show its
                // earlier content.
                OsdScreen().UpdateOsdScreen(0);
                Painting().CopyOsdToFrameBuffer();
            }
            SHFullScreen(MainWindow().m_hWnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
        }
    }
    Modes().RemoveOption(OPT_FIRST_ACTIVATION);
    Log(u"-OnActivate(%d)", state);
}
