#include "display/osd_text.h"

#include <algorithm>

#include "display/osd_icon.h"
#include "platform/window.h"

namespace {

// Leading spaces by the highest padding bit set (they double as the marquee gap), else
// trailing spaces.
constexpr std::uint32_t kLeadBits[4] = {0x800000, 0x400000, 0x200000, 0x100000};
constexpr std::uint32_t kTrailBits[4] = {0x8000000, 0x4000000, 0x2000000, 0x1000000};

// Selects a font for the life of the object; null selects nothing.
class SelectedFont {
public:
    SelectedFont(ce::HDC dc, ce::HFONT font) : dc_(dc), old_(font ? ce::SelectObject(dc, font) : nullptr) {}
    ~SelectedFont() {
        if (old_) ce::SelectObject(dc_, old_);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    ce::HDC dc_;
    ce::HGDIOBJ old_;
};

// The owner window's DC, released at the end.
class OwnerDC {
public:
    explicit OwnerDC(ce::HWND owner) : owner_(owner), dc_(ce::GetDC(owner)) {}
    ~OwnerDC() {
        if (dc_) ce::ReleaseDC(owner_, dc_);
    }
    OwnerDC(const OwnerDC&) = delete;
    OwnerDC& operator=(const OwnerDC&) = delete;
    ce::HDC get() const { return dc_; }

private:
    ce::HWND owner_;
    ce::HDC dc_;
};

bool Extent(ce::HDC dc, const ce::WCHAR* text, int count, ce::SIZE& size) {
    size = {0, 0};
    return count <= 0 || ce::GetTextExtentPoint32(dc, text, count, &size) != 0;
}

}  // namespace

CZuOSDText::~CZuOSDText() {
    if (m_hFont) ce::DeleteObject(m_hFont);
}

bool CZuOSDText::Init(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& common,
                      const CZuOSDTextRecord& text, CZuOSDControlHost* manager) {
    if (!manager) return false;
    if (text.fontImageId != 0) {
        m_nImageId = text.fontImageId;
        m_nImageKind = text.fontKind;
        m_strChars = text.characters;
        m_nWord2 = text.word2;
        m_crReplace = text.replace;
        m_crReplacement = text.textColor;
        m_nCellWidth = text.cellWidth;
        m_nCellHeight = text.cellHeight;
        if (!manager->GetImage(&m_pFontPicture, text.fontImageId) || !m_pFontPicture) return false;
    } else {
        m_crText = text.textColor;
        ce::LOGFONT logical{};
        logical.lfHeight = -text.fontHeight;
        logical.lfWidth = text.fontWidth;
        logical.lfWeight = text.fontWeight;
        logical.lfCharSet = static_cast<ce::BYTE>(text.charSet);
        logical.lfQuality = 0;
        const CamString face = text.face ? CamString(text.face) : CamString(u"System");
        const int n = std::min(face.Length(), ce::LF_FACESIZE - 1);
        std::copy(face.CStr(), face.CStr() + n, logical.lfFaceName);
        m_hFont = ce::CreateFontIndirect(&logical);
        if (!m_hFont) return false;
    }
    m_strText = text.text;
    InitCommon(owner, size, common);
    InitRest(common, manager);
    return true;
}

bool CZuOSDText::Draw(CZuOSDDrawContext& context) {
    if (IsHidden() || m_strText.IsEmpty()) return true;
    int origin = 0;
    if (m_nImageId != 0) {
        const int cells = m_strText.Length() * m_nCellWidth;
        origin = m_rcSize.left;
        if (m_dwStyle & kOsdStyleCentre) {
            origin += (m_rcSize.Width() - cells) / 2;
        } else if (m_dwStyle & kOsdStyleRight) {
            origin += m_rcSize.Width() - cells;
        }
    }
    return PaintToTarget(context, origin, -1);
}

bool CZuOSDText::Paint(ce::HDC dc, int origin, int yOrigin) {
    if (m_nImageId != 0) return PaintBitmapFont(dc, m_rcSize, m_strText, origin, yOrigin);
    CamRect rect = m_rcSize;
    if (origin != 0) rect.left = origin;
    return PaintGdi(dc, rect, m_strText);
}

CamString CZuOSDText::PaddedText() const {
    CamString padded;
    for (int i = 0; i < 4; ++i) {
        if (!(m_dwStyle & kLeadBits[i])) continue;
        for (int n = 0; n < 4 - i; ++n) padded += u' ';
        return padded + m_strText;
    }
    padded = m_strText;
    for (int i = 0; i < 4; ++i) {
        if (!(m_dwStyle & kTrailBits[i])) continue;
        for (int n = 0; n < 4 - i; ++n) padded += u' ';
        break;
    }
    return padded;
}

bool CZuOSDText::PaintGdi(ce::HDC dc, CamRect rect, const CamString&) {
    const int oldMode = ce::SetBkMode(dc, ce::TRANSPARENT);
    SelectedFont font(dc, m_hFont);
    const ce::COLORREF oldColour = ce::SetTextColor(dc, m_crText);

    ce::UINT format = (m_dwStyle & kOsdTextLines) ? ce::DT_WORDBREAK
                                                  : ce::DT_NOPREFIX | ce::DT_SINGLELINE | ce::DT_VCENTER;
    if (m_dwStyle & kOsdStyleCentre) {
        format |= ce::DT_CENTER;
    } else if (m_dwStyle & kOsdStyleRight) {
        format |= ce::DT_RIGHT;
    }
    const CamString padded = PaddedText();

    // Measured only where the measure is used (each label is drawn on every repaint).
    const bool centreBlock = (m_dwStyle & kOsdTextCentreBlock) && (m_dwStyle & kOsdTextLines);
    const bool ellipsis = (m_dwStyle & kOsdTextEllipsis) && (!(m_dwStyle & kOsdTextMarquee) || !m_bMarquee);
    if (centreBlock || ellipsis) {
        CamRect measured = rect;
        ce::DrawText(dc, padded, -1, &measured, format | ce::DT_CALCRECT);
        if (centreBlock) rect.top += (rect.Height() - measured.Height()) / 2;
        if (ellipsis && measured.Width() > rect.Width()) format |= ce::DT_WORD_ELLIPSIS;
    }
    if (m_crBackground != kNoColour) CamFillRect(dc, rect, m_crBackground);
    if (m_dwStyle & kOsdTextRaisedFrame) {
        CamDraw3dFrame(dc, rect, 0xFFFFFF, 0x080000);
        rect.Deflate(7, 2);
    }
    if ((m_dwStyle & kOsdTextNestedFrames) && m_crFrame < 0x1000000) {
        for (int i = 0; i < m_nFrameThickness; ++i) {
            CamDraw3dFrame(dc, rect, m_crFrame, m_crFrame);
            rect.Deflate(1, 1);
        }
    }
    if (m_dwStyle & kOsdTextInsetFrame) {
        rect.Deflate(1, 1);
        if (m_crFrame < 0x1000000) CamDraw3dFrame(dc, rect, m_crFrame, m_crFrame);
        rect.Deflate(1, 1);
    }
    if (m_dwStyle & kOsdTextCheckBox) {
        const int side = std::min(m_nWidth, m_nHeight) - 1;
        if (!(m_dwStyle & kOsdTextNoBox)) {
            CamRect box(rect.left + 1, rect.top + 1, rect.left + side, rect.top + side);
            ce::DrawFrameControl(dc, &box, ce::DFC_BUTTON, m_nChecked ? ce::DFCS_CHECKED : ce::DFCS_BUTTONCHECK);
        }
        rect.left += side + 1;
    }
    bool drawn = false;
    if (m_dwStyle & kOsdTextShadow) {
        CamRect shadow = rect;
        shadow.Offset(1, 1);
        ce::SetTextColor(dc, 0);
        drawn = ce::DrawText(dc, padded, -1, &shadow, format) != 0;
        ce::SetTextColor(dc, m_crText);
    }
    if (!m_bMarquee) {
        drawn = ce::DrawText(dc, padded, -1, &rect, format) != 0;
    } else {
        if (m_nMarqueeDirection == 0) {
            if (m_nTextWidth <= -m_nMarqueeOffset) m_nMarqueeOffset = m_nTextWidth;
        } else if (m_nTextWidth <= m_nMarqueeOffset) {
            m_nMarqueeOffset = -rect.right;
        }
        const CamRect clip(m_nGapWidth, rect.top, m_nTextWidth, rect.bottom);
        ce::ExtTextOut(dc, -m_nMarqueeOffset, (rect.Height() - m_nTextHeight) / 2,
                       ce::ETO_CLIPPED | ce::ETO_IGNORELANGUAGE, &clip, padded, static_cast<ce::UINT>(padded.Length()),
                       nullptr);
        drawn = true;
    }
    ce::SetTextColor(dc, oldColour);
    ce::SetBkMode(dc, oldMode);
    return drawn;
}

bool CZuOSDText::PaintBitmapFont(ce::HDC dc, const CamRect& rect, const CamString& text, int xOrigin, int yOrigin) {
    if (m_nImageKind != 1) return false;
    bool drawn = false;
    for (int i = 0; i < text.Length(); ++i) {
        const int frame = m_strChars.Find(text.CharAt(i));
        if (frame < 0) continue;
        const int left = xOrigin + i * m_nCellWidth;
        const int top = yOrigin + (rect.Height() - m_nCellHeight) / 2;
        const CamRect cell(left, top, left + m_nCellWidth, top + m_nCellHeight);
        drawn |= CZuOSDIcon::DrawFrame(dc, &cell, m_pFontPicture, m_strChars.Length(), frame, m_crReplace,
                                       m_crReplacement, 0xFFFFFFFF);
    }
    return drawn;
}

bool CZuOSDText::OnLButtonDown(ce::DWORD, int x, int y) {
    if (IsHidden() || !PlacedRect().Contains(ce::POINT{x, y})) return false;
    if (m_bDisabled || !(m_dwStyle & kOsdStyleSendOnPress)) return true;
    Command(1, 0, 0);
    return true;
}

bool CZuOSDText::OnLButtonUp(ce::DWORD, int x, int y) {
    return (m_dwStyle & kOsdStyleSendOnPress) && PlacedRect().Contains(ce::POINT{x, y}) && !IsHidden();
}

int CZuOSDText::MeasureText() {
    OwnerDC dc(m_hOwner);
    if (!dc.get()) return 1;
    SelectedFont font(dc.get(), m_hFont);
    ce::SIZE size{0, 0};
    Extent(dc.get(), m_strText, m_strText.Length(), size);
    m_nTextWidth = size.cx;
    m_nTextHeight = size.cy;
    m_nGapWidth = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(m_dwStyle & kLeadBits[i])) continue;
        const ce::WCHAR spaces[] = u"      ";
        ce::SIZE gap{0, 0};
        Extent(dc.get(), spaces, 6 - i, gap);
        m_nGapWidth = gap.cx;
        break;
    }
    m_nTextWidth += m_nGapWidth;
    return 1;
}

