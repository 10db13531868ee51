// The camera-mode state machine: entering and leaving the camera view, and the moves between
// idle, preview and still capture under the one mode word. All of it runs on the window thread.
#include <algorithm>
#include <atomic>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/gps.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/owner_info.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/panorama.h"
#include "app/recording.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "display/osd_manager.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Together these bound WaitAnimationThread: 15 s for the animation to end by itself, then 180 s
// after it is asked to stop, so the window thread may be held up to 195 s.
constexpr DWORD kAnimationWaitMs = 15000;
constexpr DWORD kAnimationStopWaitMs = 180000;

// The value OnEnterPreview compares with CameraBegin's result to tell lack of memory from other
// failures; it picks the low-memory question instead of the error box.
constexpr int kNoMemory = -1;
constexpr int kNoMainWindow = -103;
constexpr int kStartFailed = -104;

// The light is on for a still profile with the still flash, or a video profile with the light.
bool LightIsOn(const CZuCameraApp& app) {
    // Without a current profile, or with one lacking PROP_FLASH_MAIN, the answer is false whatever
    // the flash bits say. Bit 0 counts for still profiles and bit 1 for the rest, so flash bits of
    // 0x2 give false on a still profile and true on a video one.
    const CaptureProfile* profile = app.Settings().CurrentProfile();
    if (!profile || !(profile->dwProperty & PROP_FLASH_MAIN)) return false;
    return profile->IsStill() ? (app.DriverConnection().m_dwFlashBits & 0x1) != 0
                              : (app.DriverConnection().m_dwFlashBits & 0x2) != 0;
}

// The handle is null afterwards, so a second call does nothing and the closed handle can't be used
// again by mistake.
void CloseIfOpen(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// The exchange takes the handle and leaves null in one step, so when two threads get here at once
// just one of them sees the handle and closes it.
void CloseIfOpen(std::atomic<HANDLE>& handle) {
    if (const HANDLE open = handle.exchange(nullptr)) CloseHandle(open);
}

// A fresh auto-reset capture event under its name; an existing one means an earlier capture
// still holds it.
HANDLE CreateCaptureEvent(const WCHAR* name) {
    const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, name);
    // CreateEvent also succeeds for a name that exists and returns a handle to that same event, so
    // the last error must be read before another call can change it. The extra handle is closed
    // before the throw, because the caller never receives it.
    if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        CamThrowNew(46003);
    }
    if (!event) CamThrowNew(46041);
    return event;
}

}  // namespace

bool CamModes::WaitAnimationThread() {
    // No thread handle means there is nothing to wait for, which counts as ended.
    if (!StartupThreads().m_htAnimation) return true;
    Log(u"[Dir-IR Startup]: %d Befor wait Animation thread", GetTickCount());
    // From here this function answers for the handle: it is closed once the thread has ended, or
    // passed to KeepUnstoppedAnimation when the thread will not stop.
    const HANDLE thread = StartupThreads().TakeAnimationThread();
    // Puts the animation above normal priority, as this thread does nothing but wait for it.
    SetThreadPriority(thread, 1);
    bool ended = WaitForSingleObject(thread, kAnimationWaitMs) == WAIT_OBJECT_0;
    if (!ended) {
        Log(u"[Dir-IR Startup]: %d Wait ani timeout, suspend animaiton.", GetTickCount());
        StartupThreads().SetStopAnimation(1);
        ended = WaitForSingleObject(thread, kAnimationStopWaitMs) == WAIT_OBJECT_0;
        // A thread that does not stop when asked is left running: killing it could leave
        // what it holds locked.
        if (!ended) {
            Log(u"[Dir-IR Startup]: %d Animation thread did not stop, left running", GetTickCount());
            StartupThreads().KeepUnstoppedAnimation(thread);
            Log(u"[Dir-IR Startup]: %d After wait Animation thread", GetTickCount());
            return false;
        }
    }
    CloseHandle(thread);
    // The stop request is taken back once the thread is gone. On the path above, where the thread
    // is left running, the request stays set so that the thread can still act on it.
    StartupThreads().SetStopAnimation(0);
    Log(u"[Dir-IR Startup]: %d After wait Animation thread", GetTickCount());
    return ended;
}

