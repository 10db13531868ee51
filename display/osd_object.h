// The base of the window-less on-screen controls: placement per layout variant and
// orientation, the common commands and the one drawing path by which every control reaches the
// compose bitmap or the overlay.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/osd_command.h"
#include "display/osd_draw_context.h"
#include "display/osd_records.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_image.h"
#include "platform/gdi.h"
#include "platform/types.h"

// Style bits shared by the control classes.
inline constexpr std::uint32_t kOsdStyleCentre = 0x1;
inline constexpr std::uint32_t kOsdStyleRight = 0x2;
inline constexpr std::uint32_t kOsdStyleButton = 0x10;       // pressed frame while held, command on release
inline constexpr std::uint32_t kOsdStyleSendOnPress = 0x20;
inline constexpr std::uint32_t kOsdStyleNoCommand = 0x40;
inline constexpr std::uint32_t kOsdStyleStepFrame = 0x80;    // each press steps to the next frame
inline constexpr std::uint32_t kOsdStyleOptionList = 0x1000;
inline constexpr std::uint32_t kOsdStyleRepeat = 0x2000;
inline constexpr std::uint32_t kOsdStyleDirect = 0x10000;    // no scratch image, key or turn
inline constexpr std::uint32_t kOsdStyleHold = 0x80000000u;  // command on press and a release code

// What a control asks of the manager that holds it. The manager answers GetImage from its
// image cache and resource module.
class CZuOSDControlHost {
public:
    virtual ~CZuOSDControlHost() = default;
    // The decoded picture of a resource id, borrowed for the life of the cache.
    virtual bool GetImage(const CamDibBitmap** picture, ce::UINT id) = 0;
    // The command to the first control with that id; 0 when none has it.
    virtual int SendCommand(int id, int command, int a, std::intptr_t b) = 0;
};

class CZuOSDObject {
public:
    CZuOSDObject() = default;
    CZuOSDObject(const CZuOSDObject&) = delete;
    CZuOSDObject& operator=(const CZuOSDObject&) = delete;
    virtual ~CZuOSDObject() = default;

    // Each subclass has its own Init taking its type record; it ends in InitCommon.
    virtual bool Draw(CZuOSDDrawContext& context) = 0;
    // The common commands below; 0 for any other number.
    virtual int Command(int command, int a, std::intptr_t b);
    virtual bool HasCapture() const { return false; }
    virtual bool IsDragging() const { return false; }
    bool IsHidden() const { return m_bHidden != 0; }
    // Styles 16, 128 and 0x80000000 as whole words; 32 as a bit.
    bool IsInteractive() const;
    // Points in the layout frame; true when the control took the message.
    virtual bool OnLButtonDown(ce::DWORD keyFlags, int x, int y);
    virtual bool OnMouseMove(ce::DWORD keyFlags, int x, int y);
    virtual bool OnLButtonUp(ce::DWORD keyFlags, int x, int y);
    virtual void SetImageId(ce::UINT id) { m_nImageId = id; }
    // The control's content at (0, 0) of dc, unturned.
    virtual bool Paint(ce::HDC dc, int count, int direction);
    // What Paint would leave on a width x height scratch filled with the key, drawn straight
    // onto dc at (x, y) and turned by the orientation, where the keyed copy of that scratch,
    // turned, onto dc (same 16-bit format) would leave the same pixels; false, with dc
    // untouched, when it cannot tell or drew nothing.
    virtual bool PaintStraight(ce::HDC, int, int, int, int) { return false; }
    // Whether every one of the first `rows` rows that Paint leaves on a scratch filled with the
    // key is the same, so that the first stands for them all.
    virtual bool RowsAlike(int /*rows*/) const { return false; }
    // Layout frame to window coordinates by the screen rotation.
    void RotateRect(CamRect& rect) const;
    // Window to layout frame coordinates: the inverse of RotateRect.
    CamPoint LayoutPointFromWindow(const ce::POINT& point) const;
    void LayoutRectFromWindow(CamRect& rect) const;
    ce::COLORREF GetColourKey() const { return m_crKey; }
    int SetStyle(std::uint32_t style) {
        m_dwStyle = style;
        return 1;
    }
    std::uint32_t GetStyle() const { return m_dwStyle; }
    virtual int MeasureText() { return 0; }
    virtual bool NeedsScrolling() const { return false; }

    // What the manager sets and reads.
    void SetScreenSize(int width, int height) {
        m_nScreenWidth = width;
        m_nScreenHeight = height;
    }
    void SetRotation(ce::DWORD rotation) { m_nRotation = rotation; }
    void SetOrientation(ce::DWORD orientation, ce::DWORD variant) {
        m_nOrientation = orientation;
        m_nVariant = variant;
    }
    ce::DWORD GetOrientation() const { return m_nOrientation; }
    ce::DWORD GetRotation() const { return m_nRotation; }
    int GetId() const { return m_nId; }
    std::int32_t GetType() const { return m_nType; }
    ce::UINT GetImageId() const { return m_nImageId; }
    bool IsOnOverlay() const { return m_bOnOverlay != 0; }
    void SetHidden(bool hidden) { m_bHidden = hidden ? 1 : 0; }

