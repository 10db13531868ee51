// The command dispatcher: a command id from a control, a panel, the menu, another thread or
// the program's own handlers passes the mode gates and becomes its action. Window thread only.
#include <algorithm>
#include <initializer_list>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "display/osd_menu.h"
#include "app/sounds.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "display/osd_manager.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// What a message box lets through; every other id is refused with 1 while one is up.
bool PassesMessageBox(UINT id) {
    return (id >= 19004 && id <= 19008) || (id >= 19010 && id <= 19016) || (id >= 19018 && id <= 19022) ||
           (id >= 20000 && id <= 20012) || (id >= 20030 && id <= 20032);
}

// The message box's own controls.
bool IsMessageBoxControl(UINT id) {
    return (id >= 19005 && id <= 19008) || (id >= 19010 && id <= 19016) || (id >= 19018 && id <= 19022) ||
           (id >= 20000 && id <= 20004) || id == 20008 || (id >= 20030 && id <= 20032);
}

bool IsOneOf(UINT id, std::initializer_list<UINT> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Gate 6: what the mode word lets through besides plain preview.
bool PassesModeWord(DWORD mode, UINT id, DWORD kind) {
    if (mode == CAMMODE_PREVIEW) return true;
    if (mode & CAMMODE_PREVIEW) {
        return !(mode & CAMMODE_SELFTIMER) || id == IDC_CMD_CANCEL_SELFTIMER || id == IDC_CMD_SHUTTER;
    }
    if ((mode & CAMMODE_RECORDING) && !IsOneOf(id, {IDC_CMD_SHUTTER, IDC_CMD_STOPCAPTURE, IDC_CMD_EXIT})) return false;
    if ((mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW) && IsSequenceKind(kind)) {
        return id == IDC_CMD_LEAVE_REVIEW;
    }
    return true;
}

// A row of the command table: an id range, the mode bits the id needs beyond the gates (it is
// ignored without them) and its handler, which returns the dispatcher's result.
struct CommandRow {
    UINT first;
    UINT last;
    DWORD needsMode;
    int (CamCommands::*handler)(UINT id, UINT code);
};

const CommandRow kCommandTable[] = {
    {IDC_CMD_OK, IDC_CMD_OK, 0, &CamCommands::OnReopenPanelCommand},
    {IDC_CMD_NO_KIND, IDC_CMD_LAST_KIND, 0, &CamCommands::OnSelectKindCommand},
    {IDC_CMD_CAPTURE, IDC_CMD_CAPTURE, 0, &CamCommands::OnCaptureCommand},
    {IDC_CMD_STOPCAPTURE, IDC_CMD_STOPCAPTURE, 0, &CamCommands::OnStopCaptureCommand},
    {IDC_CMD_LEAVE_REVIEW, IDC_CMD_LEAVE_REVIEW, 0, &CamCommands::OnLeaveReviewCommand},
    {IDC_CMD_CANCEL_SELFTIMER, IDC_CMD_CANCEL_SELFTIMER, 0, &CamCommands::OnCancelSelfTimerCommand},
    {IDC_CMD_SELFTIMER_OFF, IDC_CMD_SELFTIMER_10S, 0, &CamCommands::OnSelfTimerChoice},
    {IDC_CMD_ZOOM_PRESET_0, IDC_CMD_ZOOM_PRESET_0, CAMMODE_PREVIEW, &CamCommands::OnZoomPreset},
    {IDC_CMD_ZOOM_PRESET_5, IDC_CMD_ZOOM_PRESET_15, CAMMODE_PREVIEW, &CamCommands::OnZoomPreset},
    {IDC_CMD_REVIEW_OFF, IDC_CMD_REVIEW_10S, 0, &CamCommands::OnReviewTimeCommand},
    {IDC_CMD_SELECT_PROFILE, IDC_CMD_LAST_PROFILE, 0, &CamCommands::OnSelectProfileCommand},
    {IDC_CMD_REVIEW_UNTIL_KEY, IDC_CMD_REVIEW_UNTIL_KEY, 0, &CamCommands::OnReviewTimeCommand},
    {IDC_CMD_VIDEO_FORMAT, IDC_CMD_LAST_VIDEO_FORMAT, 0, &CamCommands::OnVideoFormatCommand},
    {IDC_CMD_ALBUM, IDC_CMD_ALBUM, 0, &CamCommands::OnAlbumCommand},
    {IDC_CMD_MENU, IDC_CMD_MENU, 0, &CamCommands::OnOpenMenuCommand},
    {IDC_CMD_EXIT, IDC_CMD_EXIT, 0, &CamCommands::OnExitCommand},
    {IDC_CMD_WHITE_BALANCE, IDC_CMD_WHITE_BALANCE, 0, &CamCommands::OnWhiteBalanceCommand},
    {IDC_CMD_MENU_BUTTON, IDC_CMD_MENU_BUTTON, 0, &CamCommands::OnOpenMenuCommand},
    {IDC_CMD_REVIEW_BACK, IDC_CMD_REVIEW_ALBUM, 0, &CamCommands::OnConfirmCommand},
    {IDC_CMD_ALBUM_BUTTON, IDC_CMD_ALBUM_BUTTON, 0, &CamCommands::OnAlbumCommand},
    {IDC_CMD_CAPTURE_SIZE, IDC_CMD_CAPTURE_SIZE, 0, &CamCommands::OnCaptureSizeCommand},
    {IDC_CMD_FLASH, IDC_CMD_FLASH, 0, &CamCommands::OnFlashCommand},
    {IDC_CMD_SELFTIMER_NEXT, IDC_CMD_SELFTIMER_NEXT, 0, &CamCommands::OnSelfTimerNextCommand},
    {IDC_CMD_SWITCH_STORAGE, IDC_CMD_SWITCH_STORAGE, 0, &CamCommands::OnSwitchStorageCommand},
    {IDC_CMD_SWITCH_CAMERA, IDC_CMD_SWITCH_CAMERA, 0, &CamCommands::OnSwitchCameraCommand},
    {IDC_CMD_BRIGHTER, IDC_CMD_DARKER, 0, &CamCommands::OnBrightnessCommand},
    {IDC_CMD_ARROW_RIGHT, IDC_CMD_ARROW_LEFT, 0, &CamCommands::OnArrowCommand},
    {IDC_CMD_ZOOM_IN, IDC_CMD_ZOOM_OUT_2, 0, &CamCommands::OnZoomHoldCommand},
    {IDC_CMD_NEXT_TEMPLATE, IDC_CMD_NEXT_TEMPLATE, 0, &CamCommands::OnNextTemplateCommand},
    {IDC_CMD_FINISH_CAPTURE, IDC_CMD_FINISH_CAPTURE, 0, &CamCommands::OnFinishCaptureCommand},
    {IDC_CMD_PREV_CONFIRM, IDC_CMD_NEXT_CONFIRM, 0, &CamCommands::OnStepConfirmCommand},
    {IDC_CMD_PREV_BURST, IDC_CMD_NEXT_BURST, 0, &CamCommands::OnBurstPictureCommand},
    {IDC_CMD_IPC_ACCEPT, IDC_CMD_IPC_CANCEL, 0, &CamCommands::OnConfirmCommand},
    {IDC_CMD_SWITCH_CAMERA_2, IDC_CMD_SWITCH_CAMERA_2, 0, &CamCommands::OnSwitchCameraCommand},
    {IDC_CMD_SELFTIMER_NEXT_2, IDC_CMD_SELFTIMER_NEXT_2, 0, &CamCommands::OnSelfTimerNextCommand},
    {IDC_CMD_CLOSE_PANEL, IDC_CMD_CLOSE_PANEL, 0, &CamCommands::OnClosePanelCommand},
    {IDC_CMD_OK_2, IDC_CMD_OK_2, 0, &CamCommands::OnReopenPanelCommand},
    {IDC_CMD_MULTI_PANEL, IDC_CMD_EXPOSURE_PANEL, 0, &CamCommands::OnPanelCommand},
    {IDC_CMD_EXPOSURE_PANEL_2, IDC_CMD_MULTI_PANEL_2, 0, &CamCommands::OnPanelCommand},
    {IDC_CMD_DARKER_2, IDC_CMD_BRIGHTER_2, 0, &CamCommands::OnBrightnessCommand},
    {IDC_CMD_LIVE_SHARE, IDC_CMD_LIVE_SHARE, 0, &CamCommands::OnLiveShareCommand},
    {IDC_CMD_SHUTTER, IDC_CMD_SHUTTER, 0, &CamCommands::OnShutterCommand},
    {IDC_CMD_CLOSE_PANEL_2, IDC_CMD_CLOSE_PANEL_2, 0, &CamCommands::OnClosePanelCommand},
    {IDC_CMD_REVIEW_DETAIL, IDC_CMD_REVIEW_DETAIL, 0, &CamCommands::OnConfirmCommand},
    {IDC_CMD_SHOW_OSD, IDC_CMD_LAST_SHOW_OSD, 0, &CamCommands::OnShowOsdCommand},
    {IDC_CMD_HELP, IDC_CMD_HELP, 0, &CamCommands::OnHelpCommand},
};

const CommandRow* FindCommandRow(UINT id) {
    for (const CommandRow& row : kCommandTable) {
        if (id >= row.first && id <= row.last) return &row;
    }
    if (IsMessageBoxControl(id)) {
        static constexpr CommandRow kMessageBoxRow{IDC_MSGBOX_FIRST, IDC_MSGBOX_LAST, 0,
                                                   &CamCommands::OnMessageBoxControl};
        return &kMessageBoxRow;
    }
    return nullptr;
}

}  // namespace

