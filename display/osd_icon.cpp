/*
 * Draws one frame of a horizontal picture strip and turns stylus input into WM_COMMAND messages
 * for the owner window. Paint and PaintStraight both end in DrawBits, which maps 8-bit pixels
 * through a colour-swapped copy of the picture's palette; PaintStraight declines whenever drawing
 * directly could differ from going through the scratch image. For buttons the strip's second half
 * holds the pressed frames: a press adds half the frame count and Release takes it off again.
 * Presses run through Command 1 and releases through Command 8, which decide by style what is
 * redrawn and sent. The list count and open flag serve repeat icons as tile count and direction.
 */
#include "display/osd_icon.h"

#include <algorithm>
#include <cstring>

#include "foundation/cam_dib_section.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/window.h"

namespace {

constexpr ce::COLORREF kNone = 0xFFFFFFFF;
// Where a hold button hidden while held is released: no release code goes out for it.
constexpr int kForcedRelease = -100;

// The index is not checked here, so callers keep it within the palette block's 256 entries.
ce::COLORREF EntryColour(const CamPaletteBlock& palette, int index) {
    const ce::PALETTEENTRY& e = palette.palPalEntry[index];
    return ce::RGB(e.peRed, e.peGreen, e.peBlue);
}

// A transparent index outside 0 to 255, such as -1, means the picture has no transparent entry.
bool Keyed(int transparent) { return transparent >= 0 && transparent <= 255; }

// The picture's colours with the colour to replace swapped, as a frame is drawn through them.
CamPaletteBlock FrameColours(const CamDibBitmap& picture, ce::COLORREF replace, ce::COLORREF replacement) {
    // The swap is made in a copy, so the picture's own palette stays as it is for its other users
    // and for later draws.
    CamPaletteBlock colours = *picture.m_pPalette;
    const int transparent = picture.m_nTransparent;
    // A replacement equal to the transparent colour is refused: transparency is matched by colour,
    // so the swapped pixels would vanish from the frame.
    if (replacement != kNone && (!Keyed(transparent) || replacement != EntryColour(colours, transparent))) {
        const int entries = std::min<int>(colours.palNumEntries, 256);
        for (int i = 0; i < entries; ++i) {
            // The mask drops the top byte of the wanted colour, so 0x020000FF still matches pure
            // red. Duplicate entries are all swapped, the transparent one included; DrawBits reads
            // its key after the swap and so stays in step.
            if (EntryColour(colours, i) != (replace & 0xFFFFFF)) continue;
            colours.palPalEntry[i].peRed = ce::GetRValue(replacement);
            colours.palPalEntry[i].peGreen = ce::GetGValue(replacement);
            colours.palPalEntry[i].peBlue = ce::GetBValue(replacement);
        }
    }
    return colours;
}

}  // namespace

// Only the turned copy belongs to the icon; the picture is merely pointed to and is not deleted
// here.
CZuOSDIcon::~CZuOSDIcon() {
    if (m_turned.bitmap) ce::DeleteObject(m_turned.bitmap);
}

bool CZuOSDIcon::Init(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& common,
                      const CZuOSDIconRecord& icon, CZuOSDControlHost* manager) {
    m_nImageId = icon.imageId;
    m_nImageKind = icon.kind;
    m_nFrameCount = icon.frameCount;
    m_nWord3 = icon.word3;
    m_crReplace = icon.replace;
    m_crReplacement = icon.replacement;
    // The icon record's fields are already stored at this point, but without a manager the common
    // part is not set up.
    if (!manager) return false;
    InitCommon(owner, size, common);
    m_nSelected = -1;
    m_nListCount = 0;
    std::fill(std::begin(m_nEntries), std::end(m_nEntries), 0);
    m_crHighlight = kNone;
    InitRest(common, manager);
    // Any other load value succeeds without a picture; Draw then paints nothing until SetPicture
    // supplies one.
    if (icon.load != 1) return true;
    const CamDibBitmap* picture = nullptr;
    const bool loaded = manager->GetImage(&picture, m_nImageId);
    SetPicture(picture);
    return loaded;
}

