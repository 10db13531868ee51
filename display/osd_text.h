// The text control: one text in a platform font made from its record, or in a bitmap font (a
// strip whose frames are the characters of a string); padded, framed, shadowed, ellipsised,
// wrapped, a check box, or scrolled as a marquee on the owner window's timer.
#pragma once

#include <cstdint>

#include "display/osd_object.h"
#include "foundation/cam_string.h"

// Text style bits beyond the common ones.
inline constexpr std::uint32_t kOsdTextNoBox = 0x4;
inline constexpr std::uint32_t kOsdTextEllipsis = 0x200;
inline constexpr std::uint32_t kOsdTextCheckBox = 0x400;
inline constexpr std::uint32_t kOsdTextMarquee = 0x800;
inline constexpr std::uint32_t kOsdTextCentreBlock = 0x4000;
inline constexpr std::uint32_t kOsdTextLines = 0x40000;
inline constexpr std::uint32_t kOsdTextInsetFrame = 0x80000;
inline constexpr std::uint32_t kOsdTextNestedFrames = 0x10000000;
inline constexpr std::uint32_t kOsdTextRaisedFrame = 0x20000000;
inline constexpr std::uint32_t kOsdTextShadow = 0x40000000;

class CZuOSDText : public CZuOSDObject {
public:
    // 0x0FFFFFFF: no background or frame colour.
    static constexpr ce::COLORREF kNoColour = 0x0FFFFFFF;

    CZuOSDText() = default;
    ~CZuOSDText() override;

    // Fails without a manager, without the bitmap font's picture or the platform font.
    bool Init(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& common, const CZuOSDTextRecord& text,
              CZuOSDControlHost* manager);

    bool Draw(CZuOSDDrawContext& context) override;
    // Command 2 takes a WCHAR pointer in b, command 34 a CamString pointer.
    int Command(int command, int a, std::intptr_t b) override;
    bool OnLButtonDown(ce::DWORD keyFlags, int x, int y) override;
    bool OnLButtonUp(ce::DWORD keyFlags, int x, int y) override;
    // With the bitmap font: its x origin; the platform font: the left edge when not 0.
    bool Paint(ce::HDC dc, int origin, int yOrigin) override;
    // Width (with the marquee gap) and height of the text on the owner's DC. 1, also when
    // there is no DC to measure on.
    int MeasureText() override;
    bool NeedsScrolling() const override;

    const CamString& GetText() const { return m_strText; }
    void SetText(const CamString& text) { m_strText = text; }
    int GetMarqueeOffset() const { return m_nMarqueeOffset; }
    bool IsMarqueeRunning() const { return m_bMarquee != 0; }

    // Breaks a backslash-separated text into lines of at most width pixels in the control's
    // font, by putting line breaks where spaces are (a space goes after a backslash that has
    // none). Texts shorter than 2 stay as they are. False when measuring fails.
    bool WrapText(CamString& text, int width);

private:
    bool PaintGdi(ce::HDC dc, CamRect rect, const CamString& text);
    bool PaintBitmapFont(ce::HDC dc, const CamRect& rect, const CamString& text, int xOrigin, int yOrigin);
    CamString PaddedText() const;
    void InvalidateOnly() const { InvalidatePlaced(PlacedRect(), false); }

    CamString m_strText;
    ce::HFONT m_hFont = nullptr;
    ce::COLORREF m_crText = 0;
    CamString m_strChars;
    std::uint32_t m_nWord2 = 0;
    ce::COLORREF m_crReplace = 0;
    ce::COLORREF m_crReplacement = 0;
    ce::COLORREF m_crBackground = kNoColour;
    ce::COLORREF m_crFrame = kNoColour;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    const CamDibBitmap* m_pFontPicture = nullptr;
    ce::DWORD m_nChecked = 0;
    int m_nTextHeight = 0;
    int m_nTextWidth = 0;
    int m_nGapWidth = 0;
    int m_nMarqueeOffset = 0;
    ce::DWORD m_nMarqueeDirection = 0;  // 1: moving left
    ce::DWORD m_bMarquee = 0;
    int m_nFrameThickness = 1;
};
