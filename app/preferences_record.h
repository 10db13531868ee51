// The persisted settings record: its stored form and the bit fields of its words.
#pragma once

#include <array>
#include <cstddef>

#include "platform/types.h"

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
static_assert(offsetof(PreferencesRecord, nSavedAdjust) == 0x40 &&
              offsetof(PreferencesRecord, nSavedSharpness) == 0x50);
static_assert(offsetof(PreferencesRecord, dwBurstInterval) == 0x54 &&
              offsetof(PreferencesRecord, dwSportInterval) == 0x58);
static_assert(offsetof(PreferencesRecord, byRecordFormat) == 0x60 && offsetof(PreferencesRecord, byEffect) == 0x67);
static_assert(offsetof(PreferencesRecord, dwNextImageNumber) == 0x68 &&
              offsetof(PreferencesRecord, dwDateFolderDate) == 0x7C);
static_assert(offsetof(PreferencesRecord, wStillSizeCode) == 0x80 &&
              offsetof(PreferencesRecord, wVideoSizeCode) == 0x82);
static_assert(offsetof(PreferencesRecord, dwWordA) == 0x84 && offsetof(PreferencesRecord, dwWordC) == 0x90);
static_assert(offsetof(PreferencesRecord, dwPositionMaximalAge) == 0x9C &&
              offsetof(PreferencesRecord, dwEnableUpload) == 0xAC);
static_assert(offsetof(PreferencesRecord, dwUploadOption) == 0xB0 &&
              offsetof(PreferencesRecord, dwEnableSelectiveFocus) == 0xC4);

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
