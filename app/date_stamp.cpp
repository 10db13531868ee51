// The date stamp drawn into a photo before it is encoded.
#include "app/camera_app.h"

using namespace ce;

void CZuCameraApp::PlaceDateStamp(BYTE*, BYTE*, LONG, LONG, DWORD) {}