// Runs the entry in a fixed order: memory plan, driver, overlay, end of the animation, preview,
// then driver properties and on-screen controls. Failures up to the preview fall through to the
// end, where the view is left again; later ones return from the middle.
int CamModes::ToCameraView() {
    if (!MainWindow().m_hWnd) {
        Log(u"    ToCameraView() failed - !m_hWnd");
        return kNoMainWindow;
    }
    if (IsCameraView()) {
        Log(u"    already ToCameraView()");
        return 0;
    }
    // The GPS close answers its box on the way out, and the answer would reopen the driver and
    // start the preview into the arena the exit frees next.
    if (m_bLeavingView) return 0;
    if (m_bLaunchedForIpc) {
        Log(u"    IPC mode");
        return 0;
    }
    Log(u"  ToCameraView:CurrentMode()=0x%x", static_cast<DWORD>(m_dwCurrentMode));
    // Clears the two lowest bits and keeps the chosen delay in bits 2..3: 0x9 becomes 0x8, still
    // ten seconds.
    m_dwSelfTimer &= ~0x3u;
    Estimates().UpdatePreviewRect();

    // The buffers are planned before the driver is opened, so a failure here can return the
    // planner's code with no driver to end.
    const int planned = MemoryPlan().PrepareBuffer(FALSE, 15);
    if (planned) {
        Commands().SetMsgBoxAction(kMsgBoxCloseCamera);
        return planned;
    }

    // The driver's callbacks count frames too, so the count and the first-frame mark are cleared
    // before the driver starts.
    m_nFrameCount = 0;
    m_dwStateFlags &= ~STATE_FIRST_FRAME;
    int result = DriverConnection().CameraInit();
    if (result == 0) {
        Painting().m_MDPDisplay.CreateOverlay(MainWindow().m_hWnd, true);
    }
    // This wait runs even when CameraInit failed, so the animation is dealt with on both paths. A
    // thread that won't stop replaces the driver's result with -104.
    if (!WaitAnimationThread()) {
        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
        result = kStartFailed;
        MainWindow().ShowSystemMessageBox(MainWindow().m_hWnd, IDS_CAM_CAPTION, IDS_NOT_AVAILABLE, IDS_DRIVER_BUSY,
                                          nullptr, 0);
    }

    if (result == 0) {
        // One copy of the mode word is used for the menu and panel tests below, so they keep the
        // answer from before the preview started.
        const DWORD mode = m_dwCurrentMode;
        const bool menuOrPanel = (mode & (CAMMODE_MENU | CAMMODE_CONTROL_PANEL)) != 0;
        // When a storage other than index 0 is chosen but not yet checked, the list is read again
        // and the storage looked up by name, as its index may have moved. Finding it marks the
        // check as done, which also spares the storage timer further down.
        if (!Timers().m_bStorageChecked && Storage().StorageIndex() != 0) {
            Storage().m_storageList.Enumerate();
            const int found = Storage().m_storageList.Find(Storage().m_strStorageName);
            if (found >= 0) {
                Storage().SetStorageIndex(found);
                Timers().SetStorageChecked(1);
            }
        }
        // A recording that never finished (the phone lost power, the program was killed) left
        // its file under a temporary name; no recording runs before the view is entered.
        Recording().RemoveInterruptedRecordings();
        if (Settings().m_dwDisableOsdShowMode == 1 && !menuOrPanel) {
            Commands().SetOsdShowState(0);
            SetTimer(MainWindow().m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4ShowCamMode, nullptr);
            Commands().SetOsdTapShown(1);
            // Setting the mode back to 0 makes this a one-time step: the next entry finds no 1
            // here and leaves the on-screen display as it is.
            Settings().SetDisableOsdShowMode(0);
        }
        GSensor().OnEnterCameraView();
        if ((Settings().m_dwSensorType & 0x1000) && ActiveCamera() == static_cast<int>(CAMERA_INDEX_SECOND) &&
            DriverConnection().m_pfnCameraSetProperty) {
            DWORD mirror = m_bMirror ? CAMERA_IMAGE_MIRROR_LEFTRIGHT : CAMERA_IMAGE_MIRROR_NORMAL;
            Log(m_bMirror ? u"set property to CAMERA_IMAGE_MIRROR_LEFTRIGHT"
                          : u"set property to CAMERA_IMAGE_MIRROR_NORMAL");
            DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_MIRROR, &mirror);
        }
        // From here on the preview runs. If it does not start, the result is 1 and control goes to
        // the failure path at the end.
        if (OnEnterPreview() != 0) {
            result = 1;
        } else {
            Log(u"    +Camera_SetProperty(Flicker)");
            DWORD flicker = Settings().m_prefs.byFlicker;
            // A refused flicker value does not stop the entry. The code is kept in the result and
            // returned after all the remaining setup, so a non-zero return does not by itself mean
            // that the view is closed. A driver without the export counts as a refusal.
            if (!DriverConnection().m_pfnCameraSetProperty ||
                !DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_FLICKER, &flicker)) {
                result = static_cast<int>(IDS_FLICKER_REFUSED);
            }
            Log(u"    -Camera_SetProperty(Flicker)");
            Log(u"    +Camera_SetProperty(MeteringArea)");
            SettingCyclers().SetMeteringMode(0, 1, static_cast<LONG>(Settings().m_prefs.dwMeteringMode & 3));
            Log(u"    -Camera_SetProperty(MeteringArea)");
            const bool second = ActiveCamera() == static_cast<int>(CAMERA_INDEX_SECOND);
            // A stored value of -1 means never set. The second camera has one brightness to test;
            // for the others every entry of nAdjust must be -1, so a single adjusted value is
            // enough to pass 3 instead of 2.
            const bool neverAdjusted =
                second ? Settings().m_prefs.nBrightnessSecond == -1
                       : std::all_of(std::begin(Settings().m_prefs.nAdjust), std::end(Settings().m_prefs.nAdjust),
                                     [](LONG value) { return value == -1; });
            DriverConnection().ApplyCameraProperties(neverAdjusted ? 2 : 3, 0);
            // The on-screen sets are built on the first activation or an entry for IPC; other
            // entries skip this block. Its failures request the close and return -104 at once,
            // without going through ExitCameraView below.
            if (OPT_FIRST_ACTIVATION & m_dwOptions || m_bIpcViewEntry) {
                const DWORD start = GetTickCount();
                if (Settings().m_bShowUIAfterLaunch) {
                    Commands().SetDuringUpdateOsd(1);
                } else {
                    Timers().OnTimer(kTimerOsdAutoHide);
                }
                Painting().SetOsdMgr(&OsdScreen().m_OsdMainMgr);
                if (!OsdScreen().SetupOsdControls(OSDSET_MAIN | OSDSET_MENU)) {
                    m_dwStateFlags |= STATE_CLOSE_REQUESTED;
                    OsdScreen().ShowSetupFailure();
                    return kStartFailed;
                }
                // With the UI shown at launch its resources are needed right away, so they are
                // loaded here on the window thread. Otherwise a thread loads them while the
                // preview is already running, and ExitCameraView waits for that thread.
                if (Settings().m_bShowUIAfterLaunch) {
                    Commands().SetDuringUpdateOsd(0);
                    if (!StartupThreads().LoadResources(MainWindow().m_hResourceDll)) {
                        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
                        OsdScreen().ShowSetupFailure();
                        return kStartFailed;
                    }
                } else if (!StartupThreads().StartLoadRcThread()) {
                    m_dwStateFlags |= STATE_CLOSE_REQUESTED;
                    MainWindow().ShowSystemMessageBox(MainWindow().m_hWnd, IDS_CAM_CAPTION, IDS_NOT_AVAILABLE,
                                                      IDS_DRIVER_BUSY, nullptr, 0);
                    return kStartFailed;
                }
                Log(u"[Dir-IR] : Load main and menu UI time : %d", GetTickCount() - start);
            }
            ControlPanels().SetupControlPanels();
            if (Settings().m_bShowUIAfterLaunch && !menuOrPanel) {
                // The same timer id may have been set earlier in this function; setting it again
                // replaces that timer, so the later interval wins.
                SetTimer(MainWindow().m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4OsdShowMode, nullptr);
                Commands().SetOsdTapShown(1);
                Settings().SetDisableOsdShowMode(0);
                Commands().SetOsdShowState(3);
                InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
                OsdScreen().UpdateOsdScreen(0);
            }
            SelectFocus().ResetToCenter(1);
            Log(u"  ToCameraView() OK");
            // Called directly, the idle check runs now instead of at its first tick.
            Timers().OnTimer(kTimerIdleCheck);
            // A storage already checked needs no prompt; otherwise the check follows one second
            // later, after the view is up.
            if (Timers().m_bStorageChecked) {
                Timers().SetStoragePromptDone(1);
            } else {
                SetTimer(MainWindow().m_hWnd, kTimerStorageCheck, 1000, nullptr);
            }
            if (m_bFirstLaunch) {
                // Cleared before use, so the brightness step belongs to the first successful entry
                // and not to later ones.
                m_bFirstLaunch = 0;
                SettingCyclers().SetBrightness(0, 1, -1);
            }
            SetTimer(MainWindow().m_hWnd, kTimerFullScreen, 500, nullptr);
            return result;
        }
    }

    Log(u"  ToCameraView() fail");
    // With a message box up the view is not torn down here; the failure code is still returned.
    if (!(m_dwCurrentMode & CAMMODE_MSGBOX)) ExitCameraView();
    return result;
}