bool CZuOSDText::NeedsScrolling() const {
    if (IsHidden() || m_strText.IsEmpty() || !(m_dwStyle & kOsdTextMarquee)) return false;
    const int room = m_rcSize.Width() - ((m_dwStyle & kOsdTextInsetFrame) ? 4 : 0);
    return m_nTextWidth > room;
}

bool CZuOSDText::WrapText(CamString& text, int width) {
    if (text.Length() < 2) return true;
    OwnerDC dc(m_hOwner);
    if (!dc.get()) return false;
    SelectedFont font(dc.get(), m_hFont);
    auto measure = [&](int from, int to, int& cx) {
        ce::SIZE size;
        if (!Extent(dc.get(), text.CStr() + from, to - from + 1, size)) return false;
        cx = size.cx;
        return true;
    };
    // The first character is not measured.
    int start = 1, pos = 1;
    for (;;) {
        const int last = text.Length() - 1;
        int end = text.Find(u'\\', pos);
        if (end < 0) end = last;
        int cx = 0;
        if (!measure(start, end, cx)) return false;
        if (cx <= width) {
            if (end == last) return true;
            pos = end + 1;
            continue;
        }
        // Too wide: the longest piece that ends at a space or backslash and fits, else one
        // character, so that every round moves on.
        int at = start;
        for (int j = end - 1; j > start; --j) {
            if (text.CharAt(j) != u' ' && text.CharAt(j) != u'\\') continue;
            if (!measure(start, j, cx)) return false;
            if (cx < width) {
                at = j;
                break;
            }
        }
        if (text.CharAt(at) == u'\\') text.Insert(++at, u' ');
        if (end == last) return true;
        start = pos = at + 1;
    }
}

