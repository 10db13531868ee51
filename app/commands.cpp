// The command dispatcher: a command id from a control, a panel, the menu, another thread or
// the program's own handlers passes the mode gates and becomes its action. Window thread only.
#include <algorithm>
#include <initializer_list>

#include "app/camera_app.h"
#include "platform/debug.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr UINT kZoomRepeatMs = 20;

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
    if ((mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW) && (kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST)) {
        return id == IDC_CMD_LEAVE_REVIEW;
    }
    return true;
}

}  // namespace

int CamCommands::ConfirmAction() const {
    const DWORD bits = CamBits(Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6);
    return (bits & 0x20) ? static_cast<int>(bits) - 0x40 : static_cast<int>(bits);
}

void CamCommands::SetConfirmAction(int action) {
    Modes().m_dwOptions = CamSetBits(Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6, static_cast<DWORD>(action) & 0x3F);
}

DWORD CamCommands::IpcAllowChangeParams() const {
    // Offset 552 of the request as it is kept.
    constexpr std::size_t kAt = 552;
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | MainWindow().m_ipcRequest[kAt + static_cast<std::size_t>(i)];
    return value;
}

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
    CaptureProfile& profile = Settings().m_profiles[code];
    if (id == IDC_CMD_REC_LIMIT_OFF) {
        profile.dwLimitFlags &= ~0x1u;
        return true;
    }
    const int entry = static_cast<int>(id - IDC_CMD_REC_LIMIT_OFF - 1);
    Estimates().m_nRecLimitIndex = entry;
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
    if (m_pControlPanel) {
        // Seam: panelResult = m_pControlPanel->OnCommand(id, code, lParam, &exposure) once the
        // control panels exist.
    }
    int menuResult = 0;
    // Seam: menuResult = m_pMenu->OnCommand(id, code, lParam) once the settings menu exists.
    static_cast<void>(lParam);
    if (menuResult != 0) {
        OnMenuResult(menuResult);
        return 0;
    }
    if (panelResult == 3) {
        // Seam: HeldPaint(SetBrightness(1, 1, exposure + 1)) once the capture settings exist.
        return 0;
    }
    if (panelResult != 0) return 0;

    if (id >= IDC_CMD_NO_KIND && id <= IDC_CMD_LAST_KIND) {
        // The lowest loaded profile of the kind; 4007 names none.
        const int kind = static_cast<int>(id) - static_cast<int>(IDC_CMD_SELECT_KIND);
        const int target = kind < 0 ? kNoProfileOfKind : Settings().FindProfileByCaptureType(static_cast<DWORD>(kind));
        if (target < 0 || target >= Settings().m_nProfileCount) {
            MessageBeep(1);
            return 0;
        }
        return SwitchProfile(target, code);
    }
    if (id >= IDC_CMD_SELECT_PROFILE && id <= IDC_CMD_LAST_PROFILE) {
        const int target = static_cast<int>(id - IDC_CMD_SELECT_PROFILE);
        if (target >= Settings().m_nProfileCount) return 0;
        return SwitchProfile(target, code);
    }
    if (id >= IDC_CMD_VIDEO_FORMAT && id <= IDC_CMD_VIDEO_FORMAT + 3) {
        if (code >= static_cast<UINT>(std::min(Settings().m_nProfileCount, static_cast<LONG>(kMaxProfiles)))) return 0;
        static constexpr DWORD kFormats[] = {0x8, 0x10, 0x20, 0x1000};
        const DWORD format = id - IDC_CMD_VIDEO_FORMAT;
        Settings().m_prefs.byRecordFormat = static_cast<BYTE>(format);
        Settings().m_profiles[code].dwCaptureFormat = kFormats[format];
        Settings().ResetCaptureConfig(format);
        return 0;
    }
    if (IsMessageBoxControl(id)) {
        OnMessageBoxControl(id);
        return 0;
    }

    switch (id) {
        case IDC_CMD_OK:
        case 7040:
            if (m_pControlPanel) {
                // Seam: m_pControlPanel->Open(1) once the control panels exist.
            }
            return 0;
        case IDC_CMD_CAPTURE:
            return OnCaptureCommand();
        case IDC_CMD_STOPCAPTURE:
            return OnStopCaptureCommand();
        case IDC_CMD_LEAVE_REVIEW:
            return OnLeaveReviewCommand();
        case IDC_CMD_CANCEL_SELFTIMER:
            OnCancelSelfTimerCommand();
            return 0;
        case 4025:
        case 4026:
        case 4027:
            Modes().m_dwSelfTimer = CamSetBits(Modes().m_dwSelfTimer, 2, 2, id - 4025);
            // Seam: CycleSelfTimer(0) once the capture settings exist.
            return 0;
        case 4028:
        case 4030:
        case 4031:
        case 4032: {
            if (!(mode & CAMMODE_PREVIEW)) return 0;
            const BYTE step = id == 4028 ? 0 : static_cast<BYTE>((id - 4029) * 5);
            const bool changed = Settings().m_prefs.byZoomStep != step;
            Settings().m_prefs.byZoomStep = step;
            // Seam: SetZoom(0, 0, 1) once zoom exists.
            if (changed) Modes().ReEnterPreview(0, 0);
            return 0;
        }
        case 4040:
            Settings().m_prefs.dwWordA &= ~PREFA_REVIEW;
            Settings().m_prefs.dwWordC = CamSetBits(Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, 0);
            Settings().m_dwReviewTime = 0;
            return 0;
        case 4041:
        case 4042:
            Settings().m_prefs.dwWordC = CamSetBits(Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, id - 4040);
            Settings().m_prefs.dwWordA |= PREFA_REVIEW;
            Settings().m_dwReviewTime = id == 4041 ? 3000 : 10000;
            return 0;
        case 4060:
            Settings().m_prefs.dwWordC = CamSetBits(Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, 3);
            Settings().m_prefs.dwWordA |= PREFA_REVIEW;
            return 0;
        case 6017:
        case 7007:
            // Seam: LaunchViewer(0) once the album launch exists.
            return 0;
        case 6018:
        case 7002:
            OnOpenMenuCommand();
            return 0;
        case IDC_CMD_EXIT:
            if (mode & CAMMODE_IPC) {
                // Seam: when IsContactChooserCaller(), ReturnIpcResult(1) instead of the close, once
                // the capture-request service exists.
            }
            PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        case 7001:
            if (Settings().m_prefs.byEffect == 1) {
                // Seam: CycleWhiteBalance(1, 0) once the capture settings exist.
            } else {
                MessageBeep(1);
            }
            return 0;
        case 7003:
        case 7004:
        case 7005:
        case 7006:
        case 7031:
        case 7032:
        case 7033:
        case 7148:
            SetConfirmAction(id == 7148 ? 3 : id >= 7031 ? static_cast<int>(id - 7027) : static_cast<int>(id - 7003));
            // Seam: OnAlbumResult() once review exists.
            return 0;
        case 7008:
            if ((mode & CAMMODE_IPC) && !(IpcAllowChangeParams() & 0x2)) {
                MessageBeep(1);
            } else {
                // Seam: SwitchCaptureSize(1) once the capture settings exist.
            }
            return 0;
        case 7009:
            if (!(mode & CAMMODE_MSGBOX) && (mode & CAMMODE_PREVIEW)) {
                // Seam: ToggleFlashLight(1) once the capture settings exist.
            } else {
                MessageBeep(1);
            }
            return 0;
        case 7010:
        case 7038:
            // Seam: CycleSelfTimer(1) once the capture settings exist.
            return 0;
        case IDC_CMD_SWITCH_STORAGE:
            OnSwitchStorageCommand(code);
            return 0;
        case 7014:
        case 7037:
            // Seam: SwitchCamera(1, 1) once the capture settings exist.
            return 0;
        case 7015:
        case 7135:
        case 7016:
        case 7134:
            HeldPaint([] {
                // Seam: SetBrightness(1, 1 up for 7015 and 7135 or 0 down, -1) once the capture
                // settings exist.
            });
            return 0;
        case 7019:
        case 7020:
            PostMessage(MainWindow().m_hWnd, WM_KEYDOWN,
                        CamKeys::RemapArrowKey(id == 7019 ? VK_RIGHT : VK_LEFT, Modes().m_nOSAngle, Settings().m_nOsdComponentRotation), 0);
            return 0;
        case 7021:
        case 7023:
        case 7022:
        case 7024: {
            const bool zoomIn = id == 7021 || id == 7023;
            const UINT_PTR timer = zoomIn ? kTimerZoomIn : kTimerZoomOut;
            if ((mode & CAMMODE_PREVIEW) && code == kHoldPressed) {
                PostMessage(MainWindow().m_hWnd, WM_KEYDOWN,
                            CamKeys::RemapArrowKey(zoomIn ? VK_UP : VK_DOWN, Modes().m_nOSAngle, Settings().m_nOsdComponentRotation), 0);
                SetTimer(MainWindow().m_hWnd, timer, kZoomRepeatMs, nullptr);
            } else {
                KillTimer(MainWindow().m_hWnd, timer);
            }
            return 0;
        }
        case 7025:
            // Seam: for the picture-theme kind with templates listed, the next template (under
            // m_csPreview: FreeTemplates, LoadCaptureTemplate, its size code, ChangeResolution,
            // SetZoom, UpdateRemainInfo; then ReEnterPreview(1, 1)) once the picture theme exists.
            return 0;
        case IDC_CMD_FINISH_CAPTURE: {
            const DWORD kind = Settings().CurrentKind();
            if (kind == CAPTYPE_PANORAMA) {
                Modes().LeaveCurrentMode();
                // Seam: the panorama is finished and stitched once panorama exists.
            } else if (kind == CAPTYPE_TEMPLATE) {
                Modes().LeaveCurrentMode();
                // Seam: the theme is composed and saved with the shots taken once the picture theme exists.
            }
            return 0;
        }
        case 7027:
        case 7028: {
            int action = ConfirmAction() + (id == 7027 ? -1 : 1);
            if (mode & CAMMODE_IPC) {
                if (action < 4) action = 6;
                if (action > 6) action = 4;
                Log(u"VK_TLEFT ConfirmAction() for IPC = %d", action);
            } else {
                if (action < 0) action = 3;
                if (action > 3) action = 0;
                Log(u"VK_TLEFT ConfirmAction() = %d", action);
            }
            SetConfirmAction(action);
            // Seam: Switch2Review with the current review frame once review exists.
            return 0;
        }
        case 7029:
        case 7030: {
            const LONG count = Modes().m_nFrameCount;
            if (count > 0) {
                const LONG step = id == 7029 ? count - 1 : 1;
                Modes().m_nReviewIndex = (Modes().m_nReviewIndex % count + step) % count;
            }
            // Seam: DrawBurstImage (kind 7) or DrawBurstImage1 (kind 6) once the sequences exist.
            Repaint();
            // Seam: Switch2Review with the review buffer once review exists.
            return 0;
        }
        case 7039:
        case 7146:
            if (m_pControlPanel) {
                // Seam: m_pControlPanel->Close(1) and none open, once the control panels exist.
            }
            return 0;
        case 7121:
        case 7122:
            // Seam: the multi panel (7121) or the exposure panel (7122) opened, swapped or closed
            // into m_pControlPanel, once the control panels exist.
            return 0;
        case 7141:
            // Seam: when CVideoShare::IsEnabled(), "\Windows\Wistrobel.exe" starts with
            // "VSE_SHARE_LIVE" (a failed start shows 30039 with " <%s> " of string 13279, title
            // 13279, style 2), once video share exists. Until then it is not available.
            MessageBeep(1);
            return 0;
        case IDC_CMD_SHUTTER:
            OnShutterCommand(code);
            return 0;
        case 7149:
        case 7150:
        case 7151:
            OnShowOsdCommand();
            return 0;
        case IDC_CMD_HELP:
            OnHelpCommand();
            return 0;
        default:
            return 1;
    }
}

void CamCommands::OnCancelSelfTimerCommand() {
    if (!(Modes().m_dwCurrentMode & CAMMODE_SELFTIMER)) return;
    KillTimer(MainWindow().m_hWnd, kTimerSelfTimer);
    Modes().m_dwCurrentMode &= ~CAMMODE_SELFTIMER;
    // Seam: CamGFunc::CamPlaySound(no sound, 0x2001), CycleSelfTimer(0) and
    // m_pOsdMgr->SendCommand(6015, 15, 0, 0) once sound, the capture settings and the
    // on-screen sets exist.
}
