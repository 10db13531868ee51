// The main window's paint: each frame is built in the compose bitmap (the back buffer), where
// the key colour leaves the preview layer visible, and copied into the frame buffer; the
// overlay's on-screen controls are drawn into the overlay bitmap and shown over it.
#include <algorithm>
#include <cstring>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/panorama.h"
#include "app/preferences_record.h"
#include "app/review.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/timer_ids.h"
#include "capture/cam_dib.h"
#include "display/osd_manager.h"
#include "display/osd_menu.h"
#include "display/osd_sprite.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace {

using ce::Log;
using ce::DWORD;

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr ce::UINT kOsdNoMemoryDelayMs = 500;
constexpr int kOverlayShowSurface = 10;
// The zoom bar's travel and its markers' fixed part.
constexpr int kZoomTravel = 164;
// Each marker is this much longer than its step, so neighbouring markers overlap.
constexpr int kZoomMarkerBase = 30;
// The travel, the fixed part and the 3-pixel margin together: 164 + 30 + 3. A bar that runs
// backwards is measured from here.
constexpr int kZoomBarFar = 197;
constexpr int kGridArm = 10;

// Skips a null context and an empty or inverted rectangle, so callers can pass a missing overlay
// or a band that came out upside down without testing first.
void FillSolid(ce::HDC dc, const ce::RECT& rect, ce::COLORREF colour) {
    if (dc && !ce::IsRectEmpty(&rect)) CamFillRect(dc, rect, colour);
}

}  // namespace

// Splits the travel into count steps and returns the marker of one of them in screen coordinates.
// With count 10, q is 16, r is 4 and firstLong is 6: index 5 starts at 80 with length 46, index 6
// at 96 with length 47, and index 9 at 147, ending at 194, the travel plus the fixed part. An
// index out of range is clamped; a count of zero or less gives an empty rectangle before anything
// is divided by it.
CamRect CamPainting::ZoomMarkerRect(int count, int index, CamPoint origin, ce::LONG rotation) {
    if (count <= 0) return CamRect(0, 0, 0, 0);
    index = std::clamp(index, 0, count - 1);
    const int q = kZoomTravel / count;
    const int r = kZoomTravel % count;
    // The last r steps take one pixel more each, so that the steps fill the travel.
    const int firstLong = count - r;
    int start = index * q;
    int length = q + kZoomMarkerBase;
    if (r != 0 && index >= firstLong) {
        start = (index - firstLong) * (q + 1) + firstLong * q;
        length = q + kZoomMarkerBase + 1;
    }
    const int x0 = origin.x, y0 = origin.y;
    if (rotation == 0) {
        // Upright, the bar runs from the bottom up: index 0 is lowest, and the last marker's top
        // lies 3 pixels below the origin.
        const int bottom = y0 + kZoomBarFar - start;
        return CamRect(x0 + 3, bottom - length, x0 + 27, bottom);
    }
    // Rotation 3 runs from right to left, the other turned layouts from left to right, so the same
    // index lies at opposite ends.
    if (rotation == 3) return CamRect(x0 + kZoomBarFar - start - length, y0 + 3, x0 + kZoomBarFar - start, y0 + 27);
    return CamRect(x0 + 3 + start, y0 + 3, x0 + 3 + start + length, y0 + 27);
}

