// The settings record, the capture profiles and the values read at every start, under the
// program's registry root (app/settings.cpp, app/capture_profiles.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/bit_fields.h"
#include "app/camera_area.h"
#include "capture/capture_profile.h"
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

// The persisted settings record: REG_BINARY "Values" of the per-user section "Preferences",
// exactly 200 bytes, little-endian. Encode/Decode are the stored form; the struct's own layout
// matches it only so the offsets can be checked.

struct PreferencesRecord {
    static constexpr std::size_t kSize = 200;
    using Bytes = std::array<ce::BYTE, kSize>;

    ce::DWORD dwVideoFrameRate;       // 0x00
    ce::LONG nBrightnessMain;         // 0x04, 1..9
    ce::LONG nBrightnessSecond;       // 0x08, 1..9
    ce::LONG nDriverDefaults[6];      // 0x0C brightness, contrast, saturation, hue, gamma, sharpness; -1 unread
    ce::LONG nAdjust[6];              // 0x24 current values, same order
    ce::DWORD dwReserved3C;           // 0x3C
    ce::LONG nSavedAdjust[3];         // 0x40 contrast, saturation, hue set aside by the adjust page
    ce::DWORD dwReserved4C;           // 0x4C
    ce::LONG nSavedSharpness;         // 0x50
    ce::DWORD dwBurstInterval;        // 0x54, ms, kind 7
    ce::DWORD dwSportInterval;        // 0x58, ms, kind 6
    ce::DWORD dwAudioSampleRate;      // 0x5C
    ce::BYTE byRecordFormat;          // 0x60: 0 AVI, 1 MP4, 2 3GP, 3 3G2
    ce::BYTE byAudioBits;             // 0x61
    ce::BYTE byZoomStep;              // 0x62
    ce::BYTE byJpegQuality;           // 0x63: 'Z', 'U', 'K' or 'A'
    ce::BYTE byFlicker;               // 0x64: one-hot 1 automatic, 2, 4
    ce::BYTE byLastAdjustment;        // 0x65: 2 white balance, 10 effect
    ce::BYTE byWhiteBalance;          // 0x66: one-hot 1..16
    ce::BYTE byEffect;                // 0x67
    ce::DWORD dwNextImageNumber;      // 0x68, 1..999
    ce::DWORD dwNextGpsNumber;        // 0x6C
    ce::DWORD dwNextVideoNumber;      // 0x70
    ce::DWORD dwStillDateFolder;      // 0x74, 1..99999
    ce::DWORD dwVideoDateFolder;      // 0x78
    ce::DWORD dwDateFolderDate;       // 0x7C, yyyymmdd
    ce::WORD wStillSizeCode;          // 0x80
    ce::WORD wVideoSizeCode;          // 0x82
    ce::DWORD dwWordA;                // 0x84
    ce::DWORD dwWordB;                // 0x88
    ce::DWORD dwOverlapRatio;         // 0x8C, percent
    ce::DWORD dwWordC;                // 0x90
    ce::DWORD dwKeepBacklight;        // 0x94
    ce::DWORD dwMeteringMode;         // 0x98, bits 0..1
    ce::DWORD dwPositionMaximalAge;   // 0x9C, ms
    ce::DWORD dwEnableQuickSendContact;     // 0xA0
    ce::DWORD dwShootOption;                // 0xA4
    ce::DWORD dwEnableQuickSendVideoShare;  // 0xA8
    ce::DWORD dwEnableUpload;               // 0xAC
    ce::DWORD dwUploadOption[3];            // 0xB0, 0xB4, 0xB8
    ce::DWORD dwEnableNaviShootOption;      // 0xBC
    ce::DWORD dwEnableWideScreenCapture;    // 0xC0
    ce::DWORD dwEnableSelectiveFocus;       // 0xC4

