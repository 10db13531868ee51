// The camera-mode state machine: entering and leaving the camera view, and the moves between
// idle, preview and still capture under the one mode word. All of it runs on the window thread.
#include <algorithm>

#include "app/camera_app.h"
#include "app/camera_log.h"
#include "app/owner_info.h"
#include "app/timer_ids.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_registry.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using camera::Log;

namespace {

constexpr DWORD kAnimationWaitMs = 15000;
constexpr DWORD kAnimationStopWaitMs = 180000;

constexpr int kNoMemory = -1;
constexpr int kFlickerRefused = 30030;
constexpr int kNoMainWindow = -103;
constexpr int kStartFailed = -104;

DWORD CurrentKindOf(const CZuCameraApp& app) {
    const CaptureProfile* profile = app.CurrentProfile();
    return profile ? profile->Kind() : 0xFF;
}

bool IsSequenceKind(DWORD kind) { return kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST; }

// The light is on for a still profile with the still flash, or a video profile with the light.
bool LightIsOn(const CZuCameraApp& app) {
    const CaptureProfile* profile = app.CurrentProfile();
    if (!profile || !(profile->dwProperty & PROP_FLASH_MAIN)) return false;
    return profile->IsStill() ? (app.m_dwFlashBits & 0x1) != 0 : (app.m_dwFlashBits & 0x2) != 0;
}

void CloseIfOpen(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// A fresh auto-reset capture event under its name; an existing one means an earlier capture
// still holds it.
HANDLE CreateCaptureEvent(const WCHAR* name) {
    const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, name);
    if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        CamThrowNew(46003);
    }
    if (!event) CamThrowNew(46041);
    return event;
}

}  // namespace

bool CZuCameraApp::WaitAnimationThread() {
    if (!m_htAnimation) return true;
    Log(u"[Dir-IR Startup]: %d Befor wait Animation thread", GetTickCount());
    const HANDLE thread = m_htAnimation;
    m_htAnimation = nullptr;
    SetThreadPriority(thread, 1);
    bool ended = WaitForSingleObject(thread, kAnimationWaitMs) == WAIT_OBJECT_0;
    if (!ended) {
        Log(u"[Dir-IR Startup]: %d Wait ani timeout, suspend animaiton.", GetTickCount());
        m_bStopAnimation = 1;
        ended = WaitForSingleObject(thread, kAnimationStopWaitMs) == WAIT_OBJECT_0;
        // A thread that does not stop when asked is left running: killing it could leave
        // what it holds locked.
        if (!ended) Log(u"[Dir-IR Startup]: %d Animation thread did not stop, left running", GetTickCount());
    }
    CloseHandle(thread);
    m_bStopAnimation = 0;
    Log(u"[Dir-IR Startup]: %d After wait Animation thread", GetTickCount());
    return ended;
}

