// The image control: one frame of a palette strip, centred in its place, the transparent entry
// left out; as a button it shows its pressed half while held, captures the stylus, colours a
// linked label and sends its control id to the owner window.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/osd_object.h"

class CZuOSDIcon : public CZuOSDObject {
public:
    CZuOSDIcon() = default;
    ~CZuOSDIcon() override;

    // Fails without a manager, and when the record asks for the picture now and the cache has
    // none for its id.
    bool Init(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& common, const CZuOSDIconRecord& icon,
              CZuOSDControlHost* manager);

    bool Draw(CZuOSDDrawContext& context) override;
    int Command(int command, int a, std::intptr_t b) override;
    bool HasCapture() const override { return m_bCapture != 0; }
    bool IsDragging() const override { return m_bPressed != 0; }
    bool OnLButtonDown(ce::DWORD keyFlags, int x, int y) override;
    bool OnMouseMove(ce::DWORD keyFlags, int x, int y) override;
    bool OnLButtonUp(ce::DWORD keyFlags, int x, int y) override;
    // A failed load keeps the current id and fetches its picture again.
    void SetImageId(ce::UINT id) override;
    bool Paint(ce::HDC dc, int count, int direction) override;
    bool PaintStraight(ce::HDC dc, int x, int y, int width, int height) override;

    // Whether the point lies on the frame centred in the rectangle (frame turned with the
    // picture); transparent pixels count as on it.
    bool HitTest(const CamRect& rect, int x, int y) const;

    // The manager's: the control whose frame follows this one's while pressed, and the picture
    // the resource-loading thread found for the image id.
    void SetLinkedControl(CZuOSDObject* linked) { m_pLinked = linked; }
    void SetPicture(const CamDibBitmap* picture) { m_pPicture.store(picture, std::memory_order_release); }
    const CamDibBitmap* GetPicture() const { return m_pPicture.load(std::memory_order_acquire); }
    int GetFrame() const { return m_nFrame; }

    // Frame index of a strip of frameCount frames, centred in rect; the colour to replace
    // becomes the replacement (unless that is 0xFFFFFFFF); fill (unless 0xFFFFFFFF) goes under
    // a transparent frame. False when nothing was drawn.
    static bool DrawFrame(ce::HDC dc, const CamRect* rect, const CamDibBitmap* picture, int frameCount, int index,
                          ce::COLORREF replace, ce::COLORREF replacement, ce::COLORREF fill);

private:
    // Columns [sourceX, sourceX + w) and rows [0, h) of the 8-bit bits drawn through picture's
    // colours at (left, top) of dc, as DrawFrame draws a frame.
    static bool DrawBits(ce::HDC dc, const CamDibBitmap& picture, ce::HBITMAP bits, int left, int top, int sourceX,
                         int w, int h, ce::COLORREF replace, ce::COLORREF replacement, ce::COLORREF fill);
    // The current frame turned by the orientation into m_turned, made or remade to its size;
    // false when no section can be made.
    bool TurnFrame(const CamDibBitmap& picture, int frameWidth, int frameHeight);
    void Send() const;
    // Invalidates the turned placed rectangle and updates, when shown and owned.
    void RedrawShown() const;
    void FollowLinked() const;
    void Release();
    // Whether the key leaves in every colour of the picture that a frame draws.
    bool KeyMissesFrameColours(const CamDibBitmap& picture);

    int m_nFrame = 0;
    ce::BYTE m_bCapture = 0;
    std::uint32_t m_nWord3 = 0;
    ce::COLORREF m_crReplace = 0;
    ce::COLORREF m_crReplacement = 0;
    ce::BYTE m_bPressed = 0;
    std::atomic<const CamDibBitmap*> m_pPicture{nullptr};
    ce::DWORD m_bListEnabled = 0;
    ce::DWORD m_nListOpen = 0;  // also the repeat direction
    int m_nSelected = -1;
    int m_nListCount = 0;  // also the repeat count
    int m_nEntries[10]{};
    ce::COLORREF m_crHighlight = 0xFFFFFFFF;
    CZuOSDObject* m_pLinked = nullptr;
    int m_nLabelId = 0;
    ce::COLORREF m_crLabelNormal = 0;
    ce::COLORREF m_crLabelPressed = 0xFFFFFF;
    ce::COLORREF m_crLabelPressedKey = 0;
    // The last answer of KeyMissesFrameColours and what it was found for; a change of the
    // palette, the swap, the transparent entry or the key asks again.
    struct KeyCheck {
        bool valid = false;
        bool misses = false;
        CamPaletteBlock colours{};
        int transparent = -1;
        ce::COLORREF replace = 0, replacement = 0, key = 0;
    } m_keyCheck;
    // The frame turned for a turned straight draw: an 8-bit section drawn through the picture's
    // colours, its bits written again from the picture's on every draw.
    struct Turned {
        ce::HBITMAP bitmap = nullptr;
        ce::BYTE* bits = nullptr;
        int width = 0, height = 0, stride = 0;
    } m_turned;
};