// Tries the new id, then the old id again, then falls back to the pointer already held. The id
// changes only when the new picture was found, so a later command 27 reports the picture in use.
void CZuOSDIcon::SetImageId(ce::UINT id) {
    if (id == m_nImageId || !m_pManager) return;
    const CamDibBitmap* picture = nullptr;
    if (m_pManager->GetImage(&picture, id)) {
        m_nImageId = id;
    } else if (!m_pManager->GetImage(&picture, m_nImageId)) {
        picture = GetPicture();
    }
    SetPicture(picture);
}

bool CZuOSDIcon::Draw(CZuOSDDrawContext& context) {
    if (IsHidden()) return true;
    // A missing picture is logged but counts as success.
    if (!GetPicture()) {
        ce::OutputDebugString(ce::Format(u"[Dir-IR]: Draw, RC is not assigned: %d", m_nId).c_str());
        return true;
    }
    // These two values mean list length and open flag for an option list, but tile count and
    // direction for a repeat icon.
    return PaintToTarget(context, m_nListCount, static_cast<int>(m_nListOpen));
}

bool CZuOSDIcon::DrawFrame(ce::HDC dc, const CamRect* rect, const CamDibBitmap* picture, int frameCount, int index,
                           ce::COLORREF replace, ce::COLORREF replacement, ce::COLORREF fill) {
    if (!dc || !rect || !picture || !picture->m_hBitmap || !picture->m_pPalette || frameCount < 1 || index < 0 ||
        index >= frameCount) {
        return false;
    }
    // Columns left over by the division are not drawn: a strip 122 wide with 4 frames gives frames
    // of 30 and ignores the last 2. In a place 40 wide starting at 10, frame 2 is read from column
    // 60 and drawn at 15.
    const int frameWidth = picture->m_nWidth / frameCount;
    const int frameHeight = picture->m_nHeight;
    const int left = rect->left + (rect->Width() - frameWidth) / 2;
    const int top = rect->top + (rect->Height() - frameHeight) / 2;
    return DrawBits(dc, *picture, picture->m_hBitmap, left, top, index * frameWidth, frameWidth, frameHeight, replace,
                    replacement, fill);
}

// The bits come separately from the picture so that a turned copy can be drawn with the picture's
// palette and transparent entry.
bool CZuOSDIcon::DrawBits(ce::HDC dc, const CamDibBitmap& picture, ce::HBITMAP bits, int left, int top, int sourceX,
                          int w, int h, ce::COLORREF replace, ce::COLORREF replacement, ce::COLORREF fill) {
    const CamPaletteBlock colours = FrameColours(picture, replace, replacement);
    const int transparent = picture.m_nTransparent;
    const bool keyed = Keyed(transparent);
    ce::HPALETTE palette = ce::CreatePalette(colours.AsLogPalette());
    ce::HDC memory = ce::CreateCompatibleDC(dc);
    // Either creation may fail alone, so whichever object was made is released before giving up.
    if (!palette || !memory) {
        if (palette) ce::DeleteObject(palette);
        if (memory) ce::DeleteDC(memory);
        return false;
    }
    ce::SetViewportOrgEx(memory, 0, 0, nullptr);

    ce::HPALETTE oldPalette = ce::SelectPalette(memory, palette, ce::FALSE);
    ce::RealizePalette(memory);
    ce::HGDIOBJ oldBitmap = ce::SelectObject(memory, bits);
    // Selecting a bitmap returns null on failure; the palette and the memory DC must still be
    // cleaned up below.
    bool drawn = oldBitmap != nullptr;
    if (drawn) {
        // Without a transparent entry the copy covers the whole frame, so the fill colour would
        // never show and is ignored.
        if (!keyed) {
            drawn = ce::BitBlt(dc, left, top, w, h, memory, sourceX, 0, ce::SRCCOPY) != 0;
        } else {
            // The fill has to come first, since it shows only through the pixels that the
            // transparent copy leaves out.
            if (fill != kNone) CamFillRectXY(dc, left, top, w, h, fill);
            drawn = ce::TransparentImage(dc, left, top, w, h, memory, sourceX, 0, w, h,
                                         EntryColour(colours, transparent)) != 0;
        }
        // The bitmap is taken out so that another DC can select it later; the palette likewise has
        // to be deselected before it can be deleted.
        ce::SelectObject(memory, oldBitmap);
    }
    ce::SelectPalette(memory, oldPalette, ce::FALSE);
    ce::DeleteDC(memory);
    ce::DeleteObject(palette);
    return drawn;
}