void CamModes::ExitCameraView() {
    Log(u"  +ExitCameraView()");
    // While this is set ToCameraView returns 0 without doing anything. It is cleared on the last
    // lines, and no path returns in between, so the flag can't stay set.
    m_bLeavingView = 1;
    KillTimer(MainWindow().m_hWnd, kTimerExitCheck);
    if (DriverConnection().m_hCameraDll && DriverConnection().m_pfnCameraSetProperty) {
        DWORD held = 0;
        DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_DISPLAY_HELD, &held);
    }
    if (MainWindow().m_hWnd) KillTimer(MainWindow().m_hWnd, kTimerFullScreen);
    KillTimer(MainWindow().m_hWnd, kTimerReviewDuration);
    // The resource loader and the capture threads are waited for before the driver is ended and
    // the buffers are freed, so they don't work on memory that is gone.
    StartupThreads().WaitLoadRcThread(1);
    StillRoad().WaitCaptureThreads(1);
    // The running mode is left before CameraDeinit: leaving the preview calls CameraEnd, which
    // needs the driver still open.
    LeaveCurrentMode();
    Painting().m_MDPDisplay.DestroyOverlay();
    Painting().m_MDPDisplay.FreeBackBuffer();
    DriverConnection().CameraDeinit();
    Gps().CloseGPS(0);
    GSensor().Close();
    CloseIfOpen(StillRoad().m_htBurstThread);

    const DWORD kind = Settings().CurrentKind();
    // Read after LeaveCurrentMode, and it decides what is freed. Outside a review everything goes;
    // in the review of a single picture the burst list stays but the save buffer goes; in the
    // review of a sequence both stay, along with the arena.
    const bool inReview = (m_dwCurrentMode & CAMMODE_REVIEW) != 0;
    // A sequence under review still shows its frames from the arena.
    const bool keepArena = IsSequenceKind(kind) && inReview;
    if (!keepArena) MemoryPlan().m_arena.Free(0);
    if (!inReview) {
        for (int i = 0; i < MemoryPlan().m_apBurstBuf.Count(); ++i)
            MemoryPlan().m_arena.FreeBlock(MemoryPlan().m_apBurstBuf.Get(i));
        // The count drops to 0 with the blocks, so later loops over the list find no freed
        // pointer.
        MemoryPlan().m_apBurstBuf.SetCount(0);
    }
    if (!keepArena) {
        MemoryPlan().m_arena.FreeBlock(MemoryPlan().m_pSaveBuf);
        // The pointers and the size are cleared together with the block, so nobody reads a size
        // that belongs to freed memory.
        MemoryPlan().SetSaveBuf(nullptr);
        MemoryPlan().SetSaveBufSize(0);
        MemoryPlan().SetPanoramaBuf(nullptr);
    }
    CamGFunc::DeleteDIB(&DateStamp().m_dibStamp);
    MemoryPlan().m_pSportJpegBuf.reset();
    Panorama().ResetPanorama();
    PictureTheme().FreeTemplates();
    Settings().WritePrefsRecord();
    Log(u" [Dir-IR] ExitCameraView SetFilePath as empty");
    CamRegWriteString(u"SOFTWARE\\Orlix\\Camera\\Video\\EncodeVdoPath", u"", HKEY_LOCAL_MACHINE);
    m_bLeavingView = 0;
    Log(u"  -ExitCameraView()");
}

