// Settings: the stored record, the per-user accessors, LoadSettings and SaveSettings.
#include <algorithm>
#include <cstring>
#include <limits>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/gps.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/select_focus.h"
#include "app/settings.h"
#include "app/sound_player.h"
#include "app/storage.h"
#include "foundation/cam_registry.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

constexpr const ce::WCHAR* kDeviceRoot = u"SOFTWARE\\Orlix\\Camera";
constexpr const ce::WCHAR* kFesMarker = u"\\Windows\\FES.ini";
constexpr int kMaxText = 260;

// Each field of the record with its offset; Encode and Decode share it, so the stored order is
// written once.
template <class Record, class F>
void VisitFields(Record& r, F&& f) {
    using R = PreferencesRecord;
    f(offsetof(R, dwVideoFrameRate), r.dwVideoFrameRate);
    f(offsetof(R, nBrightnessMain), r.nBrightnessMain);
    f(offsetof(R, nBrightnessSecond), r.nBrightnessSecond);
    for (int i = 0; i < 6; ++i) f(offsetof(R, nDriverDefaults) + 4 * i, r.nDriverDefaults[i]);
    for (int i = 0; i < 6; ++i) f(offsetof(R, nAdjust) + 4 * i, r.nAdjust[i]);
    f(offsetof(R, dwReserved3C), r.dwReserved3C);
    for (int i = 0; i < 3; ++i) f(offsetof(R, nSavedAdjust) + 4 * i, r.nSavedAdjust[i]);
    f(offsetof(R, dwReserved4C), r.dwReserved4C);
    f(offsetof(R, nSavedSharpness), r.nSavedSharpness);
    f(offsetof(R, dwBurstInterval), r.dwBurstInterval);
    f(offsetof(R, dwSportInterval), r.dwSportInterval);
    f(offsetof(R, dwAudioSampleRate), r.dwAudioSampleRate);
    f(offsetof(R, byRecordFormat), r.byRecordFormat);
    f(offsetof(R, byAudioBits), r.byAudioBits);
    f(offsetof(R, byZoomStep), r.byZoomStep);
    f(offsetof(R, byJpegQuality), r.byJpegQuality);
    f(offsetof(R, byFlicker), r.byFlicker);
    f(offsetof(R, byLastAdjustment), r.byLastAdjustment);
    f(offsetof(R, byWhiteBalance), r.byWhiteBalance);
    f(offsetof(R, byEffect), r.byEffect);
    f(offsetof(R, dwNextImageNumber), r.dwNextImageNumber);
    f(offsetof(R, dwNextGpsNumber), r.dwNextGpsNumber);
    f(offsetof(R, dwNextVideoNumber), r.dwNextVideoNumber);
    f(offsetof(R, dwStillDateFolder), r.dwStillDateFolder);
    f(offsetof(R, dwVideoDateFolder), r.dwVideoDateFolder);
    f(offsetof(R, dwDateFolderDate), r.dwDateFolderDate);
    f(offsetof(R, wStillSizeCode), r.wStillSizeCode);
    f(offsetof(R, wVideoSizeCode), r.wVideoSizeCode);
    f(offsetof(R, dwWordA), r.dwWordA);
    f(offsetof(R, dwWordB), r.dwWordB);
    f(offsetof(R, dwOverlapRatio), r.dwOverlapRatio);
    f(offsetof(R, dwWordC), r.dwWordC);
    f(offsetof(R, dwKeepBacklight), r.dwKeepBacklight);
    f(offsetof(R, dwMeteringMode), r.dwMeteringMode);
    f(offsetof(R, dwPositionMaximalAge), r.dwPositionMaximalAge);
    f(offsetof(R, dwEnableQuickSendContact), r.dwEnableQuickSendContact);
    f(offsetof(R, dwShootOption), r.dwShootOption);
    f(offsetof(R, dwEnableQuickSendVideoShare), r.dwEnableQuickSendVideoShare);
    f(offsetof(R, dwEnableUpload), r.dwEnableUpload);
    for (int i = 0; i < 3; ++i) f(offsetof(R, dwUploadOption) + 4 * i, r.dwUploadOption[i]);
    f(offsetof(R, dwEnableNaviShootOption), r.dwEnableNaviShootOption);
    f(offsetof(R, dwEnableWideScreenCapture), r.dwEnableWideScreenCapture);
    f(offsetof(R, dwEnableSelectiveFocus), r.dwEnableSelectiveFocus);
}

// Seconds in a 32-bit millisecond word, computed wide: a figure past the word's range stays at
// its top instead of wrapping.
ce::DWORD SecondsToMs(ce::DWORD seconds) {
    const ce::ULONGLONG ms = static_cast<ce::ULONGLONG>(seconds) * 1000u;
    return static_cast<ce::DWORD>(std::min<ce::ULONGLONG>(ms, std::numeric_limits<ce::DWORD>::max()));
}