int CamCommands::ConfirmAction() const {
    const DWORD bits = CamBits(Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6);
    return (bits & 0x20) ? static_cast<int>(bits) - 0x40 : static_cast<int>(bits);
}

void CamCommands::SetConfirmAction(int action) {
    Modes().SetOptionField(OPT_REVIEW_CONFIRM_SHIFT, 6, static_cast<DWORD>(action) & 0x3F);
}

DWORD CamCommands::IpcAllowChangeParams() const { return CaptureRequest().AllowChangeParams(); }

void CamCommands::EndHeldPaint() {
    m_nDuringUpdateOsd = 0;
    InvalidateRect(MainWindow().m_hWnd, &Painting().m_rcPendingPaint, FALSE);
    UpdateWindow(MainWindow().m_hWnd);
}

void CamCommands::Repaint() {
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    UpdateWindow(MainWindow().m_hWnd);
}

bool CamCommands::OnRecordLimitCommand(UINT id, UINT code) {
    const int entries = Estimates().m_arrRecLimits.Count();
    if (id < IDC_CMD_REC_LIMIT_OFF || id > IDC_CMD_REC_LIMIT_OFF + static_cast<UINT>(entries)) return false;
    // The code names the profile; one outside the loaded table changes nothing.
    if (code >= static_cast<UINT>(std::min(Settings().m_nProfileCount, static_cast<LONG>(kMaxProfiles)))) return true;
    CaptureProfile& profile = Settings().EditProfile(static_cast<int>(code));
    if (id == IDC_CMD_REC_LIMIT_OFF) {
        profile.dwLimitFlags &= ~0x1u;
        return true;
    }
    const int entry = static_cast<int>(id - IDC_CMD_REC_LIMIT_OFF - 1);
    Estimates().SetRecLimitIndex(entry);
    profile.dwLimitFlags |= 0x1;
    // Sizes (KB) come before the separator, times (s) after it; a list without one is all sizes.
    const int sizeEntries = Estimates().m_nRecLimitSeparator < 0 ? entries : Estimates().m_nRecLimitSeparator;
    if (entry < sizeEntries) {
        profile.dwLimitFlags &= ~0x2u;
    } else {
        profile.dwLimitFlags |= 0x2;
    }
    profile.dwRecLimitSize = Estimates().RecLimitAt(entry);
    return true;
}

