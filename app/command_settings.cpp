// The dispatcher's commands that choose a profile or change a setting: the kind and profile
// choices, the video format, the self-timer, the zoom presets, the review time, white balance,
// capture size, flash, camera and brightness. Window thread only.
#include <algorithm>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;

namespace {

constexpr DWORD kReviewShortMs = 3000;
constexpr DWORD kReviewLongMs = 10000;

// The loaded profiles a command's code may name.
UINT LoadedProfiles(const CamSettings& settings) {
    return static_cast<UINT>(std::min(settings.m_nProfileCount, static_cast<LONG>(kMaxProfiles)));
}

}  // namespace

int CamCommands::OnSelectKindCommand(UINT id, UINT code) {
    // The lowest loaded profile of the kind; 4007 names none.
    const int kind = static_cast<int>(id) - static_cast<int>(IDC_CMD_SELECT_KIND);
    const int target = kind < 0 ? kNoProfileOfKind : Settings().FindProfileByCaptureType(static_cast<DWORD>(kind));
    if (target < 0 || target >= Settings().m_nProfileCount) {
        MessageBeep(1);
        return 0;
    }
    return SwitchProfile(target, code);
}

int CamCommands::OnSelectProfileCommand(UINT id, UINT code) {
    const int target = static_cast<int>(id - IDC_CMD_SELECT_PROFILE);
    if (target >= Settings().m_nProfileCount) return 0;
    return SwitchProfile(target, code);
}

int CamCommands::OnVideoFormatCommand(UINT id, UINT code) {
    if (code >= LoadedProfiles(Settings())) return 0;
    static constexpr DWORD kFormats[] = {0x8, 0x10, 0x20, 0x1000};
    const DWORD format = id - IDC_CMD_VIDEO_FORMAT;
    Settings().EditPrefs().byRecordFormat = static_cast<BYTE>(format);
    Settings().EditProfile(static_cast<int>(code)).dwCaptureFormat = kFormats[format];
    Settings().ResetCaptureConfig(format);
    return 0;
}

int CamCommands::OnSelfTimerChoice(UINT id, UINT) {
    Modes().SetSelfTimerField(2, 2, id - IDC_CMD_SELFTIMER_OFF);
    SettingCyclers().CycleSelfTimer(0);
    return 0;
}

int CamCommands::OnZoomPreset(UINT id, UINT) {
    const BYTE step = id == IDC_CMD_ZOOM_PRESET_0 ? 0 : static_cast<BYTE>((id - IDC_CMD_ZOOM_PRESET_BASE) * 5);
    const bool changed = Settings().m_prefs.byZoomStep != step;
    Settings().EditPrefs().byZoomStep = step;
    SettingCyclers().SetZoom(0, 0, 1);
    if (changed) Modes().ReEnterPreview(0, 0);
    return 0;
}

int CamCommands::OnReviewTimeCommand(UINT id, UINT) {
    PreferencesRecord& prefs = Settings().m_prefs;
    switch (id) {
        case IDC_CMD_REVIEW_OFF:
            prefs.dwWordA &= ~PREFA_REVIEW;
            prefs.dwWordC = CamSetBits(prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, 0);
            Settings().SetReviewTime(0);
            break;
        case IDC_CMD_REVIEW_3S:
        case IDC_CMD_REVIEW_10S:
            prefs.dwWordC = CamSetBits(prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, id - IDC_CMD_REVIEW_OFF);
            prefs.dwWordA |= PREFA_REVIEW;
            Settings().SetReviewTime(id == IDC_CMD_REVIEW_3S ? kReviewShortMs : kReviewLongMs);
            break;
        case IDC_CMD_REVIEW_UNTIL_KEY:
            // The review time itself is kept.
            prefs.dwWordC = CamSetBits(prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, 3);
            prefs.dwWordA |= PREFA_REVIEW;
            break;
        default:
            break;
    }
    return 0;
}

int CamCommands::OnWhiteBalanceCommand(UINT, UINT) {
    if (Settings().m_prefs.byEffect == 1) {
        SettingCyclers().CycleWhiteBalance(1, 0);
    } else {
        MessageBeep(1);
    }
    return 0;
}

int CamCommands::OnCaptureSizeCommand(UINT, UINT) {
    if ((Modes().m_dwCurrentMode & CAMMODE_IPC) && !(IpcAllowChangeParams() & 0x2)) {
        MessageBeep(1);
    } else {
        SettingCyclers().SwitchCaptureSize(1);
    }
    return 0;
}

int CamCommands::OnFlashCommand(UINT, UINT) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (!(mode & CAMMODE_MSGBOX) && (mode & CAMMODE_PREVIEW)) {
        SettingCyclers().ToggleFlashLight(1);
    } else {
        MessageBeep(1);
    }
    return 0;
}

int CamCommands::OnSelfTimerNextCommand(UINT, UINT) {
    SettingCyclers().CycleSelfTimer(1);
    return 0;
}

int CamCommands::OnSwitchCameraCommand(UINT, UINT) {
    SettingCyclers().SwitchCamera(1, 1);
    return 0;
}

int CamCommands::OnBrightnessCommand(UINT id, UINT) {
    const BOOL up = id == IDC_CMD_BRIGHTER || id == IDC_CMD_BRIGHTER_2;
    HeldPaint([&] { SettingCyclers().SetBrightness(1, up, -1); });
    return 0;
}
