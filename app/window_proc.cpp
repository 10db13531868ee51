// The main window's procedure: the platform's messages routed to their handlers, the
// program's own messages, the hand-over by WM_COPYDATA, taps and the Start menu.
#include "app/gsensor.h"
#include "app/message_ids.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/window_proc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <string>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/estimates.h"
#include "app/gps.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/system_glue.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "app/upload_agent.h"
#include "app/video_share.h"
#include "capture/orlix_vo_color_conv.h"
#include "display/osd_manager.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

namespace {

constexpr WPARAM kTapWithoutBeep = 0x400;
constexpr int kStartMenuLooks = 10;
constexpr DWORD kStartMenuLookMs = 50;

}  // namespace

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CZuCameraApp::Get().MainWindow().OnWindowMessage(window, message, wParam, lParam);
}

LRESULT WndProcAgent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            SetWindowLong(window, GWL_USERDATA, 1);
            return 0;
        case WM_COPYDATA:
            return CZuCameraApp::Get().CaptureRequest().OnAgentCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

void CamMainWindow::BringToFront() {
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(m_hWnd) | 1));
}

bool CamMainWindow::IsInFront() const { return m_hWnd && GetForegroundWindow() == m_hWnd; }

LRESULT CamMainWindow::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window);
        case WM_DESTROY:
            SHChangeNotifyDeregister(m_hWnd ? m_hWnd : window);
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
        case WM_INITMENUPOPUP:
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            return 0;
        case WM_HOTKEY: {
            const HWND front = GetForegroundWindow();
            Log(u"+++[Camera] WM_HOTKEY+++, IsActivate():%d GetForgroundWindow():%d, m_hWnd: %d", Keys().m_bActivate,
                static_cast<int>(reinterpret_cast<std::intptr_t>(front)),
                static_cast<int>(reinterpret_cast<std::intptr_t>(m_hWnd)));
            Log(u"---[Camera] WM_HOTKEY---, IsActivate():%d", Keys().m_bActivate);
            return 0;
        }
        case WM_ACTIVATE:
            Keys().OnActivate(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            BeginPaint(window, &paint);
            Painting().OnPaint(paint.hdc, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_KEYDOWN:
            return Keys().OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        case WM_KEYUP:
            return Keys().OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        case WM_COMMAND:
            Commands().OnCommand(LOWORD(wParam), HIWORD(wParam), lParam);
            return 0;
        case WM_TIMER:
            return Timers().OnTimer(static_cast<UINT>(wParam));
        case WM_HELP:
            Commands().OnCommand(camera::IDC_CMD_HELP, 0, 0);
            return 0;
        case WM_MOUSEMOVE:
            if (CZuOSDManager* osd = Painting().m_pOsdMgr)
                osd->OnMouseMove(static_cast<DWORD>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(wParam, lParam);
            return 0;
        case WM_CANCELMODE:
            OnCancelMode();
            return 0;
        case WM_SETTINGCHANGE:
            if (wParam == SETTINGCHANGE_RESET) OnOrientationSetting();
            return 0;
        case WM_DEVICECHANGE:
            Storage().OnDeviceChange(wParam, lParam);
            return 0;
        case WM_COPYDATA:
            return OnCopyData(lParam);
        case WM_HIBERNATE:
            Log(u"[Dir-IR] : Receive WM_HIBERNATE : %d", GetTickCount());
            PostMessage(m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        default:
            break;
    }
    return OnOwnMessage(window, message, wParam, lParam);
}

LRESULT CamMainWindow::OnOwnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace camera;
    switch (message) {
        case WM_CAPTURE_MODE_REQUEST:
            OnCaptureModeRequest();
            return 0;
        case ZUM_CANCEL_REQUIRE:
            if (Modes().CurrentMode() & CAMMODE_IPC) CaptureRequest().ReturnIpcResult(IPC_RESULT_NOTHING);
            return 0;
        case ZUM_RECEIVE_REQUIRE:
            Log(u"+ZUM_RECEIVE_REQUIRE");
            if (Modes().CurrentMode() & CAMMODE_IPC) CaptureRequest().OnReceiveRequire();
            Log(u"-ZUM_RECEIVE_REQUIRE");
            return 0;
        case WM_DRAW_RECORD_FRAME:
            Recording().DrawRecFrame();
            return 0;
        case WM_SHOW_TASK_MANAGER:
            if (const HWND manager = FindWindow(u"Dialog", u"Task Manager")) {
                SetForegroundWindow(manager);
            } else if (!StartBesideTheProgram(u"Zu_Skorvin.exe", false)) {
                Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
                ShowErrorBox(IDS_CAM_CAPTION, IDS_NO_TASK_MANAGER, 0, nullptr);
            }
            return 0;
        case WM_CLAMSHELL_OPEN:
            Log(u"WM_CLAMSHELL_OPEN %d", GetTickCount());
            Settings().ReadPrefsRecord();
            if (IsInFront()) {
                Modes().ToCameraView();
            } else {
                Modes().RemoveMode((CAMMODE_REVIEW | CAMMODE_MSGBOX));
                BringToFront();
            }
            return 0;
        case WM_CLAMSHELL_CLOSE:
            Log(u"WM_CLAMSHELL_CLOSE");
            Modes().ExitCameraView();
            if (Modes().CurrentMode() & CAMMODE_IPC) {
                CaptureRequest().ReturnIpcResult(IPC_RESULT_NOTHING);
                Modes().SetOptionField(OPT_REVIEW_CONFIRM_SHIFT, 6, 0);
            } else if (IsInFront()) {
                const HWND today = FindWindow(u"DesktopExplorerWindow", u"");
                Log(u"FG = %p", GetForegroundWindow());
                Log(u"CameraWnd = %p, Today = %p", m_hWnd, today);
                if (today) SetForegroundWindow(today);
            }
            return 0;
        case WM_ACTIONSCREEN:
            Review().OnActionScreen();
            return 0;
        case WM_BURST_FINISHED:
            Log(u"WM_BURST_FINISHED");
            if (Settings().CurrentKind() == CAPTYPE_BURST) {
                Sequences().OnFinishBurst();
            } else if (Settings().CurrentKind() == CAPTYPE_SPORT) {
                Sequences().OnFinishBurst1(static_cast<BOOL>(wParam));
            }
            return 0;
        case WM_CHECK_DISABLE_CAMERA:
            CheckVpdDisableCamera();
            return 0;
        case WM_CONTACT_CHOOSER_FAILED:
            ShowMessageBox(camera::IDS_STORAGE_TITLE, camera::IDS_CONTACT_PICTURE_FAILED, 0, nullptr, 1, 0);
            return 0;
        case WM_KEEP_BACKLIGHT:
            if (wParam == 1) {
                KeepBackLight();
            } else {
                ReleaseBacklight();
            }
            return 0;
        case WM_SET_FOREGROUND_WINDOW:
            Log(u"+++[Camera]+++ WM_SET_FOREGROUND_WINDOW");
            BringToFront();
            return 0;
        case WM_REENTER_PREVIEW:
            OsdScreen().UpdateOsdScreen(0);
            Modes().ReEnterPreview(TRUE, TRUE);
            return 0;
        case WM_REVIEW_FRAME_READY:
            if (Modes().m_dwCurrentMode & CAMMODE_REVIEW) {
                // The phone was turned since the capture key: the frame turns with the screen.
                auto* frame = reinterpret_cast<BYTE*>(wParam);
                if (frame && Recording().m_nKeySensorRotation != Settings().m_nSensorSourceRotation)
                    TurnReviewFrame(frame);
                InvalidateRect(m_hWnd, nullptr, FALSE);
                Review().Switch2Review(FALSE, frame, 0);
            }
            return 0;
        case WM_SLIDE_KEY:
            if (Settings().m_bChangeOsdOrientation) {
                Log(u"[Camera-AP] : SLIDE_KEY : Change OSD UI orientation +++++++++++++++++++");
                OsdScreen().OrientationChanged(TRUE);
                if (IsInFront()) SHFullScreen(m_hWnd, SHFS_HIDETASKBAR);
                m_bSlideKeyHandled = 1;
                Log(u"[Camera-AP] : SLIDE_KEY : Change OSD UI orientation -------------------");
            }
            return 0;
        case WM_SUSPEND_TIMER:
            if ((Modes().m_dwCurrentMode & CAMMODE_PREVIEW) && Settings().m_dwSuspendTime &&
                !Timers().m_bOnExternalPower) {
                if (wParam == 1) {
                    SetTimer(m_hWnd, kTimerSuspend, Settings().m_dwSuspendTime, nullptr);
                    Log(u"[Dir-IR] : Set suspend timer");
                } else {
                    KillTimer(m_hWnd, kTimerSuspend);
                    Log(u"[Dir-IR] : Kill suspend timer");
                }
            }
            return 0;
        case WM_GSENSOR_CHANGED:
            GSensor().OnOrientationMessage(message, wParam);
            return 0;
        case WM_VIDEO_SHARE_STATUS:
            Log(u"[Dir-IR] : Video share status change ++++");
            VideoShare().m_VideoShare.Refresh();
            VideoShare().m_VideoShare.UpdateOsd();
            Log(u"[Dir-IR] : Video share status change ----");
            return 0;
        case WM_UPLOAD_REFRESH:
            UploadAgent().RefreshUploadIcon();
            return 0;
        case WM_CAMERA_DISABLE_KEY: {
            DWORD disabled = 0;
            CamRegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &disabled,
                            HKEY_LOCAL_MACHINE);
            if (disabled == 1) {
                Modes().AddState(STATE_CLOSE_REQUESTED);
                Log(u"[Dir-IR] : Camera_DISABLE_KEY 1");
                ShowSystemMessageBox(m_hWnd, IDS_CAM_CAPTION, IDS_DISABLED_BY_POLICY, 0, nullptr, 0);
            } else {
                Log(u"[Dir-IR] : Camera_DISABLE_KEY 0");
            }
            return 0;
        }
        case WM_ENCODE_FAILED:
            ShowSaveFailedBox(static_cast<DWORD>(wParam));
            return 0;
        case WM_CLOSE_GPS:
            Gps().CloseGPS(static_cast<int>(wParam));
            return 0;
        case WM_POWER_SUSPENDED:
            OnPowerSuspended();
            return 0;
        case WM_POWER_RESUMED:
            OnPowerResumed();
            return 0;
        case WM_FOCUS_EVENT:
            SettingCyclers().OnFocusEvent(static_cast<int>(wParam));
            return 0;
        case WM_OSD_RESOURCES_LOADED:
            Log(u"[Dir-IR] : +++ Finish load RC, CurrentMode: %d", static_cast<DWORD>(Modes().m_dwCurrentMode));
            if (!Settings().m_bShowUIAfterLaunch && (Modes().m_dwCurrentMode & CAMMODE_PREVIEW) &&
                !(AutoFocusState() & (AF_FOCUSING | AF_LOCK_A | AF_LOCK_B)) && StartupThreads().WaitLoadRcThread(1)) {
                OsdScreen().UpdateOsdScreen(0);
            }
            Log(u"[Dir-IR] : --- Finish load RC");
            return 0;
        case WM_RECORDER_ERROR:
        case WM_RECORDER_LIMIT_REACHED:
            Commands().OnEncoderMessage(message, static_cast<int>(wParam));
            return 0;
        case WM_FILE_CHANGE_NOTIFY:
            if (lParam && lParam != -4) {
                Modes().OnFileChangeNotify(reinterpret_cast<const FILECHANGENOTIFY*>(lParam));
                SHChangeNotifyFree(reinterpret_cast<FILECHANGENOTIFY*>(lParam));
            }
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

LRESULT CamMainWindow::OnCopyData(LPARAM lParam) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!copy) return 0;
    switch (copy->dwData) {
        case camera::kCopyCommandLine: {
            // Bounded by the record: the text needs no terminator.
            const auto* chars = static_cast<const WCHAR*>(copy->lpData);
            std::u16string line(chars ? chars : u"", chars ? copy->cbData / sizeof(WCHAR) : 0);
            line.resize(std::char_traits<char16_t>::length(line.c_str()));
            m_nRequestedMode = CamGFunc::ParseCommandLine(line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr);
            PostMessage(m_hWnd, camera::WM_CAPTURE_MODE_REQUEST, 0, 0);
            return 0;
        }
        case camera::kCopyReviewPicture:
            OnReviewPicture(lParam);
            return 0;
        case camera::kCopyForeignNotes:
            if (copy->cbData > camera::kCopyForeignNotesMax) {
                Log(u"[Dir-IR] : Error, receive WM_COPYDATA from Notes");
                return 0;
            }
            break;
        default:
            break;
    }
    // A mode of a second instance, and any other form like it.
    m_nRequestedMode = static_cast<LONG>(copy->dwData);
    PostMessage(m_hWnd, camera::WM_CAPTURE_MODE_REQUEST, 0, 0);
    return 0;
}