void CamModes::LeaveCurrentMode() {
    // The handlers below change the mode word, so the choice is made on a copy. At most one branch
    // runs, the preview first: 0x22, preview with the self-timer, goes to OnLeavePreview. An idle
    // mode runs none.
    const DWORD mode = m_dwCurrentMode;
    Log(u"  +LeaveCurrentMode(0x%x)", mode);
    if (mode & CAMMODE_PREVIEW) {
        OnLeavePreview();
    } else if (mode & CAMMODE_CAPTURING) {
        OnLeaveRecImage();
    } else if (mode & CAMMODE_RECORDING) {
        Recording().OnLeaveRecVideo();
        if (Settings().m_dwFeatureFlags & FEAT_HAS_TEMPLATE_PROFILE) MainWindow().RegisterTemplateNotify();
    }
    Log(u"  -LeaveCurrentMode(0x%x)", static_cast<DWORD>(m_dwCurrentMode));
}

void CamModes::ReEnterPreview(BOOL refreshMenu, BOOL refreshMsg) {
    if (!IsCameraView()) return;
    Log(u"  ReEnterPreview, RefreshMenu=%d, RefreshMsg=%d", refreshMenu, refreshMsg);
    // Leaving comes first because OnEnterPreview returns at once while the preview bit is set, and
    // the driver would not be restarted. With a message box up, the preview is left and not
    // started again.
    LeaveCurrentMode();
    OnEnterPreview();
}

