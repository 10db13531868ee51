// Sizes and space: capture sizes, screen and preview rectangles, the JPEG and recording
// estimates, the remaining read-out, the recording-limit lists, recorder errors.
#include <algorithm>
#include <cstdint>

#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/select_focus.h"
#include "app/settings.h"
#include "app/storage.h"
#include "display/osd_manager.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"

namespace {

constexpr ce::DWORD kMaxRemainShots = 99999999;
constexpr ce::DWORD kMaxRemainSeconds = 359999;

bool WideScreenApplies(const CZuCameraApp& app, const CaptureProfile& profile) {
    return app.Settings().m_prefs.dwEnableWideScreenCapture != 0 && (profile.dwProperty & PROP_WIDE_SCREEN) != 0;
}

// A local-machine DWORD, or `fallback` when it is missing.
ce::DWORD ReadMachineDword(const CamString& path, ce::DWORD fallback) {
    ce::DWORD value = fallback;
    CamRegReadDword(path, &value, ce::HKEY_LOCAL_MACHINE);
    return value;
}

// A decimal field of a limit list; what is not a number reads as far as it is one.
long ParseDecimal(const CamString& text) {
    int at = 0;
    while (at < text.Length() && text.CharAt(at) == u' ') ++at;
    bool negative = false;
    if (at < text.Length() && (text.CharAt(at) == u'-' || text.CharAt(at) == u'+'))
        negative = text.CharAt(at++) == u'-';
    long value = 0;
    for (; at < text.Length() && text.CharAt(at) >= u'0' && text.CharAt(at) <= u'9'; ++at) {
        value = value * 10 + (text.CharAt(at) - u'0');
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    return negative ? -value : value;
}

}  // namespace

CamSize CamEstimates::GetImageCaptureSize() {
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile) return CamSize(0, 0);
    ce::DWORD code = SizeCodeOf(profile, Modes().ActiveCamera());
    if (profile->IsStill()) {
        if (profile->Kind() == CAPTYPE_TEMPLATE) code = PictureTheme().CurrentSizeCode(code);
        CamSize size(0, 0);
        if (profile->Kind() == CAPTYPE_CONTACT) {
            size = code == 16 ? CamSize(240, 320) : code == 64 ? CamSize(480, 640) : CamSize(120, 160);
        } else {
            switch (code) {
                case 4: size = CamSize(160, 120); break;
                case 8: size = CamSize(176, 144); break;
                case 16: size = CamSize(320, 240); break;
                case 32: size = CamSize(352, 288); break;
                case 64: size = CamSize(640, 480); break;
                case 128: size = CamSize(1280, 960); break;
                case 512: size = CamSize(1600, 1200); break;
                case 1024: size = CamSize(2048, 1536); break;
                case 2048: size = CamSize(2592, 1944); break;
                default:
                    ce::Log(u"[Dir-IR] : Get Image Capture Size Error");
                    return CamSize(0, 0);
            }
        }
        if (WideScreenApplies(App(), *profile)) size = DriverConnection().GetWideScreenSize(size.cx, size.cy);
        return size;
    }
    if (profile->dwProperty & PROP_VIDEO) {
        switch (code) {
            case 2: return CamSize(128, 96);
            case 8: return CamSize(176, 144);
            case 16: return CamSize(320, 240);
            case 32: return CamSize(352, 288);
            default: return CamSize(0, 0);
        }
    }
    return CamSize(0, 0);
}

CamRect CamEstimates::GetScreenRect() {
    const CaptureProfile* profile = Settings().CurrentProfile();
    const bool wide = profile && WideScreenApplies(App(), *profile);
    MainWindow().SetScreen(wide ? CamRect(0, 0, 480, 800) : CamRect(0, 0, 480, 640));
    return MainWindow().m_rcScreen;
}

