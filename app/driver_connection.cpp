// The program's side of the camera-driver connection: the concurrency manager's consent,
// Camera_Init and Camera_Deinit, a driver run's start record, Camera_Begin with its retries and
// Camera_End, and the sensor properties. Window thread only.
#include <new>
#include <utility>

#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/recording.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "capture/start_record.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr UINT_PTR IDLE_CHECK_EVENT = 121;
constexpr UINT IDLE_CHECK_MS = 5000;
constexpr UINT_PTR DRIVER_PROPERTY_EVENT = 140;
constexpr UINT DRIVER_PROPERTY_MS = 1300;

constexpr int kBeginTries = 15;
constexpr DWORD kBeginRetryMs = 200;
constexpr int kBrowserPolls = 11;
constexpr DWORD kBrowserPollMs = 500;

constexpr int kRefused = -104;


}  // namespace

bool CamDriverConnection::CloseBrowserWindow() {
    const HWND browser = FindWindow(u"IExplore", nullptr);
    if (!browser) return false;
    PostMessage(browser, WM_CLOSE, 0, 0);
    for (int poll = 0; poll < kBrowserPolls; ++poll) {
        Sleep(kBrowserPollMs);
        if (!IsWindow(browser)) return true;
    }
    return false;
}

int CamDriverConnection::CameraInit() {
    if (Modes().m_dwStateFlags & STATE_CAMERA_VIEW) return 0;
    if (!m_pCMClient) {
        auto* worker = new (std::nothrow) CCMWorkerWindow(MainWindow().m_hWnd);
        if (!worker) Log(u"[Dir-IR] : CCMWorkerWindow failed\n");
        m_pCMClient.reset(new (std::nothrow) CCMClient(worker, MainWindow().m_hWnd));
        if (!m_pCMClient) delete worker;
    }
    if (m_pCMClient && m_pCMClient->IsHigherPriorityAPExist(1)) {
        Log(u"[Dir-IR] : Camera can't be executed. System has high priority program");
        return kRefused;
    }
    Log(u"[Dir-IR] : Camera use HW resource");
    if (!m_pfnCameraInit) return kRefused;

    bool browserClosed = false;
    for (;;) {
        const DWORD index = (Settings().m_dwSensorType & 0x1000) && Modes().ActiveCamera() == 2 ? CAMERA_INDEX_SECOND
                                                                                                : CAMERA_INDEX_MAIN;
        DWORD error = 0;
        const BOOL ok = m_pfnCameraInit(index, &error);
        if (!ok) {
            Log(u"    Init ErrorCode = %d, GetLastError() = %d", error, GetLastError());
            if (error != CAMERA_INIT_ERROR_OUT_OF_MEMORY) error = static_cast<DWORD>(kRefused);
        }
        if (ok && error == 0) {
            Modes().AddState(STATE_CAMERA_VIEW);
            return 0;
        }
        // An open camera that reported a fault is closed again before the box.
        if (ok && m_pfnCameraDeinit) m_pfnCameraDeinit();

        Modes().AddState(STATE_CLOSE_REQUESTED);
        Commands().SetMsgBoxAction(kMsgBoxCloseCamera);
        if (error != CAMERA_INIT_ERROR_OUT_OF_MEMORY) {
            MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_NOT_AVAILABLE, IDS_DRIVER_BUSY, nullptr);
            return static_cast<int>(error);
        }
        if (!browserClosed) {
            browserClosed = true;
            if (CloseBrowserWindow()) {
                Modes().RemoveState(STATE_CLOSE_REQUESTED);
                Commands().SetMsgBoxAction(0);
                continue;
            }
        }
        Log(u"[Camera]: Camera_Init() return out of memory.");
        Commands().SetMsgBoxAction(kMsgBoxCloseCamera);
        MainWindow().ShowLowMemoryQuestion();
        return static_cast<int>(CAMERA_INIT_ERROR_OUT_OF_MEMORY);
    }
}