int CamModes::OnEnterPreview() {
    Log(u"  +OnEnterPreview()");
    if (!IsCameraView() || (m_dwCurrentMode & CAMMODE_MSGBOX)) return 1;
    if (m_dwCurrentMode & CAMMODE_PREVIEW) return 0;

    // The mode changes before the driver starts, so that OnLeavePreview, which ignores a mode
    // without the preview bit, can undo a failed start. Other bits are kept: 0x8001 becomes
    // 0x8002.
    m_dwCurrentMode = (m_dwCurrentMode & ~(CAMMODE_IDLE | CAMMODE_PREVIEW)) | CAMMODE_PREVIEW;
    MainWindow().RemoveFocusState((AF_LOCK_A | AF_BUSY));
    KillTimer(MainWindow().m_hWnd, kTimerFocusBlink);
    if (CZuOSDManager* osd = Painting().m_pOsdMgr) osd->SendCommand(IDC_OSD_FOCUS, kOsdCmdShow, 0, 0);
    if (m_dwCurrentMode & CAMMODE_FILE_REVIEW) {
        Estimates().UpdatePreviewRect();
        m_dwCurrentMode &= ~CAMMODE_FILE_REVIEW;
    }
    // Marks left by the last capture or suspend are cleared before CameraBegin, after which the
    // driver's callbacks may count frames again.
    m_nFrameCount = 0;
    m_nReviewIndex = 0;
    m_bSportKeyReleased = 0;
    m_bSuspendedByPower = 0;
    m_bInterruptedBySuspend = 0;
    m_bCancelSequence = 0;
    const DWORD confirm = (m_dwCurrentMode & CAMMODE_IPC) ? 4 : 0;
    // Writes the six-bit field at bits 16..21 and leaves the other options alone: an IPC mode puts
    // 4 there, which is 0x40000 in the word, other modes put 0.
    m_dwOptions = CamSetBits(m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6, confirm);
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    OsdScreen().UpdateOsdScreen(0);

    const int begun = DriverConnection().CameraBegin();
    if (begun != 0) {
        // Returns the mode to idle before a box is shown. The box for other failures carries the
        // driver's code, so 5 appears as " (5)".
        OnLeavePreview();
        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
        Commands().SetMsgBoxAction(kMsgBoxCloseCamera);
        if (begun != kNoMemory) {
            const std::u16string code = Format(u" (%d)", begun);
            MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_PREVIEW_FAILED, 0, code.c_str());
        } else {
            Log(u"[Camera]: Low memory and can't launch camera");
            MainWindow().ShowLowMemoryQuestion();
        }
        return 1;
    }

    // The suspend timer needs a non-zero time and no external power; OnLeavePreview stops it.
    if (Settings().m_dwSuspendTime && !Timers().m_bOnExternalPower)
        SetTimer(MainWindow().m_hWnd, kTimerSuspend, Settings().m_dwSuspendTime, nullptr);
    // Started once the driver runs. OnLeavePreview does not close the GPS, ExitCameraView does, so
    // it can go on through a still capture.
    Gps().StartGPS();
    m_dwPreviewStartTick = GetTickCount();
    MainWindow().AddFocusState(AF_USABLE);
    Log(u"  -OnEnterPreview()");
    return 0;
}