void CamEstimates::UpdatePreviewRect() {
    const CaptureProfile* profile = Settings().CurrentProfile();
    const ce::DWORD kind = profile ? profile->Kind() : CAPTYPE_PHOTO;
    CamSize size(480, 640);
    if (kind == CAPTYPE_CONTACT) {
        size = CamSize(480, 352);
    } else if (IsVideoKind(kind)) {
        const ce::DWORD code = Settings().m_prefs.wVideoSizeCode;
        if (code == 8 || code == 32) size = CamSize(480, 576);
    } else if (profile && WideScreenApplies(App(), *profile)) {
        size = CamSize(480, 800);
    } else if (profile) {
        const ce::DWORD code = SizeCodeOf(profile, Modes().ActiveCamera());
        if (code == 8 || code == 32) size = CamSize(480, 576);
    }
    const CamRect screen = GetScreenRect();
    int left = 0;
    int crop = 0;
    if (screen.Width() >= size.cx) {
        left = screen.left + (screen.Width() - size.cx) / 2;
    } else {
        crop = (size.cx - screen.Width()) / 2;
    }
    const int top = screen.top + (screen.Height() - size.cy) / 2;
    m_rcPreview = CamRect(left, top, left + size.cx, top + size.cy);
    m_placement = PreviewPlacement{left, top, std::min<int>(size.cx, screen.Width()), size.cy, crop, 0};
    SelectFocus().SetLayout(screen, m_rcPreview, Painting().m_rcOsdScreen);
}

ce::DWORD CamEstimates::EstimateJpegSize(ce::BYTE quality, ce::DWORD sizeCode) const {
    struct Row {
        const ce::WCHAR* value;
        ce::DWORD bytes[4];  // 'A', 'K', 'U', 'Z'
    };
    static constexpr Row kSSize{u"\\SSize", {6758, 8000, 10752, 12800}};
    static constexpr Row kMSize{u"\\MSize", {17920, 23552, 33792, 40960}};
    static constexpr Row k1MSize{u"\\1MSize", {143360, 184320, 256000, 348160}};
    static constexpr Row k2MSize{u"\\2MSize", {204800, 256000, 327680, 419840}};
    static constexpr Row k3MSize{u"\\3MSize", {266240, 317440, 378880, 440320}};
    static constexpr Row k5MSize{u"\\5MSize", {368640, 419840, 481280, 542720}};
    static constexpr Row kLSize{u"\\LSize", {46080, 52224, 79872, 100352}};
    const Row* row = &kLSize;
    switch (sizeCode) {
        case 4: case 8: row = &kSSize; break;
        case 16: case 32: row = &kMSize; break;
        case 128: row = &k1MSize; break;
        case 512: row = &k2MSize; break;
        case 1024: row = &k3MSize; break;
        case 2048: row = &k5MSize; break;
        default: break;
    }
    const ce::WCHAR* folder = u"\\Fine";
    ce::DWORD bytes = 0;
    switch (quality) {
        case 'A': folder = u"\\Basic"; bytes = row->bytes[0]; break;
        case 'K': folder = u"\\Normal"; bytes = row->bytes[1]; break;
        case 'U': bytes = row->bytes[2]; break;
        case 'Z': folder = u"\\SuperFine"; bytes = row->bytes[3]; break;
        default: bytes = sizeCode == 2048 ? 481280 : 0; break;
    }
    return ReadMachineDword(CamString(u"SOFTWARE\\Orlix\\CAMERA\\Image\\JpegQuality") + folder + row->value, bytes);
}

