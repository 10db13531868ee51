#include "display/osd_res_manager.h"

#include "foundation/cam_exception.h"
#include "foundation/cam_gif_decoder.h"
#include "foundation/cam_stream.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/modules.h"

// --- items ---

void CZuOSDResItem::Clear() {
    m_bLoaded.store(0, std::memory_order_relaxed);
    m_nResId = 0;
    m_dwReserved = 0;
    m_pNext = nullptr;
}

CZuOSDImageRes::~CZuOSDImageRes() {
    CZuOSDResItem::Clear();
    m_Picture.Reset();
}

void CZuOSDImageRes::Clear() {
    CZuOSDResItem::Clear();
    m_Picture.Reset();
}

// --- the cache ---

CZuOSDResManager::CZuOSDResManager() {
    m_hLock = ce::CreateEvent(nullptr, ce::FALSE, ce::TRUE, nullptr);
    if (!m_hLock) ce::OutputDebugString(u"[Dir-IR]: Create res manager event failed");
}

CZuOSDResManager::~CZuOSDResManager() {
    FreeAll();
    if (m_hLock) ce::CloseHandle(m_hLock);
    m_hLock = nullptr;
}

bool CZuOSDResManager::TakeLock(const ce::WCHAR* failure) {
    if (!m_hLock) return false;
    if (ce::WaitForSingleObject(m_hLock, ce::INFINITE) == ce::WAIT_OBJECT_0) return true;
    ce::OutputDebugString(failure);
    ce::SetEvent(m_hLock);
    return false;
}

void CZuOSDResManager::GiveLock() { ce::SetEvent(m_hLock); }

CZuOSDResItem* CZuOSDResManager::SearchLocked(ce::UINT resId) const {
    for (CZuOSDResItem* item = m_pHead; item; item = item->m_pNext) {
        if (item->m_nResId == resId) return item;
    }
    return nullptr;
}

void CZuOSDResManager::AppendLocked(CZuOSDResItem* item) {
    item->m_pNext = nullptr;
    if (m_pTail) {
        m_pTail->m_pNext = item;
    } else {
        m_pHead = item;
    }
    m_pTail = item;
    ++m_nCount;
}

CZuOSDResItem* CZuOSDResManager::Search(ce::UINT resId) {
    if (!TakeLock(u"[Dir-IR]:  res manager search rc event failed")) return nullptr;
    CZuOSDResItem* found = SearchLocked(resId);
    GiveLock();
    return found;
}

bool CZuOSDResManager::Add(CZuOSDResItem* item) {
    if (!item || !TakeLock(u"[Dir-IR]:  res manager add rc event failed")) return false;
    AppendLocked(item);
    GiveLock();
    return true;
}

CZuOSDResItem* CZuOSDResManager::AddOrFind(CZuOSDResItem* item) {
    if (!TakeLock(u"[Dir-IR]:  res manager add rc event failed")) return nullptr;
    CZuOSDResItem* kept = SearchLocked(item->m_nResId);
    if (!kept) {
        AppendLocked(item);
        kept = item;
    }
    GiveLock();
    return kept;
}

void CZuOSDResManager::FreeAll() {
    if (!TakeLock(u"[Dir-IR]:  res manager free all rc event failed")) return;
    for (CZuOSDResItem* item = m_pHead; item;) {
        CZuOSDResItem* next = item->m_pNext;
        delete item;
        item = next;
    }
    m_nCount = 0;
    m_pHead = nullptr;
    m_pTail = nullptr;
    GiveLock();
}

bool CZuOSDResManager::GetImage(CamDibBitmap** picture, ce::UINT resId, ce::HMODULE module) {
    if (!picture) return false;
    *picture = nullptr;
    if (CZuOSDResItem* found = Search(resId)) {
        if (!found->IsLoaded()) return false;
        *picture = &static_cast<CZuOSDImageRes*>(found)->m_Picture;
        return true;
    }
    if (!m_hLock) return false;

    auto* item = new CZuOSDImageRes;
    if (!LoadOsdSrc(&item->m_Picture, resId, module)) {
        delete item;
        return false;
    }
    item->m_nResId = resId;
    item->m_dwReserved = 0;
    item->m_pNext = nullptr;
    item->MarkLoaded();
    CZuOSDResItem* kept = AddOrFind(item);
    if (kept != item) delete item;  // another thread's copy came first, or the lock failed
    if (!kept || !kept->IsLoaded()) return false;
    *picture = &static_cast<CZuOSDImageRes*>(kept)->m_Picture;
    return true;
}

// --- loading ---

bool LoadOsdSrc(CamDibBitmap* picture, ce::UINT resId, ce::HMODULE module) {
    if (!picture) return false;
    const void* data = nullptr;
    ce::DWORD size = 0;
    bool ok = true;
    CamTry(
        [&] {
            ce::HRSRC found = ce::FindResource(module, ce::MAKEINTRESOURCE(resId & 0xFFFF), kOsdGifResourceType);
            if (!found) {
                ok = false;
                return;
            }
            size = ce::SizeofResource(module, found);
            if (size == 0) {
                ok = false;
                return;
            }
            ce::HGLOBAL loaded = ce::LoadResource(module, found);
            if (!loaded) {
                ok = false;
                return;
            }
            data = ce::LockResource(loaded);
        },
        [&](CamException*) {
            ce::OutputDebugString(
                ce::Format(u"[Vozavi+](%lu)LoadOsdSrc() EXCEPTION 1(%x)", ce::GetTickCount(), ce::GetLastError())
                    .c_str());
            ok = false;
        });
    if (!ok) return false;

    CamImageInfo info;
    CamGifDecoder decoder;
    CamMemoryStream stream;
    CamDecodeTarget** frames = nullptr;
    CamTry(
        [&] {
            if (!data) {
                ce::OutputDebugString(
                    ce::Format(u"[Vozavi+](%lu)LoadOsdSrc()>pSrc = NULL", ce::GetTickCount()).c_str());
                ok = false;
                return;
            }
            stream.Attach(data, size);
            decoder.LoadBitmap(&stream, &info, &frames, 100);
        },
        [&](CamException*) {
            ce::OutputDebugString(
                ce::Format(u"[Vozavi+](%lu)LoadOsdSrc() EXCEPTION 2(%x)", ce::GetTickCount(), ce::GetLastError())
                    .c_str());
            ok = false;
        });
    // No frame, or an empty first one, is no picture: the caller must not keep it.
    if (ok && frames && info.m_nFrameCount > 0 && frames[0] && !frames[0]->m_Bitmap.IsEmpty()) {
        frames[0]->m_Bitmap.MoveTo(*picture);
    } else {
        ok = false;
    }
    CamFreeDecodeTargets(frames, info.m_nFrameCount);
    stream.Reset();
    return ok;
}