bool CZuOSDIcon::Paint(ce::HDC dc, int count, int direction) {
    const CamDibBitmap* picture = GetPicture();
    if (m_nImageKind != 1 || !picture) return false;
    if (!(m_dwStyle & kOsdStyleRepeat)) {
        const bool drawn = m_nFrame < m_nFrameCount &&
                           DrawFrame(dc, &m_rcSize, picture, m_nFrameCount, m_nFrame, m_crReplace, m_crReplacement, kNone);
        // The list entries are painted only while the list is both enabled and open; otherwise the
        // result is that of the icon's own frame.
        if (!((m_dwStyle & kOsdStyleOptionList) && m_bListEnabled && m_nListOpen)) return drawn;
        for (int k = 0; k < m_nListCount; ++k) {
            CamRect entry(0, m_rcSize.top, m_nWidth, m_rcSize.bottom);
            // Entries stand to the right of the icon with one pixel between them: for a width of
            // 50 and a left edge of 0, the first starts at 56 and the second at 107.
            entry.Offset(m_rcSize.left + 5 + (k + 1) * (m_nWidth + 1), 0);
            // Entries show the second half of the strip: with 8 frames, entry value 2 draws frame
            // 6. The highlight is visible only behind transparent pixels, and failed entries do
            // not change the result.
            DrawFrame(dc, &entry, picture, m_nFrameCount, m_nEntries[k] + m_nFrameCount / 2, m_crReplace,
                      m_crReplacement, k == m_nSelected ? m_crHighlight : kNone);
        }
        return true;
    }
    // An empty band or an unknown direction is nothing to paint, not an error.
    if (count <= 0 || direction < 0 || direction > 3) return true;
    const Block block = GetBlock(count, direction);
    // Four tiles use frames 0, 1, 1 and 2, two use 0 and 2, and a single tile uses frame 0.
    for (int k = 0; k < count; ++k) {
        // A band: its first tile, its last and the middle ones.
        const int frame = k == 0 ? 0 : k == count - 1 ? 2 : 1;
        const CamRect tile = TileRect(k, block, direction);
        DrawFrame(dc, &tile, picture, m_nFrameCount, frame, m_crReplace, m_crReplacement, kNone);
    }
    return true;
}

// The palette is compared by content, so new colours behind the same picture pointer are noticed.
// It is read without a null test; PaintStraight makes that test first.
bool CZuOSDIcon::KeyMissesFrameColours(const CamDibBitmap& picture) {
    KeyCheck& check = m_keyCheck;
    if (check.valid && check.transparent == picture.m_nTransparent && check.replace == m_crReplace &&
        check.replacement == m_crReplacement && check.key == m_crKey &&
        std::memcmp(&check.colours, picture.m_pPalette, sizeof check.colours) == 0) {
        return check.misses;
    }
    check.valid = true;
    // The colours are kept as they were before the swap, because the next call compares them with
    // the unswapped palette.
    check.colours = *picture.m_pPalette;
    check.transparent = picture.m_nTransparent;
    check.replace = m_crReplace;
    check.replacement = m_crReplacement;
    check.key = m_crKey;
    const CamPaletteBlock colours = FrameColours(picture, m_crReplace, m_crReplacement);
    const bool keyed = Keyed(picture.m_nTransparent);
    // Without a transparent entry this is kNone, which no palette colour can equal, so no index is
    // left out below.
    const ce::COLORREF left = keyed ? EntryColour(colours, picture.m_nTransparent) : kNone;
    const int entries = std::min<int>(colours.palNumEntries, 256);
    // All 256 indices count, as a pixel byte can hold any of them, and the first clash ends the
    // search. With the key RGB(0, 8, 0), RGB(7, 15, 7) clashes because its top five bits agree,
    // while RGB(0, 16, 0) does not.
    check.misses = true;
    for (int i = 0; i < 256 && check.misses; ++i) {
        // Indices past the palette draw black; the picture's own key leaves its colour out.
        const ce::COLORREF colour = i < entries ? EntryColour(colours, i) : ce::RGB(0, 0, 0);
        if (colour == left) continue;
        // Equal in the top five bits of each channel: the same pixel in either 16-bit format.
        check.misses = ((colour ^ m_crKey) & 0xF8F8F8) != 0;
    }
    return check.misses;
}

