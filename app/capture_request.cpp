// Capture requests of other programs: taking the record, applying it, checking it, answering it
// and putting the camera's own settings back.
#include "app/capture_request.h"

#include <cstdint>
#include <new>
#include <vector>

#include "app/bit_fields.h"
#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/system_glue.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/registry.h"

using namespace ce;
using ce::Log;

namespace {

constexpr const WCHAR* kIpcIconValue = u"SOFTWARE\\Orlix\\Camera\\General\\CircloChangeIPCIcon";
constexpr const WCHAR* kContactChooserValue = u"SOFTWARE\\Orlix\\Camera\\Common\\ContactChooser";
constexpr const WCHAR* kChooserClass = u"MSContactChooser";
constexpr DWORD kShortAllowChangeParams = 14;
constexpr DWORD kExCaptureFlag = 25;
constexpr BYTE kExJpegQuality = 1;
constexpr DWORD kPhotoSizeMask = 0xED4;
constexpr DWORD kVideoSizeMask = 0x2 | 0x8;
constexpr int kChooserDialogLooks = 10;
constexpr DWORD kChooserDialogLookMs = 50;
constexpr DWORD kChooserClosePauseMs = 100;

HWND HandleOf(DWORD value) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)); }
DWORD DwordOf(HWND window) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(window)); }

bool HasClass(HWND window, const WCHAR* name) {
    WCHAR text[64]{};
    return GetClassName(window, text, 64) > 0 && CamString(text) == name;
}

// The lowest of the bits that are in the mask.
DWORD LowestBit(DWORD value) { return value & (~value + 1); }

BYTE QualityLetter(BYTE quality) {
    switch (quality) {
        case 0: return 'Z';
        case 1: return 'U';
        case 3: return 'A';
        default: return 'K';
    }
}

// The settings record's record format (0 AVI, 1 MP4, 2 3GP, 3 3G2) and its file type.
DWORD FileTypeOfRecordFormat(BYTE format) {
    switch (format) {
        case 0: return FILETYPE_AVI;
        case 1: return FILETYPE_MP4;
        case 3: return FILETYPE_3G2;
        default: return FILETYPE_3GP;
    }
}
BYTE RecordFormatOfFileType(DWORD type) {
    switch (type) {
        case FILETYPE_AVI: return 0;
        case FILETYPE_MP4: return 1;
        case FILETYPE_3G2: return 3;
        default: return 2;
    }
}

// What a video request records in, by the profile's encode formats and the wanted types.
DWORD ChooseRecordFileType(DWORD encodeFormats, DWORD wanted) {
    if (!(encodeFormats & wanted)) {
        for (DWORD type : {FILETYPE_MP4, FILETYPE_3GP, FILETYPE_3G2}) {
            if (encodeFormats & type) return type;
        }
        return FILETYPE_AVI;
    }
    switch (wanted) {
        case FILETYPE_AVI:
        case FILETYPE_MP4:
        case FILETYPE_3G2: return wanted;
        default: return FILETYPE_3GP;
    }
}

// The storage the folder is on: the first card of the list whose root holds it, else main memory.
int StorageOfFolder(const CStorageList& list, const CamString& folder) {
    CamString lower = folder;
    lower.ToLower();
    for (int i = 1; i < list.Count(); ++i) {
        CamString root = u"\\" + list.GetName(i);
        root.ToLower();
        if (lower == root || lower.Find(root + u"\\") == 0) return i;
    }
    return 0;
}

}  // namespace

bool CamCaptureRequest::IsServing() const {
    return (Modes().CurrentMode() & CAMMODE_IPC) && m_dwReceiveMsg != 0;
}

HWND CamCaptureRequest::WindowToNotify() const { return HandleOf(m_ipcRequest.hWndToNotify); }

CamString CamCaptureRequest::FixedFileName(const WCHAR* folder) const {
    // Only a bare name: a path in it would write outside the request's folder.
    if (m_ipcRequest.szFilename[0] == 0 || !CamValidateFileName(m_ipcRequest.szFilename, folder)) return CamString();
    return CamString(m_ipcRequest.szFilename);
}

void CamCaptureRequest::AnswerCaptured() {
    const HWND requester = WindowToNotify();
    const BOOL there = IsWindow(requester);
    Log(u"    IsWindow()=%d, WndHandle=0x%x", there, DwordOf(requester));
    ReturnIpcResult(there ? IPC_RESULT_CAPTURED : IPC_RESULT_NOTHING);
}