bool FileExists(const ce::WCHAR* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

bool FolderExists(const ce::WCHAR* path) {
    const ce::DWORD attributes = ce::GetFileAttributes(path);
    return attributes != ce::INVALID_FILE_ATTRIBUTES && (attributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CamString Message(ce::UINT id) {
    CamString text;
    text.LoadString(id);
    return text;
}

// root, section and name joined by backslashes: the text "%s\\%s\\%s" formats to, copied
// without the formatter (a start builds a hundred of these).
CamString JoinedPath(const ce::WCHAR* root, const ce::WCHAR* section, const ce::WCHAR* name) {
    CamString path;
    if (!root || !section || !name) {
        path.Format(u"%s\\%s\\%s", root, section, name);
        return path;
    }
    const std::size_t lengths[3] = {ce::wcslen(root), ce::wcslen(section), ce::wcslen(name)};
    const ce::WCHAR* parts[3] = {root, section, name};
    ce::WCHAR* out = path.BeginWrite(static_cast<int>(lengths[0] + lengths[1] + lengths[2] + 2));
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *out++ = u'\\';
        out = std::copy(parts[i], parts[i] + lengths[i], out);
    }
    path.EndWrite(static_cast<int>(lengths[0] + lengths[1] + lengths[2] + 2));
    return path;
}

CamString DevicePath(const ce::WCHAR* section, const ce::WCHAR* name) { return JoinedPath(kDeviceRoot, section, name); }

CamString DeviceString(const ce::WCHAR* section, const ce::WCHAR* name, const ce::WCHAR* fallback) {
    CamString value;
    CamRegReadString(DevicePath(section, name), value, kMaxText, fallback, ce::HKEY_LOCAL_MACHINE);
    return value;
}

// Each of red, green and blue moved by delta, kept within 0..255; the top byte 0.
ce::COLORREF BrightenColor(ce::COLORREF color, int delta) {
    ce::COLORREF out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int channel = std::clamp(static_cast<int>((color >> shift) & 0xFF) + delta, 0, 255);
        out |= static_cast<ce::COLORREF>(channel) << shift;
    }
    return out;
}

CamString UserDocuments() {
    ce::WCHAR path[ce::MAX_PATH] = {};
    if (!ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_PERSONAL, ce::FALSE) || path[0] == 0) {
        return CamString(u"\\My Documents");
    }
    return CamString(path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The stored form.

CamString LanguageValueName(const ce::WCHAR* stem, ce::WORD language) {
    static constexpr ce::WCHAR kHex[] = u"0123456789abcdef";
    const std::size_t length = stem ? ce::wcslen(stem) : 0;
    CamString name;
    ce::WCHAR* out = name.BeginWrite(static_cast<int>(length + 5));
    out = std::copy(stem, stem + length, out);
    *out++ = u'_';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(language >> shift) & 0xF];
    name.EndWrite(static_cast<int>(length + 5));
    return name;
}

void PreferencesRecord::Encode(Bytes& out) const {
    out.fill(0);
    VisitFields(*this, [&](std::size_t offset, const auto& field) {
        auto value = static_cast<std::uint32_t>(field);
        for (std::size_t i = 0; i < sizeof(field); ++i) out[offset + i] = static_cast<ce::BYTE>(value >> (8 * i));
    });
}

void PreferencesRecord::Decode(const Bytes& in) {
    VisitFields(*this, [&](std::size_t offset, auto& field) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < sizeof(field); ++i) value |= static_cast<std::uint32_t>(in[offset + i]) << (8 * i);
        field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    });
}

// ---------------------------------------------------------------------------------------------
// Per-user accessors.

void CamSettings::GetRegString(CamString& result, const ce::WCHAR* section, const ce::WCHAR* value,
                                const ce::WCHAR* defaultText) {
    if (m_szRegRoot[0] == 0) {
        result = defaultText;
        return;
    }
    const CamString path = JoinedPath(m_szRegRoot, section, value);
    CamRegReadString(path, result, kMaxText, defaultText, ce::HKEY_CURRENT_USER);
}

bool CamSettings::SetRegString(const ce::WCHAR* section, const ce::WCHAR* value, const ce::WCHAR* text) {
    if (m_szRegRoot[0] == 0) return false;
    const CamString path = JoinedPath(m_szRegRoot, section, value);
    return CamRegWriteString(path, text, ce::HKEY_CURRENT_USER);
}

bool CamSettings::GetRegBinary(const ce::WCHAR* section, const ce::WCHAR* value, void* buffer, ce::DWORD size) {
    if (m_szRegRoot[0] == 0) return false;
    const CamString path = JoinedPath(m_szRegRoot, section, value);
    return CamRegReadBinary(path, buffer, size, ce::HKEY_CURRENT_USER);
}