// Draws the frame directly into a width by height block, measured before turning, whose turned
// corner lies at (x, y). False means it was not drawn this way. A colour that clashes with the key
// is refused because keyed copying would drop its pixels while a direct draw would show them.
bool CZuOSDIcon::PaintStraight(ce::HDC dc, int x, int y, int width, int height) {
    const CamDibBitmap* picture = GetPicture();
    if (m_nImageKind != 1 || !picture || !picture->m_pPalette || !picture->m_pBits || picture->m_nBytesPerPixel != 1 ||
        (m_dwStyle & (kOsdStyleRepeat | kOsdStyleOptionList)) || m_nFrameCount < 1 || (m_crKey >> 24) != 0) {
        return false;
    }
    // The scratch would cut a frame that reaches past the block.
    const int frameWidth = picture->m_nWidth / m_nFrameCount;
    const int frameHeight = picture->m_nHeight;
    const int left = m_rcSize.left + (m_rcSize.Width() - frameWidth) / 2;
    const int top = m_rcSize.top + (m_rcSize.Height() - frameHeight) / 2;
    if (left < 0 || top < 0 || left + frameWidth > width || top + frameHeight > height) return false;
    if (!KeyMissesFrameColours(*picture) || m_nFrame >= m_nFrameCount) return false;
    if (m_nOrientation != 1 && m_nOrientation != 3) {
        CamRect rect = m_rcSize;
        rect.Offset(x, y);
        return DrawFrame(dc, &rect, picture, m_nFrameCount, m_nFrame, m_crReplace, m_crReplacement, kNone);
    }
    // Where the turn of the block takes the frame: clockwise (1) the block's rows become its
    // columns from the right, counter-clockwise (3) its columns become rows from the bottom.
    if (!TurnFrame(*picture, frameWidth, frameHeight)) return false;
    // Take a block of 100 by 40 with a frame of 30 by 20 at (10, 5). Clockwise it lands at (15,
    // 10), from 40 - 5 - 20 and 10; counter-clockwise at (5, 60), from 5 and 100 - 10 - 30.
    const int turnedLeft = m_nOrientation == 1 ? height - top - frameHeight : top;
    const int turnedTop = m_nOrientation == 1 ? left : width - left - frameWidth;
    // Width and height change places, and the source column is 0 because the turned section holds
    // a single frame.
    return DrawBits(dc, *picture, m_turned.bitmap, x + turnedLeft, y + turnedTop, 0, frameHeight, frameWidth,
                    m_crReplace, m_crReplacement, kNone);
}

bool CZuOSDIcon::TurnFrame(const CamDibBitmap& picture, int frameWidth, int frameHeight) {
    Turned& turned = m_turned;
    // Frames of equal size share one section, so stepping through a strip creates no new bitmaps.
    if (!turned.bitmap || turned.width != frameHeight || turned.height != frameWidth) {
        if (turned.bitmap) ce::DeleteObject(turned.bitmap);
        // Cleared before the new section is attempted, so a failure leaves no deleted handle for
        // the destructor or the next call.
        turned = Turned{};
        void* bits = nullptr;
        ce::HBITMAP bitmap = CamCreateDIBSection(frameHeight, frameWidth, 8, &bits);
        ce::DIBSECTION section{};
        // The real row length is read back because DIB rows are padded to 4 bytes: a width of 30
        // takes 32.
        if (!bitmap || ce::GetObject(bitmap, sizeof section, &section) != static_cast<int>(sizeof section)) {
            if (bitmap) ce::DeleteObject(bitmap);
            return false;
        }
        turned = Turned{bitmap, static_cast<ce::BYTE*>(bits), frameHeight, frameWidth,
                        static_cast<int>(section.dsBm.bmWidthBytes)};
    }
    // The frame offset counts pixels as bytes, which holds because PaintStraight accepts only one
    // byte per pixel.
    RotateBlit(picture.m_pBits + static_cast<std::size_t>(m_nFrame) * frameWidth, turned.bits, m_nOrientation,
               picture.Stride(), turned.stride, 8, frameWidth, frameHeight);
    return true;
}