void CamDriverConnection::CameraDeinit() {
    if (Modes().m_dwStateFlags & STATE_CAMERA_VIEW) {
        Log(u"    +Camera_Deinit()");
        DWORD reset = CAMERA_FOCUS_RESET;
        if (m_pfnCameraSetProperty) m_pfnCameraSetProperty(CAMERA_PROPERTY_FOCUS, &reset);
        SettingCyclers().CancelAutoFocus();
        if (m_pfnCameraDeinit) m_pfnCameraDeinit();
        Log(u"    -Camera_Deinit()");
        Modes().RemoveState(STATE_CAMERA_VIEW);
        const CaptureProfile* profile = Settings().CurrentProfile();
        if (profile && (profile->dwProperty & PROP_FLASH_MAIN) &&
            ((profile->IsStill() && (m_dwFlashBits & 0x1)) ||
             ((profile->dwProperty & PROP_VIDEO) && (m_dwFlashBits & 0x2)))) {
            if (m_pfnCameraFlashLight) m_pfnCameraFlashLight(CAMERA_FLASH_OFF);
        }
        m_dwFlashBits &= ~0x3u;
    }
    if (m_pCMClient) {
        m_pCMClient->FinishRelease();
        Log(u"[Dir-IR] : Camera release HW resource");
        m_pCMClient.reset();
    }
}

void CamDriverConnection::FillCameraParameter(CameraStartParam& param) {
    const CaptureProfile* profile = Settings().CurrentProfile();
    const DWORD mode = Modes().m_dwCurrentMode;
    const bool second = Modes().ActiveCamera() == 2;

    capture::StartRecordInputs in;
    in.situation.run = (mode & CAMMODE_PREVIEW)     ? capture::DriverRun::Preview
                       : (mode & CAMMODE_CAPTURING) ? capture::DriverRun::Still
                                                    : capture::DriverRun::Video;
    in.situation.secondCamera = second;
    if (profile) {
        in.situation.stillProfile = profile->IsStill();
        in.videoProfile = (profile->dwProperty & PROP_VIDEO) != 0;
        in.situation.kind = profile->Kind();
        in.situation.sizeCode = profile->dwSizeCode[second ? 2 : 1];
        in.profileAllowsLight = (profile->dwProperty & PROP_FLASH_MAIN) != 0;
    }
    in.situation.wide = IsWideScreenCapture();
    LONG zoomFirst = 0, zoomLast = 0;
    SettingCyclers().GetZoomTable(zoomFirst, zoomLast);
    in.situation.zoomLast = zoomLast;
    in.situation.servingDataType2 = CaptureRequest().IsServing() && CaptureRequest().DataType() == 2;
    in.zoomStep = Settings().m_prefs.byZoomStep;
    in.flashAvailable = (Modes().m_dwStateFlags & STATE_FLASH_AVAILABLE) != 0;
    in.flashBits = m_dwFlashBits;
    in.captureSize = Estimates().GetImageCaptureSize();
    in.screenRect = Estimates().GetScreenRect();
    Estimates().UpdatePreviewRect();
    in.previewRect = Estimates().m_rcPreview;
    // The on-screen display lies sideways (1 or 3): the frames are turned to it.
    in.turnedDisplay = Settings().m_nOsdComponentRotation == 1 || Settings().m_nOsdComponentRotation == 3;
    in.frameRateInfo = (Modes().m_dwOptions & OPT_FRAME_RATE_INFO) != 0;
    in.stillCallback = ToCameraCallback(&CamStillRoad::CaptureCBFcn);
    in.recordCallback = ToCameraCallback(&CamRecording::RecordCBFcn);
    // Seam: BurstShotCBFcn and BurstShotCBFcn1 once the burst and sport roads exist.

    const capture::StartRecordResult out = capture::BuildStartRecord(in);
    param = out.param;
    Modes().SetStateField(STATE_DRIVER_MODE_SHIFT, 4, out.driverKindBits);
    DWORD zoom = out.zoomProperty;
    if (m_pfnCameraSetProperty) m_pfnCameraSetProperty(CAMERA_PROPERTY_ZOOM, &zoom);
    m_sizeSensor = out.sizeSensor;
    m_sizeSensorCopy = out.sizeSensor;
    m_sizeSoftZoomCrop = out.softZoomCrop;
    m_bSoftZoom = out.softZoom ? 1 : 0;
    m_sizeScreenTurned = out.turnedScreen;
    if (out.screenModified) {
        Log(u"[Dir-IR] : Modified screen left : %d, top : %d, right : %d, bottom : %d", param.nScreenLeft,
            param.nScreenTop, param.nScreenRight, param.nScreenBottom);
    }
    Log(u"[Dir-IR] : Source width : %d, height : %d", param.nSourceWidth, param.nSourceHeight);
    Log(u"[Dir-IR] : Crop left : %d, top : %d, right : %d, bottom : %d", param.nCropLeft, param.nCropTop,
        param.nCropRight, param.nCropBottom);
    Log(u"[Dir-IR] : Screen left : %d, top : %d, right : %d, bottom : %d", param.nScreenLeft, param.nScreenTop,
        param.nScreenRight, param.nScreenBottom);
    Log(u"[Dir-IR] : Encode left : %d, top : %d, right : %d, bottom : %d", param.nEncodeLeft, param.nEncodeTop,
        param.nEncodeRight, param.nEncodeBottom);
    Log(u"[Dir-IR] : FillCameraParameter : m_sizeSensor.cx : %d, m_sizeSensor.cy : %d", m_sizeSensor.cx,
        m_sizeSensor.cy);
    m_dwFrameFlags = out.frameFlags;
    if (out.startPropertyTimer && MainWindow().m_hWnd)
        SetTimer(MainWindow().m_hWnd, DRIVER_PROPERTY_EVENT, DRIVER_PROPERTY_MS, nullptr);
}