bool CamCaptureRequest::IsContactChooserCaller() const {
    DWORD value = 0;
    if (!CamRegReadDword(kContactChooserValue, &value, HKEY_LOCAL_MACHINE)) return false;
    const HWND chooser = HandleOf(value);
    return value != 0 && IsWindow(chooser) && HasClass(chooser, kChooserClass);
}

LRESULT CamCaptureRequest::OnAgentCopyData(const COPYDATASTRUCT* copy) {
    Log(u"Receive the IPC requirement");
    IPC_REQUIRE_DATA request{};
    const DWORD kind = copy ? static_cast<DWORD>(copy->dwData) : 0;
    const bool shortForm = kind == IPC_REQUIRE_MSG && copy->cbData == kIpcRequireShortBytes;
    const bool exForm = kind == IPC_REQUIRE_MSG_EX &&
                        (copy->cbData == kIpcRequireExBytes || copy->cbData == kIpcRequireFullBytes);
    // A refused record leaves a request being served as it is.
    if ((!shortForm && !exForm) || !copy->lpData ||
        !ipc_wire::DecodeRequest(static_cast<const BYTE*>(copy->lpData), copy->cbData, request)) {
        Log(u"  WndProcAgent: return FALSE");
        return 0;
    }
    // The requester a new request replaces is told, or it would wait for ever.
    if (IsServing()) ReturnIpcResult(IPC_RESULT_NOTHING);

    Modes().AddMode(CAMMODE_IPC);
    Modes().RemoveMode(CAMMODE_REVIEW);
    if (Modes().CurrentMode() & CAMMODE_MSGBOX) {
        Modes().RemoveMode(CAMMODE_MSGBOX);
        if (Commands().m_pMsgBox) Commands().m_pMsgBox->Hide();
        Commands().SetMsgBoxAction(0);
    }
    if (Modes().CurrentMode() & CAMMODE_MENU) Commands().OnCommand(camera::IDC_CMD_CLOSE_MENU, 0);

    m_dwReceiveMsg = kind;
    m_ipcRequest = request;
    DWORD form = IPC_FORM_SHORT;
    if (shortForm) {
        m_ipcRequest.dwAllowChangeParams = kShortAllowChangeParams;
    } else {
        const IPC_REQUIRE_DATA& r = m_ipcRequest;
        Log(u"    cbSize = %d", r.cbSize);
        Log(u"    hWndToNotify = 0x%x", r.hWndToNotify);
        Log(u"    nDestinationMode = %d", r.nDestinationMode);
        Log(u"    nFileType = %d", r.nFileType);
        Log(u"    nOrientation = %d", r.nOrientation);
        Log(u"    nResolution = %d", r.nResolution);
        Log(u"    dwVideoLimitSize = %d", r.dwVideoLimitSize);
        Log(u"    nDataType = %d", r.nDataType);
        Log(u"    szSaveFolder = %s", r.szSaveFolder);
        Log(u"    dwAllowChangeParams = %d", r.dwAllowChangeParams);
        if (copy->cbData == kIpcRequireExBytes) {
            m_ipcRequest.dwCaptureFlag = kExCaptureFlag;
            m_ipcRequest.bJpegQuality = kExJpegQuality;
            form = IPC_FORM_EX;
        } else {
            Log(u"    dwCaptureFlag = %d", r.dwCaptureFlag);
            Log(u"    bJpegQuality = %d", r.bJpegQuality);
            Log(u"    szCameraTitle = %s", r.szCameraTitle);
            Log(u"    szFilename = %s", r.szFilename);
            form = IPC_FORM_FULL;
        }
    }
    Modes().SetOptionField(OPT_IPC_FORM_SHIFT, 3, form);

    const DWORD mmsLimit = Settings().m_dwMmsLimitKB * 1024;
    DWORD& limit = m_ipcRequest.dwVideoLimitSize;
    if (m_ipcRequest.nDestinationMode == CAPTYPE_MMS_VIDEO && (limit == 0 || limit > mmsLimit)) {
        limit = mmsLimit;
        // The MMS limit is a size whatever form the request came in.
        m_ipcRequest.dwCaptureFlag |= IPC_LIMIT_IN_BYTES;
        Log(u"    dwVideoLimitSize = %d", limit);
    }
    m_bRequestPending = 1;
    if (MainWindow().m_hWnd) PostMessage(MainWindow().m_hWnd, camera::ZUM_RECEIVE_REQUIRE, 0, 0);
    return 1;
}