bool CZuOSDIcon::HitTest(const CamRect& rect, int x, int y) const {
    if (!rect.Contains(ce::POINT{x, y})) return false;
    const CamDibBitmap* picture = GetPicture();
    // Without a picture there is no frame to hit, so the icon ignores the stylus until one is set.
    if (m_nType != kOsdTypeIcon || !picture || m_nFrameCount < 1) return false;
    int frameWidth = picture->m_nWidth / m_nFrameCount;
    int frameHeight = picture->m_nHeight;
    // The rectangle is already in screen orientation, so the frame's sides are exchanged for a
    // turned icon.
    if (m_nOrientation != 0) std::swap(frameWidth, frameHeight);
    const int left = rect.left + (rect.Width() - frameWidth) / 2;
    const int top = rect.top + (rect.Height() - frameHeight) / 2;
    return CamRect(left, top, left + frameWidth, top + frameHeight).Contains(ce::POINT{x, y});
}

void CZuOSDIcon::Send() const {
    // SendMessage returns only after the owner has handled the command, so the handler runs in the
    // middle of the calling method. The notification code in the high word is 0 for ids that fit
    // 16 bits.
    ce::SendMessage(m_hOwner, ce::WM_COMMAND, static_cast<ce::WPARAM>(m_nId), reinterpret_cast<ce::LPARAM>(m_hOwner));
}

void CZuOSDIcon::RedrawShown() const {
    if (m_hOwner && !IsHidden()) InvalidatePlaced(PlacedRect(), true);
}

void CZuOSDIcon::FollowLinked() const {
    if (!m_bOnOverlay) return;
    // The cast yields null for no link or for another kind of control, and then nothing is copied.
    if (auto* linked = dynamic_cast<CZuOSDIcon*>(m_pLinked)) linked->m_nFrame = m_nFrame;
}

bool CZuOSDIcon::OnLButtonDown(ce::DWORD, int x, int y) {
    const CamRect placed = PlacedRect();
    // A capture left over from an earlier press is dropped before the new point is judged.
    if (m_bCapture) {
        m_bCapture = 0;
        ce::ReleaseCapture();
    }
    m_bPressed = 0;
    if (!placed.Contains(ce::POINT{x, y}) || IsHidden() || !HitTest(placed, x, y)) return false;
    // A disabled icon still consumes the press; step-frame icons do so without the beep.
    if (m_bDisabled) {
        if (!(m_dwStyle & kOsdStyleStepFrame)) ce::MessageBeep(0xFFFFFFFF);
        return true;
    }
    if (m_dwStyle & (kOsdStyleButton | kOsdStyleHold)) {
        m_bPressed = 1;
        // With 4 frames, frame 1 becomes 3. A frame already in the pressed half stays, since 2 + 2
        // would leave the strip.
        if (m_nFrame + m_nFrameCount / 2 < m_nFrameCount) m_nFrame += m_nFrameCount / 2;
        m_bCapture = 1;
        FollowLinked();
        ce::SetCapture(m_hOwner);
        if (m_nLabelId > 0 && m_pManager) {
            // The label takes both a pressed text colour (28) and a matching colour key (50);
            // Release undoes them with 28 and 51.
            m_pManager->SendCommand(m_nLabelId, 28, static_cast<int>(m_crLabelPressed), 0);
            m_pManager->SendCommand(m_nLabelId, 50, static_cast<int>(m_crLabelPressedKey), 0);
        }
    }
    Command(1, 0, 0);
    return true;
}

bool CZuOSDIcon::OnMouseMove(ce::DWORD keyFlags, int x, int y) {
    if (!(m_dwStyle & kOsdStyleHold)) return false;
    if (HitTest(PlacedRect(), x, y)) return true;
    if (!m_bPressed) return false;
    // Sliding off a held button is treated as letting go, so the owner gets the release without
    // waiting for the stylus to lift.
    if (m_bCapture) OnLButtonUp(keyFlags, x, y);
    return true;
}

