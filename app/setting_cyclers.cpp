// The setting cyclers: each steps one capture setting, or with no step refreshes what depends on it.
#include <algorithm>
#include <cstdint>

#include "app/camera_modes.h"
#include "app/control_panels.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/panorama.h"
#include "app/review.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "device/exports/camera_driver_api.h"
#include "display/osd_manager.h"
#include "platform/debug.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// A profile the second camera can take.
constexpr DWORD kPropSecondCamera = PROP_MENU_MASK2;
// The buffers SwitchCaptureSize() has prepared again after a new size.
constexpr DWORD kBufSaveReviewStamp = CamMemoryPlan::BUF_SAVE | CamMemoryPlan::BUF_REVIEW | CamMemoryPlan::BUF_STAMP;
// Above this last zoom step the preview runs on the driver's long zoom table.
constexpr LONG kShortZoomTableLast = 21;
// Limits of the stored brightness. The driver and the panel get one less, so 1 to 9 becomes 0 to
// 8.
constexpr LONG kBrightnessLowest = 1;
constexpr LONG kBrightnessHighest = 9;

// The record format byte of a capture format, and back; -1 for a format that leaves the byte.
int RecordFormatOf(DWORD captureFormat) {
    // The caller must test for -1 before narrowing to a byte, as SearchCaptureMode() does.
    switch (captureFormat) {
        case 0x8: return 0;
        case 0x10: return 1;
        case 0x20: return 2;
        case 0x1000: return 3;
        default: return -1;
    }
}
DWORD CaptureFormatOf(BYTE recordFormat) {
    static constexpr DWORD kFormats[] = {0x8, 0x10, 0x20, 0x1000};
    // A byte beyond the table falls back to 0x10, so the two functions are inverse only for bytes
    // 0 to 3: byte 7 gives 0x10, which maps back to 1.
    return recordFormat < std::size(kFormats) ? kFormats[recordFormat] : 0x10;
}

}  // namespace

// Icons don't follow the order of the kinds, so a new kind needs its entry here: kind 2 shows icon
// 4 and kind 6 icon 7, while a kind past the table shows icon 0.
int CamSettingCyclers::ModeIconOf(DWORD kind) {
    static constexpr int kIcons[] = {0, 1, 4, 2, 3, 5, 7, 6, 8, 9};
    return kind < std::size(kIcons) ? kIcons[kind] : 0;
}

// With a step, moves the active camera's size to the next one its mask holds, or tries the given
// code first. Without one, it leaves the profile alone and only passes the current size on to the
// preferences and the panel.
void CamSettingCyclers::ChangeResolution(BOOL step, DWORD sizeCode) {
    const int index = Settings().Profile();
    if (index < 0 || index >= Settings().m_nProfileCount || index >= kMaxProfiles) return;
    CaptureProfile* profile = &Settings().m_profiles[index];
    const int camera = Modes().ActiveCamera();
    if (camera < 0 || camera > 2) return;
    DWORD size = profile->dwSizeCode[camera];
    if (step && (profile->dwProperty & PROP_SIZE_CHANGEABLE)) {
        const DWORD supported = profile->dwSupportedSizes[camera];
        const bool videoSizesOnly = profile->dwCaptureFormat == 0x20;
        // A mask that holds no size this profile can take would never end the search.
        const DWORD acceptable = videoSizesOnly ? (supported & 0x2A) : supported;
        if (acceptable != 0) {
            DWORD given = sizeCode;
            for (;;) {
                // The given code counts for the first round only; after that the single size bit
                // is doubled. With a mask of 0x15, size 4 becomes 8, which is not in the mask, and
                // then 16, which is.
                size = given ? given : size * 2;
                given = 0;
                // Past the highest size the search restarts at the mask's lowest bit, which the
                // expression isolates: from 16 with mask 0x15, 32 is too large and 1 comes next.
                // It also gets a size of 0 going.
                if (size == 0 || size > supported) size = supported & (~supported + 1);
                if (videoSizesOnly ? (size & 0x2A) != 0 : (size & supported) != 0) break;
            }
            profile->dwSizeCode[camera] = size;
        }
        Estimates().UpdatePreviewRect();
    }
    // Still and video sizes are both set, whatever the profile's kind, and also on a mere refresh.
    Settings().EditPrefs().wStillSizeCode = static_cast<WORD>(size);
    Settings().EditPrefs().wVideoSizeCode = static_cast<WORD>(size);
    if (profile->dwProperty & PROP_VIDEO) {
        // Looked up again because the rate is asked for by format and size together.
        Settings().EditPrefs().dwVideoFrameRate =
            Estimates().GetRecParam(Settings().m_prefs.byRecordFormat, size, 0, false);
    }
    ControlPanels().m_EVControlPanel.SetItemState(kEvPanelSizeCell, CamControlPanels::SizeIcon(size, profile->dwProperty),
                                                  1);
}

