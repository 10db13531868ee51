// The settings menu knows items and options only; these four steps carry the camera's settings
// into its items before it opens, apply the items that act at once while it is open, and read
// every item back when it closes with its changes kept.
#include "app/menu_bridge.h"

#include <algorithm>

#include "app/bit_fields.h"
#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/picture_theme.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "capture/cam_dib.h"
#include "display/osd_menu.h"
#include "platform/format.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;

namespace {

// The sixteen low bits set: an option mask that leaves out none of options 0 to 15, handed over
// with the size and format items and, as the fourth argument, with the capture-mode range.
constexpr DWORD kAllOptions = 65535;
// Stands in the date-stamp item when OPT_DATE_STAMP is off; ApplyMenuValues makes the same test
// and then does not read the item.
constexpr DWORD kNoValue = 0xFFFFFFFF;

// The items of a profile kind: sizes of the two cameras and the format (-1 for none).
struct KindItems {
    DWORD kind;
    int size1, size2, format;
};
// LoadMenuValues and ApplyMenuValues both walk this table, so a row added here is loaded and read
// back alike. A kind without a profile is skipped in both, and -1 must be tested before it is used
// as an item.
constexpr KindItems kKindItems[] = {
    {CAPTYPE_PHOTO, kMenuPhotoSize, kMenuPhotoSize2, kMenuPhotoFormat},
    {CAPTYPE_VIDEO, kMenuVideoSize, kMenuVideoSize2, kMenuVideoFormat},
    {CAPTYPE_MMS_VIDEO, kMenuMmsSize, kMenuMmsSize2, kMenuMmsFormat},
    {CAPTYPE_CONTACT, kMenuContactSize, kMenuContactSize2, kMenuContactFormat},
    {CAPTYPE_TEMPLATE, -1, -1, kMenuThemeFormat},
    {CAPTYPE_PANORAMA, kMenuPanoramaSize, -1, -1},
    {CAPTYPE_BURST, kMenuBurstSize, -1, -1},
    {CAPTYPE_SPORT, kMenuSportSize, -1, -1},
    {CAPTYPE_GPS_PHOTO, kMenuGpsSize, -1, kMenuGpsFormat},
    {CAPTYPE_VIDEO_SHARE, kMenuShareSize, kMenuShareSize2, kMenuShareFormat},
};

// The video format commands 4123..4126 for AVI, MP4, 3GP and 3G2; 0 for another format.
UINT VideoFormatCommand(DWORD format) {
    switch (format) {
        case FILETYPE_AVI: return IDC_CMD_VIDEO_FORMAT;
        case FILETYPE_MP4: return IDC_CMD_VIDEO_FORMAT + 1;
        case FILETYPE_3GP: return IDC_CMD_VIDEO_FORMAT + 2;
        case FILETYPE_3G2: return IDC_CMD_VIDEO_FORMAT + 3;
        // ApplyMenuValues takes 0 as "send nothing", which leaves the profile's format as it was.
        default: return 0;
    }
}

// Brings a masked bit down to option 0 or 1: a word with bit 7 set, masked with that bit, is 128
// and becomes 1.
DWORD OnOff(bool on) { return on ? 1 : 0; }

}  // namespace

// Enumerates the storages afresh, copies their names into the fixed slots and returns how many are
// offered. It runs when the menu is loaded and again when it is applied, so the stored index is
// checked against the present list both times.
int CamMenuBridge::RebuildStorages() {
    CStorageList& list = Storage().m_storageList;
    list.Enumerate();
    // Storages beyond the slots are left out of the menu, and the index check below uses this cut
    // count as well.
    const int count = std::min(list.Count(), kStorageSlots);
    // Empties all slots, not just those about to be filled, so that no name from a longer earlier
    // list stays behind.
    for (auto& slot : m_szStorageNames) slot[0] = 0;
    for (int i = 0; i < count; ++i) {
        const CamString name = list.GetName(i);
        // A long name is cut to leave room for the terminator: one of exactly kNameChars
        // characters loses its last.
        const int n = std::min(name.Length(), kNameChars - 1);
        std::copy(name.CStr(), name.CStr() + n, m_szStorageNames[i]);
        m_szStorageNames[i][n] = 0;
    }
    // The chosen storage may be gone: with two storages left, index 2 falls back to 0. With none
    // left the index is 0 too, so callers must look at the count.
    if (Storage().StorageIndex() >= count) Storage().SetStorageIndex(0);
    return count;
}