void CZuOSDIcon::Release() {
    if (m_nLabelId > 0 && m_pManager) {
        m_pManager->SendCommand(m_nLabelId, 28, static_cast<int>(m_crLabelNormal), 0);
        m_pManager->SendCommand(m_nLabelId, 51, 0, 0);
    }
    m_bCapture = 0;
    // The reverse of the step on press: with 4 frames, 3 returns to 1, while frame 1 is left alone
    // because 1 - 2 is negative.
    if ((m_dwStyle & (kOsdStyleButton | kOsdStyleHold)) && m_nFrame - m_nFrameCount / 2 >= 0) {
        m_nFrame -= m_nFrameCount / 2;
        FollowLinked();
    }
    ce::ReleaseCapture();
}

bool CZuOSDIcon::OnLButtonUp(ce::DWORD, int x, int y) {
    if (!m_bCapture) {
        if (m_bPressed) {
            m_bPressed = 0;
            return true;
        }
        return HitTest(PlacedRect(), x, y);
    }
    Release();
    // These styles send nothing on release, but Release has already given back the capture, frame
    // and label colours.
    if (m_dwStyle & (kOsdStyleNoCommand | kOsdStyleSendOnPress | kOsdStyleStepFrame)) return true;
    const CamRect placed = PlacedRect();
    if (HitTest(placed, x, y)) {
        m_bPressed = 0;
        Command(8, 0, 0);
        return true;
    }
    InvalidatePlaced(placed, true);
    // Letting go outside the frame cancels a plain button. A hold button must still report,
    // because its owner was told of the press.
    if (m_dwStyle & kOsdStyleHold) {
        m_bPressed = 0;
        Command(8, x == kForcedRelease && y == kForcedRelease ? 1 : 0, 0);
    }
    return true;
}