// Returns 0 only for a direction other than 1 (forward) or 2 (back). A refused switch beeps and
// still returns 1.
int CamSettingCyclers::SwitchCaptureMode(int direction) {
    if (direction != 1 && direction != 2) return 0;
    const DWORD mode = Modes().m_dwCurrentMode;
    // While the IPC mode is on, bit 0x1 of the allowed changes covers the mode;
    // SwitchCaptureSize() asks for bit 0x2.
    if ((mode & CAMMODE_IPC) && !(Commands().IpcAllowChangeParams() & 0x1)) {
        MessageBeep(1);
        return 1;
    }
    const DWORD kind = Settings().CurrentKind();
    const bool themeTaking =
        kind == CAPTYPE_TEMPLATE && Painting().m_nCurLayer != PictureTheme().m_nThemeFramePrev;
    const bool panoramaTaking =
        kind == CAPTYPE_PANORAMA && CamBits(Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5) != 0;
    // A template picture or panorama already begun belongs to its profile, so switching waits
    // until the theme is back on its preview layer or the panorama has no shots.
    if (themeTaking || panoramaTaking) {
        Log(u"  Not allow to switch capture mode");
        MessageBeep(1);
        return 1;
    }
    const int count = static_cast<int>(Settings().m_nProfileCount);
    // Wraps at both ends: with 5 profiles, back from 0 gives -1 and then 4, forward from 4 gives 5
    // and then 0.
    int target = Settings().Profile() + (direction == 1 ? 1 : -1);
    if (target < 0) target = count - 1;
    if (target == count) target = 0;
    // Only the plain preview, without menu or control panel, brings the display elements up and
    // arms their hiding timer.
    if ((mode & CAMMODE_PREVIEW) && !(mode & (CAMMODE_MENU | CAMMODE_CONTROL_PANEL))) {
        SetTimer(MainWindow().m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4ShowCamMode, nullptr);
        Commands().SetOsdTapShown(1);
        Settings().SetDisableOsdShowMode(Settings().m_dwDisableOsdShowMode & ~0xFu);
        Commands().SetOsdShowState(0);
    }
    // Of the two codes only 6 contains bit 0x4, the bit that makes SearchCaptureMode() search
    // backwards.
    Commands().OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(target), direction == 2 ? 6 : 2, 0);
    // If the show state is still 0 after the command, the timer's work is done at once instead of
    // after the delay.
    if (Commands().m_nOsdShowState == 0) Timers().OnTimer(kTimerOsdAutoHide);
    return 1;
}