void CamMainWindow::OnReviewPicture(LPARAM lParam) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Settings().GetRegString(Storage().m_strLastCapture, u"Strings", u"Last FileName", u"");
    Log(u"m_strLastCapture = %s", Storage().m_strLastCapture.CStr());
    // The last file's own name is read by nothing here; the capture's path above is what review uses.
    Log(u"lpData = %p, cbData = %d", copy->lpData, copy->cbData);
    if (!IsInFront()) BringToFront();
    if (copy->cbData == 0) return;
    // The picture goes into the review bitmap, which holds two screen frames; a sender's
    // length past it is refused whole.
    const CamDIB& review = StillRoad().m_dibReview;
    BITMAP bitmap{};
    const DWORD capacity = review.pBits && review.hBitmap && GetObject(review.hBitmap, sizeof(bitmap), &bitmap)
                               ? static_cast<DWORD>(bitmap.bmWidthBytes) * static_cast<DWORD>(bitmap.bmHeight)
                               : 0;
    if (copy->cbData > capacity || !copy->lpData) {
        Log(u"[Dir-IR] : picture of %d bytes refused, the review buffer holds %d", copy->cbData, capacity);
        return;
    }
    Modes().RemoveMode((CAMMODE_MSGBOX | CAMMODE_REVIEW));
    if (Commands().m_pMsgBox) Commands().m_pMsgBox->Hide();
    const HANDLE lock = StillRoad().m_hReviewFrameEvent;
    const DWORD waited = lock ? WaitForSingleObject(lock, INFINITE) : WAIT_OBJECT_0;
    std::memcpy(review.pBits, copy->lpData, copy->cbData);
    if (lock && waited == WAIT_OBJECT_0) SetEvent(lock);
    Modes().ExitCameraView();
    Log(u"%d", copy->cbData);
    if (copy->cbData == camera::kContactPictureBytes) {
        Settings().SetProfile(CAPTYPE_CONTACT);
        Modes().SetStateField(STATE_CAPTURE_PATH_SHIFT, 8, CAPTYPE_CONTACT);
        Settings().EditPrefs().wStillSizeCode = 4;
        Estimates().MovePreviewLeft(camera::kContactPreviewLeft);
        const int current = Settings().Profile();
        const WCHAR* name = current >= 0 && current < kMaxProfiles ? Settings().m_profiles[current].szName : u"";
        const std::u16string title = Format(u"%s [%s]", Settings().m_strTitle.CStr(), name);
        SetWindowText(m_hWnd, title.c_str());
    }
    Modes().AddMode(CAMMODE_FILE_REVIEW);
    Review().Switch2Review(TRUE, static_cast<const BYTE*>(review.pBits), 0);
}

