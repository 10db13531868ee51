// The event and power threads. For now each only waits for its exit event; what they do with
// the other events and the power notifications comes with the thread bodies (the seam is the
// wait below). Each takes the handle it waits on once, so a close that gives up on it leaves
// nothing it reads behind.
#include "app/camera_threads.h"

#include "app/camera_app.h"
#include "app/main_window.h"
#include "platform/kernel.h"

ce::DWORD ProcEvents(void* app) {
    const ce::HANDLE exitEvent = static_cast<CZuCameraApp*>(app)->MainWindow().m_hExitThreadEvent;
    ce::WaitForSingleObject(exitEvent, ce::INFINITE);
    return 1;
}

ce::DWORD Proc4Powerhandling(void* app) {
    const ce::HANDLE exitEvent = static_cast<CZuCameraApp*>(app)->MainWindow().m_hPowerExitEvent;
    ce::WaitForSingleObject(exitEvent, ce::INFINITE);
    return 1;
}