bool CamSettings::SetRegBinary(const ce::WCHAR* section, const ce::WCHAR* value, const void* data, ce::DWORD size) {
    if (m_szRegRoot[0] == 0) return false;
    const CamString path = JoinedPath(m_szRegRoot, section, value);
    return CamRegWriteBinary(path, data, size, ce::HKEY_CURRENT_USER);
}

bool CamSettings::ReadPrefsRecord() {
    PreferencesRecord::Bytes bytes{};
    if (!GetRegBinary(u"Preferences", u"Values", bytes.data(), PreferencesRecord::kSize)) return false;
    m_prefs.Decode(bytes);
    return true;
}

bool CamSettings::WritePrefsRecord() {
    PreferencesRecord::Bytes bytes{};
    m_prefs.Encode(bytes);
    return SetRegBinary(u"Preferences", u"Values", bytes.data(), PreferencesRecord::kSize);
}

// ---------------------------------------------------------------------------------------------
// Device values.

// The device's section keys, each opened once while LoadSettings runs (a start reads some
// eighty values from six keys) and closed when it ends. A section whose key is missing is
// looked for again at each read, as a read by the whole path would; a name with a separator in
// it is read by its whole path.
class CamSettings::DeviceKeys {
public:
    explicit DeviceKeys(CamSettings& settings) : m_settings(settings) { m_settings.m_pDeviceKeys = this; }
    ~DeviceKeys() {
        for (int i = 0; i < m_nCount; ++i) {
            if (m_entries[i].key) ce::RegCloseKey(m_entries[i].key);
        }
        m_settings.m_pDeviceKeys = nullptr;
    }
    DeviceKeys(const DeviceKeys&) = delete;
    DeviceKeys& operator=(const DeviceKeys&) = delete;

    // The open key of the section, null when it is missing; false for a read by the whole path.
    bool Find(const ce::WCHAR* section, const ce::WCHAR* name, ce::HKEY& key) {
        for (const ce::WCHAR* c = name; *c; ++c) {
            if (*c == u'\\' || *c == u'/' || *c == u':') return false;
        }
        Entry* entry = nullptr;
        for (int i = 0; i < m_nCount && !entry; ++i) {
            const ce::WCHAR* known = m_entries[i].section;
            if (known == section || ce::wcscmp(known, section) == 0) entry = &m_entries[i];
        }
        if (!entry) {
            if (m_nCount == kMaxSections) return false;
            entry = &m_entries[m_nCount++];
            entry->section = section;
            entry->keyPath = kDeviceRoot;
            entry->keyPath += u"\\";
            entry->keyPath += section;
        }
        if (!entry->key) entry->key = CamRegOpenKey(ce::HKEY_LOCAL_MACHINE, entry->keyPath);
        key = entry->key;
        return true;
    }

private:
    static constexpr int kMaxSections = 8;
    struct Entry {
        const ce::WCHAR* section = nullptr;
        CamString keyPath;
        ce::HKEY key = nullptr;
    };
    CamSettings& m_settings;
    Entry m_entries[kMaxSections];
    int m_nCount = 0;
};

bool CamSettings::ReadDevice(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD& value) const {
    ce::HKEY key = nullptr;
    if (m_pDeviceKeys && m_pDeviceKeys->Find(section, name, key)) return key && CamRegQueryDword(key, name, value);
    return CamRegReadDword(DevicePath(section, name), &value, ce::HKEY_LOCAL_MACHINE);
}

ce::DWORD CamSettings::ReadDeviceOr(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD fallback) const {
    ce::DWORD value = fallback;
    ReadDevice(section, name, value);
    return value;
}

void CamSettings::LoadRecMemLimit() {
    ce::DWORD limit = 0;
    if (!ReadDevice(u"Common", u"ProMemLimit4Recording", limit) || limit < 0x80000 || limit > 0x500000) {
        limit = 0x80000;
    }
    m_dwRecMemLimit = limit;
}

void CamSettings::ResetCaptureConfig(ce::DWORD /*recordFormat*/) {
    // Every record format takes the same range of video size codes.
    m_dwMinVideoSize = 2;
    m_dwMaxVideoSize = 32;
}

// ---------------------------------------------------------------------------------------------
// LoadSettings.

