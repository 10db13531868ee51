/*
 * Places an on-screen control, answers its common commands and composes its picture onto a target
 * DC. Position comes from one of three variant slots and size from the size rectangle, swapped for
 * a quarter turn. GetBlock widens that place for repeated controls and option lists, and
 * PaintToTarget runs the draw: clip test, then a direct or straight paint, otherwise key fill,
 * Paint, optional RotateBlit and a transparent copy. Orientation turns the control's content,
 * while the separate rotation converts between layout and window coordinates. InitCommon has to
 * run first, because the placement and the key used by a draw come from the fields it sets.
 */
#include "display/osd_object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/window.h"

namespace {

bool Meets(const CamRect& a, const CamRect& b) {
    CamRect both;
    return both.Intersect(a, b);
}

// Orientations 1 and 3 are the quarter turns, where width and height trade places. Any other value
// counts as unturned.
bool Turned(ce::DWORD orientation) { return orientation == 1 || orientation == 3; }

// A DC on a scratch image; empty when none can be made.
class ScratchDC {
public:
    ScratchDC(ce::HDC compatible, ce::HBITMAP bitmap) : dc_(ce::CreateCompatibleDC(compatible)) {
        if (!dc_) return;
        old_ = ce::SelectObject(dc_, bitmap);
        // When the bitmap cannot be selected the DC is dropped at once, so a null get() covers
        // both ways of failing and the destructor has nothing left to undo.
        if (!old_) {
            ce::DeleteDC(dc_);
            dc_ = nullptr;
        }
    }
    ~ScratchDC() {
        if (!dc_) return;
        // The old bitmap goes back before the DC is deleted, which leaves the scratch bitmap free
        // to be selected into the next DC. The bitmap itself belongs to the caller and is not
        // deleted here.
        ce::SelectObject(dc_, old_);
        ce::DeleteDC(dc_);
    }
    // A copy would delete the same DC a second time.
    ScratchDC(const ScratchDC&) = delete;
    ScratchDC& operator=(const ScratchDC&) = delete;
    ce::HDC get() const { return dc_; }

private:
    ce::HDC dc_;
    ce::HGDIOBJ old_ = nullptr;
};

struct ScratchShape {
    int rowLength = 0;  // pixels from one row to the next
    int rows = 0;
    int bitsPerPixel = 0;
    ce::DWORD compression = 0;
    ce::DWORD masks[3] = {0, 0, 0};
};

bool ReadShape(ce::HBITMAP bitmap, ScratchShape& shape) {
    // Zeroed first because GetObject fills just the leading BITMAP part for a bitmap that is not a
    // DIB section. Compression and masks then read as 0.
    ce::DIBSECTION section{};
    if (!bitmap || ce::GetObject(bitmap, sizeof section, &section) == 0) return false;
    const int bits = section.dsBm.bmBitsPixel;
    if (bits != 16 && bits != 24 && bits != 32) return false;
    shape.bitsPerPixel = bits;
    // Pixels per row including padding, not the visible width: 480 bytes at 16 bits give 480 * 8 /
    // 16 = 240.
    shape.rowLength = static_cast<int>(section.dsBm.bmWidthBytes) * 8 / bits;
    shape.rows = static_cast<int>(section.dsBm.bmHeight);
    shape.compression = section.dsBmih.biCompression;
    std::copy(std::begin(section.dsBitfields), std::end(section.dsBitfields), shape.masks);
    // A row padded to a length no whole pixel reaches cannot be walked by pixels.
    return shape.rowLength * bits == static_cast<int>(section.dsBm.bmWidthBytes) * 8;
}

// Whether dc draws on a section of the scratch's own 16-bit format, so that a pixel keyed
// through the scratch lands unchanged.
bool DrawsInFormatOf(ce::HDC dc, const ScratchShape& scratch) {
    if (scratch.bitsPerPixel != 16) return false;
    ce::DIBSECTION section{};
    const ce::HGDIOBJ bitmap = ce::GetCurrentObject(dc, ce::OBJ_BITMAP);
    // The full DIBSECTION size comes back only for a DIB section. A plain bitmap reports less and
    // is refused, since its masks would be unknown.
    if (!bitmap || ce::GetObject(bitmap, sizeof section, &section) != static_cast<int>(sizeof section)) return false;
    // Depth alone is not enough: 16-bit pixels may be split 5-5-5 or 5-6-5, and the same value
    // would then show another colour. Compression and the three masks must agree as well.
    return section.dsBm.bmBitsPixel == 16 && section.dsBmih.biCompression == scratch.compression &&
           std::equal(std::begin(scratch.masks), std::end(scratch.masks), std::begin(section.dsBitfields));
}

}  // namespace

