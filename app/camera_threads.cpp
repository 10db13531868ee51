// The event and power threads. Each takes the handles it waits on once, so a close that gives
// up on it leaves nothing it reads behind. The event thread hands each focus event to the window
// thread by message, so the focus state and the indicator change in the events' order on the
// one thread that owns the controls and the timers.
#include "app/camera_threads.h"

#include <array>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/main_window.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/window.h"

ce::DWORD ProcEvents(void* app) {
    CamMainWindow& window = static_cast<CZuCameraApp*>(app)->MainWindow();
    const ce::HWND target = window.m_hWnd;
    std::array<ce::HANDLE, CamMainWindow::kEventThreadEventCount> events{};
    const auto sources = window.EventThreadEvents();
    for (std::size_t i = 0; i < events.size(); ++i) events[i] = *sources[i];
    ce::Log(u"+ProcEvents thread");
    for (;;) {
        const ce::DWORD woke =
            ce::WaitForMultipleObjects(static_cast<ce::DWORD>(events.size()), events.data(), ce::FALSE, ce::INFINITE);
        const ce::DWORD index = woke - ce::WAIT_OBJECT_0;
        if (index == 1) {
            ce::Log(u"    Receive low battery event");
            ce::PostMessage(target, camera::WM_CHECK_DISABLE_CAMERA, 0, 0);
            break;
        }
        if (index == 0 || index >= events.size()) {
            ce::Log(u"    Receive exit thread event");
            break;
        }
        ce::PostMessage(target, camera::WM_FOCUS_EVENT, index, 0);
    }
    ce::Log(u"-ProcEvents thread");
    return 1;
}

ce::DWORD Proc4Powerhandling(void* app) {
    const ce::HANDLE exitEvent = static_cast<CZuCameraApp*>(app)->MainWindow().m_hPowerExitEvent;
    ce::WaitForSingleObject(exitEvent, ce::INFINITE);
    return 1;
}