// Draws the logo into the given rectangle, upright or turned a quarter to match the controls.
// Nothing is drawn for orientation 2, or when the registry key below exists; only its presence
// counts, no value is read. The loaded bitmap is owned here, so each return after loading has to
// delete it.
void CamPainting::DrawAboutLogo(const CamRect& rect, ce::HDC dc) {
    const ce::LONG orientation = Settings().m_nOsdComponentRotation;
    if (orientation == 2) return;
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"ControlPanel\\LV", 0, 0, &key) == ce::ERROR_SUCCESS) {
        ce::RegCloseKey(key);
        return;
    }
    const ce::HBITMAP logo = ce::SHLoadDIBitmap(u"\\Windows\\OrlixAboutLogo.bmp");
    if (!logo) return;
    ce::BITMAP info{};
    ce::GetObject(logo, sizeof info, &info);
    // The size test also catches a failed GetObject, which leaves the zeroed sizes, and so keeps
    // the divisions by width below from meeting zero.
    const ce::HDC source = info.bmWidth >= 2 && info.bmHeight >= 2 ? ce::CreateCompatibleDC(dc) : nullptr;
    if (!source) {
        ce::DeleteObject(logo);
        return;
    }
    const ce::HGDIOBJ oldLogo = ce::SelectObject(source, logo);
    const int bw = info.bmWidth, bh = info.bmHeight;
    const int W = rect.Width(), H = rect.Height();
    if (orientation == 0) {
        int w = bw, h = bh;
        const int widest = W * 6 / 10;
        if (w > widest) {
            // The height is scaled before w is overwritten, since it needs the old width. In a
            // 480-pixel-wide rectangle the limit is 288, so a 400x100 logo becomes 288x72; a
            // narrower one keeps its size.
            h = h * widest / w;
            w = widest;
        }
        // Centred across the rectangle and within its middle third vertically.
        ce::StretchBlt(dc, rect.left + (W - w) / 2, rect.top + H / 3 + (H / 3 - h) / 2, w, h, source, 0, 0, bw, bh,
                       ce::SRCCOPY);
    } else {
        // A 16-bit copy, turned a quarter pixel by pixel into a section of the swapped size.
        CamDIB upright, turned;
        const ce::HDC work = ce::CreateCompatibleDC(dc);
        if (work && CamGFunc::CreateDIB(bw, bh, &upright, 16, 1) && CamGFunc::CreateDIB(bh, bw, &turned, 16, 1)) {
            const ce::HGDIOBJ old = ce::SelectObject(work, upright.hBitmap);
            ce::BitBlt(work, 0, 0, bw, bh, source, 0, 0, ce::SRCCOPY);
            const auto* from = static_cast<const ce::WORD*>(upright.pBits);
            auto* to = static_cast<ce::WORD*>(turned.pBits);
            // Row lengths in pixels, padding included; stepping by the bare width would skew the
            // picture wherever rows are padded.
            const int fromRow = bw + upright.nPadding, toRow = bh + turned.nPadding;
            for (int y = 0; y < bh; ++y) {
                for (int x = 0; x < bw; ++x) {
                    // Orientation 1 turns clockwise: the source's top left pixel lands at the top
                    // right. The other case turns the opposite way and puts it at the bottom left.
                    const int tx = orientation == 1 ? bh - 1 - y : y, ty = orientation == 1 ? x : bw - 1 - x;
                    to[static_cast<std::size_t>(ty) * toRow + tx] = from[static_cast<std::size_t>(y) * fromRow + x];
                }
            }
            ce::SelectObject(work, turned.hBitmap);
            // The turned logo's height is the original width, so the 60 percent limit now applies
            // to the rectangle's height. The logo is never enlarged, and drawnW follows in
            // proportion.
            const int drawnH = std::min(bw, H * 6 / 10);
            const int drawnW = bh * drawnH / bw;
            const int x = orientation == 1 ? rect.right - W / 3 - drawnW : rect.left + W / 3;
            ce::StretchBlt(dc, x, rect.top + (H - drawnH) / 2, drawnW, drawnH, work, 0, 0, bh, bw, ce::SRCCOPY);
            // The section must be out of the context before it is deleted, because GDI does not
            // delete a selected bitmap.
            ce::SelectObject(work, old);
        }
        CamGFunc::DeleteDIB(&turned);
        CamGFunc::DeleteDIB(&upright);
        if (work) ce::DeleteDC(work);
    }
    ce::SelectObject(source, oldLogo);
    ce::DeleteDC(source);
    ce::DeleteObject(logo);
}

// Returns the current marker's rectangle and, given a context, also fills it. The fill lies one
// pixel right and down of the returned rectangle, so clearing only that rectangle would leave an
// edge behind.
CamRect CamPainting::GetListItemRect(ce::HDC osdDc, int count, int index) {
    CamRect marker = ZoomMarkerRect(count, index, OsdScreen().m_ptZoomBar, Settings().m_nOsdComponentRotation);
    if (osdDc) {
        CamRect filled = marker;
        filled.Offset(1, 1);
        FillSolid(osdDc, filled, Settings().m_crZoomBar);
    }
    return marker;
}