bool CZuOSDObject::IsInteractive() const {
    // The whole-word tests mean that an added bit changes the answer: 0x10 is interactive and
    // 0x2010 is not, while 0x2020 still is through its 0x20 bit.
    return m_dwStyle == 16 || (m_dwStyle & 32) != 0 || m_dwStyle == 128 || m_dwStyle == 0x80000000u;
}

bool CZuOSDObject::OnLButtonDown(ce::DWORD, int, int) { return false; }
bool CZuOSDObject::OnMouseMove(ce::DWORD, int, int) { return false; }
bool CZuOSDObject::OnLButtonUp(ce::DWORD, int, int) { return false; }
// Succeeds without drawing, so for a subclass that does not override it the scratch holds nothing
// but key colour and the keyed copy leaves the target as it was.
bool CZuOSDObject::Paint(ce::HDC, int, int) { return true; }

void CZuOSDObject::InitCommon(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& record) {
    m_hOwner = owner;
    m_rcSize = size;
    m_nId = record.id;
    m_dwStyle = record.style;
    // Live and saved values start out equal, so restoring the positions or the size before
    // anything was changed gives back the record's values.
    m_crKey = m_crSavedKey = record.key;
    m_nWidth = m_nSavedWidth = record.width;
    m_nHeight = m_nSavedHeight = record.height;
    m_ptPos[0] = m_ptSaved[0] = CamPoint(record.x0, record.y0);
    m_ptPos[1] = m_ptSaved[1] = CamPoint(record.x1, record.y1);
    m_ptPos[2] = m_ptSaved[2] = CamPoint(record.x2, record.y2);
    m_bHidden = record.visible == 0 ? 1 : 0;
}

void CZuOSDObject::GetPlacement(ce::DWORD orientation, ce::DWORD variant, const CamRect& size, int& x, int& y,
                                int& w, int& h) const {
    const CamPoint& position = m_ptPos[VariantIndex(variant)];
    x = position.x;
    y = position.y;
    w = size.Width();
    h = size.Height();
    // Only the size turns; the position is already stored per variant. A 40 x 10 control in
    // orientation 1 is placed 10 wide and 40 high from the same x, y.
    if (Turned(orientation)) std::swap(w, h);
}

CamRect CZuOSDObject::PlacedRect() const {
    int x, y, w, h;
    GetPlacement(m_nOrientation, m_nVariant, m_rcSize, x, y, w, h);
    return CamRect(x, y, x + w, y + h);
}

void CZuOSDObject::RotateRect(CamRect& rect) const {
    // A copy is needed because each new edge is built from an old one. With screen width 320 and
    // rotation 3, (10, 20, 50, 30) becomes (20, 270, 30, 310). A rotation other than 1 or 3 leaves
    // the rectangle alone.
    const CamRect in = rect;
    if (m_nRotation == 3) {
        rect = CamRect(in.top, m_nScreenWidth - in.right, in.bottom, m_nScreenWidth - in.left);
    } else if (m_nRotation == 1) {
        rect = CamRect(m_nScreenHeight - in.bottom, in.left, m_nScreenHeight - in.top, in.right);
    }
}

CamPoint CZuOSDObject::LayoutPointFromWindow(const ce::POINT& point) const {
    // With screen width 320, window point (20, 310) gives (320 - 310, 20) = (10, 20), undoing the
    // example in RotateRect.
    if (m_nRotation == 3) return CamPoint(m_nScreenWidth - point.y, point.x);
    if (m_nRotation == 1) return CamPoint(point.y, m_nScreenHeight - point.x);
    return CamPoint(point.x, point.y);
}

void CZuOSDObject::LayoutRectFromWindow(CamRect& rect) const {
    const CamRect in = rect;
    if (m_nRotation == 3) {
        // Subtracting from the screen size reverses the order of two edges, so bottom supplies the
        // new left and top the new right. That keeps left below right: (20, 270, 30, 310) goes
        // back to (10, 20, 50, 30) at width 320.
        rect = CamRect(m_nScreenWidth - in.bottom, in.left, m_nScreenWidth - in.top, in.right);
    } else if (m_nRotation == 1) {
        rect = CamRect(in.top, m_nScreenHeight - in.right, in.bottom, m_nScreenHeight - in.left);
    }
}