// Puts the settings into the menu's items one by one. Values are reshaped where the menu counts or
// packs them differently, and ApplyMenuValues has to undo each such change.
void CamMenuBridge::LoadMenuValues() {
    CZuOSDMenu* menu = Commands().m_pMenu;
    if (!menu) return;
    const PreferencesRecord& p = Settings().m_prefs;
    const DWORD a = p.dwWordA, b = p.dwWordB, c = p.dwWordC;
    // Where a call below passes the item's own mask, the options stay as they were and the value
    // alone is new.
    const auto set = [menu](int item, DWORD value, DWORD mask = 0) { menu->SetItemValue(item, value, mask); };

    set(kMenuSelfTimer, CamBits(Modes().m_dwSelfTimer, 2, 2));
    set(kMenuFlash, DriverConnection().m_dwFlashBits & 1);
    set(kMenuWhiteBalance, p.byWhiteBalance, menu->Item(kMenuWhiteBalance).mask);
    set(kMenuEffect, p.byEffect, 0x17);
    for (const KindItems& k : kKindItems) {
        const int index = Settings().FindProfileByCaptureType(k.kind);
        if (index == kNoProfileOfKind) continue;
        const CaptureProfile& profile = Settings().m_profiles[index];
        if (k.size1 >= 0) set(k.size1, profile.dwSizeCode[1], kAllOptions);
        // The second camera's size is shown only with PROP_MENU_MASK2. ApplyMenuValues tests the
        // same bit, so a size that was not loaded here is never written back.
        if (k.size2 >= 0 && (profile.dwProperty & PROP_MENU_MASK2)) set(k.size2, profile.dwSizeCode[2], kAllOptions);
        if (k.format >= 0) set(k.format, profile.dwCaptureFormat, kAllOptions);
    }
    set(kMenuQuality, p.byJpegQuality, menu->Item(kMenuQuality).mask);
    set(kMenuDateStamp, (Modes().m_dwOptions & OPT_DATE_STAMP) ? OnOff(a & PREFA_DATE_STAMP) : kNoValue);
    // Has to come before the storage item is set, since it may move the index to 0, and it yields
    // the names and the count for the menu.
    const int storages = RebuildStorages();
    menu->SetStorageNames(m_szStorageNames, storages);
    set(kMenuStorage, static_cast<DWORD>(Storage().StorageIndex()));
    set(kMenuCaptureMode, Settings().CurrentKind());
    set(kMenuShutterSound, OnOff(a & PREFA_SHUTTER_SOUND));
    set(kMenuGrid, OnOff(c & PREFC_GRID));
    set(kMenuBacklight, p.dwKeepBacklight);
    set(kMenuReviewTime, CamBits(c, PREFC_REVIEW_TIME_SHIFT, 2));
    set(kMenuFlicker, p.byFlicker, (b & PREFB_AUTO_FLICKER) ? 0x7 : 0x6);
    set(kMenuFileName, CamBits(c, PREFC_FILENAME_TYPE_SHIFT, 2));
    set(kMenuNextImage, p.dwNextImageNumber);
    // The menu counts the adjustments from 0, the record from 1.
    const LONG levels[4] = {p.nAdjust[1] - 1, p.nAdjust[2] - 1, p.nAdjust[3] - 1, p.nAdjust[5] - 1};
    // Same places 1, 2, 3 and 5 and the same step down as the levels, so entries of the two arrays
    // pair up: a recorded default of 4 is handed over as 3. Place 0 is the brightness, which has
    // an item of its own and is not shifted.
    const LONG defaults[4] = {p.nDriverDefaults[1] - 1, p.nDriverDefaults[2] - 1, p.nDriverDefaults[3] - 1,
                              p.nDriverDefaults[5] - 1};
    menu->SetAdjustLevels(levels, true);
    menu->SetAdjustRange(defaults);
    set(kMenuInfo, GetBuildNumber());
    set(kMenuRecordSound, OnOff(a & PREFA_RECORD_AUDIO));
    set(kMenuNextVideo, p.dwNextVideoNumber);
    const int video = Settings().FindProfileByCaptureType(CAPTYPE_VIDEO);
    if (video != kNoProfileOfKind) {
        Estimates().LoadRecordLimitLists(video);
        // Bit 0 says whether a limit is in force. Without it the item gets option 7, which
        // ApplyMenuValues turns back into the command for no limit.
        const bool limited = Settings().m_profiles[video].dwLimitFlags & 1;
        set(kMenuRecordLimit, limited ? static_cast<DWORD>(Estimates().m_nRecLimitIndex) : 7);
    }
    if (Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE) != kNoProfileOfKind) {
        PictureTheme().FillMenuTemplates();
    }
    set(kMenuTemplateLocation, CamBits(a, PREFA_TEMPLATE_LOCATION_SHIFT, 3));
    set(kMenuPanoramaDirection, CamBits(b, PREFB_PANORAMA_DIRECTION_SHIFT, 2));
    set(kMenuPanoramaShots, CamBits(b, PREFB_PANORAMA_SHOTS_SHIFT, 5));
    set(kMenuPanoramaStitch, OnOff(b & PREFB_AUTO_STITCH));
    set(kMenuBurstInterval, p.dwBurstInterval);
    set(kMenuBurstShots, CamBits(b, PREFB_BURST_COUNT_SHIFT, 6));
    set(kMenuSportInterval, p.dwSportInterval);
    set(kMenuVideoLight, (DriverConnection().m_dwFlashBits >> 1) & 1);
    set(kMenuCamera, Modes().ActiveCamera() == 2 ? (Modes().m_bMirror ? 3u : 2u) : 1u);
    set(kMenuOsdShowMode, Commands().m_bOsdTapShown ? 1 : Settings().m_dwDisableOsdShowMode & 0xF);
    set(kMenuMetering, p.dwMeteringMode & 3, menu->Item(kMenuMetering).mask);
    set(kMenuGpsAge, p.dwPositionMaximalAge, menu->Item(kMenuGpsAge).mask);
    set(kMenuNextGps, p.dwNextGpsNumber);
    set(kMenuQuickSend, p.dwEnableQuickSendContact);
    set(p.dwEnableNaviShootOption ? kMenuNaviShootOption : kMenuShootOption, p.dwShootOption);
    set(kMenuUpload1, p.dwUploadOption[1]);
    set(kMenuUpload0, p.dwUploadOption[0]);
    set(kMenuUpload2, OnOff(p.dwUploadOption[2] == 0));
    set(kMenuWideScreen, p.dwEnableWideScreenCapture);
    set(kMenuSelectiveFocus, p.dwEnableSelectiveFocus);
    set(kMenuBrightness, static_cast<DWORD>(p.nAdjust[0]), menu->Item(kMenuBrightness).mask);
}