ce::DWORD CamEstimates::GetRecParam(ce::DWORD recordFormat, ce::DWORD sizeCode, int parameter,
                                    bool videoShare) const {
    if (recordFormat == 0 && (parameter == 1 || parameter == 2)) return 0;
    const ce::WCHAR* format = recordFormat == 0 ? u"AVI" : recordFormat == 2 ? u"3GP" : u"Mp4";
    enum { kSmall, kMedium, kLarge } size = kMedium;
    if (sizeCode == 2) size = kSmall;
    if (sizeCode == 16 || sizeCode == 32) size = kLarge;
    const ce::WCHAR* sizeFolder = size == kSmall ? u"Small" : size == kLarge ? u"Large" : u"Medium";
    const ce::WCHAR* name = u"\\RCModel";
    ce::DWORD low = 0;
    ce::DWORD high = 1;
    ce::DWORD fallback = 1;
    if (parameter == 0) {
        name = u"\\FrameRate";
        low = 1;
        high = 30;
        fallback = size == kSmall ? 20 : size == kMedium ? 15 : 10;
    } else if (parameter == 1) {
        name = videoShare ? u"\\VSBitRate" : u"\\BitRate";
        low = 2048;
        high = 1048576;
        fallback = size == kSmall ? 64000 : size == kMedium ? 96000 : 128000;
    }
    // A missing value reads as 0 and is judged like any other.
    const ce::DWORD value =
        ReadMachineDword(CamString(u"Software\\Orlix\\Camera\\Recparam\\") + format + sizeFolder + name, 0);
    return value >= low && value <= high ? value : fallback;
}

ce::DWORD CamEstimates::EstimateRecordByteRate(ce::DWORD recordFormat, ce::DWORD sizeCode) const {
    const CaptureProfile* profile = Settings().CurrentProfile();
    const bool videoShare = profile && profile->Kind() == CAPTYPE_VIDEO_SHARE;
    const ce::DWORD frameRate = GetRecParam(recordFormat, sizeCode, 0, videoShare);
    const ce::DWORD bitRate = GetRecParam(recordFormat, sizeCode, 1, videoShare);
    GetRecParam(recordFormat, sizeCode, 2, videoShare);
    if (recordFormat == 0) {
        ce::DWORD frameBytes = 0;
        switch (sizeCode) {
            case 2: frameBytes = 2872; break;
            case 8: frameBytes = 4852; break;
            case 16: frameBytes = 17920; break;
            case 32: frameBytes = 18432; break;
            default: break;
        }
        return frameRate * frameBytes;
    }
    if (recordFormat <= 3) return bitRate / 8;
    return 0;
}

void CamEstimates::LoadRecordTimeParams(ce::DWORD& audioPeriod, ce::DWORD& videoPeriod) const {
    const ce::DWORD format = Settings().m_prefs.byRecordFormat;
    const ce::DWORD code = Settings().m_prefs.wVideoSizeCode;
    const bool card = Storage().StorageIndex() != 0;
    const bool avi = format == 0;
    const ce::WCHAR* const* folders = nullptr;
    static constexpr const ce::WCHAR* kAvi[] = {u"AVISmall\\", u"AVIMedium\\", u"AVILarge\\"};
    static constexpr const ce::WCHAR* kMp4[] = {u"Mp4Small\\", u"MP4Medium\\", u"MP4Large\\"};
    static constexpr const ce::WCHAR* k3gp[] = {u"3GPSmall\\", u"3GPMedium\\", u"3GPLarge\\"};
    folders = avi ? kAvi : format == 2 ? k3gp : kMp4;
    int size = -1;
    if (code == 2) size = 0;
    if (code == 8) size = 1;
    if (code == 16 || code == 32) size = 2;

    ce::DWORD low = 0;
    ce::DWORD fallback = avi ? 200 : 100;
    const ce::WCHAR* audioName = u"ATimetoWrite";
    const ce::WCHAR* videoName = u"VTimetoWrite";
    if (card) {
        audioName = u"ATimetoWriteCard";
        videoName = u"VTimetoWriteCard";
        if (avi) low = 1500;
        fallback = size == 0 ? 2000 : avi ? 5000 : 3000;
    }
    const CamString key = CamString(u"Software\\Orlix\\Camera\\Recparam\\") + (size >= 0 ? folders[size] : u"");
    const auto read = [&](const ce::WCHAR* name) {
        ce::DWORD value = 0;
        if (!CamRegReadDword(key + name, &value, ce::HKEY_LOCAL_MACHINE)) return fallback;
        return value >= low && value <= 10000 ? value : fallback;
    };
    audioPeriod = read(audioName);
    videoPeriod = read(videoName);
}