void CZuOSDObject::InvalidatePlaced(const CamRect& placed, bool update) const {
    if (!m_hOwner) return;
    CamRect rect = placed;
    RotateRect(rect);
    ce::InvalidateRect(m_hOwner, &rect, ce::FALSE);
    // UpdateWindow has the window painted before it returns, so callers must change their fields
    // first for the paint to show the new state.
    if (update) ce::UpdateWindow(m_hOwner);
}

void CZuOSDObject::RedrawAs(ce::DWORD orientation, ce::DWORD variant) const {
    int x, y, w, h;
    GetPlacement(orientation, variant, m_rcSize, x, y, w, h);
    InvalidatePlaced(CamRect(x, y, x + w, y + h), true);
}

CamPoint& CZuOSDObject::CurrentPosition() { return m_ptPos[VariantIndex(m_nVariant)]; }

// The same shift means a different direction in each variant's frame. With a = 10, b = 4 and sign
// 1, slot 0 moves by (-4, +10), slot 2 by (+10, +4) and slot 1 by (+4, -10). Sign -1 takes exactly
// that back.
void CZuOSDObject::ShiftBy(int a, int b, int sign) {
    m_ptPos[0].x -= sign * b;
    m_ptPos[0].y += sign * a;
    m_ptPos[2].x += sign * a;
    m_ptPos[2].y += sign * b;
    m_ptPos[1].x += sign * b;
    m_ptPos[1].y -= sign * a;
}

int CZuOSDObject::Command(int command, int a, std::intptr_t b) {
    const int bx = static_cast<int>(b);
    // Keeps one earlier position per slot, overwritten by the next move of that slot. It draws
    // nothing, so each case decides on its own redraw.
    auto move = [&](int index) {
        m_ptSaved[index] = m_ptPos[index];
        m_ptPos[index] = CamPoint(a, bx);
    };
    switch (command) {
        case kOsdCmdShow: {
            const ce::BYTE hidden = a == 0 ? 1 : 0;
            // Redraws only on a real change, so showing a visible control again costs no paint.
            if (hidden != m_bHidden) {
                m_bHidden = hidden;
                Redraw();
            }
            return 1;
        }
        case kOsdCmdIsShown:
            return m_bHidden ? 0 : 1;
        case kOsdCmdMoveVariant0:
            // Returning early also protects the saved position, which a repeated move would
            // overwrite with the live one.
            if (m_ptPos[0] == CamPoint(a, bx)) return 1;
            move(0);
            // The new place is invalidated only in the orientation that this slot is drawn for
            // here: 0 for slot 0, and 3 for slot 1 below. Slot 2 redraws in whatever orientation
            // is current.
            if (m_nOrientation == 0) RedrawAs(0, 0);
            return 1;
        case kOsdCmdMoveVariant1:
            move(1);
            if (m_nOrientation == 3) RedrawAs(3, 1);
            return 1;
        case kOsdCmdMoveVariant2:
            move(2);
            RedrawAs(m_nOrientation, 2);
            return 1;
        case kOsdCmdRestorePositions:
            for (int i = 0; i < 3; ++i) m_ptPos[i] = m_ptSaved[i];
            Redraw();
            return 1;
        case kOsdCmdShift:
            ShiftBy(a, bx, 1);
            // Remembered for the unshift command, which subtracts the same pair and then zeroes
            // it, so a second unshift finds nothing to do.
            m_nShiftA = a;
            m_nShiftB = bx;
            Redraw();
            return 1;
        case kOsdCmdUnshift:
            if (m_nShiftA == 0 && m_nShiftB == 0) return 1;
            ShiftBy(m_nShiftA, m_nShiftB, -1);
            m_nShiftA = m_nShiftB = 0;
            Redraw();
            return 1;
        case kOsdCmdGetX:
            return CurrentPosition().x;
        case kOsdCmdGetY:
            return CurrentPosition().y;
        case kOsdCmdSetPosition: {
            const int index = VariantIndex(m_nVariant);
            // Changes the current variant's slot without invalidating anything; the new place
            // shows at the next draw.
            move(index);
            return 1;
        }
        case kOsdCmdGetWidth:
            return m_nWidth;
        case kOsdCmdGetHeight:
            return m_nHeight;
        default:
            return 0;
    }
}

