// The window thread's part of a power suspend and resume. The power thread has set the words a
// capture on another thread must see at once and posted the backlight and suspend-timer messages
// before these, so they run after those, in the notifications' order, on the thread that owns
// the timers, the driver and the boxes.
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/gps.h"
#include "app/main_window.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "capture/capture_kinds.h"
#include "platform/debug.h"
#include "platform/msgqueue.h"
#include "platform/power.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

void CamMainWindow::OnPowerSuspended() {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (mode & CAMMODE_PREVIEW) {
        if (Settings().m_dwSuspendTime) KillTimer(m_hWnd, kTimerSuspend);
        if (SelectFocus().IsUsable()) {
            Log(u"[Dir-IR] : Power-off reset selective focus");
            SelectFocus().ResetToCenter(0);
        }
    }
    SettingCyclers().ResetAutoFocus();
    if (mode & CAMMODE_REVIEW) KillTimer(m_hWnd, kTimerReviewDuration);
    if (mode & CAMMODE_SELFTIMER) PostMessage(m_hWnd, WM_COMMAND, camera::IDC_CMD_CANCEL_SELFTIMER, 0);
    if ((mode & CAMMODE_PREVIEW) && Settings().CurrentKind() == CAPTYPE_GPS_PHOTO) {
        Log(u"[Power Off] : Detect GPS Mode");
        Modes().SetInterruptedBySuspend(1);
        Gps().CloseGPS(1);
    }
}

void CamMainWindow::OnPowerResumed() {
    if (Modes().m_dwCurrentMode & CAMMODE_RECORDING) {
        // The key ends the recording.
        PostMessage(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    } else if (!Modes().m_bInterruptedBySuspend) {
        Modes().SetSuspendedByPower(0);
    } else if (Settings().CurrentKind() == CAPTYPE_TEMPLATE) {
        PostMessage(m_hWnd, camera::WM_REENTER_PREVIEW, 0, 0);
    } else {
        PostMessage(m_hWnd, WM_COMMAND, camera::IDC_CMD_LEAVE_REVIEW, 0);
    }
}

void CamMainWindow::StopPowerQueue() {
    if (m_hPowerNotify) {
        StopPowerNotifications(m_hPowerNotify);
        m_hPowerNotify = nullptr;
    }
    if (m_hPowerMsgQueue) {
        CloseMsgQueue(m_hPowerMsgQueue);
        m_hPowerMsgQueue = nullptr;
    }
}
