// The capture geometry of the application object: the software-zoom crop, the 5:3 wide-screen
// size and the preview size, over the pure rules of capture/capture_geometry.h.
#include "app/camera_app.h"
#include "app/camera_log.h"
#include "capture/capture_geometry.h"

using camera::Log;

const CaptureProfile* CZuCameraApp::CurrentProfile() const {
    const int index = Profile();
    if (index < 0 || index >= kMaxProfiles) return nullptr;
    return &m_profiles[index];
}

bool CZuCameraApp::IsWideScreenCapture() const {
    const CaptureProfile* profile = CurrentProfile();
    return m_prefs.dwEnableWideScreenCapture != 0 && profile && (profile->dwProperty & PROP_WIDE_SCREEN) != 0;
}

CamSize CZuCameraApp::GetCropSize(int step, ce::LONG width, ce::LONG height) {
    const CamSize crop = capture::CropSize(step, width, height, IsWideScreenCapture());
    Log(u"[Dir-IR]: Crop size : %d x %d", crop.cx, crop.cy);
    return crop;
}

CamSize CZuCameraApp::GetWideScreenSize(ce::LONG width, ce::LONG height) {
    Log(u"[Dir-IR]: ++Wide screen size ++: %dx%d", width, height);
    const CamSize wide = capture::WideScreenSize(width);
    Log(u"[Dir-IR]: --Wide screen size --: %dx%d", wide.cx, wide.cy);
    return wide;
}

CamSize CZuCameraApp::GetPreviewSize() const { return {m_rcScreen.Width(), m_rcScreen.Height()}; }
