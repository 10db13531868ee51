#include "display/osd_manager.h"

#include <new>

#include "display/osd_bar.h"
#include "display/osd_icon.h"
#include "display/osd_text.h"
#include "foundation/cam_exception.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/window.h"

CZuOSDManager::~CZuOSDManager() { FreeAll(); }

void CZuOSDManager::FreeAll() {
    m_Items.clear();
    m_Items.shrink_to_fit();
    m_nCount = 0;
    m_nCaptured = -1;
    m_bCreated = 0;
}

bool CZuOSDManager::Create(ce::HWND owner, ce::HMODULE module, int count, const CZuOSDCommonRecord* common,
                           const CZuOSDIconRecord* icons, const CZuOSDTextRecord* texts,
                           const CZuOSDBarRecord* bars, CZuOSDResManager* cache) {
    m_hOwner = owner;
    if (!module || !cache) return false;
    m_pResManager = cache;
    FreeAll();
    m_hModule = module;
    bool built = false;
    CamTry(
        [&] {
            try {
                m_Items.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
            } catch (const std::bad_alloc&) {
                return;
            }
            built = BuildAll(count, common, icons, texts, bars);
        },
        [&](CamException*) {
            FreeAll();
            built = false;
        });
    if (built) m_bCreated = 1;
    return built;
}

bool CZuOSDManager::BuildAll(int count, const CZuOSDCommonRecord* common, const CZuOSDIconRecord* icons,
                             const CZuOSDTextRecord* texts, const CZuOSDBarRecord* bars) {
    int nextIcon = 0, nextText = 0, nextBar = 0;
    for (int i = 0; i < count; ++i) {
        const CZuOSDCommonRecord& record = common[i];
        const CamRect size(0, 0, record.width, record.height);
        switch (record.type) {
            case kOsdTypeIcon: {
                const CZuOSDIconRecord& iconRecord = icons[nextIcon++];
                auto icon = std::make_unique<CZuOSDIcon>();
                if (!icon->Init(m_hOwner, size, record, iconRecord, this)) {
                    ce::OutputDebugString(ce::Format(u"[Dir-IR]: create icon failed: %d", record.id).c_str());
                    return false;
                }
                if (iconRecord.linkId != 0) {
                    for (int j = 0; j < i; ++j) {
                        if (m_Items[j] && m_Items[j]->GetId() == iconRecord.linkId) {
                            icon->SetLinkedControl(m_Items[j].get());
                            break;
                        }
                    }
                }
                m_Items[i] = std::move(icon);
                break;
            }
            case kOsdTypeText: {
                auto text = std::make_unique<CZuOSDText>();
                if (!text->Init(m_hOwner, size, record, texts[nextText++], this)) {
                    ce::OutputDebugString(ce::Format(u"[Dir-IR]: create text failed: %d", record.id).c_str());
                    return false;
                }
                m_Items[i] = std::move(text);
                break;
            }
            case kOsdTypeBar: {
                auto bar = std::make_unique<CZuOSDBar>();
                if (!bar->Init(m_hOwner, size, record, bars[nextBar++], this)) {
                    ce::OutputDebugString(ce::Format(u"[Dir-IR]: create bar failed: %d", record.id).c_str());
                    return false;
                }
                m_Items[i] = std::move(bar);
                break;
            }
            default:
                // No set has another type; a record that has one is a broken table.
                return false;
        }
        ++m_nCount;
    }
    return true;
}

CZuOSDObject* CZuOSDManager::GetItem(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_Items.size()) return nullptr;
    return m_Items[static_cast<std::size_t>(index)].get();
}

bool CZuOSDManager::CanDraw(const CZuOSDDrawContext& context) const {
    if (!m_bCreated || m_nCount <= 0 || !m_Items[0] || !m_hOwner) return false;
    if (!context.pClip || context.pClip->Width() == 0 || context.pClip->Height() == 0) return false;
    if (!context.hdcTarget || !context.hScratch) return false;
    if (context.nRotation != 0 && context.nRotation != 1 && context.nRotation != 3) return false;
    return !(context.pTurnedBits && !context.hTurned);
}

bool CZuOSDManager::Draw(CZuOSDDrawContext& context) {
    if (!CanDraw(context)) return false;
    m_Items[0]->LayoutRectFromWindow(*context.pClip);
    bool all = true;
    for (int i = 0; i < m_nCount; ++i) {
        CZuOSDObject* item = m_Items[static_cast<std::size_t>(i)].get();
        if (!item || item->IsHidden()) continue;
        if (!item->Draw(context)) all = false;
    }
    return all;
}

bool CZuOSDManager::DrawItem(CZuOSDDrawContext& context, int index, const ce::WCHAR* text) {
    if (!CanDraw(context)) return false;
    CZuOSDObject* item = index < m_nCount ? GetItem(index) : nullptr;
    if (!item) return false;
    item->SetHidden(false);
    if (text && *text && item->GetType() == kOsdTypeText) static_cast<CZuOSDText*>(item)->SetText(CamString(text));
    const bool drawn = item->Draw(context);
    item->SetHidden(true);
    return drawn;
}