// Any command other than enable is answered as the query, so a caller must pass on just those two
// numbers.
int CZuOSDObject::EnableCommand(int command, int a) {
    if (command == kOsdCmdEnable) {
        m_bDisabled = a == 0 ? 1 : 0;
        return 1;
    }
    return m_bDisabled ? 0 : 1;
}

// --- geometry of a draw ---

CamRect CZuOSDObject::PlacedRectOf(const CamRect& u, const Block& block) const {
    const int w = u.Width(), h = u.Height();
    if (m_nOrientation == 1) {
        return CamRect(block.height - u.bottom, u.left, block.height - u.bottom + h, u.left + w);
    }
    if (m_nOrientation == 3) {
        return CamRect(u.top, block.width - u.right, u.top + h, block.width - u.right + w);
    }
    return u;
}

// Here w and h are the placed sizes, so they swap roles in the result. For orientation 3 and a 100
// x 20 block, (0, 70, 20, 100) returns to (0, 0, 30, 20).
CamRect CZuOSDObject::UnturnedRect(const CamRect& p, const Block& block) const {
    const int w = p.Width(), h = p.Height();
    if (m_nOrientation == 1) {
        return CamRect(p.top, block.height - p.right, p.top + h, block.height - p.right + w);
    }
    if (m_nOrientation == 3) {
        return CamRect(block.width - p.bottom, p.left, block.width - p.bottom + h, p.left + w);
    }
    return p;
}

CZuOSDObject::Block CZuOSDObject::GetBlock(int count, int direction) const {
    const CamRect own = PlacedRect();
    const int w = own.Width(), h = own.Height();
    const bool turned = Turned(m_nOrientation);
    // The placed rectangle is already turned, so its sides are swapped back to give the size that
    // Paint works in.
    auto unturnedSize = [&](Block& block) {
        block.width = turned ? block.placed.Height() : block.placed.Width();
        block.height = turned ? block.placed.Width() : block.placed.Height();
    };
    // The plain case: the control's own place and size. It also stands when count is 0 or less, or
    // when the direction does not suit the style.
    Block block{own, m_nWidth, m_nHeight};
    if ((m_dwStyle & kOsdStyleRepeat) && count > 0 && direction >= 0 && direction <= 3) {
        // n tiles from the control's own place on: 0 up, 1 down, 2 left, 3 right.
        const int more = count - 1;
        switch (direction) {
            case 0:
                block.placed.top -= h * more;
                break;
            case 1:
                block.placed.bottom += h * more;
                break;
            case 2:
                block.placed.left -= w * more;
                break;
            default:
                block.placed.right += w * more;
                break;
        }
        unturnedSize(block);
    } else if ((m_dwStyle & kOsdStyleOptionList) && count > 0 && direction != 0) {
        // The head and the entries beside it, unturned; the head stays on the control's place.
        block.width = m_nWidth + 5 + count * (m_nWidth + 1);
        block.height = m_nHeight;
        // Finds where the head falls inside the turned block, then puts the block's corner that
        // far before the control's place. For that 168 x 20 block in orientation 3 the head sits
        // at (0, 128, 20, 168), so the block starts 128 above the control and the list grows
        // upwards.
        const CamRect head = PlacedRectOf(CamRect(0, 0, m_nWidth, m_nHeight), block);
        const int pw = turned ? block.height : block.width, ph = turned ? block.width : block.height;
        block.placed = CamRect(own.left - head.left, own.top - head.top, own.left - head.left + pw,
                               own.top - head.top + ph);
    }
    return block;
}

CamRect CZuOSDObject::TileRect(int k, const Block& block, int direction) const {
    const CamRect own = PlacedRect();
    CamRect tile = own;
    const int w = own.Width(), h = own.Height();
    switch (direction) {
        case 0:
            tile.Offset(0, -h * k);
            break;
        case 1:
            tile.Offset(0, h * k);
            break;
        case 2:
            tile.Offset(-w * k, 0);
            break;
        default:
            tile.Offset(w * k, 0);
            break;
    }
    // From layout coordinates to offsets in the block, which is what UnturnedRect expects. With
    // own place (50, 100, 60, 120), direction 0 and three tiles, the block starts at (50, 60):
    // unturned, tile 0 is (0, 40, 10, 60) and tile 2 is (0, 0, 10, 20). The block must come from
    // the same direction and a count above k.
    tile.Offset(-block.placed.left, -block.placed.top);
    return UnturnedRect(tile, block);
}

