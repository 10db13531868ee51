// The still road: from the driver's two still callbacks to the saved JPEG.
#include "app/camera_app.h"

using namespace ce;

void CZuCameraApp::CaptureCBFcn(BYTE*, DWORD, DWORD) {}
void CZuCameraApp::StartCaptureImage() {}
DWORD CZuCameraApp::StartCaptureImage2() { return 0; }
void CZuCameraApp::EncodeImage(BYTE*) {}
void CZuCameraApp::SaveSnapImage(BYTE*, DWORD, DWORD, BYTE*, DWORD, BOOL) {}
void CZuCameraApp::WaitCaptureThreads(BOOL) {}
