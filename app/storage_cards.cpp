// Storage cards coming and going: the storage suggestion and the device-change message.
#include "app/camera_modes.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timers.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/window.h"

namespace {

constexpr int kStorageTries = 20;
constexpr int kPromptTries = 8;
constexpr ce::DWORD kStorageTryMs = 100;

CamString MachineString(const ce::WCHAR* path, const ce::WCHAR* fallback) {
    CamString value;
    CamRegReadString(path, value, ce::MAX_PATH, fallback, ce::HKEY_LOCAL_MACHINE);
    return value;
}

// A storage card's record: a device of type 3 whose name holds "DSK".
bool IsStorageCardRecord(ce::LPARAM lParam) {
    const auto* header = reinterpret_cast<const ce::DEV_BROADCAST_HDR*>(lParam);
    if (!header || header->dbch_devicetype != ce::DBT_DEVTYP_PORT) return false;
    const auto* port = reinterpret_cast<const ce::DEV_BROADCAST_PORT*>(lParam);
    return CamString(port->dbcp_name).Find(u"DSK") >= 0;
}

}  // namespace

int CamStorage::GetSuggestedStorage(ce::DWORD suggestion) {
    if (suggestion > 4) return 0;
    const CamString sd = MachineString(u"System\\StorageManager\\Profiles\\SDMemory\\Folder", u"Storage Card");
    const CamString sim = MachineString(u"System\\StorageManager\\Profiles\\MegaSim\\Folder", u"SIM Card");
    const CamString disk = MachineString(u"System\\StorageManager\\Profiles\\HDProfile\\Folder", u"Hard Disk");
    const CamString movi = MachineString(u"System\\StorageManager\\Profiles\\moviNAND\\Folder", u"moviNAND");
    m_storageList.Enumerate();
    CamString folder = sd;
    if (suggestion == 2) folder = sim;
    if (suggestion == 3) folder = m_storageList.Find(disk) >= 0 ? disk : movi;
    if (suggestion == 4) folder = sd + u"2";
    const int index = m_storageList.Find(folder);
    return index >= 0 ? index : 0;
}

int CamStorage::ApplyStorageSuggestion() {
    const int before = m_storageList.Count();
    bool changed = false;
    for (int attempt = 0; attempt < kStorageTries; ++attempt) {
        m_storageList.Enumerate();
        if (m_storageList.Count() != before) {
            changed = true;
            break;
        }
        ce::Sleep(kStorageTryMs);
    }
    int index = 0;
    ce::DWORD suggestion = 0;
    if (changed && m_storageList.Count() >= 2 &&
        CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\StorageSuggestion", &suggestion, ce::HKEY_LOCAL_MACHINE)) {
        index = GetSuggestedStorage(suggestion);
    }
    SetStorageIndex(index);
    return 1;
}

void CamStorage::OnDeviceChange(ce::WPARAM event, ce::LPARAM record) {
    using ce::Log;
    const ce::DWORD mode = Modes().m_dwCurrentMode;
    const bool card = IsStorageCardRecord(record);
    const auto removal = [&] {
        ApplyStorageSuggestion();
        SetupSavePath(-1);
        Estimates().UpdateRemainInfo();
        if (Modes().m_dwCurrentMode & CAMMODE_IPC) m_strIpcFolder = m_strStoragePath;
        Settings().EditPrefs().dwWordC &= ~PREFC_LAST_STORAGE_EXISTS;
    };

    if (!Keys().IsActivate() && event == ce::DBT_DEVICEREMOVECOMPLETE && Timers().m_bStorageChecked &&
        !(mode & (CAMMODE_REVIEW | CAMMODE_MENU)) && StorageIndex() == 0) {
        Timers().SetStorageChecked(0);
        if (card) removal();
        return;
    }
    if (!(mode & CAMMODE_PREVIEW) || (mode & CAMMODE_MENU)) return;
    // What the space was measured at while a card was away (none: no shots) is read again
    // when it is back.
    if (event == ce::DBT_DEVICEARRIVAL && (mode & CAMMODE_IPC)) {
        if (card) Estimates().UpdateRemainInfo();
        return;
    }

    if (event == ce::DBT_DEVICEARRIVAL) {
        Log(u"   DBT_DEVICEARRIVAL");
        if (!card) return;
        ce::DWORD plugInMsg = 0;
        CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", &plugInMsg,
                        ce::HKEY_LOCAL_MACHINE);
        ce::DWORD innerPrompt = 0;
        CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableNewPromptStr4InnerStorage", &innerPrompt,
                        ce::HKEY_LOCAL_MACHINE);
        if (plugInMsg & 0x3) {
            if (plugInMsg & 0x2) {
                CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", 4,
                                 ce::HKEY_LOCAL_MACHINE);
            }
            const int before = m_storageList.Count();
            for (int attempt = 0; attempt < kStorageTries; ++attempt) {
                m_storageList.Enumerate();
                if (m_storageList.Count() != before) break;
                ce::Sleep(kStorageTryMs);
            }
            const int position = m_storageList.Find(m_strStorageName);
            SetStorageIndex(position >= 0 ? position : 0);
            for (int attempt = 0; attempt < kPromptTries; ++attempt) {
                m_storageList.Enumerate();
                const int count = m_storageList.Count();
                if (count > 1 &&
                    ce::GetFileAttributes((u"\\" + m_storageList.GetName(count - 1)).CStr()) !=
                        ce::INVALID_FILE_ATTRIBUTES) {
                    MainWindow().AskForStorage(innerPrompt != 0, (plugInMsg & 0x2) != 0);
                    break;
                }
                ce::Sleep(kStorageTryMs);
            }
        }
        Settings().EditPrefs().dwWordC |= PREFC_LAST_STORAGE_EXISTS;
        Estimates().UpdateRemainInfo();
        return;
    }
    if (event == ce::DBT_DEVICEREMOVECOMPLETE && card) removal();
}