int CZuOSDText::Command(int command, int a, std::intptr_t b) {
    switch (command) {
        case 1:
            if (IsHidden()) return 0;
            if (m_bDisabled) {
                ce::MessageBeep(0xFFFFFFFF);
                return 0;
            }
            if (!(m_dwStyle & kOsdStyleSendOnPress) || !m_hOwner) return 0;
            Command(8, 0, 0);
            ce::SendMessage(m_hOwner, ce::WM_COMMAND, static_cast<ce::WPARAM>(m_nId),
                            reinterpret_cast<ce::LPARAM>(m_hOwner));
            return 1;
        case 2:
            m_strText = reinterpret_cast<const ce::WCHAR*>(b);
            Redraw();
            return 1;
        case kOsdCmdEnable:
        case kOsdCmdIsEnabled:
            return EnableCommand(command, a);
        case 5:
            if (!(m_dwStyle & kOsdTextCheckBox)) return 0;
            m_nChecked = a != 0 ? 1 : 0;
            Redraw();
            return 1;
        case 6:
            return static_cast<int>(m_nChecked);
        case 8:
            return (m_dwStyle & kOsdStyleSendOnPress) ? 1 : 0;
        case 18:
            return m_strText.Length();
        case 20:
            m_crBackground = static_cast<ce::COLORREF>(a);
            InvalidateOnly();
            return 1;
        case 25:
            m_crFrame = static_cast<ce::COLORREF>(a);
            InvalidateOnly();
            return 1;
        case 28:
            m_crText = static_cast<ce::COLORREF>(a);
            return 1;
        case 31:
            if (m_bMarquee || !MeasureText() || !NeedsScrolling()) return 0;
            m_nMarqueeOffset = 0;
            ce::SetTimer(m_hOwner, static_cast<ce::UINT_PTR>(a), static_cast<ce::UINT>(b), nullptr);
            m_bMarquee = 1;
            return 1;
        case 32:
            if (m_bMarquee) {
                ce::KillTimer(m_hOwner, static_cast<ce::UINT_PTR>(a));
                m_bMarquee = 0;
            }
            return 1;
        case 33: {
            if (!m_bMarquee || !m_hOwner) return 0;
            m_nMarqueeDirection = b == 1 ? 1 : 0;
            if (a == 0) {
                m_nMarqueeOffset = 0;
            } else {
                const int step = a == 1 ? 1 : a == 3 ? 5 : 3;
                m_nMarqueeOffset += m_nMarqueeDirection == 1 ? step : -step;
            }
            Redraw();
            return 1;
        }
        case 34: {
            auto* text = reinterpret_cast<CamString*>(b);
            return text && WrapText(*text, a) ? 1 : 0;
        }
        case 43:
            Resize(a, static_cast<int>(b));
            return 0;
        case 44:
            RestoreSize();
            return 0;
        case 47:
            if (a >= 0) m_nFrameThickness = a;
            return 0;
        case 50:
            m_crKey = static_cast<ce::COLORREF>(a);
            return 0;
        case 51:
            m_crKey = m_crSavedKey;
            return 0;
        default:
            return CZuOSDObject::Command(command, a, b);
    }
}