void CamSettings::SetFirstLaunchValues() {
    PreferencesRecord& p = m_prefs;
    ce::DWORD v = 0;

    p.dwVideoFrameRate = 0;
    p.nBrightnessMain = 5;
    p.nBrightnessSecond = 5;
    std::fill(std::begin(p.nDriverDefaults), std::end(p.nDriverDefaults), -1);
    std::fill(std::begin(p.nAdjust), std::end(p.nAdjust), -1);
    p.dwReserved3C = 0;
    std::fill(std::begin(p.nSavedAdjust), std::end(p.nSavedAdjust), 0);
    p.dwReserved4C = 0;
    p.nSavedSharpness = 0;

    m_dwSportSpeedSlow = ReadDeviceOr(u"Captparam", u"SportSpeedSlow", 900);
    m_dwSportSpeedMedium = ReadDeviceOr(u"Captparam", u"SportSpeedMedium", 600);
    m_dwSportSpeedFast = ReadDeviceOr(u"Captparam", u"SportSpeedFast", 400);
    const auto interval = [&](const ce::WCHAR* name) -> ce::DWORD {
        ce::DWORD choice = 0;
        if (!ReadDevice(u"Captparam", name, choice)) return 400;
        switch (choice) {
            case 0: return m_dwSportSpeedSlow;
            case 1: return m_dwSportSpeedMedium;
            case 2: return m_dwSportSpeedFast;
            default: return 400;
        }
    };
    // Crossed on purpose: makers' registries set these two with the crossing in mind.
    p.dwBurstInterval = interval(u"DefSportInterval");
    p.dwSportInterval = interval(u"DefBurstInterval");

    p.dwAudioSampleRate = 0;
    p.byRecordFormat = 1;
    p.byAudioBits = 0;
    p.byZoomStep = 0;
    p.byJpegQuality = 'U';
    if (ReadDevice(u"Image", u"JPEGQuality", v)) {
        p.byJpegQuality = v == 0 ? 'Z' : v == 1 ? 'U' : v == 3 ? 'A' : 'K';
    }

    ce::DWORD autoFlicker = 0;
    const bool autoFlickerOn = ReadDevice(u"General", u"EnableAutoFlicker", autoFlicker) && autoFlicker == 1;
    if (!ReadDevice(u"General", u"FlickerSelection", v)) {
        p.byFlicker = autoFlickerOn ? 1 : 2;
    } else if (v == 0 && autoFlickerOn) {
        p.byFlicker = 1;
    } else {
        p.byFlicker = v == 1 ? 2 : 4;
    }
    p.byLastAdjustment = 0;
    p.byWhiteBalance = 1;
    p.byEffect = 1;
    p.dwNextImageNumber = 1;
    p.dwNextGpsNumber = 1;
    p.dwNextVideoNumber = 1;
    p.dwStillDateFolder = 1;
    p.dwVideoDateFolder = 1;
    p.dwDateFolderDate = 0;
    p.wStillSizeCode = 128;
    p.wVideoSizeCode = 1;

    // Word A; the storage is the one General\Storage suggests, main memory without it.
    ce::DWORD a = p.dwWordA;
    const int storage = ReadDevice(u"General", u"Storage", v) ? Storage().GetSuggestedStorage(v) : 0;
    a = CamSetBits(a, PREFA_STORAGE_SHIFT, 3, static_cast<ce::DWORD>(storage));
    const bool shutterOn = !ReadDevice(u"General", u"DisableShutterSound", v) || v == 0;
    a = shutterOn ? (a | PREFA_SHUTTER_SOUND) : (a & ~PREFA_SHUTTER_SOUND);
    a = ReadDeviceOr(u"Image", u"EnableStamp", 0) != 0 ? (a | PREFA_DATE_STAMP) : (a & ~PREFA_DATE_STAMP);
    a = ReadDeviceOr(u"Video", u"RecordWithAudio", 1) != 0 ? (a | PREFA_RECORD_AUDIO) : (a & ~PREFA_RECORD_AUDIO);
    a = CamSetBits(a, PREFA_PROFILE_SHIFT, 8, 0);
    a = CamSetBits(a, PREFA_TEMPLATE_LOCATION_SHIFT, 3, 0);
    p.dwWordA = a;

    // Word B.
    ce::DWORD b = 0;
    ce::DWORD burst = 3;
    if (ReadDevice(u"Captparam", u"SportCount", v)) {
        burst = v == 1 ? 5 : v == 2 ? 7 : v == 3 ? 10 : 3;
    }
    b = CamSetBits(b, PREFB_BURST_COUNT_SHIFT, 6, burst);
    if (autoFlickerOn) b |= PREFB_AUTO_FLICKER;
    v = ReadDeviceOr(u"Captparam", u"SnapDirection", 0);
    b = CamSetBits(b, PREFB_PANORAMA_DIRECTION_SHIFT, 2, v <= 3 ? v : 0);
    v = ReadDeviceOr(u"Captparam", u"PanoramaShoots", 3);
    b = CamSetBits(b, PREFB_PANORAMA_SHOTS_SHIFT, 5, (v >= 3 && v <= 6) ? v : 3);
    if ((ReadDeviceOr(u"Captparam", u"AutoStitch", 1) & 1) != 0) b |= PREFB_AUTO_STITCH;
    p.dwWordB = b;

    v = ReadDeviceOr(u"Captparam", u"OverlayRatio", 40);
    p.dwOverlapRatio = (v >= 1 && v <= 99) ? v : 40;

    // Word C.
    ce::DWORD c = 0;
    c = CamSetBits(c, PREFC_REVIEW_TIME_SHIFT, 2, ReadDeviceOr(u"General", u"EnableActionScreen", 2));
    c = CamSetBits(c, PREFC_FILENAME_TYPE_SHIFT, 2, ReadDeviceOr(u"General", u"FilenameType", 0));
    if (ReadDeviceOr(u"General", u"EnableGrid", 0) != 0) c |= PREFC_GRID;
    p.dwWordC = c;

    p.dwKeepBacklight = ReadDeviceOr(u"General", u"KeepBacklight", 1);
    p.dwMeteringMode = ReadDeviceOr(u"General", u"MeteringMode", 0) & 3;
    p.dwPositionMaximalAge = 0;
    if (ReadDevice(u"General", u"PositionMaximalAge", v)) {
        p.dwPositionMaximalAge = v == 0 ? 0 : v == 1 ? 300000 : v == 3 ? 1800000 : 600000;
    }
    p.dwEnableQuickSendContact = ReadDeviceOr(u"Image", u"EnableQuickSendContact", 1);
    p.dwShootOption = ReadDeviceOr(u"General", u"ShootOption", 0);
    p.dwEnableQuickSendVideoShare = ReadDeviceOr(u"Video", u"EnableQuickSendVideoShare", 1);
    std::fill(std::begin(p.dwUploadOption), std::end(p.dwUploadOption), 0);
    p.dwEnableNaviShootOption = ReadDeviceOr(u"General", u"EnableNaviShootOption", 0);
    p.dwEnableWideScreenCapture = ReadDeviceOr(u"General", u"EnableWideScreenCapture", 0);
    p.dwEnableSelectiveFocus = ReadDeviceOr(u"General", u"EnableSelectiveFocus", 0);
}