void CamMainWindow::OnCaptureModeRequest() {
    const LONG mode = m_nRequestedMode;
    if (mode >= 0 && mode <= 9) {
        if (Modes().m_dwCurrentMode & (CAMMODE_MSGBOX | CAMMODE_REVIEW)) {
            BringToFront();
            return;
        }
        Modes().RemoveMode(CAMMODE_SUSPENDED);
        Commands().OnCommand(camera::IDC_CMD_SELECT_KIND + static_cast<UINT>(mode), 0, 0);
        m_nRequestedMode = -1;
        BringToFront();
        return;
    }
    if (mode != CamGFunc::kModeCaptureCommand) return;
    m_nRequestedMode = -1;
    Log(u"+++[Camera] CAPTURE_COMMAND+++");
    const bool boxOrReview = (Modes().m_dwCurrentMode & (CAMMODE_MSGBOX | CAMMODE_REVIEW)) != 0;
    if (!boxOrReview && !Timers().m_hStartMenuWnd) {
        if (!IsInFront()) {
            Log(u"+++[Camera] CAPTURE_COMMAND+++ m_hWnd: %d, GetForegroundWindow(): %d",
                static_cast<int>(reinterpret_cast<std::intptr_t>(m_hWnd)),
                static_cast<int>(reinterpret_cast<std::intptr_t>(GetForegroundWindow())));
            if (!Keys().IsActivate()) BringToFront();
            return;
        }
        if (!Modes().IsCameraView()) {
            Modes().RemoveMode(CAMMODE_SUSPENDED);
            Modes().ToCameraView();
            return;
        }
        Log(u"+++[Camera] CAPTURE_COMMAND+++ CurrentMode(): %d", static_cast<DWORD>(Modes().m_dwCurrentMode));
        const DWORD current = Modes().m_dwCurrentMode;
        if (current & CAMMODE_MENU) {
            Commands().OnCommand(camera::IDC_CMD_CLOSE_MENU, 0, 0);
        } else if (current & CAMMODE_SELFTIMER) {
            Commands().OnCommand(camera::IDC_CMD_CANCEL_SELFTIMER, 0, 0);
        } else if (current & CAMMODE_PREVIEW) {
            if (!Timers().m_bAfterStartMenu) Commands().OnCommand(camera::IDC_CMD_CAPTURE, 0, 0);
        } else if (current & CAMMODE_RECORDING) {
            Commands().OnCommand(camera::IDC_CMD_STOPCAPTURE, 0, 0);
        }
        Log(u"---[Camera] CAPTURE_COMMAND---");
        return;
    }
    if (!IsInFront()) {
        BringToFront();
        return;
    }
    const DWORD current = Modes().m_dwCurrentMode;
    if ((current & CAMMODE_REVIEW) && !(current & CAMMODE_MSGBOX)) {
        Commands().OnCommand((current & CAMMODE_IPC) ? camera::IDC_CMD_IPC_ACCEPT : camera::IDC_CMD_LEAVE_REVIEW, 0, 0);
    }
}