// Selects a profile and brings everything that hangs on it into line: state field, preferences,
// preview rectangle, layout and icons. For the second camera the index is only a starting point,
// from which the search walks to a profile that camera can take.
void CamSettingCyclers::SearchCaptureMode(UINT switchCode, int index) {
    Settings().SetProfile(index);
    const LONG count = std::min(Settings().m_nProfileCount, static_cast<LONG>(kMaxProfiles));
    const int camera = Modes().ActiveCamera();
    if (camera == 2 && count > 0) {
        // Bounded by the number of profiles. If none fits, the steps wrap all the way round and
        // the starting profile is selected again.
        for (LONG tries = 0; tries < count; ++tries) {
            const CaptureProfile* profile = Settings().CurrentProfile();
            if (profile && (profile->dwProperty & kPropSecondCamera)) {
                Log(u"[Dir-IR] : this profile %d can support 2nd camera", Settings().Profile());
                break;
            }
            int next = Settings().Profile() + ((switchCode & 0x4) ? -1 : 1);
            if (next < 0) next = static_cast<int>(count) - 1;
            if (next >= count) next = 0;
            Settings().SetProfile(next);
            Log(u"[Dir-IR] Search suitalbe capture mode : %d, nSwitch : %d", next, switchCode);
        }
    }
    // Read back because the search may have moved on. An index out of range ends here, before the
    // profile is touched.
    const int current = Settings().Profile();
    if (current < 0 || current >= count) return;
    CaptureProfile& profile = Settings().EditProfile(current);
    const DWORD kind = profile.Kind();
    Modes().SetStateField(STATE_CAPTURE_PATH_SHIFT, 8, kind);
    // Camera 0 has no size to pass on here, so the preferences get 0 for it.
    const DWORD size = (camera == 1 || camera == 2) ? profile.dwSizeCode[camera] : 0;
    if (IsPhotoKind(kind)) {
        Settings().EditPrefs().wStillSizeCode = static_cast<WORD>(size);
    } else if (IsVideoKind(kind)) {
        // The direction of the copy depends on the mode. Normally the profile's format and size go
        // into the preferences; under IPC the preferences' record format is written into the
        // profile instead.
        if (!(Modes().m_dwCurrentMode & CAMMODE_IPC)) {
            const int format = RecordFormatOf(profile.dwCaptureFormat);
            // A capture format without a record byte gives -1 and leaves the stored byte as it
            // was.
            if (format >= 0) Settings().EditPrefs().byRecordFormat = static_cast<BYTE>(format);
            Settings().EditPrefs().wVideoSizeCode = static_cast<WORD>(size);
        } else {
            profile.dwCaptureFormat = CaptureFormatOf(Settings().m_prefs.byRecordFormat);
        }
        // Comes after the branches above, as the byte it is given may just have changed.
        Settings().ResetCaptureConfig(Settings().m_prefs.byRecordFormat);
    }
    Estimates().UpdatePreviewRect();
    OsdScreen().ChangeUILayout();
    if ((profile.dwProperty & PROP_VIDEO) && !(profile.dwProperty & PROP_MMS_LIMIT))
        Estimates().LoadRecordLimitLists(current);
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    // Without a window or display manager the settings above still take effect; only the icons and
    // names are left out.
    if (!MainWindow().m_hWnd || !osd) return;
    const int icon = ModeIconOf(kind);
    // The pointer travels as an integer and points into the settings' own profile, not into a
    // local copy.
    const auto name = reinterpret_cast<std::intptr_t>(profile.szName);
    osd->SendCommand(IDC_OSD_CAPTURE_MODE, kOsdCmdSetFrame, 0, icon);
    osd->SendCommand(IDC_OSD_PROFILE_NAME, kOsdCmdSetText, 0, name);
    osd->SendCommand(IDC_OSD_CAPTURE_MODE_TWIN, kOsdCmdSetFrame, 0, icon);
    osd->SendCommand(IDC_OSD_PROFILE_NAME_TWIN, kOsdCmdSetText, 0, name);
    ControlPanels().m_MultiControlPanel.OnPageCommand(kMultiPageScrollFrame, icon);
}

// Steps the picture size and rebuilds what depends on it. In review the same command sends the
// shown file instead.
void CamSettingCyclers::SwitchCaptureSize(BOOL step) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (mode & CAMMODE_REVIEW) {
        Commands().SetConfirmAction(2);
        Review().OnSendFile();
        return;
    }
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile) return;
    if (profile->Kind() == CAPTYPE_PANORAMA) Panorama().ResetPanorama();
    // Refused with a beep if IPC withholds permission or the profile has a fixed size.
    if (((mode & CAMMODE_IPC) && !(Commands().IpcAllowChangeParams() & 0x2)) ||
        !(profile->dwProperty & PROP_SIZE_CHANGEABLE)) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    Commands().SetDuringUpdateOsd(1);
    if (!StartupThreads().WaitLoadRcThread(1)) return;
    // Capture threads must be through before the size changes and the buffers are prepared anew
    // under them.
    StillRoad().WaitCaptureThreads(1);
    LONG first = 0, oldLast = 0, newLast = 0;
    // The last zoom step is read before and after the change, because it can differ between sizes
    // and decides below whether the preview has to restart.
    GetZoomTable(first, oldLast);
    ChangeResolution(step, 0);
    // Taken before the step is reset in the next line; a preview that was zoomed needs a restart.
    bool restart = Settings().m_prefs.byZoomStep != 0;
    Settings().EditPrefs().byZoomStep = 0;
    GetZoomTable(first, newLast);
    // Only crossing the limit counts: a last step going from 20 to 30 restarts the preview, from
    // 25 to 30 does not.
    if ((oldLast > kShortZoomTableLast) != (newLast > kShortZoomTableLast)) restart = true;
    SetZoom(0, 0, 1);
    Estimates().UpdateRemainInfo();
    const int prepared = MemoryPlan().PrepareBuffer(0, kBufSaveReviewStamp);
    Commands().SetDuringUpdateOsd(0);
    Log(u"    PrepareBuffer = %d", prepared);
    if (prepared != 0) return;
    if (restart) Modes().ReEnterPreview(0, 1);
    if (IsVideoKind(Settings().CurrentKind())) InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    Commands().EndHeldPaint();
}

