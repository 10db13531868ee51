// The storage list and the platform's flash-card enumeration.
#include "app/storage_list.h"

#include <algorithm>

#include "app/message_ids.h"
#include "device/exports/flash_card_api.h"
#include "foundation/cam_registry.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/text.h"

namespace {

constexpr const ce::WCHAR* kFlashCardLibrary = u"Note_prj.dll";

}  // namespace

void ForEachFlashCard(const std::function<void(const ce::WCHAR* name)>& card) {
    const ce::HMODULE library = ce::LoadLibrary(kFlashCardLibrary);
    if (!library) return;
    const auto findFirst = ce::FromFarProc<PFN_FindFirstFlashCard>(
        ce::GetProcAddress(library, ce::MAKEINTRESOURCE(FLASH_CARD_FIND_FIRST_ORDINAL)));
    const auto findNext = ce::FromFarProc<PFN_FindNextFlashCard>(
        ce::GetProcAddress(library, ce::MAKEINTRESOURCE(FLASH_CARD_FIND_NEXT_ORDINAL)));
    if (findFirst && findNext) {
        ce::WIN32_FIND_DATA data{};
        const ce::HANDLE find = findFirst(&data);
        if (find != ce::INVALID_HANDLE_VALUE && find != nullptr) {
            do {
                data.cFileName[ce::MAX_PATH - 1] = 0;
                card(data.cFileName);
            } while (findNext(find, &data));
            ce::FindClose(find);
        }
    }
    ce::FreeLibrary(library);
}

void CStorageList::SetEntry(int index, const ce::WCHAR* text) {
    const std::size_t length = std::min<std::size_t>(std::char_traits<ce::WCHAR>::length(text), kNameChars - 1);
    std::copy_n(text, length, m_szEntries[index]);
    m_szEntries[index][length] = 0;
}

CamString CStorageList::MainMemoryName() {
    CamString name;
    name.LoadString(camera::IDS_MAIN_MEMORY);
    return name;
}

void CStorageList::Enumerate() {
    for (auto& entry : m_szEntries) entry[0] = 0;
    SetEntry(0, MainMemoryName());
    m_nCount = 1;

    CamString btDisk;
    CamRegReadString(u"\\System\\StorageManager\\Profiles\\BTDisk\\Folder", btDisk, ce::MAX_PATH, u"Folder",
                     ce::HKEY_LOCAL_MACHINE);
    ForEachFlashCard([&](const ce::WCHAR* name) {
        const CamString card(name);
        if (card.IsEmpty() || card.CompareNoCase(u"Storage") == 0 || card.CompareNoCase(u"Extended_ROM") == 0 ||
            card.CompareNoCase(btDisk) == 0 || card.CompareNoCase(u"Network") == 0) {
            return;
        }
        // Main memory and nine cards fill the list; a tenth card is not offered.
        if (m_nCount >= kMaxEntries) return;
        SetEntry(m_nCount++, card);
    });
}

CamString CStorageList::GetName(int index) const {
    if (index < 0 || index >= m_nCount || m_szEntries[index][0] == 0) return CamString(m_szEntries[0]);
    return CamString(m_szEntries[index]);
}

int CStorageList::Find(const ce::WCHAR* name) const {
    for (int i = 0; i < m_nCount; ++i) {
        if (CamString(m_szEntries[i]) == name) return i;
    }
    return -1;
}