void CamMainWindow::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (mode & CAMMODE_SUSPENDED) {
        // A tap wakes the camera as the Enter key does.
        PostMessage(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
        return;
    }
    const DWORD focus = AutoFocusState();
    if ((mode & CAMMODE_PREVIEW) && (focus & (AF_FOCUSING | AF_LOCK_A))) {
        Log(u"[Dir-IR] : Ignore WM_LBUTTONDOWN, focus state : 0x%x", focus);
        if (wParam != kTapWithoutBeep) MessageBeep(0xFFFFFFFF);
        return;
    }
    if ((mode & CAMMODE_PREVIEW) && Settings().m_dwSuspendTime && !Timers().m_bOnExternalPower)
        KillTimer(m_hWnd, kTimerSuspend);
    if (mode & CAMMODE_CONTROL_PANEL) KillTimer(m_hWnd, kTimerControlPanel);
    if (mode & CAMMODE_REVIEW) KillTimer(m_hWnd, kTimerReviewDuration);
    Log(u"[Dir-IR] : OnLButtonDown +");
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    const bool taken =
        osd && osd->OnLButtonDown(static_cast<DWORD>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const bool shown = Commands().m_bOsdTapShown && Commands().m_nOsdShowState == 3;
    if (!taken) {
        Log(u"[Dir-IR] : CurrentMode() : %x, m_nCurLayer : %d", static_cast<DWORD>(Modes().m_dwCurrentMode),
            static_cast<int>(Painting().m_nCurLayer));
        if (shown) KillTimer(m_hWnd, kTimerOsdAutoHide);
        const DWORD current = Modes().m_dwCurrentMode;
        if ((current & CAMMODE_PREVIEW) &&
            !(current & (CAMMODE_SELFTIMER | CAMMODE_MENU | CAMMODE_CONTROL_PANEL)) &&
            !(AutoFocusState() & (AF_FOCUSING | AF_LOCK_A)) && Commands().m_nOsdShowState != 0 &&
            SelectFocus().IsUsable()) {
            SelectFocus().OnTap(CamPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        }
        constexpr DWORD kAdjustPage = kMenuStateItemPage | kMenuStateAdjust;
        const CZuOSDMenu* menu = Commands().m_pMenu;
        if (menu && (menu->GetState() & kAdjustPage) == kAdjustPage) MessageBeep(0xFFFFFFFF);
        const DWORD now = GetTickCount();
        // A tap beside an open panel closes it, unless it follows the last too closely.
        if (Commands().m_pControlPanel && now - g_dwLastTapTick >= Settings().m_dwContinueKeyInterval)
            ControlPanels().CloseOpenPanel(true);
        g_dwLastTapTick = now;
    } else if (shown) {
        Log(u"[Dir-IR] : Refresh OSD Control time");
        KillTimer(m_hWnd, kTimerOsdAutoHide);
    }
    Log(u"[Dir-IR] : OnLButtonDown - ");
}

void CamMainWindow::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    Log(u"[Dir-IR] : OnLButtonUp +");
    const DWORD mode = Modes().m_dwCurrentMode;
    if ((mode & CAMMODE_PREVIEW) && Settings().m_dwSuspendTime && !Timers().m_bOnExternalPower) {
        SetTimer(m_hWnd, kTimerSuspend, Settings().m_dwSuspendTime, nullptr);
    }
    if (Commands().m_bOsdTapShown && Commands().m_nOsdShowState == 3)
        SetTimer(m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4OsdShowMode, nullptr);
    if (Commands().m_pControlPanel) Commands().m_pControlPanel->OnLButtonUp();
    if (CZuOSDManager* osd = Painting().m_pOsdMgr)
        osd->OnLButtonUp(static_cast<DWORD>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    Log(u"[Dir-IR] : OnLButtonUp -");
}

void CamMainWindow::OnCancelMode() {
    if (Modes().m_dwCurrentMode & CAMMODE_RECORDING) Sleep(50);
    Log(u"+++[Camera]+++ WM_CANCELMODE");
    if (!IsInFront() || Timers().m_hStartMenuWnd) {
        Log(u"[Dir-IR] : Can't execute start menu function");
        return;
    }
    if (Painting().m_MDPDisplay.GetSurface(kOverlaySurface)) {
        Painting().m_MDPDisplay.DrawOverlay(kOverlaySurfaceAlt, 0);
        Log(u"[Dir-IR] : Clean Alphablending layer when WM_CANCELMODE");
    }
    for (int look = 0; look < kStartMenuLooks; ++look) {
        if (look) Sleep(kStartMenuLookMs);
        const HWND startMenu = FindWindow(u"MNU", nullptr);
        if (!startMenu) continue;
        Painting().m_MDPDisplay.DestroyOverlay();
        const DWORD mode = Modes().m_dwCurrentMode;
        const DWORD kind = CamBits(Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
        if (mode & CAMMODE_SELFTIMER) {
            Commands().OnCommand(camera::IDC_CMD_CANCEL_SELFTIMER, 0, 0);
        } else if (mode & CAMMODE_RECORDING) {
            // The indicator is left drawn before the recording ends.
            if (!Recording().m_bRecBlinkOn) Timers().OnTimer(kTimerRecordTick);
            Modes().LeaveCurrentMode();
        } else if (IsSequenceKind(kind) && (mode & CAMMODE_CAPTURING) &&
                   !(mode & CAMMODE_REVIEW)) {
            Modes().SetCancelSequence(1);
            StillRoad().SetCaptureReady(0);
            SetTimer(m_hWnd, kTimerBurstCancel, 10, nullptr);
        } else if (kind == CAPTYPE_GPS_PHOTO) {
            Gps().CloseGPS(1);
        } else if (AutoFocusState() & AF_FOCUSING) {
            SettingCyclers().CancelAutoFocus();
        } else if (Commands().m_pControlPanel) {
            ControlPanels().CloseOpenPanel(true);
        }
        if (Commands().m_bOsdTapShown) Timers().OnTimer(kTimerOsdAutoHide);
        Timers().SetStartMenuWnd(startMenu);
        InvalidateRect(startMenu, nullptr, FALSE);
        SetTimer(m_hWnd, kTimerDetectStartMenu, 20, nullptr);
        return;
    }
    Timers().SetStartMenuWnd(nullptr);
}

void CamMainWindow::OnOrientationSetting() {
    if (!(Settings().m_bChangeOsdOrientation && m_hSlideKeyNotify && m_bSlideKeyHandled)) {
        Log(u"[Camera-AP] : WM_WININICHANGE : Change OSD UI orientation +++++++++++++++++++");
        OsdScreen().OrientationChanged(FALSE);
        if (IsInFront()) SHFullScreen(m_hWnd, SHFS_HIDETASKBAR);
        Log(u"[Camera-AP] : WM_WININICHANGE : Change OSD UI orientation -------------------");
    }
    m_bSlideKeyHandled = 0;
}

void CamMainWindow::TurnReviewFrame(BYTE* frame) {
    const CamSize screen = Painting().m_sizeOsdScreen;
    const std::size_t bytes = static_cast<std::size_t>(std::max<LONG>(screen.cx, 0)) *
                              static_cast<std::size_t>(std::max<LONG>(screen.cy, 0)) * 2;
    if (bytes == 0) return;
    std::vector<BYTE> turned(bytes);
    COrlixVoColorConv localConv;
    CVoColorConvBase& conv = StillRoad().m_pColorConv ? *StillRoad().m_pColorConv : localConv;
    if (conv.fnRotateRGB16(frame, turned.data(), screen.cx, screen.cy, screen.cx, screen.cy, CAM_ROTATE_180))
        std::memcpy(frame, turned.data(), bytes);
}