// Cycles off, short and long, or with no step redraws the current choice. The choice is a two-bit
// field that starts at bit 2 of the self-timer word.
void CamSettingCyclers::CycleSelfTimer(BOOL step) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (mode & CAMMODE_SELFTIMER) return;
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile || !(profile->dwProperty & PROP_SELFTIMER)) {
        if (osd) osd->SendCommand(IDC_CMD_SELFTIMER_NEXT, kOsdCmdShow, 0, 0);
        // A profile without self-timer hides the icon and disables the cell but keeps the stored
        // choice, which shows again under a profile that has one.
        const auto setting = static_cast<std::int32_t>(CamBits(Modes().m_dwSelfTimer, 2, 2));
        ControlPanels().m_EVControlPanel.SetItemState(IDC_CMD_SELFTIMER_NEXT_2, setting, 0);
        return;
    }
    DWORD setting = CamBits(Modes().m_dwSelfTimer, 2, 2);
    if (step) {
        // Runs 0, 1, 2 and back to 0; a stored 3 goes to 0 as well.
        setting = setting >= 2 ? 0 : setting + 1;
        Modes().SetSelfTimerField(2, 2, setting);
    }
    // Loads the countdown with 2 for setting 1, 10 for setting 2 and 0 for off, also on a refresh.
    Timers().SetSelfTimerLeft(setting == 1 ? 2 : setting == 2 ? 10 : 0);
    if (osd) osd->SendCommand(IDC_CMD_SELFTIMER_NEXT, kOsdCmdSetFrame, 0, static_cast<std::intptr_t>(setting));
    ControlPanels().m_EVControlPanel.SetItemState(IDC_CMD_SELFTIMER_NEXT_2, static_cast<std::int32_t>(setting), 1);
    const bool shownOsd = (Settings().m_dwDisableOsdShowMode & 0xF) == 0;
    bool show = !(mode & CAMMODE_REVIEW) && shownOsd && setting != 0;
    Log(u"[Dir-IR] : bShowOSD :%d, bConfirm : %d, SELFTIMER_OFF : %d", shownOsd ? 1 : 0, mode & CAMMODE_REVIEW,
        setting != 0 ? 1 : 0);
    // Even a timer that is set stays off the screen while a panel or message box is up, or in a
    // show state other than 3.
    if ((mode & (CAMMODE_CONTROL_PANEL | CAMMODE_MSGBOX)) || Commands().m_nOsdShowState != 3) show = false;
    if (osd) osd->SendCommand(IDC_CMD_SELFTIMER_NEXT, kOsdCmdShow, show ? 1 : 0, 0);
}

// Bit 0x1 of the flash bits belongs to still profiles and 0x2 to the others. Without a step the
// method sends the stored state to the icon and the driver again.
void CamSettingCyclers::ToggleFlashLight(BOOL toggle) {
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    const CaptureProfile* profile = Settings().CurrentProfile();
    DWORD bits = DriverConnection().m_dwFlashBits;
    if (!(Modes().m_dwStateFlags & STATE_FLASH_AVAILABLE) || !profile) {
        // With no flash available both choices are dropped, so neither comes back on by itself
        // later.
        DriverConnection().SetFlashBits(bits & ~0x3u);
        if (osd) osd->SendCommand(IDC_CMD_FLASH, kOsdCmdShow, 0, 0);
        return;
    }
    const int camera = Modes().ActiveCamera();
    // Each camera has its own property bit; any camera number other than 1 and 2 is refused.
    const bool allowed = (camera == 1 && (profile->dwProperty & PROP_FLASH_MAIN)) ||
                         (camera == 2 && (profile->dwProperty & PROP_FLASH_SECOND));
    // The still flash, or the video light of the other profiles.
    const DWORD bit = profile->IsStill() ? 0x1 : 0x2;
    if (toggle && allowed) {
        // Flips only the current kind's bit: with the still flash on, switching the video light on
        // turns 0x1 into 0x3.
        bits ^= bit;
        DriverConnection().SetFlashBits(bits);
    }
    // A stored bit isn't enough: where the profile forbids the flash the driver is told off, while
    // the bit stays for later.
    const bool on = allowed && (bits & bit) != 0;
    if (osd) osd->SendCommand(IDC_CMD_FLASH, kOsdCmdSetFrame, 0, on ? 1 : 0);
    if (DriverConnection().m_pfnCameraFlashLight) DriverConnection().m_pfnCameraFlashLight(on ? CAMERA_FLASH_ON : CAMERA_FLASH_OFF);
}

