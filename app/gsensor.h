// The G-sensor and the way the phone is held (app/gsensor.cpp): the maker's sensor service
// watched through its registry value, the sensor library's one-shot reading, and the
// conversions between the display's orientation codes (DMDO_*), the rotation index and the
// EXIF orientation. The service's notification comes on the shell's thread and reaches the
// window thread as WM_GSENSOR_CHANGED; the orientation is kept on the window thread.
#pragma once

#include <atomic>

#include "app/camera_area.h"
#include "platform/shell.h"
#include "platform/types.h"
#include "platform/window.h"

class CGSensor {
public:
    CGSensor() = default;
    ~CGSensor() { Close(); }
    CGSensor(const CGSensor&) = delete;
    CGSensor& operator=(const CGSensor&) = delete;

    // 1 when the service's notifications are registered and will be posted to `window`;
    // otherwise the object is closed.
    ce::BOOL Open(ce::HWND window);
    ce::BOOL Close();
    // WM_GSENSOR_CHANGED keeps the orientation; other messages are only logged.
    void OnOrientationMessage(ce::UINT message, ce::DWORD orientation, ce::DWORD currentMode);
    // 1 when the sensor was read; *orientation the display orientation of its code, else 0.
    ce::BOOL QueryOrientation(ce::DWORD* orientation);
    void SetOrientation(ce::DWORD orientation) { m_dwOrientation = orientation; }
    ce::DWORD Orientation() const { return m_dwOrientation; }

    // For a display orientation: the EXIF orientation of a photo taken so, and how much the
    // picture must be turned (0 none, 1 a quarter clockwise, 2 a half, 3 a quarter the other
    // way); with the slide keyboard open the picture is upright.
    static ce::WORD GetExifOrientation(ce::DWORD orientation);
    static int GetRotationIndex(ce::DWORD orientation);

    static int DmdoToIndex(ce::DWORD orientation);
    static ce::DWORD IndexToDmdo(int index);
    // The sensor's orientation code (0..3) as a display orientation; 0 for any other code.
    static ce::DWORD SensorCodeToDmdo(ce::DWORD code);

    // The service's registry notification, on the shell's thread.
    static void OnSensorNotify(ce::HREGNOTIFY notify, ce::DWORD userData, const ce::BYTE* data, ce::UINT size);

    ce::DWORD m_dwOrientation = 0;
    ce::HREGNOTIFY m_hNotify = nullptr;
    ce::BOOL m_bStarted = 0;
    // Where the service's notifications are posted; the callback is given it.
    ce::HWND m_hNotifyWnd = nullptr;
};

class CamGSensor : public CamArea {
public:
    using CamArea::CamArea;

    // Entering the camera view: the sensor is opened and the orientation read, else taken
    // from the on-screen display's rotation.
    void OnEnterCameraView();
    void Close();
    void OnOrientationMessage(ce::UINT message, ce::WPARAM orientation);
    // At the capture key: the slide keyboard and the orientation the capture is turned by.
    void TakeCaptureKeyOrientation();
    int CaptureRotationIndex() const { return CGSensor::GetRotationIndex(m_dwKeyOrientation); }
    ce::WORD CaptureExifOrientation() const { return CGSensor::GetExifOrientation(m_dwKeyOrientation); }

    CGSensor m_GSensor;
    // Taken at the capture key, read by the capture threads; until then the hold without a
    // sensor (the on-screen display's normal rotation).
    std::atomic<ce::DWORD> m_dwKeyOrientation{ce::DMDO_270};
    std::atomic<ce::BOOL> m_bKeySlideRotation{0};
};
