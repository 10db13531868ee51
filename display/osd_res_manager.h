// The on-screen display's picture cache: each "OSDGIFSRC" GIF of a resource library decoded
// once, keyed by its resource id, and handed out as a borrowed pointer that stays valid until
// the cache is emptied.
//
// The window thread and the resource-loading thread fill one cache at the same time. An
// auto-reset event used as a lock guards the item list; a picture is decoded outside the lock,
// completely, before its item is appended, and is only read afterwards. When two threads decode
// the same missing id at once, the item appended first stays the one found and the other copy is
// dropped, so both get the same pointer.
#pragma once

#include <atomic>

#include "foundation/cam_image.h"
#include "platform/modules.h"
#include "platform/types.h"

inline constexpr const ce::WCHAR* kOsdGifResourceType = u"OSDGIFSRC";

class CZuOSDResItem {
public:
    CZuOSDResItem() = default;
    CZuOSDResItem(const CZuOSDResItem&) = delete;
    CZuOSDResItem& operator=(const CZuOSDResItem&) = delete;
    virtual ~CZuOSDResItem() = default;
    virtual void Clear();

    bool IsLoaded() const { return m_bLoaded.load(std::memory_order_acquire) != 0; }
    // After the picture is complete: its readers on other threads see it whole.
    void MarkLoaded() { m_bLoaded.store(1, std::memory_order_release); }

    std::atomic<ce::DWORD> m_bLoaded{0};
    ce::UINT m_nResId = 0;
    ce::DWORD m_dwReserved = 0;
    CZuOSDResItem* m_pNext = nullptr;
};

class CZuOSDImageRes : public CZuOSDResItem {
public:
    CZuOSDImageRes() = default;
    ~CZuOSDImageRes() override;
    void Clear() override;

    CamDibBitmap m_Picture;
};

class CZuOSDResManager {
public:
    // Without the lock (the event cannot be made) every request fails.
    CZuOSDResManager();
    virtual ~CZuOSDResManager();
    CZuOSDResManager(const CZuOSDResManager&) = delete;
    CZuOSDResManager& operator=(const CZuOSDResManager&) = delete;

    // The picture of the id, decoded from module on the first request; false (and null) when
    // it cannot be found or decoded, which adds nothing: the next request tries again.
    bool GetImage(CamDibBitmap** picture, ce::UINT resId, ce::HMODULE module);
    // The first item with the id, or null.
    CZuOSDResItem* Search(ce::UINT resId);
    // Appends at the tail; true when added.
    bool Add(CZuOSDResItem* item);
    // Deletes every item: the pictures handed out are gone.
    void FreeAll();

    ce::UINT m_nCount = 0;
    CZuOSDResItem* m_pHead = nullptr;
    CZuOSDResItem* m_pTail = nullptr;
    ce::HANDLE m_hLock = nullptr;

private:
    bool TakeLock(const ce::WCHAR* failure);
    void GiveLock();
    CZuOSDResItem* SearchLocked(ce::UINT resId) const;
    void AppendLocked(CZuOSDResItem* item);
    // Appends item unless an item of its id is there already; the one that stays.
    CZuOSDResItem* AddOrFind(CZuOSDResItem* item);
};

// Finds, loads and decodes the "OSDGIFSRC" resource id (its low 16 bits) of module into
// picture: true when the picture holds the first frame. A decode that gives no frame fails.
bool LoadOsdSrc(CamDibBitmap* picture, ce::UINT resId, ce::HMODULE module);