void CamSettings::LoadEveryStartValues() {
    PreferencesRecord& p = m_prefs;
    p.dwEnableUpload = ReadDeviceOr(u"Image", u"EnableUpload", 0);
    m_bShowUploadIndicator = p.dwEnableUpload != 0 ? ReadDeviceOr(u"Image", u"ShowUploadIndicator", 0) : 0;
    p.dwUploadOption[2] = 0;
    m_dwDisableOsdShowMode = ReadDeviceOr(u"General", u"DisableOsdShowMode", 0) != 0 ? 1 : 0;
    const auto osdTime = [&](const ce::WCHAR* name) {
        ce::DWORD ms = 0;
        return (ReadDevice(u"General", name, ms) && ms >= 1000) ? ms : 4000u;
    };
    m_dwTimer4OsdShowMode = osdTime(u"Timer4OsdShowMode");
    m_dwTimer4ShowCamMode = osdTime(u"Timer4ShowCamMode");
    Modes().RemoveOption(OPT_PANORAMA_SHOTS_MASK);
    Gps().m_CameraGPS.SetMaxAge(p.dwPositionMaximalAge);
    ce::DWORD seconds = 0;
    m_dwSuspendTime = ReadDevice(u"General", u"TimeToEnterSuspend", seconds) ? SecondsToMs(seconds) : 120000;
    Modes().SetSelfTimerField(2, 2, ReadDeviceOr(u"General", u"CountdownTimer", 0));
    m_dwGpsInitTime = ReadDevice(u"General", u"MaximalGPSInitialTime", seconds) ? SecondsToMs(seconds) : 1800000;
}

void CamSettings::ValidateRecord() {
    PreferencesRecord& p = m_prefs;
    if (p.byJpegQuality != 'Z' && p.byJpegQuality != 'U' && p.byJpegQuality != 'K' && p.byJpegQuality != 'A') {
        p.byJpegQuality = 'U';
    }
    if ((p.byFlicker & 7) == 0) {
        ce::DWORD v = 0;
        if (!ReadDevice(u"General", u"EnableAutoFlicker", v)) {
            p.dwWordB &= ~PREFB_AUTO_FLICKER;
            p.byFlicker = 2;
        } else {
            p.dwWordB = v != 0 ? (p.dwWordB | PREFB_AUTO_FLICKER) : (p.dwWordB & ~PREFB_AUTO_FLICKER);
            p.byFlicker = v != 0 ? 1 : 2;
        }
    }
    if ((p.byWhiteBalance & 0x1F) == 0) p.byWhiteBalance = 1;
    if (p.byEffect == 0) p.byEffect = 1;
    m_byLastAdjustmentStored = p.byLastAdjustment;
    p.byLastAdjustment = p.byEffect == 1 ? 2 : 10;
    for (ce::DWORD* counter : {&p.dwNextImageNumber, &p.dwNextGpsNumber, &p.dwNextVideoNumber}) {
        if (*counter == 0) *counter = 1;
    }
    if (p.wStillSizeCode < 4 || p.wStillSizeCode > 2048) p.wStillSizeCode = 64;
    if (p.byRecordFormat > 3) p.byRecordFormat = 1;
    // The profiles are loaded by now; an index that names none would leave the capture key
    // without a kind for good, since it is saved back as it is.
    if (!CurrentProfile()) SetProfile(0);
}

