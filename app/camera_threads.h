// The bodies of the threads window creation starts, each given the application object.
#pragma once

#include <functional>

#include "platform/kernel.h"
#include "platform/types.h"

class CZuCameraApp;

// The event thread: the exit, camera-disable and auto-focus events.
ce::DWORD ProcEvents(void* app);
// The power thread: the power manager's notifications.
ce::DWORD Proc4Powerhandling(void* app);

// A worker's way to the application object, shared by the worker and the object: the object is
// reached under the link's lock while it is there. A close that gives up waiting for the worker
// lets the object go, and from then on the worker touches nothing of it.
class CamThreadLink {
public:
    explicit CamThreadLink(CZuCameraApp& app);
    ~CamThreadLink();
    CamThreadLink(const CamThreadLink&) = delete;
    CamThreadLink& operator=(const CamThreadLink&) = delete;

    // Runs `work` on the object under the lock; false, with nothing run, once it is let go.
    bool With(const std::function<void(CZuCameraApp&)>& work);
    // Lets the object go once a `With` under way has ended.
    void Release();

private:
    ce::CRITICAL_SECTION m_cs{};
    CZuCameraApp* m_pApp;
};