int CZuOSDIcon::Command(int command, int a, std::intptr_t b) {
    const int bx = static_cast<int>(b);
    switch (command) {
        case 1:
            if (IsHidden()) return 0;
            if (m_bDisabled) {
                ce::MessageBeep(0xFFFFFFFF);
                return 0;
            }
            if (m_dwStyle & kOsdStyleStepFrame) {
                // Three frames run 0, 1, 2, 0. With fewer than two nothing visible changes, so
                // there is neither a redraw nor a message.
                m_nFrame = m_nFrame + 1 < m_nFrameCount ? m_nFrame + 1 : 0;
                if (m_hOwner && m_nFrameCount >= 2) {
                    InvalidatePlaced(PlacedRect(), true);
                    Send();
                }
            } else if (m_dwStyle & kOsdStyleSendOnPress) {
                // Without the hold style, command 8 only redraws here because it skips sending for
                // send-on-press icons; the message comes from the next line.
                Command(8, 0, 0);
                if (m_hOwner) Send();
            } else {
                InvalidatePlaced(PlacedRect(), true);
                // Only a hold button reports the press itself, with code 0; a plain button reports
                // once command 8 runs on release.
                if (m_dwStyle & kOsdStyleHold) Send();
            }
            return 1;
        case kOsdCmdEnable:
        case kOsdCmdIsEnabled:
            return EnableCommand(command, a);
        case 8:
            if (IsHidden() || (m_dwStyle & kOsdStyleNoCommand)) return 0;
            if (!m_hOwner) return 1;
            InvalidatePlaced(PlacedRect(), true);
            if (!(m_dwStyle & kOsdStyleHold)) {
                if (!(m_dwStyle & (kOsdStyleNoCommand | kOsdStyleSendOnPress))) Send();
            } else if ((a & 1) == 0) {
                ce::SendMessage(m_hOwner, ce::WM_COMMAND, ce::MAKEWPARAM(static_cast<ce::WORD>(m_nId), 7),
                                reinterpret_cast<ce::LPARAM>(m_hOwner));
            }
            return 1;
        case 13: {
            const int frame = bx < m_nFrameCount && bx >= 0 ? bx : 0;
            if (frame != m_nFrame) {
                m_nFrame = frame;
                RedrawShown();
            }
            return 1;
        }
        case 14:
            return m_nFrame;
        case kOsdCmdShow:
            // The release runs before the base class hides the icon, so capture, pressed frame and
            // label colours do not outlive its visibility.
            if (a == 0 && (m_dwStyle & kOsdStyleHold) && m_bCapture) {
                OnLButtonUp(0, kForcedRelease, kForcedRelease);
            }
            return CZuOSDObject::Command(command, a, b);
        case 19:
            SetImageId(static_cast<ce::UINT>(bx));
            RedrawShown();
            return 1;
        case 27:
            return static_cast<int>(m_nImageId);
        case 35:
            return static_cast<int>(a == 1 ? m_nListOpen : m_bListEnabled);
        case 36:
            m_bListEnabled = a != 0 ? 1 : 0;
            RedrawShown();
            return 1;
        case 37: {
            if (!m_bListEnabled || m_nListOpen) return 1;
            int added = 0;
            m_nSelected = -1;
            // Each set bit is a frame index, taken from the lowest up, at most b of them and never
            // more than the ten that m_nEntries holds. A mask of 1011 binary with b = 3 gives 0, 1
            // and 3; if the current frame is 3, entry 2 starts selected.
            for (int bit = 0; bit < 32 && added < bx && added < 10; ++bit) {
                if (!((static_cast<std::uint32_t>(a) >> bit) & 1u)) continue;
                if (bit == m_nFrame) m_nSelected = added;
                m_nEntries[added++] = bit;
            }
            m_nListCount = added;
            m_nListOpen = 1;
            if (m_hOwner && !IsHidden()) InvalidatePlaced(GetBlock(m_nListCount, 1).placed, true);
            return 1;
        }
        case 38:
            if (!m_nListOpen) return 1;
            if (m_hOwner && !IsHidden()) InvalidatePlaced(GetBlock(m_nListCount, 1).placed, true);
            m_nSelected = -1;
            m_nListOpen = 0;
            m_nListCount = 0;
            std::fill(std::begin(m_nEntries), std::end(m_nEntries), 0);
            return 1;
        case 39:
            return m_nSelected >= 0 && m_nSelected < m_nListCount ? m_nEntries[m_nSelected] : -1;
        case 40:
            if (m_nListCount > 0) {
                // From no selection a step down lands on the first entry, up on the last.
                const int from = m_nSelected >= 0 ? m_nSelected : a == 1 ? -1 : m_nListCount;
                const int step = a == 1 ? 1 : -1;
                // The remainder of a negative number is negative in C++, hence the added count: up
                // from entry 0 of 3 gives -1, then 2.
                m_nSelected = ((from + step) % m_nListCount + m_nListCount) % m_nListCount;
                RedrawShown();
            }
            return 1;
        case 41:
            // Because of the limit, a highlight set here can never be kNone, the value that means
            // no fill.
            m_crHighlight = static_cast<ce::COLORREF>(a) > 0xFFFFFF ? 0x666666 : static_cast<ce::COLORREF>(a);
            return 1;
        case 42:
            if (!m_hOwner || !(m_dwStyle & kOsdStyleRepeat)) return -1;
            // The old band too: it may shrink.
            if (!IsHidden()) InvalidatePlaced(GetBlock(m_nListCount, static_cast<int>(m_nListOpen)).placed, false);
            m_nListCount = a;
            // A direction of -1 survives the unsigned field: Draw casts it back, and Paint then
            // draws no tiles.
            m_nListOpen = static_cast<ce::DWORD>(bx);
            if (!IsHidden()) InvalidatePlaced(GetBlock(m_nListCount, bx).placed, true);
            return 1;
        case 48:
            // The current frame is not adjusted; Paint skips an icon whose frame lies at or past
            // the new count.
            m_nFrameCount = a;
            return 0;
        case 49:
            return m_nFrameCount;
        case 57:
            // Id 0 or a negative colour leaves the existing link unchanged. The label is
            // recoloured only for ids above 0.
            if (a != 0 && bx >= 0) {
                m_nLabelId = a;
                m_crLabelNormal = static_cast<ce::COLORREF>(bx);
            }
            return 0;
        case 58:
            if (bx >= 0) {
                m_crLabelPressed = static_cast<ce::COLORREF>(a);
                m_crLabelPressedKey = static_cast<ce::COLORREF>(bx);
            }
            return 0;
        default:
            return CZuOSDObject::Command(command, a, b);
    }
}