// Draws five crosses, at the centre and the four quarter points, with the pen the caller has
// selected. On a 480x800 screen the first two are at (240, 400) and (120, 200).
void CamPainting::DrawGrid(ce::HDC dc) {
    const CamRect screen = Estimates().GetScreenRect();
    const int w = screen.Width(), h = screen.Height();
    const CamPoint crosses[] = {{w >> 1, h >> 1}, {w >> 2, h >> 2}, {(w * 3) >> 2, h >> 2},
                                {w >> 2, (h * 3) >> 2}, {(w * 3) >> 2, (h * 3) >> 2}};
    for (const CamPoint& at : crosses) {
        const int x = screen.left + at.x, y = screen.top + at.y;
        ce::MoveToEx(dc, x - kGridArm, y, nullptr);
        // LineTo leaves out its end point, hence the extra pixel: each arm covers x - 10 to x +
        // 10, 21 pixels.
        ce::LineTo(dc, x + kGridArm + 1, y);
        ce::MoveToEx(dc, x, y - kGridArm, nullptr);
        ce::LineTo(dc, x, y + kGridArm + 1);
    }
}

// Lays the composed controls over the review picture and returns the rows to show. The work is
// done in a second frame directly behind the first in the same bitmap, so m_dibReview must have
// room for two. With no review pixels it returns null and leaves stride alone, so the caller's
// compose rows and stride still belong together.
const ce::WORD* CamPainting::BlendReview(const CamRect& work, int& stride) {
    const CamDIB& review = StillRoad().m_dibReview;
    if (!review.pBits) return nullptr;
    const int width = m_sizeOsdScreen.cx + review.nPadding;
    const int height = m_sizeOsdScreen.cy;
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
    auto* second = reinterpret_cast<ce::WORD*>(static_cast<ce::BYTE*>(review.pBits) + frameBytes);
    const ce::HANDLE lock = StillRoad().m_hReviewFrameEvent;
    // The event is used as a lock over the restore and the blend. The wait has no time limit, so
    // any return added before the SetEvent below must signal it too.
    if (lock) ce::WaitForSingleObject(lock, ce::INFINITE);
    // The controls of earlier paints must not stay on the picture.
    const ce::BYTE* stored = Review().m_pReviewFrame;
    // Starts again from the stored picture, unless that is this very frame, where there is nothing
    // to copy.
    if (stored && stored != reinterpret_cast<const ce::BYTE*>(second)) std::memcpy(second, stored, frameBytes);
    BlendSpriteRgb565(second, static_cast<const ce::WORD*>(m_dibCompose.pBits), width, height, work.left, work.top,
                      kScreenWidth + m_dibCompose.nPadding, kScreenHeight, work, nullptr);
    if (lock) ce::SetEvent(lock);
    // Bytes, while width counts 16-bit pixels.
    stride = width * 2;
    return second;
}

// Makes the compose, scratch and turned bitmaps, freeing earlier ones first. The scratch bitmap
// has the screen's sides swapped. Creation stops at the first failure, and bitmaps already made
// stay until FreeAnimationDibs runs.
bool CamPainting::AllocAnimationDibs() {
    FreeAnimationDibs();
    return CamGFunc::CreateDIB(kScreenWidth, kScreenHeight, &m_dibCompose, 16, 0) &&
           CamGFunc::CreateDIB(kScreenHeight, kScreenWidth, &m_dibScratch, 16, 1) &&
           CamGFunc::CreateDIB(kScreenWidth, kScreenHeight, &m_dibTurned, 16, 1);
}

void CamPainting::FreeAnimationDibs() {
    for (CamDIB* dib : {&m_dibCompose, &m_dibScratch, &m_dibTurned}) {
        if (dib->hBitmap) CamGFunc::DeleteDIB(dib);
    }
}

// The context only borrows the bitmaps and the clip: the clip is held by pointer, so it must
// outlive the context, and later changes to it are seen through it.
CZuOSDDrawContext CamPainting::ScratchContext(ce::HDC target, CamRect* clip) const {
    CZuOSDDrawContext context;
    context.hdcTarget = target;
    context.pClip = clip;
    context.hScratch = m_dibScratch.hBitmap;
    context.pScratchBits = m_dibScratch.pBits;
    context.nScratchExtra = m_dibScratch.nPadding;
    context.nRotation = Settings().m_nOsdComponentRotation;
    context.hTurned = m_dibTurned.hBitmap;
    context.pTurnedBits = m_dibTurned.pBits;
    context.nTurnedExtra = m_dibTurned.nPadding;
    return context;
}