int CamCaptureRequest::CheckRequireParameter() {
    Log(u"  CheckRequireParameter()");
    IPC_REQUIRE_DATA& r = m_ipcRequest;
    if (r.nOrientation == 1 || (r.nDataType >= 1 && r.nDataType <= 3)) return IPC_RESULT_REFUSED;
    switch (r.nDestinationMode) {
        case CAPTYPE_PHOTO:
        case CAPTYPE_TEMPLATE:
        case CAPTYPE_CONTACT:
        case CAPTYPE_GPS_PHOTO:
            if (r.dwVideoLimitSize != 0 || !(r.nFileType & FILETYPE_JPEG)) return IPC_RESULT_REFUSED;
            // One size code: several bits would not name a size.
            r.nResolution = (r.nResolution & kPhotoSizeMask) ? LowestBit(r.nResolution & kPhotoSizeMask) : 64;
            return 0;
        case CAPTYPE_VIDEO:
        case CAPTYPE_MMS_VIDEO:
        case CAPTYPE_VIDEO_SHARE:
            if (!(r.nFileType & (FILETYPE_AVI | FILETYPE_MP4 | FILETYPE_3GP)) || r.nDataType != 0) {
                return IPC_RESULT_REFUSED;
            }
            r.nResolution = (r.nResolution & kVideoSizeMask) ? LowestBit(r.nResolution & kVideoSizeMask) : 8;
            return 0;
        default:
            return 0;
    }
}

bool CamCaptureRequest::IsSafeSaveFolder(const WCHAR* folder) const {
    const CamString path(folder);
    if (path.IsEmpty() || path.CharAt(0) != u'\\') return false;
    // Each part a plain name: no "..", no empty part, no other separator.
    CamString part;
    for (int field = 1; CamNthField(path, field, part, u'\\'); ++field) {
        if (!CamValidateFileName(part)) return false;
    }
    if (path.CharAt(path.Length() - 1) == u'\\') return false;
    const DWORD attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Main memory, or a card the storage list offers.
    if (!CamGFunc::IsStorageCardPath(path)) return true;
    CStorageList list;
    list.Enumerate();
    return StorageOfFolder(list, path) != 0;
}

