// Activation changes of the main window: an activation opens the camera view (the first one
// also the start-up animation and the launch screen), a deactivation leaves it, hands the
// camera back to the album program and makes the windows the camera drew over repaint.
#include "app/camera_app.h"
#include "app/camera_log.h"
#include "app/timer_ids.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/window.h"

using namespace ce;
using camera::Log;

namespace {

constexpr DWORD kAlbumSyncWaitMs = 5000;
// What the preview layer shows through.
constexpr COLORREF kKeyColour = 0x000800;
// Spelt as the per-user root is, so the saved registry shows one spelling of the key.
constexpr const WCHAR kDeactivateValue[] = u"Software\\Orlix\\Camera\\DeActivate";

DWORD CurrentKind(const CZuCameraApp& app) {
    const CaptureProfile* profile = app.CurrentProfile();
    return profile ? profile->Kind() : 0xFF;
}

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
    if (!window) return;
    InvalidateRect(window, nullptr, TRUE);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        InvalidateTree(child);
    }
}

}  // namespace

void CZuCameraApp::OnActivate(UINT state, UINT, HWND) {
    Log(u"+OnActivate(%d)", state);
    m_bViewerLaunched = 0;
    if (state == WA_INACTIVE) {
        m_bActivate = 0;
        m_dwOptions &= ~OPT_FIRST_ACTIVATION;
        // Seam: StopAnimationThread() once the start-up animation exists.
        // Seam: WaitLoadRcThread(0) once the resource threads exist.
        m_nFirstPaintCount = 0;
        waveOutSetVolume(nullptr, m_dwSavedWaveVolume);
        // Seam: CZuOSDMenu::PauseScroll(1) once the menu exists.
        if (m_dwCurrentMode & CAMMODE_LOWMEM_BOX) return;
        KillTimer(m_hWnd, kTimerIpcIdle);
        if ((m_dwCurrentMode & CAMMODE_IPC) && CamBits(m_dwStateFlags, STATE_IPC_END_REASON_SHIFT, 4) == 0) {
            // Seam: the requester is answered (WM_CLOSE and the agent's user data unless it is the
            // contact chooser, the menu closed, ReturnIpcResult 7 or 6, or WM_SET_FOREGROUND_WINDOW
            // while "ClientSide" exists) once the capture-request service exists.
            m_dwCurrentMode &= ~(CAMMODE_MSGBOX | CAMMODE_REVIEW);
        }
        ExitCameraView();
        CloseFrameBuffer();
        // Seam: an open control panel is closed with repaint once the control panels exist.
        if (m_bOsdTapShown) {
            m_bOsdTapShown = 0;
            m_dwDisableOsdShowMode = (m_dwDisableOsdShowMode & ~0xFu) | 1;
            KillTimer(m_hWnd, kTimerOsdAutoHide);
        }
        CamRegWriteDword(kDeactivateValue, 1, HKEY_CURRENT_USER);
        if (!SetEvent(m_hAlbumSyncEvent)) Log(u"[Dir-IR] : Set album sync event failed : 0x%x", GetLastError());
        m_nDuringUpdateOsd = 0;
        SHFullScreen(m_hWnd, SHFS_SHOWTASKBAR);

        CamString special;
        CamRegReadString(u"SOFTWARE\\Orlix\\Pentra\\CustomizedKey\\SpecialWndName_2", special, 260, u"",
                         HKEY_LOCAL_MACHINE);
        const HWND front = GetForegroundWindow();
        if (!special.IsEmpty()) {
            const HWND named = FindWindow(nullptr, special);
            if (named && named == front) m_dwOptions &= ~OPT_COVERED_SCREEN;
        }
        if ((m_dwOptions & OPT_COVERED_SCREEN) && front != m_hWnd) {
            if (front) {
                Log(u"    Invalidate ForegroundWindow=0x%x",
                    static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(front)));
                InvalidateTree(front);
            }
            if (const HWND corner = WindowFromPoint(POINT{0, 0})) InvalidateRect(corner, nullptr, TRUE);
            // Seam: the foreground window's menu bar (SHFindMenuBar) is repainted once the shell has it.
            if (const HWND sip = FindWindow(u"MS_SIPBUTTON", nullptr); sip && IsWindowVisible(sip)) {
                InvalidateRect(sip, nullptr, TRUE);
                UpdateWindow(sip);
            }
            InvalidateTree(FindWindow(u"MS_SOFTKEY_CE_1.0", nullptr));
            if (const HWND dialog = FindWindow(u"Dialog", nullptr);
                dialog && (static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)) & WS_EX_TOPMOST)) {
                InvalidateTree(dialog);
            }
        }
        Log(u"-OnActivate(%d)", state);
        return;
    }

    if (IsActivate()) {
        Log(u"++++[Camera]+++++ IsActivate(): %d , state: %d", m_bActivate, state);
        return;
    }
    m_bActivate = 1;
    DWORD videoShareRunning = 0;
    CamRegReadDword(u"SOFTWARE\\Orlix\\Videoshare\\VSCRunning", &videoShareRunning, HKEY_LOCAL_MACHINE);
    const bool firstActivation = (m_dwOptions & OPT_FIRST_ACTIVATION) != 0;
    if (!m_bLaunchedForIpc && firstActivation && !FindWindow(u"ORLIX_VT_ENGINE", nullptr) && videoShareRunning == 0) {
        // Seam: CamGFunc::SetFullScreen(m_hWnd) once the system glue exists.
        m_bStopAnimation = 0;
        // Seam: StartupAnimThread is started into m_htAnimation (priority 2) with the object as
        // its argument once the start-up animation exists.
    }
    m_nFirstPaintCount = 0;
    // Seam: FreeMemoryForCamera() once the system glue exists.
    if (firstActivation) {
        // Seam: m_pOsdMgr becomes the launch set and SetupOsdControls(8) builds it (on failure the
        // animation stops and box 35000 / 30022 / 30051 closes the camera) once the on-screen
        // sets exist.
    }
    // Seam: CZuOSDMenu::PauseScroll(0) and SetSkorvinRequest(7568, 0) once the menu and the
    // system glue exist.
    if (m_dwCurrentMode & CAMMODE_LOWMEM_BOX) {
        FillWithKeyColour(m_hWnd, m_rcScreen);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        UpdateWindow(m_hWnd);
        return;
    }
    m_dwOptions |= OPT_COVERED_SCREEN;
    if (!m_strResizeFile.IsEmpty()) {
        DeleteFile(m_strResizeFile);
        m_strResizeFile.Clear();
    }

    waveOutGetVolume(nullptr, &m_dwSavedWaveVolume);
    CamRegWriteDword(kDeactivateValue, 0, HKEY_CURRENT_USER);
    if (m_hAlbumSyncEvent) {
        const DWORD waited = WaitForSingleObject(m_hAlbumSyncEvent, kAlbumSyncWaitMs);
        if (waited != WAIT_OBJECT_0) Log(u"[Dir-IR] : Wait album sync event failed : %d", waited);
    }
    Log(u"  +ZuGapiOpen()");
    if (!OpenFrameBuffer()) {
        Log(u"[Dir-IR] : GAPI open failed.");
        m_bStopAnimation = 1;
        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
        ShowSystemMessageBox(m_hWnd, 35000, 30001, 30034, nullptr, 0);
        return;
    }
    Log(u"  -ZuGapiOpen()");

    if ((m_dwStateFlags & STATE_CLOSE_REQUESTED) && !(m_dwCurrentMode & CAMMODE_MSGBOX)) {
        m_dwStateFlags &= ~STATE_CLOSE_REQUESTED;
        PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    DWORD disabled = 0;
    CamRegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &disabled, HKEY_LOCAL_MACHINE);
    if (disabled == 1) {
        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
        ShowSystemMessageBox(m_hWnd, 35000, 36047, 0, nullptr, 0);
        return;
    }
    if (!(m_dwCurrentMode & CAMMODE_IPC) && m_pfnMmsSizeLimit) {
        const int mms = FindProfileByCaptureType(CAPTYPE_MMS_VIDEO);
        if (mms >= 0 && mms < kMaxProfiles) m_profiles[mms].dwRecLimitSize = m_pfnMmsSizeLimit() >> 10;
    }

    const DWORD kind = CurrentKind(*this);
    if (IsCameraView()) {
        Log(u"+++[Camera] Activate+++, IsCameraView(): %d", 1);
        if (kind == CAPTYPE_TEMPLATE) {
            // Seam: the preview template is loaded again with its hole counters (as command 4023)
            // once the picture theme exists.
        } else {
            FillWithKeyColour(m_hWnd, m_rcScreen);
        }
        UpdateRemainInfo();
        if (kind == CAPTYPE_CONTACT) WaitCaptureThreads(0);
        ReEnterPreview(TRUE, TRUE);
        // Seam: UpdateShotCounter() for the picture-theme kind once the picture theme exists.
    } else {
        Log(u"+++[Camera] Activate+++, MoveToFullScreen");
        // Seam: CamGFunc::SetFullScreen(m_hWnd) once the system glue exists.
        const DWORD mode = m_dwCurrentMode;
        if (!(mode & (CAMMODE_MSGBOX | CAMMODE_REVIEW))) {
            Log(u"+++[Camera] Activate+++, ToCameraView()");
            m_dwCurrentMode &= ~CAMMODE_SUSPENDED;
            ToCameraView();
        } else {
            const bool sequenceReview = (mode & CAMMODE_REVIEW) && (kind == CAPTYPE_BURST || kind == CAPTYPE_SPORT);
            if (PrepareBuffer(FALSE, sequenceReview ? 10 : 11)) m_nMsgBoxAction = 2005;
            Sleep(10);
            InvalidateRect(m_hWnd, nullptr, FALSE);
            // Seam: Switch2Review in review, else UpdateOsdScreen(0) and the OSD area to the frame
            // buffer, once review and the on-screen sets exist.
            SHFullScreen(m_hWnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
        }
    }
    m_dwOptions &= ~OPT_FIRST_ACTIVATION;
    Log(u"-OnActivate(%d)", state);
}