    void Encode(Bytes& out) const;
    void Decode(const Bytes& in);
};
static_assert(sizeof(PreferencesRecord) == PreferencesRecord::kSize);
static_assert(offsetof(PreferencesRecord, nDriverDefaults) == 0x0C && offsetof(PreferencesRecord, nAdjust) == 0x24);
static_assert(offsetof(PreferencesRecord, nSavedAdjust) == 0x40 && offsetof(PreferencesRecord, nSavedSharpness) == 0x50);
static_assert(offsetof(PreferencesRecord, dwBurstInterval) == 0x54 && offsetof(PreferencesRecord, dwSportInterval) == 0x58);
static_assert(offsetof(PreferencesRecord, byRecordFormat) == 0x60 && offsetof(PreferencesRecord, byEffect) == 0x67);
static_assert(offsetof(PreferencesRecord, dwNextImageNumber) == 0x68 && offsetof(PreferencesRecord, dwDateFolderDate) == 0x7C);
static_assert(offsetof(PreferencesRecord, wStillSizeCode) == 0x80 && offsetof(PreferencesRecord, wVideoSizeCode) == 0x82);
static_assert(offsetof(PreferencesRecord, dwWordA) == 0x84 && offsetof(PreferencesRecord, dwWordC) == 0x90);
static_assert(offsetof(PreferencesRecord, dwPositionMaximalAge) == 0x9C && offsetof(PreferencesRecord, dwEnableUpload) == 0xAC);
static_assert(offsetof(PreferencesRecord, dwUploadOption) == 0xB0 && offsetof(PreferencesRecord, dwEnableSelectiveFocus) == 0xC4);

// Word A (offset 0x84).
inline constexpr int PREFA_STORAGE_SHIFT = 0;   // bits 0..2
inline constexpr int PREFA_CHANNELS_SHIFT = 3;  // bits 3..4
inline constexpr ce::DWORD PREFA_SHUTTER_SOUND = 0x40;
inline constexpr ce::DWORD PREFA_DATE_STAMP = 0x80;
inline constexpr ce::DWORD PREFA_REVIEW = 0x100;
inline constexpr ce::DWORD PREFA_RECORD_AUDIO = 0x1000;
inline constexpr int PREFA_PROFILE_SHIFT = 13;  // bits 13..20, signed
inline constexpr ce::DWORD PREFA_RESERVED21 = 0x200000;
inline constexpr int PREFA_TEMPLATE_LOCATION_SHIFT = 22;  // bits 22..24
// Word B (offset 0x88).
inline constexpr int PREFB_BURST_COUNT_SHIFT = 0;  // bits 0..5
inline constexpr ce::DWORD PREFB_AUTO_FLICKER = 0x40;
inline constexpr int PREFB_PANORAMA_DIRECTION_SHIFT = 7;  // bits 7..8
inline constexpr int PREFB_PANORAMA_SHOTS_SHIFT = 9;      // bits 9..13
inline constexpr ce::DWORD PREFB_AUTO_STITCH = 0x4000;
// Word C (offset 0x90).
inline constexpr ce::DWORD PREFC_LAST_STORAGE_EXISTS = 0x1;
inline constexpr int PREFC_REVIEW_TIME_SHIFT = 1;  // bits 1..2
inline constexpr int PREFC_FILENAME_TYPE_SHIFT = 3;  // bits 3..4
inline constexpr ce::DWORD PREFC_GRID = 0x2000;

// OrlixCameraUtility.dll: the MMS video size limit in bytes.
using PFN_mmsGetMOVideoSizeLimit = ce::DWORD (*)();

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
    ce::DWORD m_dwCapKeyDelayTime = 0;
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
    void SetCmdLineSavedAudio(ce::DWORD value) { m_dwCmdLineSavedAudio = value; }
    void SetCmdLineSavedFormat(ce::DWORD value) { m_dwCmdLineSavedFormat = value; }
    void SetCmdLineSavedProfile(ce::LONG value) { m_nCmdLineSavedProfile = value; }
    void SetCmdLineSavedQuality(ce::DWORD value) { m_dwCmdLineSavedQuality = value; }
    void SetCmdLineSavedSize(ce::DWORD value) { m_dwCmdLineSavedSize = value; }
    void SetDisableOsdShowMode(ce::DWORD value) { m_dwDisableOsdShowMode = value; }
    void SetFrameFormat(ce::DWORD value) { m_dwFrameFormat = value; }
    void SetReviewTime(ce::DWORD value) { m_dwReviewTime = value; }
    void SetSensorType(ce::DWORD value) { m_dwSensorType = value; }
private:
    // Reads the device value SOFTWARE\Orlix\Camera\<section>\<name>; false when missing.
    static bool ReadDevice(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD& value);
    ce::DWORD ReadDeviceOr(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD fallback) const;
    void SetFirstLaunchValues();
    void LoadEveryStartValues();
    void ValidateRecord();
    void LoadNamesAndFolders();
};