// A nonzero value is set directly and one of 0 moves to the next balance. Without a step, only the
// panel's icon is refreshed.
void CamSettingCyclers::CycleWhiteBalance(BOOL step, DWORD value) {
    if (step) {
        BYTE balance = Settings().m_prefs.byWhiteBalance;
        if (value != 0) {
            balance = static_cast<BYTE>(value);
        } else {
            // The cycle is not in numeric order: 1, 2, 16, 4, 8 and back to 1.
            // WhiteBalanceIconOf() numbers its icons 0 to 4 in this same order, so the two have to
            // change together.
            switch (balance) {
                case 1: balance = 2; break;
                case 2: balance = 16; break;
                case 16: balance = 4; break;
                case 4: balance = 8; break;
                case 8: balance = 1; break;
                // A stored value outside the cycle is kept, not reset.
                default: break;
            }
        }
        Settings().EditPrefs().byWhiteBalance = balance;
        Settings().EditPrefs().byLastAdjustment = 2;
        DriverConnection().ApplyCameraProperties(5, 0);
        // A directly set value leaves the panel's icon alone; only stepping and refreshing go on
        // to it.
        if (value != 0) return;
    }
    ControlPanels().m_EVControlPanel.SetItemState(IDC_CMD_WHITE_BALANCE,
                                                  WhiteBalanceIconOf(Settings().m_prefs.byWhiteBalance), 1);
}

int CamSettingCyclers::WhiteBalanceIconOf(BYTE balance) {
    switch (balance) {
        case 2: return 1;
        case 4: return 3;
        case 8: return 4;
        case 16: return 2;
        default: return 0;
    }
}

// Returns 0 when nothing changed or the driver offers no property call, otherwise the driver's
// answer; a plain refresh returns 1.
int CamSettingCyclers::SetBrightness(BOOL change, BOOL up, LONG value) {
    const bool second = Modes().ActiveCamera() == 2;
    PreferencesRecord& prefs = Settings().EditPrefs();
    // References into the preferences record, so the assignments below store directly.
    LONG& active = second ? prefs.nBrightnessSecond : prefs.nBrightnessMain;
    LONG& other = second ? prefs.nBrightnessMain : prefs.nBrightnessSecond;
    const LONG entry = active;
    LONG v = entry;
    int result = 1;
    if (change) {
        // A value of -1 asks for one step up or down; anything else is the wanted level itself.
        LONG wanted = value == -1 ? (up ? entry + 1 : entry - 1) : value;
        if (wanted < kBrightnessLowest) {
            wanted = kBrightnessLowest;
            MessageBeep(1);
        } else if (wanted > kBrightnessHighest) {
            wanted = kBrightnessHighest;
            MessageBeep(1);
        }
        active = wanted;
        // At 9, a step up gives 10, is cut back to 9 with a beep and ends here, before the driver
        // is called. Setting the current level again ends here too.
        if (active == entry) return 0;
        v = active;
        if (!second) Log(u"CAMERA_BRIGHTNESS value = %d", v - 1);
        DWORD property = static_cast<DWORD>(v - 1);
        result = DriverConnection().m_pfnCameraSetProperty
                     ? DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_BRIGHTNESS, &property)
                     : 0;
    }
    // Both cameras share one level after this, and a refresh also copies the active camera's level
    // to the other.
    other = v;
    Log(u"EV() = %lu", static_cast<DWORD>(v - 1));
    ControlPanels().m_EVControlPanel.SetItemState(kEvPanelExposureCell, static_cast<std::int32_t>(v - 1), 1);
    return result;
}

// Does nothing unless asked to apply; the first argument is not used. A value of -1 steps to the
// next mode.
void CamSettingCyclers::SetMeteringMode(BOOL, BOOL apply, LONG value) {
    if (!apply) return;
    const DWORD stored = Settings().m_prefs.dwMeteringMode & 0x3;
    DWORD metering = value == -1 ? ((stored + 1) & 0x3) : (static_cast<DWORD>(value) & 0x3);
    // Two bits are stored but only modes 0 and 1 are used: stepping from 1 gives 2, which becomes
    // 0. A given 5 is masked to 1.
    if (metering > 1) metering = 0;
    // Replaces the low two bits and keeps the rest of the word.
    Settings().EditPrefs().dwMeteringMode = (Settings().m_prefs.dwMeteringMode & ~0x3u) | metering;
    // The driver counts from 1, so mode 0 is sent as 1 and mode 1 as 2.
    DWORD property = metering == 0 ? 1 : 2;
    if (DriverConnection().m_pfnCameraSetProperty)
        DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_METERING, &property);
}

