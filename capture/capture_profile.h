// One capture mode the device offers (a capture profile), its property bits and size codes.
#pragma once

#include <cstddef>

#include "capture/capture_kinds.h"
#include "platform/types.h"

// Profile Property bits.
inline constexpr ce::DWORD PROP_STILL = 0x1;
inline constexpr ce::DWORD PROP_VIDEO = 0x2;
inline constexpr ce::DWORD PROP_SELFTIMER = 0x4;
inline constexpr ce::DWORD PROP_CHECK_SPACE = 0x8;
inline constexpr ce::DWORD PROP_SIZE_CHANGEABLE = 0x10;
inline constexpr ce::DWORD PROP_ENCODE_CHOICE = 0x100;
inline constexpr ce::DWORD PROP_FLASH_MAIN = 0x200;
inline constexpr ce::DWORD PROP_FLASH_SECOND = 0x400;
inline constexpr ce::DWORD PROP_MENU_MASK2 = 0x800;
inline constexpr ce::DWORD PROP_MMS_LIMIT = 0x20000;
inline constexpr ce::DWORD PROP_NOT_PLAIN_STILL = 0x80000;
inline constexpr ce::DWORD PROP_TEMPLATES = 0x400000;
inline constexpr ce::DWORD PROP_NO_COUNTER = 0x1000000;
inline constexpr ce::DWORD PROP_WIDE_SCREEN = 0x2000000;
inline constexpr ce::DWORD PROP_TOUCH_FOCUS = 0x4000000;

// FindProfileByCaptureType's answer when no loaded profile has the kind.
inline constexpr int kNoProfileOfKind = 87;
inline constexpr int kMaxProfiles = 10;

// One capture mode the device offers, loaded from SOFTWARE\Orlix\Camera\P1..P10. Stays in the
// process; 244 bytes.

struct CaptureProfile {
    ce::LONG nKeyIndex;           // n - 1 for the key Pn
    ce::WCHAR szName[32];         // display name
    ce::DWORD dwKind;             // bits 0..3 the capture kind
    ce::DWORD dwProperty;         // PROP_* bits
    ce::DWORD dwCaptureFormat;    // still: 1 bitmap, 2 JPEG; video: 8 AVI, 0x10 MP4, 0x20 3GP, 0x1000 3G2
    ce::DWORD dwLimitFlags;       // bit 0 EnableRecLimit, bit 1 RecLimitedType (1 seconds, 0 KB)
    ce::DWORD dwRecLimitSize;
    ce::DWORD dwEncodeFormat;     // mask of allowed file types
    ce::WCHAR szSaveFolder[64];   // empty: the default folder
    ce::DWORD dwSizeCode[3];      // per camera id: 1 main, 2 second, 0 unused
    ce::DWORD dwSupportedSizes[3];

    ce::DWORD Kind() const { return dwKind & 0xF; }
    bool IsStill() const { return (dwProperty & PROP_STILL) != 0; }
};
static_assert(sizeof(CaptureProfile) == 244);
static_assert(offsetof(CaptureProfile, szName) == 4);
static_assert(offsetof(CaptureProfile, dwKind) == 68);
static_assert(offsetof(CaptureProfile, dwEncodeFormat) == 88);
static_assert(offsetof(CaptureProfile, szSaveFolder) == 92);
static_assert(offsetof(CaptureProfile, dwSizeCode) == 220);
static_assert(offsetof(CaptureProfile, dwSupportedSizes) == 232);

// The profile's kind, kNoKind without a profile.
constexpr ce::DWORD KindOf(const CaptureProfile* profile) { return profile ? profile->Kind() : kNoKind; }
// The profile's size code of a camera id (1 main, 2 second), 0 without a profile or for another id.
constexpr ce::DWORD SizeCodeOf(const CaptureProfile* profile, int camera) {
    return profile && camera >= 0 && camera <= 2 ? profile->dwSizeCode[camera] : 0;
}