// Takes out rows that do not apply to this run. LoadMenuValues and ApplyMenuValues choose the
// shoot-option row by the same preference, so the row they use is the one kept here.
void CamMenuBridge::FillMenuItems() {
    CZuOSDMenu* menu = Commands().m_pMenu;
    if (!menu) return;
    const PreferencesRecord& p = Settings().m_prefs;
    // The three upload rows go together, either because uploading is disabled or because the
    // camera runs in CAMMODE_IPC.
    if (p.dwEnableUpload == 0 || (Modes().m_dwCurrentMode & CAMMODE_IPC)) {
        for (int item : {kMenuUpload0, kMenuUpload1, kMenuUpload2}) menu->RemoveItem(item);
    }
    // Exactly one of the two shoot-option rows stays, for the rest of the run.
    menu->RemoveItem(p.dwEnableNaviShootOption ? kMenuShootOption : kMenuNaviShootOption);
}

// Compares the items that act at once with the stored settings and acts on those that differ, so
// the preference blocks do nothing when their item has not moved. The camera block at the end is
// the exception: it calls SwitchCamera each time and passes whether anything changed.
void CamMenuBridge::OnStorageChanged() {
    CZuOSDMenu* menu = Commands().m_pMenu;
    if (!menu) return;
    const PreferencesRecord& p = Settings().m_prefs;

    const DWORD location = menu->GetItemValue(kMenuTemplateLocation);
    if (location != CamBits(p.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3)) {
        // Any location other than 0 is stored as 1, as in ApplyMenuValues.
        Settings().EditPrefs().dwWordA = CamSetBits(p.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3, location ? 1 : 0);
        // The search thread must have finished before the templates are searched again for the new
        // location; otherwise two searches could run over each other.
        PictureTheme().WaitSearchTemplateThread();
        PictureTheme().SearchTemplates();
        if (Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE) != kNoProfileOfKind) PictureTheme().FillMenuTemplates();
    }
    const DWORD whiteBalance = menu->GetItemValue(kMenuWhiteBalance);
    if (whiteBalance != p.byWhiteBalance) {
        SettingCyclers().CycleWhiteBalance(1, whiteBalance);
    }
    const DWORD effect = menu->GetItemValue(kMenuEffect);
    if (effect != p.byEffect) {
        // The effect in force is ended before another one is sent.
        DWORD end = p.byEffect == 2 ? 0xF1 : p.byEffect == 4 ? 0xF2 : p.byEffect == 8 ? 0xF4 : 0;
        // Without the driver's entry point nothing is sent, but the preference below still
        // changes.
        if (end && DriverConnection().m_pfnCameraSetProperty)
            DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_EFFECT, &end);
        Settings().EditPrefs().byEffect = static_cast<BYTE>(effect);
        Settings().EditPrefs().byLastAdjustment = 10;
        // Effect 1 goes through the white balance, using the value the menu shows now; the other
        // effects are sent by ApplyCameraProperties.
        if (effect == 1) {
            SettingCyclers().CycleWhiteBalance(1, menu->GetItemValue(kMenuWhiteBalance));
        } else {
            DriverConnection().ApplyCameraProperties(5, 0);
        }
    }
    const DWORD flicker = menu->GetItemValue(kMenuFlicker);
    if (flicker != p.byFlicker) {
        Settings().EditPrefs().byFlicker = static_cast<BYTE>(flicker);
        // The driver call takes an address, so it gets a local copy and not the preference byte.
        DWORD value = flicker;
        if (DriverConnection().m_pfnCameraSetProperty)
            DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_FLICKER, &value);
    }
    const DWORD metering = menu->GetItemValue(kMenuMetering);
    // Only the low two bits of the preference are the mode shown in the menu, so the other bits
    // must not count as a difference.
    if (metering != (p.dwMeteringMode & 3)) {
        SettingCyclers().SetMeteringMode(0, 1, static_cast<LONG>(metering));
    }
    const DWORD brightness = menu->GetItemValue(kMenuBrightness);
    // The level is signed but travels through the menu as a DWORD: -2 goes in as 0xFFFFFFFE, and
    // the cast makes it -2 again before comparing.
    if (static_cast<LONG>(brightness) != p.nAdjust[0]) {
        Settings().EditPrefs().nAdjust[0] = static_cast<LONG>(brightness);
        SettingCyclers().SetBrightness(1, 1, static_cast<LONG>(brightness));
    }
    // The camera item is looked at only when this sensor bit is set. Its values are 1 for the
    // first camera, 2 for the second and 3 for the second mirrored, as LoadMenuValues sets them.
    if (Settings().m_dwSensorType & 0x1000) {
        const DWORD camera = menu->GetItemValue(kMenuCamera);
        // Camera and mirror are noted before either is changed, because the test for a change
        // below needs both old values.
        const int before = Modes().ActiveCamera();
        const DWORD mirrorBefore = Modes().m_bMirror;
        if (camera == 1) {
            // The kinds on offer depend on the camera, so the capture-mode item gets the mask
            // belonging to the one chosen.
            menu->SetItemRange(kMenuCaptureMode, 13269, 13279, kAllOptions, Settings().m_dwKindMenuMask);
            if (before != 1) Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
        } else {
            menu->SetItemRange(kMenuCaptureMode, 13269, 13279, kAllOptions, Settings().m_dwKindMenuMask2);
            Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 2);
            Modes().SetMirror(camera == 3 ? 1 : 0);
        }
        // The mirror counts as well: going from 2 to 3 keeps camera 2 active but turns the mirror
        // on, which is a change.
        const bool changed = Modes().ActiveCamera() != before || Modes().m_bMirror != mirrorBefore;
        SettingCyclers().SwitchCamera(0, changed ? 1 : 0);
    }
}

