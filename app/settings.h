// The settings record, the capture profiles and the values read at every start, under the
// program's registry root (app/settings.cpp, app/capture_profiles.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "app/bit_fields.h"
#include "app/camera_area.h"
#include "app/preferences_record.h"
#include "capture/capture_profile.h"
#include "device/exports/camera_utility_api.h"
#include "foundation/cam_string.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/types.h"

// m_dwFeatureFlags bits.
inline constexpr ce::DWORD FEAT_BIT1 = 0x2;  // cleared at every start
inline constexpr ce::DWORD FEAT_HAS_TEMPLATE_PROFILE = 0x4;
inline constexpr ce::DWORD FEAT_IMG_COUNTER = 0x8;
inline constexpr ce::DWORD FEAT_VDO_COUNTER = 0x10;
inline constexpr ce::DWORD FEAT_REVIEW_BITMAP = 0x20;

// The capture key holds the window thread for the delay, so it is never longer than this.
inline constexpr ce::DWORD kMaxCapKeyDelayMs = 10000;

// The name of a per-language value: `stem`, "_" and the language in four hex digits, the text
// "%s_%04x" formats to.
CamString LanguageValueName(const ce::WCHAR* stem, ce::WORD language);

class CamSettings : public CamArea {
public:
    using CamArea::CamArea;

    // Bits 13..20 of word A, signed.
    int Profile() const { return static_cast<std::int8_t>(CamBits(m_prefs.dwWordA, PREFA_PROFILE_SHIFT, 8)); }
    void SetProfile(int index) {
        m_prefs.dwWordA = CamSetBits(m_prefs.dwWordA, PREFA_PROFILE_SHIFT, 8, static_cast<ce::DWORD>(index) & 0xFF);
    }
    // The current profile, or null when the index names no loaded one.
    const CaptureProfile* CurrentProfile() const {
        const int index = Profile();
        if (index < 0 || index >= m_nProfileCount || index >= kMaxProfiles) return nullptr;
        return &m_profiles[index];
    }
    // The current profile's kind, kNoKind without one.
    ce::DWORD CurrentKind() const { return KindOf(CurrentProfile()); }
    // The current profile's size code of the active camera, 0 without one.
    ce::DWORD CurrentSizeCode() const;

    // Per-user values under m_szRegRoot\section\value; nothing is read or written while the root
    // is empty.
    void GetRegString(CamString& result, const ce::WCHAR* section, const ce::WCHAR* value,
                      const ce::WCHAR* defaultText);
    bool SetRegString(const ce::WCHAR* section, const ce::WCHAR* value, const ce::WCHAR* text);
    // True only for a REG_BINARY of exactly size bytes.
    bool GetRegBinary(const ce::WCHAR* section, const ce::WCHAR* value, void* buffer, ce::DWORD size);
    bool SetRegBinary(const ce::WCHAR* section, const ce::WCHAR* value, const void* data, ce::DWORD size);
    // The record alone, in its stored form; false (m_prefs untouched) when it is missing, of
    // another type or size.
    bool ReadPrefsRecord();
    bool WritePrefsRecord();
    int LoadSettings();
    void SaveSettings();
    // Common\ProMemLimit4Recording into m_dwRecMemLimit (0x80000..0x500000, else 0x80000).
    void LoadRecMemLimit();
    // The video size-code range of a record format.
    void ResetCaptureConfig(ce::DWORD recordFormat);

    void LoadCaptureProfiles(CaptureProfile* table);
    // Normalises each loaded entry's capture format in place, then writes the changeable values.
    void SaveCaptureProfiles(CaptureProfile* table);
    int ProfileIndexFromMenuPos(int position) const;
    int FindProfileByCaptureType(ce::DWORD kind) const;
    // The kind's menu position and display-name message id (kinds 10..15 as 0).
    static int MenuPosOfKind(ce::DWORD kind);
    static ce::UINT NameIdOfKind(ce::DWORD kind);
    // The kind at a menu position (the inverse of MenuPosOfKind; any other position 0).
    static ce::DWORD KindAtMenuPos(int position);