// --- the drawing path ---

namespace {

using Lanes16 = std::uint16_t __attribute__((vector_size(16)));

// Eight rows of eight 16-bit pixels become eight columns: three rounds of interleaving, which
// any target's vector unit (or plain code where there is none) does without a pixel loop.
void Transpose(Lanes16 (&rows)[8]) {
    // Shuffle indices 0 to 7 pick from the first vector and 8 to 15 from the second. With rows a
    // to h, pairs[0] starts a0 b0 a1 b1, quads[0] is a0 b0 c0 d0 a1 b1 c1 d1, and rows[0] ends as
    // a0 to h0. Changing one index list breaks the rounds after it.
    Lanes16 pairs[8], quads[8];
    for (int i = 0; i < 8; i += 2) {
        pairs[i] = __builtin_shufflevector(rows[i], rows[i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        pairs[i + 1] = __builtin_shufflevector(rows[i], rows[i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        quads[i] = __builtin_shufflevector(pairs[i], pairs[i + 2], 0, 1, 8, 9, 2, 3, 10, 11);
        quads[i + 1] = __builtin_shufflevector(pairs[i], pairs[i + 2], 4, 5, 12, 13, 6, 7, 14, 15);
        quads[i + 2] = __builtin_shufflevector(pairs[i + 1], pairs[i + 3], 0, 1, 8, 9, 2, 3, 10, 11);
        quads[i + 3] = __builtin_shufflevector(pairs[i + 1], pairs[i + 3], 4, 5, 12, 13, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        rows[2 * i] = __builtin_shufflevector(quads[i], quads[4 + i], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[2 * i + 1] = __builtin_shufflevector(quads[i], quads[4 + i], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

using Lanes8 = std::uint8_t __attribute__((vector_size(16)));

// Sixteen rows of sixteen 8-bit pixels become sixteen columns: four rounds of interleaving,
// bytes, pairs, quads and eights, each pairing rows a round's width apart.
void Transpose(Lanes8 (&rows)[16]) {
    // The rounds write to next and rows in turn, each reading only what the one before wrote. Four
    // rounds, an even number, leave the result in rows without a final copy.
    Lanes8 next[16];
    for (int g = 0; g < 16; g += 2) {
        next[g] = __builtin_shufflevector(rows[g], rows[g + 1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        next[g + 1] =
            __builtin_shufflevector(rows[g], rows[g + 1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    for (int g = 0; g < 16; g += 4) {
        for (int k = 0; k < 2; ++k) {
            rows[g + 2 * k] = __builtin_shufflevector(next[g + k], next[g + k + 2], 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20,
                                                      21, 6, 7, 22, 23);
            rows[g + 2 * k + 1] = __builtin_shufflevector(next[g + k], next[g + k + 2], 8, 9, 24, 25, 10, 11, 26, 27, 12,
                                                          13, 28, 29, 14, 15, 30, 31);
        }
    }
    for (int g = 0; g < 16; g += 8) {
        for (int k = 0; k < 4; ++k) {
            next[g + 2 * k] = __builtin_shufflevector(rows[g + k], rows[g + k + 4], 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6,
                                                      7, 20, 21, 22, 23);
            next[g + 2 * k + 1] = __builtin_shufflevector(rows[g + k], rows[g + k + 4], 8, 9, 10, 11, 24, 25, 26, 27,
                                                          12, 13, 14, 15, 28, 29, 30, 31);
        }
    }
    for (int k = 0; k < 8; ++k) {
        rows[2 * k] = __builtin_shufflevector(next[k], next[k + 8], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22,
                                              23);
        rows[2 * k + 1] = __builtin_shufflevector(next[k], next[k + 8], 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27,
                                                  28, 29, 30, 31);
    }
}

// The blocks of a quarter turn of w x h pixels of Lanes' depth, n x n at a time, read and
// written a row at a time; what is left over, source rows [h - hn, h) below or columns past wn,
// is the caller's.
template <class Lanes>
void TurnBlocks(const unsigned char* from, unsigned char* to, ce::DWORD orientation, std::size_t fromRow,
                std::size_t toRow, int w, int h) {
    constexpr int n = sizeof(Lanes) / sizeof(Lanes{}[0]);
    constexpr std::size_t bytes = sizeof(Lanes) / n;
    // Rounded down to whole blocks: with n = 8, a width of 19 gives 16 and a height of 5 gives 0,
    // in which case no block is turned.
    const int wn = w / n * n, hn = h / n * n;
    // t counts destination columns, which walk the source rows up (1) or down (3); the block's
    // source columns c land on destination rows down (1) or up (3).
    const std::ptrdiff_t readStep = orientation == 1 ? -static_cast<std::ptrdiff_t>(fromRow)
                                                     : static_cast<std::ptrdiff_t>(fromRow);
    const std::ptrdiff_t writeStep = orientation == 1 ? static_cast<std::ptrdiff_t>(toRow)
                                                      : -static_cast<std::ptrdiff_t>(toRow);
    for (int c = 0; c < wn; c += n) {
        // Clockwise, destination column 0 comes from the bottom source row, so reading starts at
        // row h - 1. With h = 20 and n = 8 the blocks take rows 19 to 12 and 11 to 4, leaving rows
        // 0 to 3 to the caller.
        const unsigned char* read = from + (orientation == 1 ? h - 1 : 0) * fromRow + static_cast<std::size_t>(c) * bytes;
        unsigned char* write = to + (orientation == 1 ? c : w - 1 - c) * toRow;
        for (int t = 0; t < hn; t += n, read += n * readStep, write += sizeof(Lanes)) {
            Lanes block[n];
            // Copied with memcpy because a row of pixels need not start on the 16-byte boundary
            // that a direct vector load would assume.
            for (int i = 0; i < n; ++i) std::memcpy(&block[i], read + i * readStep, sizeof block[i]);
            Transpose(block);
            for (int j = 0; j < n; ++j) std::memcpy(write + j * writeStep, &block[j], sizeof block[j]);
        }
    }
}

}  // namespace

// The two images must not overlap. The destination needs at least w rows, and h must not exceed
// sourceRows, the length of its rows in pixels.
void CZuOSDObject::RotateBlit(const void* source, void* destination, ce::DWORD orientation, int sourceRowLength,
                              int sourceRows, int bitsPerPixel, int w, int h) {
    const int bytes = bitsPerPixel / 8;
    const auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(destination);
    const std::size_t fromRow = static_cast<std::size_t>(sourceRowLength) * bytes;
    const std::size_t toRow = static_cast<std::size_t>(sourceRows) * bytes;
    // For a 4 x 3 block, source pixel (row 0, column 0) goes to row 0, column 2, the top right, in
    // orientation 1, and to row 3, column 0, the bottom left, in orientation 3.
    auto turn = [&](int r, int c) {
        const unsigned char* pixel = from + r * fromRow + static_cast<std::size_t>(c) * bytes;
        const int dc = orientation == 1 ? h - 1 - r : r;
        const int dr = orientation == 1 ? c : w - 1 - c;
        std::memcpy(to + dr * toRow + static_cast<std::size_t>(dc) * bytes, pixel, bytes);
    };
    if (bytes != 1 && bytes != 2) {
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) turn(r, c);
        }
        return;
    }
    // The drawing path's own depth and the pictures': blocks of 8 x 8 or 16 x 16; the source
    // rows and columns left over go pixel by pixel.
    const int n = bytes == 2 ? 8 : 16;
    if (bytes == 2) {
        TurnBlocks<Lanes16>(from, to, orientation, fromRow, toRow, w, h);
    } else {
        TurnBlocks<Lanes8>(from, to, orientation, fromRow, toRow, w, h);
    }
    const int wn = w / n * n, hn = h / n * n;
    // The clockwise blocks start from the bottom, so their left-over rows are at the top. With w =
    // 19, h = 20 and n = 8, rows 0 to 3 are turned whole and rows 4 to 19 only in columns 16 to
    // 18.
    const int firstBlockRow = orientation == 1 ? h - hn : 0;  // source rows [first, first + hn)
    for (int r = 0; r < h; ++r) {
        const bool blocked = r >= firstBlockRow && r < firstBlockRow + hn;
        for (int c = blocked ? wn : 0; c < w; ++c) turn(r, c);
    }
}

// False means that a scratch image does not fit or that Paint failed. True also covers a control
// outside the clip, an empty block and a DC that could not be made, where nothing is drawn.
bool CZuOSDObject::PaintToTarget(CZuOSDDrawContext& context, int count, int direction) {
    ScratchShape shape;
    if (!ReadShape(context.hScratch, shape) || !context.pScratchBits) return false;
    const Block block = GetBlock(count, direction);
    const CamRect& dest = block.placed;

    ce::HDC target = context.hdcTarget;
    bool joined = false;
    // No clip rectangle means that everything is to be drawn.
    const bool meetsClip = !context.pClip || Meets(dest, *context.pClip);
    if (m_bOnOverlay && context.hdcOverlay) {
        target = context.hdcOverlay;
        // An overlay control inside the clip adds its place to the dirty area. One outside the
        // clip is still drawn when it overlaps that area, so the order in which controls are drawn
        // matters. The union reads a copy because the same rectangle receives the result.
        if (meetsClip) context.rcOverlayDirty.Union(CamRect(context.rcOverlayDirty), dest);
        joined = Meets(dest, context.rcOverlayDirty);
    }
    if (!meetsClip && !joined) return true;

    if (m_dwStyle & kOsdStyleDirect) {
        // Neither dest nor the count and direction are handed on, so a control of this style has
        // to find its place on the target itself.
        Paint(target, 0, 0);
        return true;
    }

    // A block larger than the scratch image is cut to it.
    const int bw = std::min(block.width, shape.rowLength);
    const int bh = std::min(block.height, shape.rows);
    if (bw <= 0 || bh <= 0) return true;
    // The turned block is bh wide and bw high in rows as long as the scratch has rows.
    const bool turnedBlock = Turned(m_nOrientation);
    ScratchShape turnedShape;
    const bool turnedRead = turnedBlock && ReadShape(context.hTurned, turnedShape) && context.pTurnedBits;
    // RotateBlit writes rows of shape.rows pixels, so the turned image must have exactly that row
    // length, or each row would start at the wrong pixel. It also needs bw rows, as the turned
    // block is bw high.
    const bool turnedHolds = turnedRead && turnedShape.rowLength == shape.rows &&
                             turnedShape.bitsPerPixel == shape.bitsPerPixel && turnedShape.rows >= bw;
    // A turned block drawn straight needs the turned scratch the copy would have used, of the
    // scratch's own format, so that its pixels land unchanged too.
    const bool turnedFits = turnedHolds && turnedShape.compression == shape.compression &&
                            std::equal(std::begin(shape.masks), std::end(shape.masks), std::begin(turnedShape.masks));
    // Tried before any DC is made. PaintStraight leaves the target untouched when it returns
    // false, so the keyed path below can still draw the whole block.
    if ((!turnedBlock || turnedFits) && DrawsInFormatOf(target, shape) &&
        PaintStraight(target, dest.left, dest.top, bw, bh)) {
        return true;
    }
    ScratchDC scratch(target, context.hScratch);
    if (!scratch.get()) return true;
    // Of a block whose rows are alike only the first is keyed, turned and copied, stretched over
    // the others.
    const int rows = RowsAlike(bh) ? 1 : bh;
    // Must come before Paint: it wipes what the scratch held, and pixels that Paint leaves alone
    // keep the key, which the transparent copy skips.
    CamFillRect(scratch.get(), CamRect(0, 0, bw, rows), m_crKey);
    // Other styles get direction 0, whatever the caller passed; the count goes through unchanged.
    const bool repeated = (m_dwStyle & (kOsdStyleRepeat | kOsdStyleOptionList)) != 0;
    if (!Paint(scratch.get(), count, repeated ? direction : 0)) return false;

    if (!turnedBlock) {
        ce::TransparentImage(target, dest.left, dest.top, bw, bh, scratch.get(), 0, 0, bw, rows, m_crKey);
        return true;
    }
    // Without a readable turned image the block is left undrawn yet reported as done. A readable
    // one of the wrong shape is reported as a failure.
    if (!turnedRead) return true;
    if (!turnedHolds) return false;
    ScratchDC turned(target, context.hTurned);
    if (!turned.get()) return true;
    // Works on the pixel memory of both scratch images, not through their DCs; the turned DC
    // serves only as the source of the copy that follows.
    RotateBlit(context.pScratchBits, context.pTurnedBits, m_nOrientation, shape.rowLength, shape.rows,
               shape.bitsPerPixel, bw, rows);
    // Width and height are swapped against the unturned copy. A single painted row has become a
    // single column here, so the stretch now runs sideways, from rows to bh pixels.
    ce::TransparentImage(target, dest.left, dest.top, bh, bw, turned.get(), 0, 0, rows, bw, m_crKey);
    return true;
}
