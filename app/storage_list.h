// CStorageList: the storages the user can choose, main memory first and then the flash cards
// the platform reports (by their folder names, without a leading backslash).
#pragma once

#include <functional>

#include "foundation/cam_string.h"
#include "platform/types.h"

class CStorageList {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kNameChars = 256;

    // The main storage's name, the list's first entry.
    static CamString MainMemoryName();
    // Main memory, then each card that is not the internal storage, the
    // extended ROM, the Bluetooth disk or the network.
    void Enumerate();
    // The entry text; an index at or above the count, or an empty entry, gives entry 0.
    CamString GetName(int index) const;
    // The first entry equal to the name (case-sensitive), or -1.
    int Find(const ce::WCHAR* name) const;
    int Count() const { return m_nCount; }

private:
    void SetEntry(int index, const ce::WCHAR* text);

    int m_nCount = 0;
    ce::WCHAR m_szEntries[kMaxEntries][kNameChars]{};
};

// The flash cards' folder names one after the other, as the platform's flash-card enumeration
// of Note_prj.dll gives them (nothing when the library or its entries are missing).
void ForEachFlashCard(const std::function<void(const ce::WCHAR* name)>& card);