int CZuCameraApp::ToCameraView() {
    if (!m_hWnd) {
        Log(u"    ToCameraView() failed - !m_hWnd");
        return kNoMainWindow;
    }
    if (IsCameraView()) {
        Log(u"    already ToCameraView()");
        return 0;
    }
    if (m_bLaunchedForIpc) {
        Log(u"    IPC mode");
        return 0;
    }
    Log(u"  ToCameraView:CurrentMode()=0x%x", static_cast<DWORD>(m_dwCurrentMode));
    m_dwSelfTimer &= ~0x3u;
    UpdatePreviewRect();

    const int planned = PrepareBuffer(FALSE, 15);
    if (planned) {
        m_nMsgBoxAction = 2005;
        return planned;
    }

    m_nFrameCount = 0;
    m_dwStateFlags &= ~STATE_FIRST_FRAME;
    int result = CameraInit();
    if (result == 0) {
        m_MDPDisplay.CreateOverlay(m_hWnd, true);
    }
    if (!WaitAnimationThread()) {
        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
        result = kStartFailed;
        ShowSystemMessageBox(m_hWnd, 35000, 30022, 30025, nullptr, 0);
    }

    if (result == 0) {
        const DWORD mode = m_dwCurrentMode;
        const bool menuOrPanel = (mode & (CAMMODE_MENU | CAMMODE_CONTROL_PANEL)) != 0;
        if (!m_bStorageChecked && StorageIndex() != 0) {
            m_storageList.Enumerate();
            const int found = m_storageList.Find(m_strStorageName);
            if (found >= 0) {
                SetStorageIndex(found);
                m_bStorageChecked = 1;
            }
        }
        if (m_dwDisableOsdShowMode == 1 && !menuOrPanel) {
            m_nOsdShowState = 0;
            SetTimer(m_hWnd, kTimerOsdAutoHide, m_dwTimer4ShowCamMode, nullptr);
            m_bOsdTapShown = 1;
            m_dwDisableOsdShowMode = 0;
        }
        // Seam: CGSensor::Open and SetOrientation (the reading, else IndexToDmdo of
        // m_nOsdComponentRotation) once the G-sensor exists.
        if ((m_dwSensorType & 0x1000) && ActiveCamera() == static_cast<int>(CAMERA_INDEX_SECOND) &&
            m_pfnCameraSetProperty) {
            DWORD mirror = m_bMirror ? CAMERA_IMAGE_MIRROR_LEFTRIGHT : CAMERA_IMAGE_MIRROR_NORMAL;
            Log(m_bMirror ? u"set property to CAMERA_IMAGE_MIRROR_LEFTRIGHT" : u"set property to CAMERA_IMAGE_MIRROR_NORMAL");
            m_pfnCameraSetProperty(CAMERA_PROPERTY_MIRROR, &mirror);
        }
        if (OnEnterPreview() != 0) {
            result = 1;
        } else {
            Log(u"    +Camera_SetProperty(Flicker)");
            DWORD flicker = m_prefs.byFlicker;
            if (!m_pfnCameraSetProperty || !m_pfnCameraSetProperty(CAMERA_PROPERTY_FLICKER, &flicker)) {
                result = kFlickerRefused;
            }
            Log(u"    -Camera_SetProperty(Flicker)");
            Log(u"    +Camera_SetProperty(MeteringArea)");
            // Seam: SetMeteringMode(0, 1, m_prefs.dwMeteringMode & 3) once the capture settings exist.
            Log(u"    -Camera_SetProperty(MeteringArea)");
            const bool second = ActiveCamera() == static_cast<int>(CAMERA_INDEX_SECOND);
            const bool neverAdjusted =
                second ? m_prefs.nBrightnessSecond == -1
                       : std::all_of(std::begin(m_prefs.nAdjust), std::end(m_prefs.nAdjust),
                                     [](LONG value) { return value == -1; });
            ApplyCameraProperties(neverAdjusted ? 2 : 3, 0);
            if (OPT_FIRST_ACTIVATION & m_dwOptions || m_bIpcViewEntry) {
                // Seam: the main and menu on-screen sets (SetupOsdControls(3), LoadResources or
                // the resource-loading thread into m_htLoadRc) once the on-screen sets exist.
            }
            // Seam: SetupControlPanels() once the control panels exist.
            if (m_bShowUIAfterLaunch && !menuOrPanel) {
                SetTimer(m_hWnd, kTimerOsdAutoHide, m_dwTimer4OsdShowMode, nullptr);
                m_bOsdTapShown = 1;
                m_dwDisableOsdShowMode = 0;
                m_nOsdShowState = 3;
                InvalidateRect(m_hWnd, nullptr, FALSE);
                // Seam: UpdateOsdScreen(0) once the on-screen sets exist.
            }
            // Seam: CSelectFocus::ResetToCenter(1) once touch focus exists.
            Log(u"  ToCameraView() OK");
            OnTimer(kTimerIdleCheck);
            if (m_bStorageChecked) {
                m_bStoragePromptDone = 1;
            } else {
                SetTimer(m_hWnd, kTimerStorageCheck, 1000, nullptr);
            }
            if (m_bFirstLaunch) {
                m_bFirstLaunch = 0;
                // Seam: SetBrightness(0, 1, -1) once the capture settings exist.
            }
            SetTimer(m_hWnd, kTimerFullScreen, 500, nullptr);
            return result;
        }
    }

    Log(u"  ToCameraView() fail");
    if (!(m_dwCurrentMode & CAMMODE_MSGBOX)) ExitCameraView();
    return result;
}