// Copies from the compose bitmap's top left corner, taking only the size of m_rcOsdScreen and not
// its position. It composes nothing, so it shows what the last paint left there.
void CamPainting::CopyOsdToFrameBuffer() {
    if (!IsFrameBufferMapped() || !m_dibCompose.pBits) return;
    const CamRect rows(0, 0, m_rcOsdScreen.Width(), m_rcOsdScreen.Height());
    ZuFrameBufferWrite(m_FrameBuffer, rows, static_cast<const ce::WORD*>(m_dibCompose.pBits),
                       (kScreenWidth + m_dibCompose.nPadding) * 2);
}

bool CamPainting::OpenFrameBuffer() {
    // Closing first releases an earlier mapping before its mode and record are overwritten.
    CloseFrameBuffer();
    m_FrameBuffer = {};
    return ZuGapiOpen(MainWindow().m_hWnd, &m_FrameBuffer, &m_nGapiMode);
}

void CamPainting::CloseFrameBuffer() {
    // The mode tells whether there is anything to close, and resetting it makes a second close
    // harmless.
    if (m_nGapiMode != ZUGAPI_NONE) ZuGapiClose(m_nGapiMode);
    m_nGapiMode = ZUGAPI_NONE;
    m_FrameBuffer = {};
}

// Works in two passes: the damaged area is rebuilt in the compose bitmap and the overlay bitmap,
// then the result is copied to the frame buffer and the overlay shown. The context passed in is
// not used. The early returns leave both bitmaps untouched.
void CamPainting::OnPaint(ce::HDC, const ce::PAINTSTRUCT* paint) {
    Log(u"+++[Camera]+++ OnPaint");
    if (!m_dibCompose.hBitmap || Keys().m_bViewerLaunched) return;
    const ce::LONG angle = CamGFunc::GetOSAngle();
    // A paint that arrives before the stored angle has caught up is dropped, since its rectangle
    // would be turned by the wrong angle below.
    if (angle != Modes().m_nOSAngle) {
        Log(u"[Camera-AP] : OnPaint failed : OSAngle() : %d,  CamGFunc::GetOSAngle()", Modes().m_nOSAngle);
        return;
    }
    CamRect damaged;
    damaged.CopyFrom(paint->rcPaint);
    // While an update is running nothing is drawn; the damage is joined to the pending area
    // instead.
    if (Commands().m_nDuringUpdateOsd) {
        CamRect grown;
        grown.Union(m_rcPendingPaint, damaged);
        m_rcPendingPaint = grown;
        Log(u"---[Camera]--- OnPaint");
        return;
    }
    // The pending area is dropped here, not added to this paint, so anything that wants the
    // deferred damage has to take it earlier.
    m_rcPendingPaint.SetEmpty();
    if ((Modes().m_dwStateFlags & STATE_OSD_NO_MEMORY) || ce::IsRectEmpty(&damaged)) {
        Log(u"---[Camera]--- OnPaint");
        return;
    }

    // Back-buffer pass.
    m_DrawContext = ScratchContext(nullptr, &damaged);
    CMDPDisplay* const overlay = m_MDPDisplay.GetSurface(kOverlaySurface);
    const bool hasOverlay = overlay && overlay->Bitmap() && overlay->GetBits();
    const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
    const ce::HDC overlayDc = hasOverlay ? ce::CreateCompatibleDC(nullptr) : nullptr;
    const ce::HGDIOBJ oldBitmap = ce::SelectObject(dc, m_dibCompose.hBitmap);
    const ce::HGDIOBJ oldOverlayBitmap = overlayDc ? ce::SelectObject(overlayDc, overlay->Bitmap()) : nullptr;
    const DWORD start = ce::GetTickCount();

    // From here damaged stays in the window's orientation and serves as the controls' clip, while
    // work is the same area in the upright 480x800 layout of the compose bitmap.
    CamRect work = damaged;
    if (Modes().m_nOSAngle == 3) CamGFunc::RotateRect(kScreenWidth, kScreenHeight, work, 3);
    if (Modes().m_nOSAngle == 2) CamGFunc::RotateRect(kScreenWidth, kScreenHeight, work, 1);
    // A damaged area reaching past the screen must not be filled or copied there.
    work.Intersect(work, CamRect(0, 0, kScreenWidth, kScreenHeight));
    if (m_bForceFullScreen) {
        work.Set(0, 0, kScreenWidth, kScreenHeight);
        if (Modes().m_nOSAngle == 2 || Modes().m_nOSAngle == 3) {
            // The draw context points at damaged, so this also widens the clip the controls are
            // drawn with. At angles 2 and 3 the window is 800 wide and 480 high.
            damaged.Set(0, 0, kScreenHeight, kScreenWidth);
        } else {
            damaged.Set(0, 0, kScreenWidth, kScreenHeight);
        }
    }
    const DWORD mode = Modes().m_dwCurrentMode;
    // The key colour goes down first and the black bands above and below the preview after it; in
    // the reverse order the bands would be wiped.
    FillSolid(dc, work, kOverlayKey);
    if (overlayDc) {
        CamRect onOverlay = work;
        // The marker is filled one pixel off its rectangle, so a zoom bar paint clears one pixel
        // more on each side.
        if (mode & CAMMODE_ZOOMBAR_PAINT) onOverlay.Inflate(1, 1);
        FillSolid(overlayDc, onOverlay, kOverlayKey);
    }
    CamRect bar;
    // If the damage starts below the preview's top, the band's bottom lies above its top and
    // FillSolid skips it. The lower band works the same way.
    bar.Set(0, work.top, kScreenWidth, std::min(work.bottom, Estimates().m_rcPreview.top));
    FillSolid(dc, bar, 0);
    bar.Set(0, std::max(work.top, Estimates().m_rcPreview.bottom), kScreenWidth, work.bottom);
    FillSolid(dc, bar, 0);
    if ((mode & CAMMODE_MENU) && Commands().m_pMenu) Commands().m_pMenu->PaintFrame(dc);
    // With show state 0 the whole overlay is zeroed, row padding included, not just the damaged
    // part.
    if (Commands().m_nOsdShowState == 0 && hasOverlay) {
        std::fill_n(static_cast<ce::WORD*>(overlay->GetBits()),
                    static_cast<std::size_t>(overlay->m_nWidth + overlay->m_nExtraPixels) *
                        static_cast<std::size_t>(overlay->m_nHeight),
                    ce::WORD{0});
    }
    m_DrawContext.hdcTarget = dc;
    m_DrawContext.hdcOverlay = overlayDc;
    // Draw is called inside the condition, after the cheaper tests, so a zoom bar paint leaves the
    // controls alone.
    if (m_dibCompose.pBits && !(mode & CAMMODE_ZOOMBAR_PAINT) && m_pOsdMgr && !m_pOsdMgr->Draw(m_DrawContext)) {
        const bool first = !(Modes().m_dwStateFlags & STATE_OSD_NO_MEMORY);
        Log(u"[Dir-IR]: Draw UI failed, IsOsdMemEmpty() : %d", first ? 0 : 1);
        if (first) {
            // The flag makes later paints return early for as long as it is set, so a failed draw
            // is not repeated at each paint.
            Modes().AddState(STATE_OSD_NO_MEMORY);
            ce::SetTimer(MainWindow().m_hWnd, kTimerDisplayRetry, kOsdNoMemoryDelayMs, nullptr);
        }
    }
    if (const CZuOSDMenu* menu = Commands().m_pMenu;
        (mode & CAMMODE_MENU) && menu && (menu->GetState() & kMenuStateInfo)) {
        DrawAboutLogo(menu->ScreenRect(), dc);
    }
    if (!(mode & (CAMMODE_REVIEW | CAMMODE_MENU | CAMMODE_CONTROL_PANEL))) {
        const ce::HPEN pen = ce::CreatePen(ce::PS_SOLID, 1, ce::RGB(255, 255, 255));
        const ce::HGDIOBJ oldPen = ce::SelectObject(dc, pen);
        const ce::LONG showState = Commands().m_nOsdShowState;
        const bool boxOrSuspended = (mode & (CAMMODE_MSGBOX | CAMMODE_SUSPENDED)) != 0;
        ce::LONG zoomFirst = 0, zoomLast = 0;
        SettingCyclers().GetZoomTable(zoomFirst, zoomLast);
        // The marker goes into the overlay bitmap, not the compose bitmap; without an overlay the
        // call draws nothing. Equal ends of the zoom table mean there is no range to show.
        if (showState == 3 && (Settings().m_dwDisableOsdShowMode & 0xF) == 0 && !(mode & CAMMODE_MSGBOX) &&
            zoomFirst != zoomLast) {
            GetListItemRect(overlayDc, SettingCyclers().m_nZoomCount, SettingCyclers().m_nZoomIndex);
        }
        if ((Settings().m_prefs.dwWordC & PREFC_GRID) && Settings().CurrentKind() == CAPTYPE_PHOTO && !boxOrSuspended &&
            showState != 0) {
            DrawGrid(dc);
        }
        const CaptureProfile* profile = Settings().CurrentProfile();
        if (!(MainWindow().AutoFocusState() & (AF_FOCUSING | AF_LOCK_A)) && profile &&
            (profile->dwProperty & PROP_TOUCH_FOCUS) && !boxOrSuspended && Modes().ActiveCamera() == 1 &&
            showState != 0) {
            SelectFocus().PaintFocusFrame(dc, work);
        }
        // The pen has to be deselected before it can be deleted.
        ce::SelectObject(dc, oldPen);
        ce::DeleteObject(pen);
    }
    Log(u"Draw Time : %d", ce::GetTickCount() - start);

    // Until activation the frame-buffer pass is skipped. A count of 1 asks for another paint of
    // the whole window; from 2 on the damaged part is blacked out through the window's own
    // context.
    if (!Keys().IsActivate()) {
        if (Keys().m_nFirstPaintCount == 1) {
            ce::InvalidateRect(MainWindow().m_hWnd, nullptr, ce::FALSE);
        } else if (Keys().m_nFirstPaintCount >= 2) {
            const ce::HDC windowDc = ce::GetDC(MainWindow().m_hWnd);
            FillSolid(windowDc, paint->rcPaint, 0);
            ce::ReleaseDC(MainWindow().m_hWnd, windowDc);
        }
        Keys().CountFirstPaint();
    }
    // The old bitmaps go back before the contexts are deleted, which frees the compose and overlay
    // bitmaps to be selected elsewhere.
    ce::SelectObject(dc, oldBitmap);
    if (overlayDc) ce::SelectObject(overlayDc, oldOverlayBitmap);
    ce::DeleteDC(dc);
    if (overlayDc) ce::DeleteDC(overlayDc);
    // Nothing in the record outlives this paint.
    m_DrawContext = CZuOSDDrawContext{};

    // Frame-buffer pass.
    if (ce::GetForegroundWindow() == MainWindow().m_hWnd && IsFrameBufferMapped() &&
        (Modes().m_dwStateFlags & STATE_PAINT_ALLOWED) && Keys().IsActivate()) {
        int stride = (kScreenWidth + m_dibCompose.nPadding) * 2;
        const DWORD layout = CamBits(Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
        if (!(mode & (CAMMODE_MENU | CAMMODE_CONTROL_PANEL)) && layout == CAPTYPE_TEMPLATE &&
            (mode & CAMMODE_PREVIEW)) {
            // The template and the panorama guide are written straight into the compose pixels, so
            // they must follow the control drawing, whose fill would erase them.
            PictureTheme().MergeTemplate(static_cast<ce::WORD*>(m_dibCompose.pBits), stride, work);
        } else if (!(mode & CAMMODE_MENU) && (mode & CAMMODE_PREVIEW) && layout == CAPTYPE_PANORAMA &&
                   Panorama().ShotsTaken() != 0) {
            Panorama().DrawPanoramaGuide(static_cast<ce::WORD*>(m_dibCompose.pBits));
        }
        const ce::WORD* rows = static_cast<const ce::WORD*>(m_dibCompose.pBits);
        if (mode & CAMMODE_REVIEW) {
            // Rows and stride change together, because the review frame may be padded differently
            // from the compose bitmap.
            if (const ce::WORD* blended = BlendReview(work, stride)) rows = blended;
        }
        // Uses work, not damaged, because the rows are in the upright layout.
        ZuFrameBufferWrite(m_FrameBuffer, work, rows, stride);
        m_MDPDisplay.DrawOverlay(kOverlayShowSurface, kOverlayAlpha);
    }
    Log(u"---[Camera]--- OnPaint");
}
