// The two workers of the camera's start (app/startup_threads.cpp): the start-up animation, which
// plays its pictures straight into the frame buffer while the window thread starts the camera,
// and the resource loader, which decodes the pictures the main and menu sets left for later.
// Both are stopped by asking (a flag read between pictures) and never killed: a loader killed
// while it holds the image cache's lock would leave every later picture request waiting.
#pragma once

#include <atomic>

#include "app/camera_area.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/types.h"

class CamStartupThreads : public CamArea {
public:
    using CamArea::CamArea;
    ~CamStartupThreads() { EndWorkers(); }

    // Asks a worker still running to stop and waits for it, so that none outlives what it uses.
    void EndWorkers();

    // Thread bodies; the argument is the application object.
    static ce::DWORD StartupAnimThread(void* app);
    static ce::DWORD LoadResourceThread(void* app);

    // Starts the animation thread into m_htAnimation (above normal); false when it cannot start.
    bool StartAnimationThread();
    // `delayMs` after each picture.
    void PlayStartupAnimation(ce::DWORD delayMs);
    void StopAnimationThread();
    // The animation thread's handle, the field cleared (the caller closes it).
    ce::HANDLE TakeAnimationThread();
    // A thread that did not stop when asked: kept, still asked to stop, for the end to wait for.
    void KeepUnstoppedAnimation(ce::HANDLE thread) {
        m_bStopAnimation = 1;
        m_htUnstopped = thread;
    }

    // Starts the loader into m_htLoadRc (idle priority); false when it cannot start.
    bool StartLoadRcThread();
    // 1 when every deferred picture and the control panels' pictures are in the cache.
    ce::DWORD LoadResources(ce::HMODULE module);
    ce::DWORD LoadControlPanelRC(ce::HMODULE module);
    // The loader's result, 1 without a loader; a failure marks the camera to close, with the
    // error box or by closing the window at once.
    int WaitLoadRcThread(ce::BOOL showBox);

    ce::HANDLE m_htAnimation = nullptr;
    std::atomic<ce::DWORD> m_bStopAnimation{0};
    ce::HANDLE m_htLoadRc = nullptr;
    ce::HANDLE m_htUnstopped = nullptr;  // an animation thread that outlived its wait
    // Set when a wait for the loader gave up: it stops at its next picture.
    std::atomic<ce::DWORD> m_bStopLoadRc{0};

    void SetStopAnimation(ce::DWORD value) { m_bStopAnimation = value; }
};