void CZuCameraApp::ExitCameraView() {
    Log(u"  +ExitCameraView()");
    KillTimer(m_hWnd, kTimerExitCheck);
    if (m_hCameraDll && m_pfnCameraSetProperty) {
        DWORD held = 0;
        m_pfnCameraSetProperty(CAMERA_PROPERTY_DISPLAY_HELD, &held);
    }
    if (m_hWnd) KillTimer(m_hWnd, kTimerFullScreen);
    KillTimer(m_hWnd, kTimerReviewDuration);
    // Seam: WaitLoadRcThread(1) once the resource threads exist.
    WaitCaptureThreads(1);
    LeaveCurrentMode();
    m_MDPDisplay.DestroyOverlay();
    m_MDPDisplay.FreeBackBuffer();
    CameraDeinit();
    // Seam: CloseGPS(0) and CGSensor::Close once GPS and the G-sensor exist.
    CloseIfOpen(m_htBurstThread);

    const DWORD kind = CurrentKindOf(*this);
    const bool inReview = (m_dwCurrentMode & CAMMODE_REVIEW) != 0;
    // A sequence under review still shows its frames from the arena.
    const bool keepArena = IsSequenceKind(kind) && inReview;
    if (!keepArena) m_arena.Free(0);
    if (!inReview) {
        for (int i = 0; i < m_apBurstBuf.Count(); ++i) m_arena.FreeBlock(m_apBurstBuf.Get(i));
        m_apBurstBuf.SetCount(0);
    }
    if (!keepArena) {
        m_arena.FreeBlock(m_pSaveBuf);
        m_pSaveBuf = nullptr;
        m_nSaveBufSize = 0;
        m_pPanoramaBuf = nullptr;
    }
    CamGFunc::DeleteDIB(&m_dibStamp);
    m_pSportJpegBuf.reset();
    // Seam: ResetPanorama() and FreeTemplates() once panorama and the picture theme exist.
    WritePrefsRecord();
    Log(u" [Dir-IR] ExitCameraView SetFilePath as empty");
    CamRegWriteString(u"SOFTWARE\\Orlix\\Camera\\Video\\EncodeVdoPath", u"", HKEY_LOCAL_MACHINE);
    Log(u"  -ExitCameraView()");
}

void CZuCameraApp::LeaveCurrentMode() {
    const DWORD mode = m_dwCurrentMode;
    Log(u"  +LeaveCurrentMode(0x%x)", mode);
    if (mode & CAMMODE_PREVIEW) {
        OnLeavePreview();
    } else if (mode & CAMMODE_CAPTURING) {
        OnLeaveRecImage();
    } else if (mode & CAMMODE_RECORDING) {
        OnLeaveRecVideo();
        // Seam: with a picture-theme profile (FEAT_HAS_TEMPLATE_PROFILE), the template folder's
        // change notification is registered again, once the picture theme exists.
    }
    Log(u"  -LeaveCurrentMode(0x%x)", static_cast<DWORD>(m_dwCurrentMode));
}

void CZuCameraApp::ReEnterPreview(BOOL refreshMenu, BOOL refreshMsg) {
    if (!IsCameraView()) return;
    Log(u"  ReEnterPreview, RefreshMenu=%d, RefreshMsg=%d", refreshMenu, refreshMsg);
    LeaveCurrentMode();
    OnEnterPreview();
}