void CamEstimates::UpdateRemainInfo() {
    ce::Log(u"m_nDuringUpdateOsd : %d", Commands().m_nDuringUpdateOsd);
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile || !(profile->dwProperty & PROP_CHECK_SPACE)) {
        if (CZuOSDManager* osd = Painting().m_pOsdMgr) osd->SendCommand(IDC_OSD_REMAIN, kOsdCmdShow, 0, 0);
        return;
    }
    ce::ULARGE_INTEGER free{};
    if (!ce::GetDiskFreeSpaceEx(CamPathAddSlash(Storage().m_strStoragePath), nullptr, nullptr, &free))
        free.QuadPart = 0;
    ce::MEMORYSTATUS memory{};
    ce::GlobalMemoryStatus(&memory);
    const ce::ULONGLONG freeBytes = free.QuadPart;
    const ce::ULONGLONG freePhys = memory.dwAvailPhys;
    const ce::DWORD kind = profile->Kind();

    if (IsPhotoKind(kind)) {
        const ce::DWORD perPicture =
            EstimateJpegSize(Settings().m_prefs.byJpegQuality, SizeCodeOf(profile, Modes().ActiveCamera()));
        const ce::ULONGLONG usable = freeBytes > 512000 ? freeBytes - 512000 : 0;
        ce::ULONGLONG shots = perPicture ? usable / perPicture : 0;
        if (kind == CAPTYPE_PANORAMA) {
            const long n = static_cast<long>(CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5));
            const long divisor = n - (n - 1) * 40 / 100;
            if (divisor > 0) shots /= static_cast<ce::ULONGLONG>(divisor);
        }
        m_dwRemainShots = static_cast<ce::DWORD>(std::min<ce::ULONGLONG>(shots, kMaxRemainShots));
        m_strRemainInfo.Clear();
        if (Settings().m_dwFeatureFlags & FEAT_IMG_COUNTER) m_strRemainInfo.Format(u"%d", m_dwRemainShots);
    } else if (profile->dwProperty & PROP_VIDEO) {
        const ce::DWORD format = Settings().m_prefs.byRecordFormat;
        const bool sound = (Settings().m_prefs.dwWordA & PREFA_RECORD_AUDIO) != 0;
        ce::ULONGLONG rate = EstimateRecordByteRate(format, Settings().m_prefs.wVideoSizeCode);
        if (format == 0) {
            rate += static_cast<ce::ULONGLONG>(Settings().m_prefs.byAudioBits / 8) * (sound ? 1 : 0) *
                    CamBits(Settings().m_prefs.dwWordA, PREFA_CHANNELS_SHIFT, 2) * Settings().m_prefs.dwAudioSampleRate;
        } else {
            rate += sound ? 2048 : 1024;
        }
        ce::ULONGLONG usable = 0;
        if (Modes().m_dwStateFlags & STATE_STARTED) {
            usable = freeBytes > 1024000 ? freeBytes - 1024000 : 0;
        } else {
            usable = freePhys > 512000 ? freePhys - 512000 : 0;
        }
        const bool limited = (profile->dwLimitFlags & 0x1) != 0;
        const bool timeLimit = (profile->dwLimitFlags & 0x2) != 0;
        if (limited && !timeLimit)
            usable = std::min<ce::ULONGLONG>(usable, ce::ULONGLONG{profile->dwRecLimitSize} * 1024);
        ce::ULONGLONG seconds = rate ? usable / rate : 0;
        if (limited && timeLimit) seconds = std::min<ce::ULONGLONG>(seconds, profile->dwRecLimitSize);
        m_dwRemainRecordSec = static_cast<ce::DWORD>(std::min<ce::ULONGLONG>(seconds, kMaxRemainSeconds));
        m_strRemainInfo.Clear();
        if (Settings().m_dwFeatureFlags & FEAT_VDO_COUNTER) {
            m_strRemainInfo = CamGFunc::FormatDuration(m_dwRemainRecordSec * 1000, 0, true);
        }
    }
    if (CZuOSDManager* osd = Painting().m_pOsdMgr) {
        osd->SendCommand(IDC_OSD_REMAIN, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(m_strRemainInfo.CStr()));
    }
    UpdateShotCounter();
}

