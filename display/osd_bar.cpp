/*
 * Fills one rectangle with a solid colour or a left-to-right blend. Draw settles m_rcFill before
 * it calls PaintToTarget, because Paint and RowsAlike read that rectangle instead of working out
 * their own. Command changes colours, length and size between draws; Draw only compares the length
 * with zero, and the painted extent comes from m_rcFill.
 */
#include "display/osd_bar.h"

#include <algorithm>

namespace {

ce::TRIVERTEX Vertex(ce::LONG x, ce::LONG y, ce::COLORREF colour) {
    // Gradient channels are 16 bits wide, so each 8-bit channel moves to the high byte: 0x66
    // becomes 0x6600.
    return {x,
            y,
            static_cast<ce::COLOR16>(ce::GetRValue(colour) << 8),
            static_cast<ce::COLOR16>(ce::GetGValue(colour) << 8),
            static_cast<ce::COLOR16>(ce::GetBValue(colour) << 8),
            0};
}

}  // namespace

bool CZuOSDBar::Init(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& common,
                     const CZuOSDBarRecord& bar, CZuOSDControlHost* manager) {
    if (!manager) return false;
    m_nLength = bar.length;
    // Both ends start alike, so a gradient looks flat until command 7 gives them different
    // colours.
    m_crFirst = m_crSecond = bar.colour;
    InitCommon(owner, size, common);
    InitRest(common, manager);
    return true;
}

bool CZuOSDBar::Draw(CZuOSDDrawContext& context) {
    if (IsHidden()) return true;
    if (m_nLength == 0 && !m_bDrawAtZero) return true;
    // Straight into the target the bar fills its place; in the scratch image, the unturned
    // corner that the drawing path copies to its place.
    m_rcFill = (m_dwStyle & kOsdStyleDirect) ? PlacedRect() : CamRect(0, 0, m_nWidth, m_nHeight);
    return PaintToTarget(context, 0, -1);
}

bool CZuOSDBar::Paint(ce::HDC dc, int, int) {
    if (m_dwStyle & kOsdBarSolid) {
        CamFillRect(dc, m_rcFill, m_crFirst);
    } else if (m_dwStyle & kOsdBarGradient) {
        // With both ends equal to the key the blend is skipped and the target keeps its pixels.
        if (m_crFirst == m_crKey && m_crSecond == m_crKey) return true;
        const ce::TRIVERTEX vertices[2] = {Vertex(m_rcFill.left, m_rcFill.top, m_crFirst),
                                           Vertex(m_rcFill.right, m_rcFill.bottom, m_crSecond)};
        const ce::GRADIENT_RECT mesh{0, 1};
        ce::GradientFill(dc, vertices, 2, &mesh, 1, ce::GRADIENT_FILL_RECT_H);
    }
    return true;
}

// The answer holds for the rectangle of the latest Draw: with 20 rows, a fill from 0 to 24 passes
// and one from 2 to 24 does not.
bool CZuOSDBar::RowsAlike(int rows) const {
    return (m_dwStyle & (kOsdStyleDirect | kOsdStyleRepeat | kOsdStyleOptionList)) == 0 && m_rcFill.top <= 0 &&
           m_rcFill.bottom >= rows;
}

int CZuOSDBar::Command(int command, int a, std::intptr_t b) {
    switch (command) {
        case 7:
            m_crFirst = static_cast<ce::COLORREF>(a);
            m_crSecond = static_cast<ce::COLORREF>(b);
            InvalidatePlaced(PlacedRect(), false);
            return 1;
        case 11:
            m_nLength = std::min(static_cast<int>(b), m_rcSize.Width());
            Redraw();
            return 1;
        case 12:
            return m_nLength;
        case 30:
            m_bDrawAtZero = a != 0 ? 1 : 0;
            return 1;
        case 43:
            Resize(a, static_cast<int>(b));
            return 0;
        case 44:
            RestoreSize();
            return 0;
        default:
            return CZuOSDObject::Command(command, a, b);
    }
}