void CamModes::OnLeavePreview() {
    Log(u"  +OnLeavePreview()");
    // A call without a running preview changes nothing, so callers need not test the mode first.
    if (!(m_dwCurrentMode & CAMMODE_PREVIEW)) return;
    // Focusing and a running self-timer are cancelled while the driver still runs and the mode
    // still says preview; CameraEnd and the change to idle follow.
    SettingCyclers().CancelAutoFocus();
    if (m_dwCurrentMode & CAMMODE_SELFTIMER) Commands().OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0);
    KillTimer(MainWindow().m_hWnd, kTimerSuspend);
    DriverConnection().CameraEnd();
    m_dwCurrentMode = (m_dwCurrentMode & ~CAMMODE_PREVIEW) | CAMMODE_IDLE;
    Log(u"  -OnLeavePreview()");
}

void CamModes::OnEnterRecImage() {
    // The preview must have been left first, as this needs the idle bit. A snap event still open
    // means the previous still capture has not been left, and the call is ignored.
    if (!(m_dwCurrentMode & CAMMODE_IDLE) || !IsCameraView() || StillRoad().m_hImgSnapEvent) return;
    Log(u"  +OnEnterRecImage()");
    CamTry(
        [&] {
            // Set before anything can throw: the failure handler calls OnLeaveRecImage, which
            // cleans up only in the capturing mode.
            m_dwCurrentMode = (m_dwCurrentMode & ~CAMMODE_IDLE) | CAMMODE_CAPTURING;
            // OnLeaveRecImage does not close the burst event, so one may be left from the last
            // burst. It has to go before the same name is created again, or CreateCaptureEvent
            // would find it and throw.
            CloseIfOpen(m_hBurstFinishEvent);
            CloseIfOpen(StillRoad().m_hImgSnapEvent);
            CloseIfOpen(StillRoad().m_hCbSyncEvent);
            m_bCallbackWaitToggle = 0;
            const CaptureProfile* profile = Settings().CurrentProfile();
            // Without a profile the kind is 0xFF, and the flash and large flags below are false.
            const DWORD kind = profile ? profile->Kind() : 0xFF;
            if (kind == CAPTYPE_SPORT) {
                m_nSequenceIndex = 0;
                m_bSportKeyReleased = 0;
            } else if (kind == CAPTYPE_BURST) {
                m_hBurstFinishEvent = CreateCaptureEvent(u"EVENT_FOR_FINISH_BURST");
            }
            // The flags are reset and both events exist before CameraBegin, so a frame that
            // arrives at once finds them ready.
            m_bCaptureDone = 0;
            m_bStopSequence = 0;
            StillRoad().SetImgSnapEvent(CreateCaptureEvent(u"EVENT_FOR_IMAGE_CAPTURE"));
            StillRoad().SetCbSyncEvent(CreateCaptureEvent(u"EVENT_FOR_IMAGE_CB_SYNC"));

            CamSize capture = Estimates().GetImageCaptureSize();
            // A copy, so the swap below does not turn the window's own preview size. For a
            // portrait picture 640 by 480 becomes 480 by 640.
            CamSize preview = MainWindow().m_sizePreview;
            const bool portraitKind = kind == CAPTYPE_PHOTO || kind == CAPTYPE_TEMPLATE || kind == CAPTYPE_PANORAMA ||
                                      IsSequenceKind(kind);
            if (Settings().m_bEncodePortrait && portraitKind) {
                std::swap(capture.cx, capture.cy);
                std::swap(preview.cx, preview.cy);
            }
            const bool flash =
                profile && (profile->dwProperty & PROP_FLASH_MAIN) && (DriverConnection().m_dwFlashBits & 0x1);
            const int camera = ActiveCamera();
            // The camera number comes from a two-bit field and can be 3, so it is checked before
            // it indexes the size codes. A code of 127 is not large, 128 is.
            const bool large = profile && camera >= 0 && camera <= 2 && profile->dwSizeCode[camera] >= 128;
            DWORD gps = 0;
            if (kind == CAPTYPE_GPS_PHOTO) {
                GPS_POSITION fix{};
                // Just the presence of a stored fix matters here; the position read into the local
                // record is not passed on.
                gps = Gps().m_CameraGPS.GetPosition(&fix) ? 1 : 0;
            }
            CamGFunc::FillOwnerInfo(&m_exifInfo, capture.cx, capture.cy, flash, preview.cx, preview.cy, large, 1,
                                    gps);
            // The owner record goes to the driver before the capture begins; a driver without this
            // export is simply not told.
            if (DriverConnection().m_pfnCameraJpegExifInfo) DriverConnection().m_pfnCameraJpegExifInfo(&m_exifInfo);
            if (IsSequenceKind(kind)) {
                // The user's backlight setting is saved before it is overwritten with 1 for the
                // length of the sequence; in the other order the saved value would be lost.
                Recording().SetSavedKeepBacklight(Settings().m_prefs.dwKeepBacklight);
                Settings().EditPrefs().dwKeepBacklight = 1;
            }
            m_nSnapCount = 0;
            const int begun = DriverConnection().CameraBegin();
            // A driver failure is thrown as its number, so it takes the same way out as a failed
            // event.
            if (begun != 0) CamThrowNew(static_cast<DWORD>(begun));
        },
        [&](CamException* e) {
            // The capture is undone first, so the mode is idle again and the events are closed by
            // the time the failure is shown.
            OnLeaveRecImage();
            Commands().ShowCaptureStartFailure(IDS_CAPTURE_FAILED, e ? e->GetMessageId() : 0);
        });
    Log(u"  -OnEnterRecImage()");
}

