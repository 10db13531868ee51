// A recording's begin and end on the window thread.
#include "app/camera_app.h"

using namespace ce;

void CZuCameraApp::OnEnterRecVideo() {}
void CZuCameraApp::OnLeaveRecVideo() {}
