// The capture geometry of the application object: the software-zoom crop, the 5:3 wide-screen
// size and the preview size, over the pure rules of capture/capture_geometry.h.
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "capture/capture_geometry.h"
#include "platform/debug.h"

using ce::Log;

bool CamDriverConnection::IsWideScreenCapture() const {
    const CaptureProfile* profile = Settings().CurrentProfile();
    return Settings().m_prefs.dwEnableWideScreenCapture != 0 && profile &&
           (profile->dwProperty & PROP_WIDE_SCREEN) != 0;
}

CamSize CamDriverConnection::GetCropSize(int step, ce::LONG width, ce::LONG height) {
    const CamSize crop = capture::CropSize(step, width, height, IsWideScreenCapture());
    Log(u"[Dir-IR]: Crop size : %d x %d", crop.cx, crop.cy);
    return crop;
}

CamSize CamDriverConnection::GetWideScreenSize(ce::LONG width, ce::LONG height) {
    Log(u"[Dir-IR]: ++Wide screen size ++: %dx%d", width, height);
    const CamSize wide = capture::WideScreenSize(width);
    Log(u"[Dir-IR]: --Wide screen size --: %dx%d", wide.cx, wide.cy);
    return wide;
}

CamSize CamDriverConnection::GetPreviewSize() const {
    return {MainWindow().m_rcScreen.Width(), MainWindow().m_rcScreen.Height()};
}