void CamModes::OnLeaveRecImage() {
    Log(u"  +OnLeaveRecImage()");
    // Outside the capturing mode nothing is touched, so a second call is harmless.
    if (m_dwCurrentMode & CAMMODE_CAPTURING) {
        m_dwCurrentMode = (m_dwCurrentMode & ~CAMMODE_CAPTURING) | CAMMODE_IDLE;
        // Closing the snap event also sets it to null, which is what lets OnEnterRecImage accept
        // the next capture.
        CloseIfOpen(StillRoad().m_hImgSnapEvent);
        CloseIfOpen(StillRoad().m_hCbSyncEvent);
        // The light is turned off when the current profile and flash bits say it is in use and the
        // driver has the export.
        if (LightIsOn(App()) && DriverConnection().m_pfnCameraFlashLight)
            DriverConnection().m_pfnCameraFlashLight(CAMERA_FLASH_OFF);
        SettingCyclers().ResetAutoFocus();
    }
    Log(u"  -OnLeaveRecImage()");
}

void CamModes::FreeThumbnailList() {
    MemoryPlan().FreeReviewBitmap();
    for (int i = 0; i < MemoryPlan().m_apBurstBuf.Count(); ++i)
        MemoryPlan().m_arena.FreeBlock(MemoryPlan().m_apBurstBuf.Get(i));
    MemoryPlan().m_apBurstBuf.SetCount(0);
    Painting().FreeAnimationDibs();
    // The preview's RGB buffer goes with the windows (the close's ReleasePreviewBuffer), so a
    // late paint never reads freed memory.
    m_bStopTemplateSearch = 1;
    PictureTheme().ClearTemplateList();
}

void CamModes::OnFileChangeNotify(const FILECHANGENOTIFY* notify) {
    if (!notify) return;
    switch (notify->fci.wEventId) {
        case SHCNE_RENAMEITEM:
            // A rename is handled as a removal of the old path in dwItem1 and an addition of the
            // new one in dwItem2. The other events carry their path in dwItem1.
            PictureTheme().OnTemplateFileRemoved(reinterpret_cast<const WCHAR*>(notify->fci.dwItem1));
            PictureTheme().OnTemplateFileAdded(reinterpret_cast<const WCHAR*>(notify->fci.dwItem2));
            break;
        case SHCNE_CREATE:
        // A changed file takes the same way as a new one.
        case SHCNE_UPDATEITEM:
            PictureTheme().OnTemplateFileAdded(reinterpret_cast<const WCHAR*>(notify->fci.dwItem1));
            break;
        case SHCNE_DELETE:
            PictureTheme().OnTemplateFileRemoved(reinterpret_cast<const WCHAR*>(notify->fci.dwItem1));
            break;
        default:
            break;
    }
}
