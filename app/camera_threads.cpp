// The event and power threads. Each takes the handles it waits on once, so a close that gives
// up on it leaves nothing it reads behind. The event thread hands each focus event to the window
// thread by message, so the focus state and the indicator change in the events' order on the
// one thread that owns the controls and the timers. The power thread changes only the atomic
// words a capture on another thread must see at once; the timers, the driver, the boxes and the
// capture roads' restart follow by message, after the messages it posts itself.
#include "app/camera_threads.h"

#include <array>
#include <cstring>
#include <memory>

#include "app/bit_fields.h"
#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/main_window.h"
#include "app/sound_player.h"
#include "app/sounds.h"
#include "capture/capture_kinds.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/msgqueue.h"
#include "platform/power.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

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

CamThreadLink::CamThreadLink(CZuCameraApp& app) : m_pApp(&app) { InitializeCriticalSection(&m_cs); }

CamThreadLink::~CamThreadLink() { DeleteCriticalSection(&m_cs); }

bool CamThreadLink::With(const std::function<void(CZuCameraApp&)>& work) {
    EnterCriticalSection(&m_cs);
    CZuCameraApp* const app = m_pApp;
    if (app) work(*app);
    LeaveCriticalSection(&m_cs);
    return app != nullptr;
}

void CamThreadLink::Release() {
    EnterCriticalSection(&m_cs);
    m_pApp = nullptr;
    LeaveCriticalSection(&m_cs);
}

namespace {

constexpr DWORD kPowerMessageMax = 4096;
constexpr DWORD kSuspendFlags = POWER_STATE_SUSPEND | POWER_STATE_UNATTENDED;
constexpr const WCHAR* kDashes = u"----------------------------------------";

// What the power thread keeps from a suspend to its resume.
struct PowerThreadState {
    bool suspended = false;
    DWORD backlightKept = 0;
};

void OnSuspendNotification(CZuCameraApp& app, HWND target, PowerThreadState& state) {
    CamModes& modes = app.Modes();
    state.backlightKept = app.MainWindow().m_bBacklightKeeped;
    modes.SetSuspendedByPower(1);
    PostMessage(target, camera::WM_KEEP_BACKLIGHT, 0, 0);
    state.suspended = true;
    const DWORD mode = modes.m_dwCurrentMode;
    // The capture path's kind: a word of its own, where the profile record is the window thread's.
    const DWORD kind = CamBits(modes.m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
    if (!(mode & CAMMODE_PREVIEW) && IsSequenceKind(kind) && (mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW)) {
        modes.SetStopSequence(1);
        Log(u"[Dir-IR] : Power handling thread stop sport function");
    }
    PostMessage(target, camera::WM_POWER_SUSPENDED, 0, 0);
    Log(u"[Dir-IR](%lu) ReleaseBackLight()", GetTickCount());
    Log(kDashes);
}

void OnResumeNotification(HWND target, PowerThreadState& state) {
    // The sound player keeps its own lock: any thread may stop what plays.
    CamGFunc::CamPlaySound(nullptr, nullptr, kPlayStop, 0);
    state.suspended = false;
    if (state.backlightKept) PostMessage(target, camera::WM_KEEP_BACKLIGHT, 1, 0);
    PostMessage(target, camera::WM_SUSPEND_TIMER, 1, 0);
    Log(u"[Dir-IR](%lu)Power ON Notification", GetTickCount());
    Log(kDashes);
    PostMessage(target, camera::WM_POWER_RESUMED, 0, 0);
}

}  // namespace

ce::DWORD Proc4Powerhandling(void* app) {
    CamMainWindow& window = static_cast<CZuCameraApp*>(app)->MainWindow();
    const std::shared_ptr<CamThreadLink> link = window.m_pPowerLink;
    const HWND target = window.m_hWnd;
    HANDLE handles[2] = {window.m_hPowerExitEvent, window.m_hPowerMsgQueue};
    HANDLE notifications = window.m_hPowerNotify;
    PowerThreadState state;
    Log(u"[Dir-IR](%lu)Proc4Powerhandling Thread +++\n", GetTickCount());
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            Log(u"[Dir-IR](%lu)Receive exit Proc4Powerhandling Thread\n", GetTickCount());
            break;
        }
        if (woke != WAIT_OBJECT_0 + 1) {
            Log(u"[Dir-IR](%lu)ProcWaitPowerEvent  Wait fail\n", GetTickCount());
            break;
        }
        alignas(DWORD) BYTE message[kPowerMessageMax];
        DWORD read = 0;
        DWORD readFlags = 0;
        if (!ReadMsgQueue(handles[1], message, sizeof(message), &read, 0, &readFlags)) {
            Log(u"[Dir-IR](%lu)ReadMsgQueue() fail %d : Message Queue Handle : %d\n", GetTickCount(), GetLastError(),
                handles[1]);
            Log(u"[Dir-IR] : ReadMsgQueue() fail : Power Notification Handle : %d", notifications);
            const bool owned = !link || !link->With([](CZuCameraApp& camera) { camera.MainWindow().StopPowerQueue(); });
            // Once the object is gone, nobody else closes them.
            if (owned) {
                StopPowerNotifications(notifications);
                CloseMsgQueue(handles[1]);
            }
            handles[1] = nullptr;
            notifications = nullptr;
            continue;
        }
        DWORD kind = 0;
        DWORD flags = 0;
        if (read >= 2 * sizeof(DWORD)) {
            std::memcpy(&kind, message, sizeof(kind));
            std::memcpy(&flags, message + sizeof(kind), sizeof(flags));
        }
        Log(u"[Dir-IR](%lu)ProcWaitPowerEvent = %x, %x +++++\n", GetTickCount(), kind, flags);
        if (kind == PBT_TRANSITION && link) {
            if (flags & kSuspendFlags) {
                if (state.suspended) {
                    Log(u"[Dir-IR] camera have suspend!!----------------");
                } else {
                    link->With([&](CZuCameraApp& camera) { OnSuspendNotification(camera, target, state); });
                }
            } else if ((flags & POWER_STATE_ON) && state.suspended) {
                link->With([&](CZuCameraApp&) { OnResumeNotification(target, state); });
            }
        }
        Log(u"[Dir-IR](%lu)ProcWaitPowerEvent = %x, %x ----\n", GetTickCount(), kind, flags);
    }
    Log(u"[Dir-IR](%lu)Proc4Powerhandling Thread ---n", GetTickCount());
    return 1;
}