void CamCaptureRequest::SaveCurrentSettings() {
    CamSettings& settings = Settings();
    if (settings.m_nCmdLineSavedProfile != -1) {
        // The values the request's command line replaced are the camera's own.
        const PreferencesRecord lineRecord = settings.m_prefs;
        const int lineProfile = settings.Profile();
        CaptureProfile lineValues{};
        if (lineProfile >= 0 && lineProfile < kMaxProfiles) lineValues = settings.m_profiles[lineProfile];
        const int camera = Modes().ActiveCamera();
        if (lineProfile >= 0 && lineProfile < kMaxProfiles) {
            CaptureProfile& profile = settings.EditProfile(lineProfile);
            if (settings.m_dwCmdLineSavedFormat) profile.dwCaptureFormat = settings.m_dwCmdLineSavedFormat;
            if (settings.m_dwCmdLineSavedSize && camera >= 0 && camera < 3) {
                profile.dwSizeCode[camera] = settings.m_dwCmdLineSavedSize;
            }
        }
        PreferencesRecord& prefs = settings.EditPrefs();
        if (settings.m_dwCmdLineSavedAudio) prefs.dwWordA |= PREFA_RECORD_AUDIO;
        if (settings.m_dwCmdLineSavedQuality) prefs.byJpegQuality = static_cast<BYTE>(settings.m_dwCmdLineSavedQuality);
        settings.SetProfile(settings.m_nCmdLineSavedProfile);
        m_ipcSaved.prefs = settings.m_prefs;
        settings.SetAsideProfiles();
        settings.EditPrefs() = lineRecord;
        if (lineProfile >= 0 && lineProfile < kMaxProfiles) settings.EditProfile(lineProfile) = lineValues;
        settings.SetCmdLineSavedProfile(-1);
        settings.SetCmdLineSavedFormat(0);
        settings.SetCmdLineSavedSize(0);
        settings.SetCmdLineSavedAudio(0);
        settings.SetCmdLineSavedQuality(0);
    } else {
        m_ipcSaved.prefs = settings.m_prefs;
        settings.SetAsideProfiles();
    }
    m_ipcSaved.dwProfileKind = CamBits(Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
    m_ipcSaved.dwSelfTimer = CamBits(Modes().m_dwSelfTimer, 2, 2);
    m_ipcSaved.strImagePrefix = settings.m_strImagePrefix;
    m_ipcSaved.strLastCapture = Storage().m_strLastCapture;
    m_ipcSaved.strStoragePath = Storage().m_strStoragePath;
    m_ipcSaved.strVideoPrefix = settings.m_strVideoPrefix;
    m_ipcSaved.strTitle = settings.m_strTitle;
    m_ipcSaved.bEncodePortrait = settings.m_bEncodePortrait;
    m_bSettingsSaved = 1;
    settings.SetEncodePortrait(0);
    if (m_ipcRequest.szCameraTitle[0]) settings.SetTitle(m_ipcRequest.szCameraTitle);
    settings.EditPrefs().byJpegQuality = QualityLetter(m_ipcRequest.bJpegQuality);
}

void CamCaptureRequest::OnReceiveRequire() {
    // Each request is applied once, however many of its messages are queued.
    if (!m_bRequestPending) return;
    m_bRequestPending = 0;
    Log(u"  IPC parameter - m_dwReceiveMsg = %d", m_dwReceiveMsg);
    if (m_dwReceiveMsg != IPC_REQUIRE_MSG && m_dwReceiveMsg != IPC_REQUIRE_MSG_EX) {
        ReturnIpcResult(IPC_RESULT_BAD_KIND);
        return;
    }
    DWORD icon = 0;
    if (!CamRegReadDword(kIpcIconValue, &icon, HKEY_LOCAL_MACHINE)) icon = 0;
    m_bFavesIpcIcon = icon;
    CamRegWriteDword(kIpcIconValue, 0, HKEY_LOCAL_MACHINE);

    if (Modes().m_bLaunchedForIpc && !Modes().IsCameraView()) {
        Modes().SetLaunchedForIpc(0);
        Modes().SetIpcViewEntry(1);
        Modes().ToCameraView();
        Modes().SetIpcViewEntry(0);
        if (!Modes().IsCameraView()) {
            ReturnIpcResult(IPC_RESULT_NO_VIEW);
            return;
        }
    }
    SaveCurrentSettings();
    int check = CheckRequireParameter();

    const int index = Settings().FindProfileByCaptureType(m_ipcRequest.nDestinationMode);
    // A kind no loaded profile has cannot be served.
    const bool haveProfile = index >= 0 && index < Settings().m_nProfileCount && index < kMaxProfiles;
    if (!haveProfile) check = IPC_RESULT_REFUSED;

    if (haveProfile && check == 0) {
        if (m_ipcRequest.szSaveFolder[0] == 0) {
            const int current = Settings().Profile();
            Settings().SetProfile(index);
            Storage().SetupSavePath(-1);
            Settings().SetProfile(current);
            Storage().SetIpcFolder(Storage().m_strStoragePath);
        } else if (IsSafeSaveFolder(m_ipcRequest.szSaveFolder)) {
            Storage().SetIpcFolder(m_ipcRequest.szSaveFolder);
            Storage().SetStoragePath(m_ipcRequest.szSaveFolder);
        } else {
            // Another program's folder must not take the captures off the storages.
            check = IPC_RESULT_REFUSED;
        }
    }
    if (check == 0) {
        CStorageList list;
        list.Enumerate();
        Storage().SetStorageIndex(StorageOfFolder(list, Storage().m_strIpcFolder));
    }
    if (check != 0) {
        Log(u"    IPC parameters are invalid");
        ReturnIpcResult(check);
        return;
    }
    ApplyRequest();
}

void CamCaptureRequest::ApplyRequest() {
    const IPC_REQUIRE_DATA& r = m_ipcRequest;
    CamSettings& settings = Settings();
    PreferencesRecord& prefs = settings.EditPrefs();
    prefs.dwWordA = (prefs.dwWordA & ~PREFA_RECORD_AUDIO) | ((r.dwCaptureFlag & IPC_CAPTURE_SOUND) ? PREFA_RECORD_AUDIO : 0);
    // The review stays until a key.
    prefs.dwWordC = CamSetBits(prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, 3);
    Modes().SetSelfTimerField(2, 2, 0);
    Modes().SetOptionField(OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
    Log(u"  Receive Require, CurrentMode()=0x%x", Modes().CurrentMode());

    const int index = settings.FindProfileByCaptureType(r.nDestinationMode);
    CaptureProfile& profile = settings.EditProfile(index);
    const int camera = Modes().ActiveCamera();
    if (IsVideoKind(r.nDestinationMode)) {
        const DWORD type = ChooseRecordFileType(profile.dwEncodeFormat, r.nFileType);
        prefs.byRecordFormat = RecordFormatOfFileType(type);
        profile.dwCaptureFormat = type;
        settings.ResetCaptureConfig(prefs.byRecordFormat);
        profile.dwSizeCode[camera] = r.nResolution;
        if (r.dwVideoLimitSize != 0) {
            profile.dwLimitFlags |= 0x1;
            if (r.dwCaptureFlag & IPC_LIMIT_IN_BYTES) {
                profile.dwLimitFlags &= ~0x2u;
                profile.dwRecLimitSize = r.dwVideoLimitSize / 1024;
            } else {
                profile.dwLimitFlags |= 0x2;
                profile.dwRecLimitSize = r.dwVideoLimitSize;
            }
        } else {
            profile.dwLimitFlags &= ~0x1u;
            profile.dwRecLimitSize = 0;
        }
    } else {
        if (!(profile.dwCaptureFormat & FILETYPE_JPEG)) profile.dwCaptureFormat = FILETYPE_JPEG;
        const DWORD supported = profile.dwSupportedSizes[camera];
        DWORD code = r.nResolution;
        if (!(supported & code)) {
            code = 2048;
            for (DWORD bit = 1; bit <= 1024; bit <<= 1) {
                if (supported & bit) {
                    code = bit;
                    break;
                }
            }
        }
        profile.dwSizeCode[camera] = code;
    }
    if (settings.CurrentKind() != r.nDestinationMode) {
        Commands().OnCommand(camera::IDC_CMD_SELECT_PROFILE + static_cast<UINT>(index), 0);
    }
    if (!MainWindow().IsInFront()) SetForegroundWindow(MainWindow().m_hWnd);
    CamGFunc::SetFullScreen(MainWindow().m_hWnd);
    Log(u"  Prepare to enter camera view");
}

void CamCaptureRequest::SendReply(int result) {
    const IPC_REQUIRE_DATA request = m_ipcRequest;
    const DWORD kind = m_dwReceiveMsg == IPC_REQUIRE_MSG_EX ? IPC_RETURN_MSG_EX : IPC_RETURN_MSG;
    const bool full = CamBits(Modes().m_dwOptions, OPT_IPC_FORM_SHIFT, 3) == IPC_FORM_FULL;

    if (request.nDataType != 0) result = IPC_RESULT_NO_REPLY;
    std::vector<BYTE> reply;
    IPC_RETURN_DATA r{};
    r.nResult = static_cast<DWORD>(result);
    try {
        if (result == IPC_RESULT_CAPTURED) {
            const CaptureProfile* profile = Settings().CurrentProfile();
            const DWORD pathKind = CamBits(Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
            const DWORD replyKind = kind == IPC_RETURN_MSG_EX ? KindOf(profile) : pathKind;
            r.nFileType = IsPhotoKind(replyKind) ? FILETYPE_JPEG : FileTypeOfRecordFormat(Settings().m_prefs.byRecordFormat);
            const CamSize size = Estimates().GetImageCaptureSize();
            r.nWidth = static_cast<DWORD>(size.cx);
            r.nHeight = static_cast<DWORD>(size.cy);
            r.cbSize = static_cast<DWORD>(kIpcReturnExHeaderBytes);
            r.nDestinationMode = KindOf(profile);
            r.nOrientation = request.nOrientation;
            DWORD code = Settings().CurrentSizeCode();
            if (profile && profile->IsStill() && code != 4 && code != 16 && code != 64) code = 64;
            r.nResolution = code;
            if (profile && (profile->dwLimitFlags & 0x1)) {
                r.dwVideoLimitSize = (profile->dwLimitFlags & 0x2) ? profile->dwRecLimitSize : profile->dwRecLimitSize * 1024;
            }
            const CamString& folder = Storage().m_strStoragePath;
            for (int i = 0; i < folder.Length() && i + 1 < static_cast<int>(kIpcTextChars); ++i) r.szSaveFolder[i] = folder.CharAt(i);
            reply = ipc_wire::EncodeReturn(kind, r, Storage().m_strLastCapture.CStr());
        } else {
            reply = ipc_wire::EncodeReturn(kind, r, nullptr);
        }
    } catch (const std::bad_alloc&) {
        r.nResult = IPC_RESULT_NO_REPLY;
        reply.clear();
    }
    if (reply.empty()) {
        try {
            reply = ipc_wire::EncodeReturn(kind, r, nullptr);
        } catch (const std::bad_alloc&) {
            reply.clear();
        }
    }

    const HWND requester = HandleOf(request.hWndToNotify);
    if (!full) {
        const HWND front = GetForegroundWindow();
        const HWND main = MainWindow().m_hWnd;
        if (main && (front == main || (front && front == GetParent(main)))) {
            const HWND parent = GetParent(requester);
            Log(u"    +SetForegroundWindow(MMS)");
            SetForegroundWindow(parent ? parent : requester);
            Log(u"    -SetForegroundWindow(MMS)");
        }
    }
    Log(u"[Dir-IR] %d : ++Clear IPC data.", GetTickCount());
    m_ipcRequest = IPC_REQUIRE_DATA{};
    Log(u"[Dir-IR] %d : --Clear IPC data.", GetTickCount());
    if (request.hWndToNotify && IsWindow(requester) && !reply.empty()) {
        COPYDATASTRUCT copy{kind, static_cast<DWORD>(reply.size()), reply.data()};
        SendMessage(requester, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    }
    if (full) {
        for (int i = 0; i < kChooserDialogLooks; ++i) {
            Sleep(kChooserDialogLookMs);
            if (const HWND dialog = FindWindow(u"Dialog", u"vykCamera")) {
                SetForegroundWindow(dialog);
                break;
            }
        }
    }
}

void CamCaptureRequest::RestoreSettings() {
    CamSettings& settings = Settings();
    PreferencesRecord restored = m_ipcSaved.prefs;
    const PreferencesRecord& now = settings.m_prefs;
    // The numbers of the files made meanwhile stay taken.
    restored.dwNextImageNumber = now.dwNextImageNumber;
    restored.dwNextGpsNumber = now.dwNextGpsNumber;
    restored.dwNextVideoNumber = now.dwNextVideoNumber;
    restored.dwWordA = CamSetBits(restored.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3,
                                  CamBits(now.dwWordA, PREFA_TEMPLATE_LOCATION_SHIFT, 3));
    settings.EditPrefs() = restored;
    settings.PutBackProfiles();
    Modes().SetStateField(STATE_CAPTURE_PATH_SHIFT, 8, m_ipcSaved.dwProfileKind);
    Modes().SetSelfTimerField(2, 2, m_ipcSaved.dwSelfTimer);
    settings.SetImagePrefix(m_ipcSaved.strImagePrefix);
    settings.SetVideoPrefix(m_ipcSaved.strVideoPrefix);
    settings.SetTitle(m_ipcSaved.strTitle);
    settings.SetEncodePortrait(m_ipcSaved.bEncodePortrait);
    Storage().SetLastCapture(m_ipcSaved.strLastCapture);
    Storage().SetStoragePath(m_ipcSaved.strStoragePath);
}

void CamCaptureRequest::ReturnIpcResult(int result) {
    if (!(Modes().CurrentMode() & CAMMODE_IPC)) return;
    Modes().RemoveMode(CAMMODE_IPC);
    Storage().SetIpcFolder(CamString());
    Modes().SetStateField(STATE_IPC_END_REASON_SHIFT, 4, 0);
    Log(u"  Return Require = %d, CurrentMode()=0x%x", result, Modes().CurrentMode());
    m_bFavesIpcIcon = 0;
    if (m_ipcRequest.nDataType == 0 && Storage().m_strLastCapture.IsEmpty() && result != IPC_RESULT_NO_REPLY) {
        result = IPC_RESULT_NOTHING;
    }
    SendReply(result);
    m_dwReceiveMsg = 0;
    m_bRequestPending = 0;
    // Only what was set aside is put back: a request ended before it was applied changed nothing.
    if (m_bSettingsSaved) RestoreSettings();
    m_bSettingsSaved = 0;
}

BOOL CloseChooserDialogs(HWND window, LPARAM chooser) {
    if (!HasClass(window, u"Dialog") || GetWindow(window, GW_OWNER) != reinterpret_cast<HWND>(chooser)) return TRUE;
    PostMessage(window, WM_CLOSE, 0, 0);
    Sleep(kChooserClosePauseMs);
    return FALSE;
}

BOOL CloseContactChooser(HWND window, LPARAM owner) {
    if (!HasClass(window, kChooserClass) || GetWindow(window, GW_OWNER) != reinterpret_cast<HWND>(owner)) return TRUE;
    EnumWindows(&CloseChooserDialogs, reinterpret_cast<LPARAM>(window));
    PostMessage(window, WM_CLOSE, 0, 0);
    Sleep(kChooserClosePauseMs);
    return FALSE;
}