// Toggling runs through three states, not two: camera 1, camera 2, camera 2 mirrored, then camera
// 1 again with the mirror cleared. Sensors without bit 0x1000 ignore the call.
void CamSettingCyclers::SwitchCamera(BOOL toggle, BOOL apply) {
    if (!(Settings().m_dwSensorType & 0x1000)) return;
    if (toggle) {
        if (Modes().ActiveCamera() == 1) {
            Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 2);
        } else if (!Modes().m_bMirror) {
            Modes().SetMirror(1);
        } else {
            Modes().SetMirror(0);
            Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
        }
    }
    const int camera = Modes().ActiveCamera();
    // Icon 0 is camera 1, 1 the plain second camera and 2 the mirrored one.
    const int icon = camera == 1 ? 0 : Modes().m_bMirror ? 2 : 1;
    if (apply) {
        Log(u"Switch camera %lu", static_cast<DWORD>(camera));
        ControlPanels().m_MultiControlPanel.OnPageCommand(kMultiPageCellSet, camera);
        // The camera view is left before camera and profile are put in order and entered again at
        // the end, so the preview restarts with the new choice.
        Modes().ExitCameraView();
        Commands().SetDuringUpdateOsd(1);
        // The current profile may not suit the second camera; code 0 makes the search go forward
        // from it.
        SearchCaptureMode(0, Settings().Profile());
        Commands().SetTemplatesSearched(0);
        PictureTheme().SetTakeListChoice(1);
        if (Settings().CurrentKind() == CAPTYPE_TEMPLATE) PictureTheme().WaitSearchTemplateThread();
        Commands().SetDuringUpdateOsd(0);
        Modes().ToCameraView();
    }
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    if (!osd) return;
    osd->SendCommand(IDC_CMD_SWITCH_CAMERA, kOsdCmdSetFrame, 0, icon);
    // Read after the search above, which may have selected another profile.
    const CaptureProfile* current = Settings().CurrentProfile();
    ControlPanels().m_EVControlPanel.SetItemState(IDC_CMD_SWITCH_CAMERA_2, icon,
                                                  current && (current->dwProperty & kPropSecondCamera) ? 1 : 0);
    const DWORD mode = Modes().m_dwCurrentMode;
    // The icon appears for the second camera only, and under the same panel, message box and show
    // state conditions as the self-timer's.
    const bool show = Modes().ActiveCamera() == 2 && (Settings().m_dwDisableOsdShowMode & 0xF) == 0 &&
                      !(mode & (CAMMODE_CONTROL_PANEL | CAMMODE_MSGBOX)) && Commands().m_nOsdShowState == 3;
    osd->SendCommand(IDC_CMD_SWITCH_CAMERA, kOsdCmdShow, show ? 1 : 0, 0);
}

void CamSettingCyclers::RestoreImageAdjustDefaults() {
    PreferencesRecord& prefs = Settings().EditPrefs();
    // The saved values sit one place lower than the live ones, and live entry 4 is not touched.
    // The third saved value returns to the preferences but is not sent to the driver.
    prefs.nAdjust[1] = prefs.nSavedAdjust[0];
    prefs.nAdjust[2] = prefs.nSavedAdjust[1];
    prefs.nAdjust[3] = prefs.nSavedAdjust[2];
    prefs.nAdjust[5] = prefs.nSavedSharpness;
    const auto send = [this](DWORD id, LONG saved) {
        // Stored levels start at 1 and the driver's at 0, as with the brightness. The driver gets
        // a pointer to this local, so the value exists only during the call.
        DWORD value = static_cast<DWORD>(saved - 1);
        if (DriverConnection().m_pfnCameraSetProperty) DriverConnection().m_pfnCameraSetProperty(id, &value);
    };
    // The hue is read only.
    send(CAMERA_PROPERTY_CONTRAST, prefs.nSavedAdjust[0]);
    send(CAMERA_PROPERTY_SATURATION, prefs.nSavedAdjust[1]);
    send(CAMERA_PROPERTY_SHARPNESS, prefs.nSavedSharpness);
}