int CamCommands::OnCommand(UINT id, UINT code, LPARAM lParam) {
    const DWORD mode = Modes().m_dwCurrentMode;
    Log(u"OnCommand: CurrentMode()=0x%x, nID=%d", mode, id);

    // The gates.
    if (Timers().m_hStartMenuWnd) return 0;
    if ((mode & CAMMODE_SUSPENDED) && id != IDC_CMD_EXIT) return 0;
    if ((mode & CAMMODE_PREVIEW) && Settings().m_dwSuspendTime && !Timers().m_bOnExternalPower) {
        // Any command is user activity.
        KillTimer(MainWindow().m_hWnd, kTimerSuspend);
        SetTimer(MainWindow().m_hWnd, kTimerSuspend, Settings().m_dwSuspendTime, nullptr);
    }
    if ((mode & CAMMODE_MSGBOX) && !PassesMessageBox(id)) return 1;
    if ((mode & CAMMODE_REVIEW) && CamBits(Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2)) {
        KillTimer(MainWindow().m_hWnd, kTimerReviewDuration);
    }
    if (!PassesModeWord(mode, id, Settings().CurrentKind())) return 0;

    // Acted on before the panels and the menu see them.
    if (OnRecordLimitCommand(id, code)) return 0;
    // Seam: with PROP_TEMPLATES in the current profile and t templates listed, ids 4070 ..
    // 4070 + t - 1 choose a template here (m_nTemplateIndex = id - 4071 and key 0x38 when it is
    // not the current one), once the picture theme's template list exists.

    int panelResult = 0;
    int exposure = 0;
    if (m_pControlPanel) {
        panelResult = m_pControlPanel->OnCommand(static_cast<int>(id), static_cast<int>(code), MainWindow().m_hWnd,
                                                 &exposure);
    }
    int menuResult = 0;
    // The menu answers 0 while it is closed; lParam names the control, which the menu does not need.
    static_cast<void>(lParam);
    if (m_pMenu) menuResult = m_pMenu->OnCommand(static_cast<int>(id), &m_nDuringUpdateOsd, &Painting().m_rcPendingPaint);
    if (menuResult != 0) {
        OnMenuResult(menuResult);
        return 0;
    }
    if (panelResult == 3) {
        HeldPaint([&] { SettingCyclers().SetBrightness(1, 1, exposure + 1); });
        return 0;
    }
    if (panelResult != 0) return 0;

    const CommandRow* row = FindCommandRow(id);
    if (!row) return 1;
    if ((mode & row->needsMode) != row->needsMode) return 0;
    return (this->*row->handler)(id, code);
}

int CamCommands::OnCancelSelfTimerCommand(UINT, UINT) {
    if (!(Modes().m_dwCurrentMode & CAMMODE_SELFTIMER)) return 0;
    KillTimer(MainWindow().m_hWnd, kTimerSelfTimer);
    Modes().RemoveMode(CAMMODE_SELFTIMER);
    Sounds().StopSound();
    SettingCyclers().CycleSelfTimer(0);
    if (CZuOSDManager* osd = Painting().m_pOsdMgr) osd->SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdShow, 0, 0);
    return 0;
}
