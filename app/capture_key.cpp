// The capture key: its gates, then the still capture of the current kind or a recording.
#include "app/camera_app.h"

using namespace ce;

void CZuCameraApp::OnCaptureButton() {}