int CZuCameraApp::OnEnterPreview() {
    Log(u"  +OnEnterPreview()");
    if (!IsCameraView() || (m_dwCurrentMode & CAMMODE_MSGBOX)) return 1;
    if (m_dwCurrentMode & CAMMODE_PREVIEW) return 0;

    m_dwCurrentMode = (m_dwCurrentMode & ~(CAMMODE_IDLE | CAMMODE_PREVIEW)) | CAMMODE_PREVIEW;
    m_dwAutoFocusState &= ~(AF_LOCK_A | AF_BUSY);
    KillTimer(m_hWnd, kTimerFocusBlink);
    // Seam: the focus indicator (on-screen control 7035) gets command 15 once the on-screen sets exist.
    if (m_dwCurrentMode & CAMMODE_FILE_REVIEW) {
        UpdatePreviewRect();
        m_dwCurrentMode &= ~CAMMODE_FILE_REVIEW;
    }
    m_nFrameCount = 0;
    m_nReviewIndex = 0;
    m_bSportKeyReleased = 0;
    m_bSuspendedByPower = 0;
    m_bInterruptedBySuspend = 0;
    m_bCancelSequence = 0;
    const DWORD confirm = (m_dwCurrentMode & CAMMODE_IPC) ? 4 : 0;
    m_dwOptions = CamSetBits(m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6, confirm);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    // Seam: UpdateOsdScreen(0) once the on-screen sets exist. Until then the preview's entry
    // refreshes what a capture needs from that update (the record's size codes and frame rate,
    // a save folder when none is set up yet, the remaining read-out) and ends the hold itself,
    // so that the screen shows it.
    if (!(m_dwCurrentMode & CAMMODE_REVIEW)) {
        ChangeResolution(0, 0);
        if (m_strStoragePath.IsEmpty()) SetupSavePath(0);
        UpdateRemainInfo();
    }
    EndHeldPaint();

    const int begun = CameraBegin();
    if (begun != 0) {
        OnLeavePreview();
        m_dwStateFlags |= STATE_CLOSE_REQUESTED;
        m_nMsgBoxAction = 2005;
        // Until the main on-screen set exists, the boxes are the platform's.
        if (begun != kNoMemory) {
            const std::u16string code = Format(u" (%d)", begun);
            ShowSystemMessageBox(m_hWnd, 35000, 30000, 0, code.c_str(), 0);
        } else {
            Log(u"[Camera]: Low memory and can't launch camera");
            if (ShowSystemMessageBox(m_hWnd, 35000, 30051, 0, nullptr, MB_YESNO) == IDYES) {
                m_bLaunchMemoryToolAtExit = 1;
            }
        }
        return 1;
    }

    if (m_dwSuspendTime && !m_bOnExternalPower) SetTimer(m_hWnd, kTimerSuspend, m_dwSuspendTime, nullptr);
    // Seam: StartGPS() for the GPS-photo kind once GPS exists.
    m_dwPreviewStartTick = GetTickCount();
    m_dwAutoFocusState |= AF_USABLE;
    Log(u"  -OnEnterPreview()");
    return 0;
}

void CZuCameraApp::OnLeavePreview() {
    Log(u"  +OnLeavePreview()");
    if (!(m_dwCurrentMode & CAMMODE_PREVIEW)) return;
    // Seam: CancelAutoFocus() once the capture settings exist.
    if (m_dwCurrentMode & CAMMODE_SELFTIMER) OnCommand(4024, 0);
    KillTimer(m_hWnd, kTimerSuspend);
    CameraEnd();
    m_dwCurrentMode = (m_dwCurrentMode & ~CAMMODE_PREVIEW) | CAMMODE_IDLE;
    Log(u"  -OnLeavePreview()");
}