void CamSettings::LoadNamesAndFolders() {
    // Templates: the per-language shell folder, else the documents' Templates folder.
    const CamString documents = UserDocuments();
    const CamString valuePath = LanguageValueName(u"Explorer\\Shell Folders\\Templates", ce::GetUserDefaultUILanguage());
    const CamString defaultTemplates = documents + u"\\Templates";
    CamRegReadString(valuePath, m_strDefTemplateFolder, kMaxText, defaultTemplates, ce::HKEY_CURRENT_USER);
    GetRegString(m_strTemplateFolder, u"Strings", u"Template Folder", u"");
    if (!FolderExists(m_strTemplateFolder)) m_strTemplateFolder = m_strDefTemplateFolder;

    GetRegString(Storage().m_strStorageName, u"Strings", u"StorageName", u"");
    if (Storage().m_strStorageName.IsEmpty()) {
        if (Storage().StorageIndex() == 0) {
            Storage().SetStorageName(CStorageList::MainMemoryName());
        } else {
            Storage().m_storageList.Enumerate();
            if (Storage().StorageIndex() >= Storage().m_storageList.Count()) Storage().SetStorageIndex(0);
            Storage().SetStorageName(Storage().m_storageList.GetName(Storage().StorageIndex()));
        }
    }

    GetRegString(m_strFrameFile, u"Strings", u"Frame File", u"");
    // The name is the template folder's, as the template is loaded: on its own it would name a
    // file at the root, and a chosen template would be lost at every start.
    const CamString framePath = m_strTemplateFolder + u"\\" + m_strFrameFile;
    if (m_strFrameFile.IsEmpty() || !FileExists(framePath)) m_strFrameFile = Message(camera::IDS_FRAME_FILE);

    m_dwStampLocation = ReadDeviceOr(u"Image", u"StampLocation", 0);
    m_strImagePrefix = DeviceString(u"Image", u"PrefixString", u"IMAGE");
    m_strGpsPrefix = DeviceString(u"Image", u"GpsPrefixString", u"GPS");
    m_strVideoPrefix = DeviceString(u"Video", u"PrefixString", u"VIDEO");
}

