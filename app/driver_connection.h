// The driver: its exports, its connection and arbitration, and the capture geometry of a run
// (app/driver_connection.cpp, app/capture_geometry.cpp).
#pragma once

#include <atomic>
#include <memory>

#include "app/camera_area.h"
#include "capture/cm_client.h"
#include "device/exports/camera_driver_api.h"
#include "foundation/cam_geometry.h"
#include "platform/modules.h"
#include "platform/types.h"

class CamDriverConnection : public CamArea {
public:
    using CamArea::CamArea;

    // 0 ready (also when already), -104 refused or failed, 4 out of memory, or the driver's own
    // error code when Camera_Init succeeded but reported one.
    int CameraInit();
    // Loads the driver by name and binds its exports (app/driver_connection.cpp); false, with
    // what was bound kept for FreeCameraDriver, when one the program needs is missing.
    bool BindCameraDriver();
    // Lets the driver go and forgets its exports.
    void FreeCameraDriver();
    // Ends the connection and gives the hardware back.
    void CameraDeinit();
    // 0 started, or 30025 after the last try.
    int CameraBegin();
    void CameraEnd();
    // The start record of the current mode; also sets the sizes the frame roads work in.
    void FillCameraParameter(CameraStartParam& param);
    // Mode 2 defaults, 3 previous settings with all adjustments, 5 previous white balance or
    // effect. Nothing unless the camera is initialised.
    void ApplyCameraProperties(int mode, int warn);
    // Closes the browser's window; true when one was found and went away.
    bool CloseBrowserWindow();

    CamSize GetCropSize(int step, ce::LONG width, ce::LONG height);
    CamSize GetWideScreenSize(ce::LONG width, ce::LONG height);
    CamSize GetPreviewSize() const;
    // Wide-screen capture is on and the current profile takes it.
    bool IsWideScreenCapture() const;

    std::unique_ptr<CCMClient> m_pCMClient;
    // Written before Camera_Begin, read by the driver's callbacks until Camera_End.
    CamSize m_sizeSensor{0, 0};
    CamSize m_sizeSensorCopy{0, 0};
    CamSize m_sizeSoftZoomCrop{0, 0};
    ce::DWORD m_bSoftZoom = 0;
    CamSize m_sizeScreenTurned{0, 0};  // the screen rectangle's height, then its width
    std::atomic<ce::DWORD> m_dwFrameFlags{0};
    std::atomic<ce::DWORD> m_dwFrameCount{0};  // the frame-rate overlay's
    ce::DWORD m_dwFrameStartTick = 0;
    ce::DWORD m_dwFlashBits = 0;     // bit 0 still flash, bit 1 video light

    ce::HMODULE m_hCameraDll = nullptr;
    PFN_Camera_Init m_pfnCameraInit = nullptr;
    PFN_Camera_Deinit m_pfnCameraDeinit = nullptr;
    PFN_Camera_Begin m_pfnCameraBegin = nullptr;
    PFN_Camera_End m_pfnCameraEnd = nullptr;
    PFN_Camera_GetProperty m_pfnCameraGetProperty = nullptr;
    PFN_Camera_SetProperty m_pfnCameraSetProperty = nullptr;
    PFN_Camera_FlashLight m_pfnCameraFlashLight = nullptr;
    PFN_Camera_SetStillImgParams m_pfnCameraSetStillImgParams = nullptr;
    PFN_Camera_EncodeJPEG m_pfnCameraEncodeJPEG = nullptr;
    PFN_Camera_JPEG_EXIF_INFO m_pfnCameraJpegExifInfo = nullptr;
    PFN_Camera_SetRecordParams m_pfnCameraSetRecordParams = nullptr;

    // One more frame for the frame-rate overlay; the count it makes.
    ce::DWORD CountFrame() { return ++m_dwFrameCount; }

    // What other areas change; each sets one word of this area.
    void SetFrameCount(ce::DWORD value) { m_dwFrameCount = value; }
    void SetFlashBits(ce::DWORD value) { m_dwFlashBits = value; }
    void SetFrameStartTick(ce::DWORD value) { m_dwFrameStartTick = value; }
};