void CZuCameraApp::OnEnterRecImage() {
    if (!(m_dwCurrentMode & CAMMODE_IDLE) || !IsCameraView() || m_hImgSnapEvent) return;
    Log(u"  +OnEnterRecImage()");
    CamTry(
        [&] {
            m_dwCurrentMode = (m_dwCurrentMode & ~CAMMODE_IDLE) | CAMMODE_CAPTURING;
            CloseIfOpen(m_hBurstFinishEvent);
            CloseIfOpen(m_hImgSnapEvent);
            CloseIfOpen(m_hCbSyncEvent);
            m_bCallbackWaitToggle = 0;
            const CaptureProfile* profile = CurrentProfile();
            const DWORD kind = profile ? profile->Kind() : 0xFF;
            if (kind == CAPTYPE_SPORT) {
                m_nSequenceIndex = 0;
                m_bSportKeyReleased = 0;
            } else if (kind == CAPTYPE_BURST) {
                m_hBurstFinishEvent = CreateCaptureEvent(u"EVENT_FOR_FINISH_BURST");
            }
            m_bCaptureDone = 0;
            m_bStopSequence = 0;
            m_hImgSnapEvent = CreateCaptureEvent(u"EVENT_FOR_IMAGE_CAPTURE");
            m_hCbSyncEvent = CreateCaptureEvent(u"EVENT_FOR_IMAGE_CB_SYNC");

            CamSize capture = GetImageCaptureSize();
            CamSize preview = m_sizePreview;
            const bool portraitKind = kind == CAPTYPE_PHOTO || kind == CAPTYPE_TEMPLATE || kind == CAPTYPE_PANORAMA ||
                                      IsSequenceKind(kind);
            if (m_bEncodePortrait && portraitKind) {
                std::swap(capture.cx, capture.cy);
                std::swap(preview.cx, preview.cy);
            }
            const bool flash = profile && (profile->dwProperty & PROP_FLASH_MAIN) && (m_dwFlashBits & 0x1);
            const int camera = ActiveCamera();
            const bool large = profile && camera >= 0 && camera <= 2 && profile->dwSizeCode[camera] >= 128;
            DWORD gps = 0;
            // Seam: gps = CCameraGPS::GetPosition() for the GPS-photo kind once GPS exists.
            CamGFunc::FillOwnerInfo(&m_exifInfo, capture.cx, capture.cy, flash, preview.cx, preview.cy, large, 1,
                                    gps);
            if (m_pfnCameraJpegExifInfo) m_pfnCameraJpegExifInfo(&m_exifInfo);
            if (IsSequenceKind(kind)) {
                m_dwSavedKeepBacklight = m_prefs.dwKeepBacklight;
                m_prefs.dwKeepBacklight = 1;
            }
            m_nSnapCount = 0;
            const int begun = CameraBegin();
            if (begun != 0) CamThrowNew(static_cast<DWORD>(begun));
        },
        [&](CamException* e) {
            OnLeaveRecImage();
            m_nMsgBoxAction = 2006;
            const DWORD id = e ? e->GetMessageId() : 0;
            // Until the on-screen box exists, the boxes are the platform's.
            if (id == static_cast<DWORD>(kNoMemory)) {
                Log(u"[Camera]: Low memory and can't launch camera");
                m_nMsgBoxAction = 2005;
                ShowSystemMessageBox(m_hWnd, 35000, 30051, 0, nullptr, MB_YESNO);
            } else {
                const std::u16string detail = Format(u" (%d)", static_cast<int>(id));
                ShowSystemMessageBox(m_hWnd, 35000, 30023, 0, detail.c_str(), 0);
            }
        });
    Log(u"  -OnEnterRecImage()");
}

void CZuCameraApp::OnLeaveRecImage() {
    Log(u"  +OnLeaveRecImage()");
    if (m_dwCurrentMode & CAMMODE_CAPTURING) {
        m_dwCurrentMode = (m_dwCurrentMode & ~CAMMODE_CAPTURING) | CAMMODE_IDLE;
        CloseIfOpen(m_hImgSnapEvent);
        CloseIfOpen(m_hCbSyncEvent);
        if (LightIsOn(*this) && m_pfnCameraFlashLight) m_pfnCameraFlashLight(CAMERA_FLASH_OFF);
        // Seam: ResetAutoFocus() once the capture settings exist.
    }
    Log(u"  -OnLeaveRecImage()");
}

void CZuCameraApp::FreeThumbnailList() {
    // Seam: the review bitmap is deleted once the still road's bitmaps exist.
    for (int i = 0; i < m_apBurstBuf.Count(); ++i) m_arena.FreeBlock(m_apBurstBuf.Get(i));
    m_apBurstBuf.SetCount(0);
    FreeAnimationDibs();
    // The preview's RGB buffer goes with the windows (the close's ReleasePreviewBuffer), so a
    // late paint never reads freed memory.
    m_bStopTemplateSearch = 1;
    // Seam: WaitSearchTemplateThread() and the template list emptied once the picture theme exists.
}

void CZuCameraApp::OnFileChangeNotify(const FILECHANGENOTIFY* notify) {
    if (!notify) return;
    switch (notify->fci.wEventId) {
        case SHCNE_RENAMEITEM:
            // Seam: OnTemplateFileRemoved(old path) and OnTemplateFileAdded(new path) once the
            // picture theme exists.
            break;
        case SHCNE_CREATE:
        case SHCNE_UPDATEITEM:
            // Seam: OnTemplateFileAdded(path) once the picture theme exists.
            break;
        case SHCNE_DELETE:
            // Seam: OnTemplateFileRemoved(path) once the picture theme exists.
            break;
        default:
            break;
    }
}
