// The save folder: storage, DCIM or documents folder, the write probe, the profile's folder,
// date folders and the video-share folder.
#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/wait_cursor.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace {

// The platform's error for a write-protected storage.
constexpr ce::DWORD kErrorWriteProtect = 19;
// How many names the write probe tries before it gives up on finding one that is free.
constexpr int kProbeNames = 100;

bool Exists(const ce::WCHAR* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

CamString Documents() {
    ce::WCHAR path[ce::MAX_PATH] = {};
    if (!ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_PERSONAL, ce::TRUE) || path[0] == 0) {
        return CamString(u"\\My Documents");
    }
    return CamString(path);
}

// Folder made when missing; false when it cannot be.
bool EnsureFolder(const CamString& path) { return Exists(path) || ce::CreateDirectory(path, nullptr); }

}  // namespace

ce::DWORD CamStorage::ProbeStorageWritable(const CamString& storageRoot) {
    const CamString folder = CamPathAddSlash(storageRoot.IsEmpty() ? CamString(u"\\") : storageRoot);
    for (int attempt = 0; attempt < kProbeNames; ++attempt) {
        CamString probe = folder + u"System_Test";
        if (attempt > 0) probe += ce::Format(u"%d", attempt).c_str();
        probe += u".ini";
        // A new file only: a file of the name that is there already is somebody else's.
        const ce::HANDLE file = ce::CreateFile(probe, ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr,
                                               ce::CREATE_NEW, ce::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == ce::INVALID_HANDLE_VALUE) {
            const ce::DWORD error = ce::GetLastError();
            if (error == ce::ERROR_FILE_EXISTS || error == ce::ERROR_ALREADY_EXISTS) continue;
            return error != 0 ? error : ce::ERROR_ACCESS_DENIED;
        }
        ce::DWORD error = 0;
        if (!ce::CloseHandle(file)) error = ce::GetLastError();
        if (!ce::DeleteFile(probe) && error == 0) error = ce::GetLastError();
        return error == 0 ? 0 : error;
    }
    return ce::ERROR_FILE_EXISTS;
}

CamString CamStorage::MakeDateFolder(const CamString& base, ce::DWORD fileCounter) {
    ce::SYSTEMTIME now{};
    ce::GetLocalTime(&now);
    const ce::DWORD today = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
    if (today != Settings().m_prefs.dwDateFolderDate) {
        Settings().EditPrefs().dwDateFolderDate = today;
        Settings().EditPrefs().dwStillDateFolder = 1;
        Settings().EditPrefs().dwVideoDateFolder = 1;
    }
    CamString year;
    CamString month;
    CamString day;
    year.Format(u"%04lu", now.wYear);
    month.Format(u"%02lu", now.wMonth);
    day.Format(u"%02lu", now.wDay);

    const CaptureProfile* profile = Settings().CurrentProfile();
    ce::DWORD& index =
        (profile && profile->IsStill()) ? Settings().m_prefs.dwStillDateFolder : Settings().m_prefs.dwVideoDateFolder;
    CamString folder = base;
    for (ce::DWORD candidate = index; candidate < 100000; ++candidate) {
        CamString number;
        number.Format(u"%05lu", candidate);
        folder.Format(u"%s\\%s-%s-%s %s", base.CStr(), year.CStr(), month.CStr(), day.CStr(), number.CStr());
        if (!Exists(folder)) {
            ce::CreateDirectory(folder, nullptr);
            index = candidate;
            break;
        }
        if (fileCounter <= 999) break;
    }
    return folder;
}

void CamStorage::SetupSavePath(int storageStep) {
    using ce::Log;
    m_storageList.Enumerate();
    const CamString documents = Documents();
    if ((Modes().m_dwCurrentMode & CAMMODE_IPC) && storageStep == 0) return;

    int index = StorageIndex();
    if (storageStep > 0) index = (index + 1) % 8;
    if (index >= m_storageList.Count()) index = 0;
    // The encode thread comes here too while the window thread reads the settings word: write it
    // only when the storage really changes.
    if (index != StorageIndex()) SetStorageIndex(index);

    m_strStorageName = m_storageList.GetName(index);
    const CamString mainMemory = CStorageList::MainMemoryName();
    const bool onMainMemory = m_strStorageName.CompareNoCase(mainMemory) == 0;
    const CamString storageRoot = onMainMemory ? CamString() : u"\\" + m_strStorageName;
    CamString base = storageRoot;

    const CaptureProfile* profile = Settings().CurrentProfile();
    const ce::DWORD kind = profile ? profile->Kind() : CAPTYPE_PHOTO;
    CamString sdCard;
    CamRegReadString(u"System\\StorageManager\\Profiles\\SDMemory\\Folder", sdCard, ce::MAX_PATH, u"Storage Card",
                     ce::HKEY_LOCAL_MACHINE);
    const bool dcimStorage = m_strStorageName.CompareNoCase(sdCard) == 0 ||
                             m_strStorageName.CompareNoCase(sdCard + u"2") == 0;
    if (Settings().m_bEnableDCIM && dcimStorage && kind != CAPTYPE_GPS_PHOTO) {
        base += u"\\DCIM\\100MEDIA";
        m_bDcimLayout = 1;
    } else {
        base += documents;
        m_bDcimLayout = 0;
    }

    const CamWaitCursor cursor;
    if (!Exists(base) && !CamGFunc::CreateFolderPath(base)) Log(u"[Dir-IR] : ASSERT save path : %s", base.CStr());
    m_strStoragePath = base;

    const ce::DWORD probe = ProbeStorageWritable(storageRoot);
    if (probe == kErrorWriteProtect && !m_bWriteProtectWarned) {
        m_bWriteProtectWarned = 1;
        MainWindow().ShowMessageBox(camera::IDS_CAM_CAPTION, camera::IDS_WRITE_PROTECTED, 0, nullptr, 2,
                                    camera::kMsgBoxCallerWriteProtect);
        return;
    }
    // Only the first write-protect answer ends the set-up; any other failure is told and the
    // folders are made as far as the storage takes them.
    if (probe != 0) {
        Log(u"[Dir-IR] : Storage write test failed : %s (%d)", storageRoot.IsEmpty() ? u"\\" : storageRoot.CStr(),
            probe);
    }

    CamString path = m_strStoragePath;
    if (!m_bDcimLayout && profile && profile->szSaveFolder[0] != 0 && CamValidateFileName(profile->szSaveFolder)) {
        const CamString folder = m_strStoragePath + u"\\" + profile->szSaveFolder;
        if (EnsureFolder(folder)) path = folder;
    }

    if (Modes().m_dwOptions & OPT_DATE_FOLDER) {
        ce::DWORD counter = Settings().m_prefs.dwNextVideoNumber;
        if (profile && profile->IsStill()) {
            counter =
                kind == CAPTYPE_GPS_PHOTO ? Settings().m_prefs.dwNextGpsNumber : Settings().m_prefs.dwNextImageNumber;
        }
        m_strStoragePath = MakeDateFolder(path, counter);
    } else {
        m_strStoragePath = path;
    }

    if (kind == CAPTYPE_VIDEO_SHARE) {
        const CamString share = m_strStoragePath + u"\\Video Share";
        if (EnsureFolder(share)) m_strStoragePath = share;
    }

    if ((Modes().m_dwCurrentMode & CAMMODE_IPC) && (CaptureRequest().AllowChangeParams() & IPC_ALLOW_STORAGE)) {
        m_strIpcFolder = m_strStoragePath;
    }
}