bool CZuOSDManager::OnLButtonDown(ce::DWORD keyFlags, int x, int y) { return Route(Stylus::Down, keyFlags, x, y); }
bool CZuOSDManager::OnMouseMove(ce::DWORD keyFlags, int x, int y) { return Route(Stylus::Move, keyFlags, x, y); }
bool CZuOSDManager::OnLButtonUp(ce::DWORD keyFlags, int x, int y) { return Route(Stylus::Up, keyFlags, x, y); }

bool CZuOSDManager::Route(Stylus kind, ce::DWORD keyFlags, int x, int y) {
    if (m_nCount <= 0 || !m_Items[0]) return false;
    const CamPoint point = m_Items[0]->LayoutPointFromWindow(ce::POINT{x, y});
    auto offer = [&](CZuOSDObject& item) {
        switch (kind) {
            case Stylus::Down:
                return item.OnLButtonDown(keyFlags, point.x, point.y);
            case Stylus::Move:
                return item.OnMouseMove(keyFlags, point.x, point.y);
            default:
                return item.OnLButtonUp(keyFlags, point.x, point.y);
        }
    };

    if (CZuOSDObject* held = m_nCaptured < m_nCount ? GetItem(m_nCaptured) : nullptr; held && !held->IsHidden()) {
        offer(*held);
        // A drag in progress keeps the stylus through moves even after the capture flag went.
        const bool keeps = held->HasCapture() || (kind == Stylus::Move && held->IsDragging());
        if (!keeps) m_nCaptured = -1;
        return true;
    }

    m_nCaptured = -1;
    for (int i = m_nCount - 1; i >= 0; --i) {
        CZuOSDObject* item = GetItem(i);
        if (!item || item->IsHidden()) continue;
        if (kind != Stylus::Move && !item->IsInteractive()) continue;
        if (!offer(*item)) continue;
        if (item->HasCapture()) m_nCaptured = i;
        return true;
    }
    return false;
}

CZuOSDObject* CZuOSDManager::Find(int id) const {
    for (int i = 0; i < m_nCount; ++i) {
        CZuOSDObject* item = GetItem(i);
        if (item && item->GetId() == id) return item;
    }
    return nullptr;
}

int CZuOSDManager::SendCommand(int id, int command, int a, std::intptr_t b) {
    CZuOSDObject* item = Find(id);
    return item ? item->Command(command, a, b) : 0;
}

int CZuOSDManager::SetItemStyle(int id, std::uint32_t style) {
    CZuOSDObject* item = Find(id);
    return item ? item->SetStyle(style) : 0;
}

std::uint32_t CZuOSDManager::GetItemStyle(int id) {
    CZuOSDObject* item = Find(id);
    return item ? item->GetStyle() : 0;
}

void CZuOSDManager::SetScreenSize(int width, int height) {
    for (auto& item : m_Items) {
        if (item) item->SetScreenSize(width, height);
    }
}

void CZuOSDManager::SetRotation(ce::DWORD rotation) {
    if (rotation != 0 && rotation != 1 && rotation != 3) return;
    for (auto& item : m_Items) {
        if (item) item->SetRotation(rotation);
    }
}

int CZuOSDManager::SetOrientation(ce::DWORD orientation, ce::DWORD variant, bool redraw) {
    if (m_nCount <= 0 || !m_Items[0]) return 1;
    if (orientation != 1 && orientation != 3) orientation = 0;
    if (variant > 3) variant = 0;
    const bool changed = m_Items[0]->GetOrientation() != orientation;
    for (auto& item : m_Items) {
        if (item) item->SetOrientation(orientation, variant);
    }
    if (redraw && m_hOwner && changed) {
        ce::InvalidateRect(m_hOwner, nullptr, ce::FALSE);
        ce::UpdateWindow(m_hOwner);
    }
    return 1;
}

bool CZuOSDManager::ReloadImage(ce::UINT imageId, ce::UINT kind, ce::HMODULE module) {
    if (!m_pResManager || !module || m_Items.empty()) return false;
    if (kind != 1) return true;
    CamDibBitmap* picture = nullptr;
    if (!m_pResManager->GetImage(&picture, imageId, module)) {
        ce::OutputDebugString(
            ce::Format(u"[Dir-IR]: Load resource failed ResID : %d", static_cast<int>(imageId)).c_str());
        return false;
    }
    for (int i = 0; i < m_nCount; ++i) {
        CZuOSDObject* item = GetItem(i);
        if (item && item->GetType() == kOsdTypeIcon && item->GetImageId() == imageId) {
            static_cast<CZuOSDIcon*>(item)->SetPicture(picture);
        }
    }
    return true;
}

void CZuOSDManager::FillWithKey(ce::HDC dc, const CamRect* rect) {
    if (!dc || !rect || m_nCount <= 0 || !m_Items[0]) return;
    CamFillRect(dc, *rect, m_Items[0]->GetColourKey());
}

bool CZuOSDManager::GetImage(const CamDibBitmap** picture, ce::UINT id) {
    CamDibBitmap* found = nullptr;
    const bool ok = m_pResManager && m_pResManager->GetImage(&found, id, m_hModule);
    *picture = found;
    return ok;
}