    // x, y of the variant's position pair (2: third, 1: second, else first) and the size,
    // turned for orientations 1 and 3.
    void GetPlacement(ce::DWORD orientation, ce::DWORD variant, const CamRect& size, int& x, int& y, int& w,
                      int& h) const;
    // (x, y, x + w, y + h) for the current orientation and variant.
    CamRect PlacedRect() const;

    // Copies the w x h block at the top left of source into destination turned a quarter:
    // orientation 1 clockwise, 3 counter-clockwise. The destination's rows are sourceRows long.
    static void RotateBlit(const void* source, void* destination, ce::DWORD orientation, int sourceRowLength,
                           int sourceRows, int bitsPerPixel, int w, int h);

protected:
    // Owner, size rectangle, id, style, key, size and positions from the record.
    void InitCommon(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& record);
    void InitRest(const CZuOSDCommonRecord& record, CZuOSDControlHost* manager) {
        m_nType = record.type;
        m_bOnOverlay = static_cast<ce::DWORD>(record.onOverlay);
        m_pManager = manager;
    }

    // What a draw fills, in the layout frame, and the unturned block painted for it in the
    // scratch image. Repeated controls and open lists reach beyond their own place.
    struct Block {
        CamRect placed;
        int width;
        int height;
    };
    Block GetBlock(int count, int direction) const;
    // Where, in the unturned block, a rectangle of the placed block lands (offsets from the
    // block's corner), and the other way round.
    CamRect UnturnedRect(const CamRect& placed, const Block& block) const;
    CamRect PlacedRectOf(const CamRect& unturned, const Block& block) const;
    // Tile k of n in the direction (0 up, 1 down, 2 left, 3 right), unturned, in block
    // coordinates; the first tile is the control's own place.
    CamRect TileRect(int k, const Block& block, int direction) const;

    // Enable (3) and the enabled query (4), for the controls that can be disabled: icons and
    // texts take them here, a bar leaves both to the base, which answers 0.
    int EnableCommand(int command, int a);

    // The drawing path of every subclass's Draw.
    bool PaintToTarget(CZuOSDDrawContext& context, int count, int direction);

    // Invalidates the placed rectangle, turned into window coordinates, without erasing, and
    // with update set also paints it now. Nothing without an owner.
    void InvalidatePlaced(const CamRect& placed, bool update) const;
    void Redraw() const { InvalidatePlaced(PlacedRect(), true); }
    // As the base commands do it: placed with the given orientation and variant.
    void RedrawAs(ce::DWORD orientation, ce::DWORD variant) const;
    // The resize commands of texts and bars: the old size is kept for RestoreSize.
    void Resize(int width, int height) {
        m_nSavedWidth = m_nWidth;
        m_nSavedHeight = m_nHeight;
        m_nWidth = width;
        m_nHeight = height;
        m_rcSize = CamRect(0, 0, width, height);
    }
    void RestoreSize() {
        m_nWidth = m_nSavedWidth;
        m_nHeight = m_nSavedHeight;
        m_rcSize = CamRect(0, 0, m_nWidth, m_nHeight);
    }
    CamPoint& CurrentPosition();
    static int VariantIndex(ce::DWORD variant) { return variant == 2 ? 2 : variant == 1 ? 1 : 0; }
    void ShiftBy(int a, int b, int sign);

    ce::DWORD m_nOrientation = 0;
    ce::DWORD m_nVariant = 0;
    ce::DWORD m_nRotation = 0;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    ce::BYTE m_bHidden = 0;
    ce::DWORD m_bOnOverlay = 0;
    ce::HWND m_hOwner = nullptr;
    // Read by the resource-loading thread when it hands out a picture for an id.
    std::atomic<ce::UINT> m_nImageId{0};
    int m_nId = -1;
    ce::UINT m_nImageKind = 0;
    std::uint32_t m_dwStyle = 0;
    CamRect m_rcSize{0, 0, 0, 0};
    int m_nFrameCount = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    ce::BYTE m_bDisabled = 0;
    ce::COLORREF m_crKey = 0;
    CamPoint m_ptPos[3]{{0, 0}, {0, 0}, {0, 0}};
    CamPoint m_ptSaved[3]{{0, 0}, {0, 0}, {0, 0}};
    int m_nSavedWidth = 0;
    int m_nSavedHeight = 0;
    int m_nShiftA = 0;
    int m_nShiftB = 0;
    ce::COLORREF m_crSavedKey = 0;
    std::int32_t m_nType = 0;
    CZuOSDControlHost* m_pManager = nullptr;
};
