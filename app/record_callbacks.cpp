// The recording callbacks the driver makes on its own thread, and the frame-rate overlay.
#include "app/camera_app.h"

using namespace ce;

void CZuCameraApp::RecordCBFcn(BYTE*, DWORD, DWORD) {}
void CZuCameraApp::RecordEventCBFcn(DWORD, DWORD) {}
void CZuCameraApp::DrawFPS(DWORD) {}
void CZuCameraApp::DrawRecFrame() {}
