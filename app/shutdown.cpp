// The close (WM_CLOSE) in its fixed order, and the releases it shares with a refused window.
#include "app/camera_modes.h"
#include "app/camera_threads.h"
#include "app/capture_request.h"
#include "app/driver_connection.h"
#include "app/entry.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/sound_player.h"
#include "app/still_road.h"
#include "app/system_glue.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/msgqueue.h"
#include "platform/power.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

void CamMainWindow::OnClose() {
    if (FindWindow(u"MSContactChooser", nullptr) && !g_bChooserClosed) {
        Log(u"[Dir-IR] : Contact chooser receive WM_CLOSE");
        g_bChooserClosed = 1;
        // The second WM_CLOSE finds it gone.
        EnumWindows(&CloseContactChooser, reinterpret_cast<LPARAM>(m_hWnd));
        PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    Log(u"[Dir-IR] : +WM_CLOSE : %d", GetTickCount());
    StopEventThread();
    Modes().ExitCameraView();
    ReleaseArena();
    DriverConnection().FreeCameraDriver();
    Modes().FreeThumbnailList();
    if (Settings().m_bChangeOsdOrientation) CloseRegistryNotify(m_hSlideKeyNotify);
    CloseEventIfOpen(StillRoad().m_hReviewFrameEvent);
    CloseRegistryNotify(m_hDisableNotify);
    StopPowerThread();
    DeletePreviewLock();
    if (m_hWndAgent) DestroyWindow(m_hWndAgent);
    m_hWndAgent = nullptr;
    DestroyWindow(m_hWnd);
    // Nothing paints once the windows are gone.
    ReleasePreviewBuffer();
    Painting().CloseFrameBuffer();
    Painting().m_MDPDisplay.Close();
    // Seams: the storage list is rebuilt for word C bit 0 (CStorageList), with its service.
    CamGFunc::DeinitSoundSettings();
    CloseEventIfOpen(m_hAlbumSyncEvent);
    Log(u"[Dir-IR] : -WM_CLOSE");
    if (m_bLaunchMemoryToolAtExit) LaunchSkorvinLite();
}

void CamMainWindow::StopEventThread() {
    if (m_hExitThreadEvent) SetEvent(m_hExitThreadEvent);
    if (!m_htEventThread) {
        CloseEventThreadEvents();
        return;
    }
    const DWORD waited = WaitForSingleObject(m_htEventThread, camera::kEventThreadWaitMs);
    CloseHandle(m_htEventThread);
    m_htEventThread = nullptr;
    if (waited != WAIT_OBJECT_0) {
        // Its events stay: the thread may still wait on them.
        m_bEventThreadOutlived = 1;
        Log(u"[Dir-IR] : the event thread did not end, its events are kept");
        return;
    }
    CloseEventThreadEvents();
}

void CamMainWindow::CloseEventThreadEvents() {
    for (HANDLE* event : EventThreadEvents()) CloseEventIfOpen(*event);
}

void CamMainWindow::StopPowerThread() {
    if (m_htPowerHandling) {
        if (m_hPowerExitEvent && SetEvent(m_hPowerExitEvent)) SetEvent(m_hPowerExitEvent);
        Log(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling +++\n", GetTickCount());
        DWORD waited = WaitForSingleObject(m_htPowerHandling, camera::kPowerThreadWaitMs);
        if (waited == WAIT_TIMEOUT) {
            Log(u"[Dir-IR](%d):WAIT_TIMEOUT WaitForSingleObject m_htPowerHandling\n", GetTickCount());
            if (m_hPowerExitEvent) SetEvent(m_hPowerExitEvent);
            waited = WaitForSingleObject(m_htPowerHandling, camera::kPowerThreadWaitMs);
            if (waited == WAIT_TIMEOUT) {
                Log(u"[Dir-IR](%d):WAIT_TIMEOUT WaitForSingleObject m_htPowerHandling\n", GetTickCount());
            }
        }
        Log(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling ---\n", GetTickCount());
        CloseHandle(m_htPowerHandling);
        m_htPowerHandling = nullptr;
        if (waited != WAIT_OBJECT_0) {
            // It touches this object no more.
            if (m_pPowerLink) m_pPowerLink->Release();
            // Its exit event, queue and notifications stay: the thread may still read them.
            m_bPowerThreadOutlived = 1;
            Log(u"[Dir-IR] : the power thread did not end, its queue and events are kept");
            return;
        }
    }
    CloseEventIfOpen(m_hPowerExitEvent);
    StopPowerQueue();
}

void CamMainWindow::DeletePreviewLock() {
    // A thread that outlived the close may still take it.
    if (!m_bPreviewLockReady || m_bPowerThreadOutlived || m_bEventThreadOutlived) return;
    DeleteCriticalSection(&m_csPreview);
    m_bPreviewLockReady = 0;
}

void CamMainWindow::ReleaseArena() { MemoryPlan().m_arena.Free(1); }

void CamMainWindow::CloseRegistryNotify(HANDLE& notify) {
    if (!notify) return;
    RegistryCloseNotification(static_cast<HREGNOTIFY>(notify));
    notify = nullptr;
}

void CamMainWindow::CloseEventIfOpen(HANDLE& event) {
    if (!event) return;
    CloseHandle(event);
    event = nullptr;
}
