// The container of one set of window-less controls: it builds them from the layout records,
// draws them into the compose bitmap (or onto the overlay), routes the owner window's stylus
// messages to them with capture, and is the one way the program changes them (SendCommand).
// Controls report use by sending WM_COMMAND with their id to the owner window.
//
// The array order is the drawing order, later controls over earlier ones; hit-testing walks it
// backwards. Everything runs on the owner window's thread except ReloadImage, which the
// resource-loading thread calls: it touches only the cache (locked on its own) and each icon's
// picture pointer (published whole).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/osd_command.h"
#include "display/osd_draw_context.h"
#include "display/osd_object.h"
#include "display/osd_records.h"
#include "display/osd_res_manager.h"
#include "foundation/cam_geometry.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/types.h"

class CZuOSDManager : public CZuOSDControlHost {
public:
    CZuOSDManager() = default;
    ~CZuOSDManager() override;
    CZuOSDManager(const CZuOSDManager&) = delete;
    CZuOSDManager& operator=(const CZuOSDManager&) = delete;

    // Builds one control a common record; each record of type 1, 2 or 3 takes the next record
    // of the icon, text or bar table. True when every control was built. The owner is stored
    // even on failure; a failed control leaves the ones before it until FreeAll, an exception
    // frees them all. Owner, module and cache are borrowed.
    bool Create(ce::HWND owner, ce::HMODULE module, int count, const CZuOSDCommonRecord* common,
                const CZuOSDIconRecord* icons, const CZuOSDTextRecord* texts, const CZuOSDBarRecord* bars,
                CZuOSDResManager* cache);
    void FreeAll();

    // Every shown control in drawing order. The clip rectangle is turned in place from window
    // coordinates into the layout frame. False when the context or manager is unusable, or when
    // any control's draw failed (every control is still tried).
    bool Draw(CZuOSDDrawContext& context);
    // The control at index drawn once as if shown (its hidden flag is set afterwards); a text
    // control first takes text unless that is null or empty. The clip is not turned.
    bool DrawItem(CZuOSDDrawContext& context, int index, const ce::WCHAR* text);

    // Window coordinates; true when a control took the message.
    bool OnLButtonDown(ce::DWORD keyFlags, int x, int y);
    bool OnMouseMove(ce::DWORD keyFlags, int x, int y);
    bool OnLButtonUp(ce::DWORD keyFlags, int x, int y);

    // The first control with the id; 0 when none has it.
    int SendCommand(int id, int command, int a, std::intptr_t b) override;
    int SetItemStyle(int id, std::uint32_t style);
    std::uint32_t GetItemStyle(int id);

    void SetScreenSize(int width, int height);
    // Only 0, 1 and 3; other values are ignored.
    void SetRotation(ce::DWORD rotation);
    // Orientation 0, 1 or 3 (else 0) and variant 0 to 3 (else 0) for every control; with redraw
    // and a changed orientation the whole owner window is repainted. Returns 1.
    int SetOrientation(ce::DWORD orientation, ce::DWORD variant, bool redraw);
    // Every icon showing the image id gets the cache's picture for it. Kinds other than 1 are
    // left alone (true).
    bool ReloadImage(ce::UINT imageId, ce::UINT kind, ce::HMODULE module);
    // The rectangle in the first control's colour key.
    virtual void FillWithKey(ce::HDC dc, const CamRect* rect);

    // The cache's picture of the id from the set's module.
    bool GetImage(const CamDibBitmap** picture, ce::UINT id) override;

    bool IsCreated() const { return m_bCreated != 0; }
    int GetCount() const { return m_nCount; }
    // Null for an empty slot or an index outside the array.
    CZuOSDObject* GetItem(int index) const;
    int GetCapturedIndex() const { return m_nCaptured; }

private:
    enum class Stylus { Down, Move, Up };
    bool Route(Stylus kind, ce::DWORD keyFlags, int x, int y);
    CZuOSDObject* Find(int id) const;
    bool BuildAll(int count, const CZuOSDCommonRecord* common, const CZuOSDIconRecord* icons,
                  const CZuOSDTextRecord* texts, const CZuOSDBarRecord* bars);
    // The checks Draw and DrawItem share.
    bool CanDraw(const CZuOSDDrawContext& context) const;

    ce::HWND m_hOwner = nullptr;
    ce::HMODULE m_hModule = nullptr;
    ce::BYTE m_bCreated = 0;
    int m_nCount = 0;
    std::vector<std::unique_ptr<CZuOSDObject>> m_Items;  // one slot a record
    int m_nCaptured = -1;
    CZuOSDResManager* m_pResManager = nullptr;
};