// Reads the items back into the settings, then decides whether the running preview can simply be
// entered again or a profile has to be selected. The old values must be taken first, as the writes
// below overwrite what they are compared with.
void CamMenuBridge::ApplyMenuValues() {
    CZuOSDMenu* menu = Commands().m_pMenu;
    if (!menu) return;
    const auto get = [menu](int item) { return menu->GetItemValue(item); };
    const int camera = Modes().ActiveCamera();
    // Size code and burst count as they were before the menu's values are stored; the test for an
    // unchanged setup near the end needs them.
    const DWORD oldSize = Settings().CurrentSizeCode();
    const DWORD oldBurst = CamBits(Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6);
    PreferencesRecord& p = Settings().EditPrefs();

    Modes().SetSelfTimerField(2, 2, get(kMenuSelfTimer));
    // Flash is bit 0 and the video light bit 1, gathered in a local and stored once: both on gives
    // 3 in the low bits.
    DWORD flash = CamSetBits(DriverConnection().m_dwFlashBits, 0, 1, get(kMenuFlash));
    flash = CamSetBits(flash, 1, 1, get(kMenuVideoLight));
    DriverConnection().SetFlashBits(flash);
    for (const KindItems& k : kKindItems) {
        const int index = Settings().FindProfileByCaptureType(k.kind);
        if (index == kNoProfileOfKind) continue;
        CaptureProfile& profile = Settings().EditProfile(index);
        // Stored before the format is looked at, because the photo's format check depends on the
        // new size.
        if (k.size1 >= 0) profile.dwSizeCode[1] = get(k.size1);
        if (k.size2 >= 0 && (profile.dwProperty & PROP_MENU_MASK2)) profile.dwSizeCode[2] = get(k.size2);
        switch (k.kind) {
            case CAPTYPE_PHOTO: {
                profile.dwCaptureFormat = get(k.format);
                const DWORD size = profile.dwSizeCode[1];
                // BMP is not kept at these four sizes: choosing BMP with size code 512 stores
                // JPEG, while with a code outside the list it stays BMP.
                if (profile.dwCaptureFormat == FILETYPE_BMP &&
                    (size == 128 || size == 512 || size == 1024 || size == 2048))
                    profile.dwCaptureFormat = FILETYPE_JPEG;
                break;
            }
            case CAPTYPE_VIDEO:
            case CAPTYPE_MMS_VIDEO:
            case CAPTYPE_VIDEO_SHARE: {
                const DWORD format = get(k.format);
                // The MMS video has no AVI.
                const UINT command =
                    k.kind == CAPTYPE_MMS_VIDEO && format == FILETYPE_AVI ? 0 : VideoFormatCommand(format);
                // Video formats are set by the command with the profile's index, not by writing
                // the field here.
                if (command) Commands().OnCommand(command, static_cast<UINT>(index));
                break;
            }
            case CAPTYPE_TEMPLATE:
            case CAPTYPE_GPS_PHOTO: profile.dwCaptureFormat = get(k.format); break;
            // Panorama, burst and sport have -1 for a format item, so the fixed format also keeps
            // -1 from being used as an item.
            default: profile.dwCaptureFormat = FILETYPE_JPEG; break;
        }
    }
    p.byJpegQuality = static_cast<BYTE>(get(kMenuQuality));
    if (Modes().m_dwOptions & OPT_DATE_STAMP) {
        const DWORD stamp = get(kMenuDateStamp);
        // The bitmap is made or deleted only when the setting really changes, so an existing one
        // is not created a second time.
        if (stamp != OnOff(p.dwWordA & PREFA_DATE_STAMP)) {
            p.dwWordA = CamSetBits(p.dwWordA, 7, 1, stamp);
            if (!stamp) {
                CamGFunc::DeleteDIB(&DateStamp().m_dibStamp);
            } else {
                // The bitmap is made right away at the stamp's present size. If that fails the bit
                // set above is cleared again, so the setting is never on without its bitmap.
                CamSize size;
                DateStamp().GetStampSize(size);
                if (!CamGFunc::CreateDIB(size.cx, size.cy, &DateStamp().m_dibStamp, 24, 1))
                    p.dwWordA &= ~PREFA_DATE_STAMP;
            }
        }
    }
    // Storages may have come or gone while the menu was open, so the item is checked against a
    // fresh count: option 2 with two storages left becomes 0.
    const int storages = RebuildStorages();
    const DWORD storage = get(kMenuStorage);
    Storage().SetStorageIndex(static_cast<int>(storage) < storages ? static_cast<int>(storage) : 0);
    p.dwWordA = CamSetBits(p.dwWordA, 6, 1, get(kMenuShutterSound));
    p.dwWordC = CamSetBits(p.dwWordC, 13, 1, get(kMenuGrid));
    const DWORD backlight = get(kMenuBacklight);
    // The backlight calls are made on a change only; closing the menu with the same choice leaves
    // the backlight alone.
    if (backlight != p.dwKeepBacklight) {
        p.dwKeepBacklight = backlight;
        if (backlight)
            MainWindow().KeepBackLight();
        else
            MainWindow().ReleaseBacklight();
    }
    const DWORD review = get(kMenuReviewTime);
    p.dwWordC = CamSetBits(p.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, review);
    static constexpr UINT kReviewCommands[] = {IDC_CMD_REVIEW_OFF, IDC_CMD_REVIEW_3S, IDC_CMD_REVIEW_10S,
                                               IDC_CMD_REVIEW_UNTIL_KEY};
    // The two low bits keep the index inside the four commands: option 2 sends the ten-second one.
    Commands().OnCommand(kReviewCommands[review & 3], 0);
    p.dwWordC = CamSetBits(p.dwWordC, PREFC_FILENAME_TYPE_SHIFT, 2, get(kMenuFileName));
    p.dwNextImageNumber = get(kMenuNextImage);
    p.dwWordA = CamSetBits(p.dwWordA, 12, 1, get(kMenuRecordSound));
    p.dwNextVideoNumber = get(kMenuNextVideo);
    const DWORD limit = get(kMenuRecordLimit);
    // The one limit item serves both the video and the video-share profile, and each has its lists
    // loaded before its command goes out.
    for (DWORD kind : {CAPTYPE_VIDEO, CAPTYPE_VIDEO_SHARE}) {
        const int index = Settings().FindProfileByCaptureType(kind);
        if (index == kNoProfileOfKind) continue;
        Estimates().LoadRecordLimitLists(index);
        // Option 7 is no limit; the others follow the off command, so option 0 sends
        // IDC_CMD_REC_LIMIT_OFF + 1 and option 2 sends + 3.
        Commands().OnCommand(limit == 7 ? IDC_CMD_REC_LIMIT_OFF : IDC_CMD_REC_LIMIT_OFF + 1 + limit,
                             static_cast<UINT>(index));
    }
    // The template is taken only when a template profile exists. The result is kept because the
    // reload has to wait until it is known that the profile stays.
    const bool templateChanged = Settings().FindProfileByCaptureType(CAPTYPE_TEMPLATE) != kNoProfileOfKind &&
                                 PictureTheme().TakeMenuTemplate(static_cast<int>(get(kMenuTemplate)));
    p.dwWordA = CamSetBits(p.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3, get(kMenuTemplateLocation) ? 1 : 0);
    p.dwWordB = CamSetBits(p.dwWordB, PREFB_PANORAMA_DIRECTION_SHIFT, 2, get(kMenuPanoramaDirection));
    p.dwWordB = CamSetBits(p.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5, get(kMenuPanoramaShots));
    p.dwWordB = CamSetBits(p.dwWordB, 14, 1, get(kMenuPanoramaStitch));
    p.dwBurstInterval = get(kMenuBurstInterval);
    p.dwWordB = CamSetBits(p.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, get(kMenuBurstShots));
    p.dwSportInterval = get(kMenuSportInterval);
    // Only the low four bits are the show mode; the rest of the word is kept.
    Settings().SetDisableOsdShowMode(CamSetBits(Settings().m_dwDisableOsdShowMode, 0, 4, get(kMenuOsdShowMode)));
    p.dwPositionMaximalAge = get(kMenuGpsAge);
    p.dwNextGpsNumber = get(kMenuNextGps);
    p.dwEnableQuickSendContact = get(kMenuQuickSend);
    p.dwShootOption = get(p.dwEnableNaviShootOption ? kMenuNaviShootOption : kMenuShootOption);
    p.dwUploadOption[1] = get(kMenuUpload1);
    p.dwUploadOption[0] = get(kMenuUpload0);
    p.dwEnableWideScreenCapture = get(kMenuWideScreen);
    p.dwEnableSelectiveFocus = get(kMenuSelectiveFocus);
    SelectFocus().Enable(p.dwEnableSelectiveFocus);

    const int target = Settings().ProfileIndexFromMenuPos(static_cast<int>(menu->Item(kMenuCaptureMode).option));
    // LoadMenuValues shows mode 1 whenever m_bOsdTapShown is set, so a 1 read back here may be
    // just that display. The mode then returns to 0 and the hide timer starts anew; in all other
    // cases the timer stops and the tap flag is dropped.
    if (Commands().m_bOsdTapShown && (Settings().m_dwDisableOsdShowMode & 0xF) == 1 &&
        Commands().m_bShowOsdOnMenuClose == 1) {
        Settings().SetDisableOsdShowMode(Settings().m_dwDisableOsdShowMode & ~0xFu);
        KillTimer(MainWindow().m_hWnd, kTimerOsdAutoHide);
        SetTimer(MainWindow().m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4OsdShowMode, nullptr);
    } else {
        KillTimer(MainWindow().m_hWnd, kTimerOsdAutoHide);
        Commands().SetOsdTapShown(0);
    }
    const CaptureProfile* current = Settings().CurrentProfile();
    // The buffers of PrepareBuffer depend on kind, size code and burst count, so a change in one
    // of these needs the profile selected again: going from 3 to 6 burst shots is not the same
    // setup. Panorama never counts as the same.
    const bool same = target == Settings().Profile() && current && SizeCodeOf(current, camera) == oldSize &&
                      current->Kind() != CAPTYPE_PANORAMA && CamBits(p.dwWordB, PREFB_BURST_COUNT_SHIFT, 6) == oldBurst;
    if (same) {
        if (current->Kind() == CAPTYPE_TEMPLATE && templateChanged) PictureTheme().ReloadCaptureTemplate();
        if (current && (current->dwProperty & PROP_TOUCH_FOCUS) && Modes().ActiveCamera() == 1) {
            // The preview rectangle is brought up to date before the focus is set back to its
            // centre.
            Estimates().UpdatePreviewRect();
            SelectFocus().ResetToCenter(SelectFocus().IsEnabled() ? 1 : 0);
        }
        // The profile stays, so entering the preview again is enough and no select command is
        // posted.
        Modes().ReEnterPreview(1, 1);
        return;
    }
    InvalidateRect(MainWindow().m_hWnd, nullptr, TRUE);
    // The command is posted, not sent, so it is handled from the message loop after this method
    // has returned. Target 2 posts IDC_CMD_SELECT_PROFILE + 2; a position at or past the profile
    // count selects nothing and leaves only the repaint.
    if (target < Settings().m_nProfileCount)
        PostMessage(MainWindow().m_hWnd, WM_COMMAND, IDC_CMD_SELECT_PROFILE + static_cast<UINT>(target), 0);
}