    ce::LONG m_nCmdLineSavedProfile = 0;
    // What command-line overrides replaced, restored with the saved profile.
    ce::DWORD m_dwCmdLineSavedFormat = 0;
    ce::DWORD m_dwCmdLineSavedSize = 0;
    ce::DWORD m_dwCmdLineSavedAudio = 0;
    ce::DWORD m_dwCmdLineSavedQuality = 0;

    PreferencesRecord m_prefs{};
    ce::BYTE m_byLastAdjustmentStored = 0;  // record byte 0x65 as read, put back on saving
    ce::DWORD m_dwCaptureTimer = 0;
    ce::DWORD m_dwSuspendTime = 0;
    ce::DWORD m_dwGpsInitTime = 0;
    ce::COLORREF m_crHighlight = 0;
    ce::DWORD m_dwDefBurstCount = 0;
    ce::DWORD m_bFes = 0;
    ce::DWORD m_dwVolume = 0;
    ce::DWORD m_dwContinueKeyInterval = 0;
    ce::DWORD m_dwContinueKeyInterval2 = 0;
    ce::DWORD m_dwTextAnimationSpeed = 0;
    ce::DWORD m_bTextLeftToRight = 0;  // 0 for a right-to-left interface language
    ce::DWORD m_bFavesClientUI = 0;
    ce::DWORD m_dwTimer4OsdShowMode = 0;
    ce::DWORD m_dwTimer4ShowCamMode = 0;
    ce::DWORD m_dwSelectNoForDefault = 0;
    ce::DWORD m_dwFeatureFlags = 0;
    ce::DWORD m_dwFrameFormat = 0;
    ce::DWORD m_dwSharpnessDegree = 0;
    ce::DWORD m_bEncodePortrait = 0;
    ce::DWORD m_bChangeOsdOrientation = 0;
    ce::DWORD m_bDynamicOsdOrientation = 0;
    ce::LONG m_nOsdComponentRotation = 0;
    ce::LONG m_nOsdCoordinateType = 0;
    ce::LONG m_nSensorSourceRotation = 0;
    ce::DWORD m_dwSportSpeedSlow = 0;
    ce::DWORD m_dwSportSpeedMedium = 0;
    ce::DWORD m_dwSportSpeedFast = 0;
    ce::DWORD m_bEnableDCIM = 0;
    ce::DWORD m_bChangeMp4Suffix = 0;
    ce::DWORD m_dwDisableOsdShowMode = 0;
    ce::DWORD m_bShowUIAfterLaunch = 0;
    ce::DWORD m_bShowUploadIndicator = 0;
    ce::DWORD m_bShowPromptWord = 1;
    ce::DWORD m_dwStampLocation = 0;
    ce::DWORD m_dwCapKeyDelayTime = 0;  // ms, at most kMaxCapKeyDelayMs
    CamString m_strSnapSound;
    ce::DWORD m_dwReviewTime = 0;    // 0, 3000 or 10000 ms
    ce::DWORD m_dwRecMemLimit = 0;   // bytes
    ce::DWORD m_dwOsdAlphaLevel = 10;
    ce::DWORD m_dwOsdAlpha4AS = 0;
    ce::DWORD m_dwOsdAlpha4PV = 0x646464;
    ce::COLORREF m_crZoomBar = 0xFFFFFF;

    ce::LONG m_nProfileCount = 0;
    CaptureProfile m_profiles[kMaxProfiles]{};
    CaptureProfile m_savedProfiles[kMaxProfiles]{};
    ce::DWORD m_dwKindMenuMask = 0;   // bit p: a loaded profile's kind sits at menu position p
    ce::DWORD m_dwKindMenuMask2 = 0;  // the same for profiles with PROP_MENU_MASK2