int CamDriverConnection::CameraBegin() {
    Modes().RemoveState(STATE_FIRST_FRAME);
    CameraStartParam param{};
    FillCameraParameter(param);
    Log(u"    +Camera_Begin()");
    bool started = false;
    for (int attempt = 0; attempt < kBeginTries && m_pfnCameraBegin; ++attempt) {
        if (m_pfnCameraBegin(&param)) {
            started = true;
            break;
        }
        Log(u"[Dir-IR %u] : Retry camera begin", GetTickCount());
        if (attempt + 1 < kBeginTries) Sleep(kBeginRetryMs);
    }
    if (!started) {
        Log(u"    CameraBegin failed = %d", GetLastError());
        return static_cast<int>(IDS_DRIVER_BUSY);
    }
    Log(u"    -Camera_Begin()");
    m_dwFrameCount = 0;
    if (Modes().m_dwOptions & OPT_FRAME_RATE_INFO) m_dwFrameStartTick = GetTickCount();
    if (MainWindow().m_hWnd) SetTimer(MainWindow().m_hWnd, IDLE_CHECK_EVENT, IDLE_CHECK_MS, nullptr);
    MainWindow().KeepBackLight();
    return 0;
}

void CamDriverConnection::CameraEnd() {
    Log(u"    +Camera_End()");
    const BOOL ended = m_pfnCameraEnd ? m_pfnCameraEnd() : FALSE;
    Log(u"    -Camera_End() = %d", ended);
    if (Modes().m_dwCurrentMode & (CAMMODE_CAPTURING | CAMMODE_RECORDING)) {
        DWORD reset = CAMERA_FOCUS_RESET;
        if (m_pfnCameraSetProperty) m_pfnCameraSetProperty(CAMERA_PROPERTY_FOCUS, &reset);
    }
    if (MainWindow().m_hWnd) KillTimer(MainWindow().m_hWnd, IDLE_CHECK_EVENT);
    keybd_event(0xF1, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    MainWindow().ReleaseBacklight();
    const DWORD both = capture::FRAME_FLAG_RATE_INFO | capture::FRAME_FLAG_RATE_SHOWN;
    if ((m_dwFrameFlags & both) == both && MainWindow().m_hWnd) KillTimer(MainWindow().m_hWnd, DRIVER_PROPERTY_EVENT);
}

namespace {

// One step of a property sequence: false ends the sequence.
class PropertySender {
public:
    PropertySender(PFN_Camera_SetProperty set, int warn) : set_(set), warn_(warn) {}
    bool Send(DWORD id, DWORD value) {
        DWORD v = value;
        if (set_ && set_(id, &v)) return true;
        if (warn_ == 0) {
            Log(u"    Failed to set up the camera property but without showing the warning message");
        }
        // Every caller passes warn 0; no warning box is asked for otherwise.
        return false;
    }

private:
    PFN_Camera_SetProperty set_;
    int warn_;
};

// Indices of the image adjustments in the settings record.
constexpr int kAdjBrightness = 0;
constexpr int kAdjContrast = 1;
constexpr int kAdjSaturation = 2;
constexpr int kAdjHue = 3;
constexpr int kAdjGamma = 4;
constexpr int kAdjSharpness = 5;

// A setting goes to the driver as its value less one. The record comes from the registry and
// may hold any number, so the subtraction wraps rather than overflows.
DWORD LessOne(LONG setting) { return static_cast<DWORD>(setting) - 1; }

}  // namespace

void CamDriverConnection::ApplyCameraProperties(int mode, int warn) {
    if (!(Modes().m_dwStateFlags & STATE_CAMERA_VIEW)) return;
    PropertySender send(m_pfnCameraSetProperty, warn);
    PreferencesRecord& r = Settings().m_prefs;
    const bool second = Modes().ActiveCamera() == 2;

    const auto chosen = [&r]() -> std::pair<DWORD, DWORD> {
        if (r.byLastAdjustment != 10 && r.byWhiteBalance != 16)
            return {CAMERA_PROPERTY_WHITE_BALANCE, r.byWhiteBalance};
        return {CAMERA_PROPERTY_EFFECT, r.byLastAdjustment == 10 ? DWORD{r.byEffect} : CAMERA_EFFECT_WHITE_BALANCE_16};
    };
    const LONG saturation = r.nAdjust[kAdjSaturation];
    const LONG defaultSaturation = r.nDriverDefaults[kAdjSaturation];
    const bool clearEffectFirst = second || defaultSaturation == saturation;

    if (mode == 2) {
        Log(u"[Dir-IR] : Apply the default setting");
        r.byWhiteBalance = 1;
        send.Send(CAMERA_PROPERTY_EFFECT, CAMERA_EFFECT_NONE);  // the result does not matter
        if (!send.Send(CAMERA_PROPERTY_WHITE_BALANCE, 1)) return;
        r.byEffect = 1;

        Log(u"[Dir-IR] : Get property data from driver");
        struct ReadBack {
            DWORD id;
            int index;
            LONG high;
            LONG fallback;
        };
        const ReadBack reads[] = {{CAMERA_PROPERTY_BRIGHTNESS, kAdjBrightness, 9, 5},
                                  {CAMERA_PROPERTY_CONTRAST, kAdjContrast, 5, 3},
                                  {CAMERA_PROPERTY_SATURATION, kAdjSaturation, 5, 3},
                                  {CAMERA_PROPERTY_HUE, kAdjHue, 5, 3},
                                  {CAMERA_PROPERTY_SHARPNESS, kAdjSharpness, 5, 3},
                                  {CAMERA_PROPERTY_GAMMA, kAdjGamma, 5, 3}};
        for (const ReadBack& read : reads) {
            DWORD value = 0;
            if (m_pfnCameraGetProperty) m_pfnCameraGetProperty(read.id, &value);
            // The driver may report any number too.
            LONG setting = static_cast<LONG>(value + 1);
            if (setting < 1 || setting > read.high) setting = read.fallback;
            if (read.id != CAMERA_PROPERTY_HUE && !send.Send(read.id, LessOne(setting))) return;
            if (r.nDriverDefaults[read.index] == -1) r.nDriverDefaults[read.index] = setting;
            if (read.id == CAMERA_PROPERTY_BRIGHTNESS) {
                r.nBrightnessMain = setting;
                r.nBrightnessSecond = setting;
            }
        }
        return;
    }

    const auto [id, value] = chosen();
    if (mode == 3) {
        Log(u"[Dir-IR] : Apply the pervious setting");
        const LONG brightness = second ? r.nBrightnessSecond : r.nBrightnessMain;
        if (!send.Send(CAMERA_PROPERTY_BRIGHTNESS, LessOne(brightness))) return;
        if (!send.Send(CAMERA_PROPERTY_GAMMA, LessOne(r.nAdjust[kAdjGamma]))) return;
        if (!send.Send(CAMERA_PROPERTY_CONTRAST, LessOne(r.nAdjust[kAdjContrast]))) return;
        if (!send.Send(CAMERA_PROPERTY_SHARPNESS, LessOne(r.nAdjust[kAdjSharpness]))) return;
        Log(u"[Dir-IR] : Contrast : %d, Saturation : %d, Hue : %d, Sharpness : %d", r.nAdjust[kAdjContrast],
            saturation, r.nAdjust[kAdjHue], r.nAdjust[kAdjSharpness]);
        if (second || r.byEffect == 1) {
            const LONG s = r.byEffect == 1 ? saturation : defaultSaturation;
            if (!send.Send(CAMERA_PROPERTY_SATURATION, LessOne(s))) return;
        }
        if (r.byEffect == 1) {
            if (clearEffectFirst && !send.Send(CAMERA_PROPERTY_EFFECT, CAMERA_EFFECT_NONE)) return;
            if (!send.Send(id, value)) return;
            if (value == CAMERA_EFFECT_WHITE_BALANCE_16) send.Send(CAMERA_PROPERTY_WHITE_BALANCE, 1);
        } else if (value != CAMERA_EFFECT_WHITE_BALANCE_16) {
            if (!send.Send(CAMERA_PROPERTY_WHITE_BALANCE, 1)) return;
            send.Send(id, value);
        }
        return;
    }

    if (mode == 5) {
        Log(u"[Dir-IR] : Apply the pervious setting");
        if (r.byEffect == 1) {
            if (clearEffectFirst && !send.Send(CAMERA_PROPERTY_EFFECT, CAMERA_EFFECT_NONE)) return;
            if (!send.Send(id, value)) return;
            if (!send.Send(CAMERA_PROPERTY_SATURATION, LessOne(saturation))) return;
            if (value == CAMERA_EFFECT_WHITE_BALANCE_16) send.Send(CAMERA_PROPERTY_WHITE_BALANCE, 1);
        } else if (value != CAMERA_EFFECT_WHITE_BALANCE_16) {
            if ((second || (id == CAMERA_PROPERTY_EFFECT && value != 1)) &&
                !send.Send(CAMERA_PROPERTY_SATURATION, LessOne(defaultSaturation))) {
                return;
            }
            if (!send.Send(CAMERA_PROPERTY_WHITE_BALANCE, 1)) return;
            send.Send(id, value);
        }
    }
}

bool CamDriverConnection::BindCameraDriver() {
    if (m_hCameraDll) {
        Log(u"Already inited, re-entry");
        return false;
    }
    m_hCameraDll = LoadLibrary(u"OrlixCamera1.dll");
    if (!m_hCameraDll) {
        Log(u"Driver didn't exist");
        return false;
    }
    // In the order checked; each group refuses with its own line.
    const bool mainApis = BindProc(m_hCameraDll, u"Camera_Init", m_pfnCameraInit) &&
                          BindProc(m_hCameraDll, u"Camera_Deinit", m_pfnCameraDeinit) &&
                          BindProc(m_hCameraDll, u"Camera_Begin", m_pfnCameraBegin) &&
                          BindProc(m_hCameraDll, u"Camera_End", m_pfnCameraEnd) &&
                          BindProc(m_hCameraDll, u"Camera_GetProperty", m_pfnCameraGetProperty) &&
                          BindProc(m_hCameraDll, u"Camera_SetProperty", m_pfnCameraSetProperty);
    if (!mainApis) {
        Log(u"Not export main APIs");
        return false;
    }
    if (!BindProc(m_hCameraDll, u"Camera_SetRecordParams", m_pfnCameraSetRecordParams)) {
        Log(u"[Dir-IR] : Not export main APIs : Camera_SetRecordParams");
        return false;
    }
    if (!BindProc(m_hCameraDll, u"Camera_SetStillImgParams", m_pfnCameraSetStillImgParams) ||
        !BindProc(m_hCameraDll, u"Camera_EncodeJPEG", m_pfnCameraEncodeJPEG)) {
        Log(u"[Dir-IR] : Err, Not export image related APIs");
        return false;
    }
    BindProc(m_hCameraDll, u"Camera_JPEG_EXIF_INFO", m_pfnCameraJpegExifInfo);
    BindProc(m_hCameraDll, u"Camera_FlashLight", m_pfnCameraFlashLight);
    if (!m_pfnCameraJpegExifInfo) Log(u"[Dir-IR] : Err, Not export JPEG Exif info related APIs");
    return true;
}

void CamDriverConnection::FreeCameraDriver() {
    if (!m_hCameraDll) return;
    FreeLibrary(m_hCameraDll);
    m_hCameraDll = nullptr;
    m_pfnCameraInit = nullptr;
    m_pfnCameraDeinit = nullptr;
    m_pfnCameraBegin = nullptr;
    m_pfnCameraEnd = nullptr;
    m_pfnCameraGetProperty = nullptr;
    m_pfnCameraSetProperty = nullptr;
    m_pfnCameraFlashLight = nullptr;
    m_pfnCameraSetStillImgParams = nullptr;
    m_pfnCameraEncodeJPEG = nullptr;
    m_pfnCameraJpegExifInfo = nullptr;
    m_pfnCameraSetRecordParams = nullptr;
}