void CamEstimates::LoadRecordLimitLists(int profileIndex) {
    CamString sizes;
    CamString times;
    CamRegReadString(u"SOFTWARE\\Orlix\\Camera\\Video\\RecordSizeList", sizes, 0, u"250|1024|2048",
                     ce::HKEY_LOCAL_MACHINE);
    CamRegReadString(u"SOFTWARE\\Orlix\\Camera\\Video\\RecordTimeList", times, 0, u"10|30|60|180",
                     ce::HKEY_LOCAL_MACHINE);
    if (sizes.IsEmpty()) sizes = u"250|1024|2048";
    if (times.IsEmpty()) times = u"10|30|60|180";
    const ce::DWORD current =
        profileIndex >= 0 && profileIndex < kMaxProfiles ? Settings().m_profiles[profileIndex].dwRecLimitSize : 0;
    ParseRecordLimitList(sizes + u"|-1|" + times, current, profileIndex);
}

ce::DWORD CamEstimates::RecLimitAt(int index) const {
    return static_cast<ce::DWORD>(reinterpret_cast<std::uintptr_t>(m_arrRecLimits.Get(index)));
}

void CamEstimates::ParseRecordLimitList(const ce::WCHAR* list, ce::DWORD currentLimit, int profileIndex) {
    m_arrRecLimits.SetCount(0);
    m_nRecLimitSeparator = -1;
    const bool hasProfile = profileIndex >= 0 && profileIndex < kMaxProfiles;
    const bool timeLimit = hasProfile && (Settings().m_profiles[profileIndex].dwLimitFlags & 0x2) != 0;
    CamString field;
    for (int at = 0; CamNthField(list, at, field, u'|') && !field.IsEmpty(); ++at) {
        const long value = ParseDecimal(field);
        if (value == -1) {
            m_nRecLimitSeparator = m_arrRecLimits.Count();
            continue;
        }
        const int index = m_arrRecLimits.Append(reinterpret_cast<void*>(static_cast<std::uintptr_t>(
            static_cast<ce::DWORD>(value))));
        const bool inTimePart = m_nRecLimitSeparator >= 0;
        if (hasProfile && static_cast<ce::DWORD>(value) == currentLimit && inTimePart == timeLimit) {
            m_nRecLimitIndex = index;
        }
    }
    // An index left from an older list is brought into the part of the list of the limit's
    // kind (into the whole list when that part is empty).
    const int count = m_arrRecLimits.Count();
    int first = 0;
    int end = count;
    if (m_nRecLimitSeparator >= 0) {
        if (timeLimit && m_nRecLimitSeparator < count) first = m_nRecLimitSeparator;
        if (!timeLimit && m_nRecLimitSeparator > 0) end = m_nRecLimitSeparator;
    }
    if (count == 0) {
        m_nRecLimitIndex = 0;
    } else if (m_nRecLimitIndex < first || m_nRecLimitIndex >= end) {
        m_nRecLimitIndex = std::clamp<ce::LONG>(m_nRecLimitIndex, first, end - 1);
    }
}

ce::UINT CamEstimates::RecorderErrorToMessageId(int error) {
    switch (error) {
        case -151: return 30012;
        case -142: return 30011;
        case -141: return 30010;
        case -122: return 30009;
        case -121: return 30008;
        case -115: return 30007;
        case -114: return 30006;
        case -113: return 30018;
        case -112: return 30017;
        case -111: return 30015;
        case -103: return 30016;
        case -102: return 46014;
        case -31: return 46040;
        case -27: return 30014;
        case -26: return 30013;
        case -24: return 46018;
        case -21: return 46011;
        case -11: return 46025;
        case -1: return 46002;
        default: return 46000;
    }
}