int CamSettings::LoadSettings() {
    DeviceKeys deviceKeys(*this);
    // 1. Title.
    m_strTitle = Message(camera::IDS_CAM_CAPTION);
    if (m_strTitle.IsEmpty()) m_strTitle = u"Camera";

    // 2. Resets.
    Modes().SetMode(CAMMODE_IDLE);
    Commands().SetMsgBoxAction(0);
    constexpr ce::DWORD kKeptState = STATE_UNUSED_MASK | STATE_PAINT_ALLOWED | STATE_STARTED | STATE_FAST_BEEP |
                                     STATE_OSD_NO_MEMORY | STATE_FLASH_AVAILABLE | STATE_SAVE_SAME_NAME;
    Modes().SetState((Modes().m_dwStateFlags & kKeptState) | STATE_STARTED);
    m_crHighlight = BrightenColor(ce::GetSysColor(ce::SYS_COLOR_INDEX_FLAG | ce::COLOR_MENU), 24);
    Modes().RemoveOption(OPT_MSGBOX_EX);
    m_nCmdLineSavedProfile = -1;
    m_dwCmdLineSavedFormat = m_dwCmdLineSavedSize = m_dwCmdLineSavedAudio = m_dwCmdLineSavedQuality = 0;
    Modes().SetOSAngle(CamGFunc::GetOSAngle());
    m_dwFeatureFlags &= ~FEAT_BIT1;
    m_prefs.dwWordA |= PREFA_RESERVED21;
    Modes().SetState((Modes().m_dwStateFlags & ~STATE_OSD_NO_MEMORY) | STATE_PAINT_ALLOWED);
    Modes().SetFirstLaunch(0);

    // 3, 4, 5. Profiles, then the record or the first-launch values.
    LoadCaptureProfiles(m_profiles);
    if (!ReadPrefsRecord()) {
        Modes().SetFirstLaunch(1);
        SetFirstLaunchValues();
    }

    // 6, 7. Every start.
    LoadEveryStartValues();
    ValidateRecord();

    // 8.
    ce::DWORD v = 0;
    const bool flash = ReadDevice(u"Common", u"FlashLight", v) && (v & 1) != 0;
    Modes().SetState(flash ? (Modes().m_dwStateFlags | STATE_FLASH_AVAILABLE)
                           : (Modes().m_dwStateFlags & ~STATE_FLASH_AVAILABLE));
    const auto setFeature = [&](ce::DWORD bit, bool on) {
        m_dwFeatureFlags = on ? (m_dwFeatureFlags | bit) : (m_dwFeatureFlags & ~bit);
    };
    setFeature(FEAT_IMG_COUNTER, ReadDeviceOr(u"Common", u"ImgAvailableCounter", 1) != 0);
    setFeature(FEAT_VDO_COUNTER, ReadDeviceOr(u"Common", u"VdoAvailableCounter", 1) != 0);

    // 9, 10.
    ResetCaptureConfig(m_prefs.byRecordFormat);
    if (m_prefs.wVideoSizeCode < m_dwMinVideoSize || m_prefs.wVideoSizeCode > m_dwMaxVideoSize) {
        m_prefs.wVideoSizeCode = 8;
    }
    m_prefs.dwAudioSampleRate = 8000;
    m_prefs.byAudioBits = 16;
    m_prefs.dwWordA = CamSetBits(m_prefs.dwWordA, PREFA_CHANNELS_SHIFT, 2, 1);
    m_prefs.byZoomStep = 0;

    // 11 to 14.
    LoadNamesAndFolders();

    // 15.
    bool templateProfile = false;
    for (int i = 0; i < m_nProfileCount; ++i) templateProfile |= m_profiles[i].Kind() == CAPTYPE_TEMPLATE;
    setFeature(FEAT_HAS_TEMPLATE_PROFILE, templateProfile);

    // 16, 17.
    const auto setOption = [&](ce::DWORD bit, bool on) {
        Modes().SetOption(on ? (Modes().m_dwOptions | bit) : (Modes().m_dwOptions & ~bit));
    };
    setOption(OPT_DATE_FOLDER, ReadDeviceOr(u"Captparam", u"EnableDateFolder", 0) != 0);
    setOption(OPT_CAPKEY_DELAY, ReadDeviceOr(u"Captparam", u"EnableCapKeyDelay", 0) != 0);
    m_dwCapKeyDelayTime = std::min(ReadDeviceOr(u"Captparam", u"CapKeyDelayTime", 3000), kMaxCapKeyDelayMs);
    v = 0;
    const bool sameName =
        CamRegReadDword(u"Software\\Orlix\\Camera\\Captparam\\SaveTheSameName", &v, ce::HKEY_LOCAL_MACHINE) && (v & 1);
    Modes().SetState(sameName ? (Modes().m_dwStateFlags | STATE_SAVE_SAME_NAME)
                              : (Modes().m_dwStateFlags & ~STATE_SAVE_SAME_NAME));
    m_dwCaptureTimer = 5000;
    CamRegReadDword(u"Software\\Orlix\\Camera\\Captparam\\CaptureTimer", &m_dwCaptureTimer, ce::HKEY_LOCAL_MACHINE);
    setOption(OPT_FRAME_RATE_INFO, ReadDeviceOr(u"Common", u"EnableFrameRateInfo", 0) != 0);

    // 18.
    const bool fesMarker = FileExists(kFesMarker);
    m_strSnapSound = DeviceString(u"Common", u"SourceOfSnapSound", u"");
    if (fesMarker) m_strSnapSound.Clear();
    m_dwDefBurstCount = ReadDeviceOr(u"Captparam", u"DefBurstCount", 30);

    // 19. Active camera.
    ce::DWORD camera = 1;
    if (ReadDevice(u"Common", u"ActiveCameraID", v) && (m_dwSensorType & 0x1000) != 0) camera = v == 2 ? 2 : 1;
    Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, camera);
    Modes().SetSelfTimerField(0, 2, 0);

    // 20. Review.
    const ce::DWORD review = CamBits(m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2);
    m_prefs.dwWordA = review == 0 ? (m_prefs.dwWordA & ~PREFA_REVIEW) : (m_prefs.dwWordA | PREFA_REVIEW);
    m_dwReviewTime = review == 0 ? 0 : review == 1 ? 3000 : 10000;

    // 21, 22, 23, 24.
    m_strMyDocuments = UserDocuments();
    setOption(OPT_DATE_STAMP, (ReadDeviceOr(u"Image", u"SupportDataAndTimeStamp", 0) & 1) != 0);
    m_bFes = (ReadDeviceOr(u"Captparam", u"FES", 0) != 0 || fesMarker) ? 1 : 0;
    m_dwVolume = CamGFunc::ForcedVolumeWord(ReadDeviceOr(u"Captparam", u"Volume", 0xFFFFFFFF));
    m_dwContinueKeyInterval = ReadDeviceOr(u"Common", u"ContinueKeyInterval", 10);
    m_dwContinueKeyInterval2 = ReadDeviceOr(u"Common", u"ContinueKeyInterval2", 10);

    // 25. EXIF model from the device's OEM text.
    ce::WCHAR oem[257] = {};
    if (ce::SystemParametersInfo(ce::SPI_GETOEMINFO, sizeof(oem), oem, 0)) {
        const CamString modelPath = DevicePath(u"Captparam\\ExifInfo", u"Model");
        CamString model;
        CamRegReadString(modelPath, model, kMaxText, u"", ce::HKEY_LOCAL_MACHINE);
        CamString oemLower(oem);
        oemLower.ToLower();
        CamString modelLower = model;
        modelLower.ToLower();
        if (model.IsEmpty() || (modelLower.Find(u"quelbin") >= 0 && oemLower.Find(u"que") < 0)) {
            CamRegWriteString(modelPath, oem, ce::HKEY_LOCAL_MACHINE);
        }
    }

    // 26, 27.
    MainWindow().SetPreview(CamSize(320, 240));
    m_dwTextAnimationSpeed = ReadDeviceOr(u"General", u"TextAnimationSpeed", 2);
    m_bTextLeftToRight = ce::GetUserDefaultUILanguage() == 0x401 ? 0 : 1;
    m_dwSharpnessDegree = ReadDeviceOr(u"Image", u"SharpnessDegree", 16);
    m_bEnableDCIM = ReadDeviceOr(u"General", u"EnableDCIM", 0) != 0 ? 1 : 0;
    m_bEncodePortrait = ReadDeviceOr(u"Image", u"EnableEncodePortrait", 0);
    m_bChangeOsdOrientation = ReadDeviceOr(u"General", u"ChangeOsdOrientation", 0);
    m_bDynamicOsdOrientation = ReadDeviceOr(u"General", u"DynamicOsdOrientation", 0);

    // 28. Orientation.
    m_nOsdComponentRotation = 1;
    m_nOsdCoordinateType = 0;
    m_nSensorSourceRotation = 1;
    if (m_bChangeOsdOrientation && CamGFunc::IsSlideKeyRotation()) {
        OsdScreen().AdjustCorrectRotation(m_nOsdComponentRotation, m_nOsdCoordinateType, m_nSensorSourceRotation);
    }
    CamRegWriteDword(DevicePath(u"General", u"CurCameraUIOrientation"),
                     m_nOsdComponentRotation == 1 ? 270 : m_nOsdComponentRotation == 3 ? 90 : 0,
                     ce::HKEY_LOCAL_MACHINE);

    // 29, 30, 31.
    m_dwOsdAlphaLevel = ReadDeviceOr(u"OSDMenu", u"AlphaBlindingLevel", 10);
    m_dwOsdAlpha4AS = ReadDeviceOr(u"OSDMenu", u"AlphaBlinding4AS", 0);
    m_dwOsdAlpha4PV = ReadDeviceOr(u"OSDMenu", u"AlphaBlinding4PV", 0x646464);
    if (CamRegReadDword(u"SOFTWARE\\Orlix\\Pentra\\SMSC\\CmdGet\\StateRequest\\ClientUIOnOff", &v,
                        ce::HKEY_LOCAL_MACHINE)) {
        m_bFavesClientUI = (v & 0xFFFF) == 1 ? 1 : 0;
    }
    m_bShowPromptWord = ReadDeviceOr(u"Common", u"ShowPromptWord", 1);
    m_bShowUIAfterLaunch = ReadDeviceOr(u"General", u"ShowUIAfterLaunchCamera", 0);
    m_bChangeMp4Suffix = ReadDeviceOr(u"General", u"EnableChangeMp4Suffix", 0) != 0 ? 1 : 0;
    m_dwSelectNoForDefault = ReadDeviceOr(u"General", u"SelectNoForDefault", 1);
    // 32.
    SelectFocus().Enable(m_prefs.dwEnableSelectiveFocus);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// SaveSettings.

void CamSettings::SaveSettings() {
    const ce::DWORD length = ce::GetModuleFileName(nullptr, m_szModulePath, 261);
    if (length == 0 || !FileExists(m_szModulePath)) return;
    m_prefs.byLastAdjustment = m_byLastAdjustmentStored;
    WritePrefsRecord();
    SetRegString(u"Strings", u"Image Prefix", m_strImagePrefix);
    SetRegString(u"Strings", u"Video Prefix", m_strVideoPrefix);
    SaveCaptureProfiles(m_profiles);
    SetRegString(u"Strings", u"Template Folder", m_strTemplateFolder);
    SetRegString(u"Strings", u"Frame File", m_strFrameFile);
    SetRegString(u"Strings", u"StorageName", Storage().m_strStorageName);
}