    ce::WCHAR m_szRegRoot[261]{};     // Software\Orlix\Camera\6.06
    ce::WCHAR m_szModulePath[261]{};  // also scratch text after start-up
    ce::DWORD m_dwSensorType = 0;     // bit 0x1000: a second camera
    CamString m_strTitle;
    CamString m_strImagePrefix;
    CamString m_strVideoPrefix;
    CamString m_strGpsPrefix;
    CamString m_strFrameFile;
    CamString m_strTemplateFolder;
    CamString m_strDefTemplateFolder;
    CamString m_strMyDocuments;
    ce::HMODULE m_hUtilityDll = nullptr;
    PFN_mmsGetMOVideoSizeLimit m_pfnMmsSizeLimit = nullptr;
    ce::DWORD m_dwMmsLimitKB = 0;
    ce::DWORD m_dwMinVideoSize = 0;
    ce::DWORD m_dwMaxVideoSize = 0;


    // The settings record for a change of another area: the commands, keys and cyclers change
    // the user's choices in it.
    PreferencesRecord& EditPrefs() { return m_prefs; }
    // A loaded profile for such a change (index below kMaxProfiles).
    CaptureProfile& EditProfile(int index) { return m_profiles[index]; }

    // What other areas change; each sets one word of this area.
    void SetTitle(const CamString& value) { m_strTitle = value; }
    void SetImagePrefix(const CamString& value) { m_strImagePrefix = value; }
    void SetVideoPrefix(const CamString& value) { m_strVideoPrefix = value; }
    void SetEncodePortrait(ce::DWORD value) { m_bEncodePortrait = value; }
    // The profile table set aside into m_savedProfiles, and put back from there.
    void SetAsideProfiles() { std::copy(std::begin(m_profiles), std::end(m_profiles), std::begin(m_savedProfiles)); }
    void PutBackProfiles() { std::copy(std::begin(m_savedProfiles), std::end(m_savedProfiles), std::begin(m_profiles)); }
    void SetCmdLineSavedAudio(ce::DWORD value) { m_dwCmdLineSavedAudio = value; }
    void SetCmdLineSavedFormat(ce::DWORD value) { m_dwCmdLineSavedFormat = value; }
    void SetCmdLineSavedProfile(ce::LONG value) { m_nCmdLineSavedProfile = value; }
    void SetCmdLineSavedQuality(ce::DWORD value) { m_dwCmdLineSavedQuality = value; }
    void SetCmdLineSavedSize(ce::DWORD value) { m_dwCmdLineSavedSize = value; }
    void SetDisableOsdShowMode(ce::DWORD value) { m_dwDisableOsdShowMode = value; }
    void SetFrameFile(const CamString& value) { m_strFrameFile = value; }
    void SetTemplateFolder(const CamString& value) { m_strTemplateFolder = value; }
    void SetFeatureFlags(ce::DWORD value) { m_dwFeatureFlags = value; }
    void SetFrameFormat(ce::DWORD value) { m_dwFrameFormat = value; }
    void SetReviewTime(ce::DWORD value) { m_dwReviewTime = value; }
    void SetSensorType(ce::DWORD value) { m_dwSensorType = value; }
    void SetShowUploadIndicator(ce::DWORD value) { m_bShowUploadIndicator = value; }
    void SetOsdOrientation(ce::LONG rotation, ce::LONG coordinateType, ce::LONG sensorRotation) {
        m_nOsdComponentRotation = rotation;
        m_nOsdCoordinateType = coordinateType;
        m_nSensorSourceRotation = sensorRotation;
    }
private:
    class DeviceKeys;
    // Reads the device value SOFTWARE\Orlix\Camera\<section>\<name>; false when missing. While
    // LoadSettings runs, through the section keys it holds open.
    bool ReadDevice(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD& value) const;
    ce::DWORD ReadDeviceOr(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD fallback) const;
    void SetFirstLaunchValues();
    void LoadEveryStartValues();
    void ValidateRecord();
    void LoadNamesAndFolders();
    DeviceKeys* m_pDeviceKeys = nullptr;
};
