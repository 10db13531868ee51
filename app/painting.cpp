// The main window's paint: each frame is built in the compose bitmap (the back buffer), where
// the key colour leaves the preview layer visible, and copied into the frame buffer; the
// overlay's on-screen controls are drawn into the overlay bitmap and shown over it.
#include <algorithm>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "display/osd_manager.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

using ce::Log;
using ce::DWORD;

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr ce::UINT kOsdNoMemoryDelayMs = 500;
constexpr int kOverlayShowSurface = 10;

void FillSolid(ce::HDC dc, const ce::RECT& rect, ce::COLORREF colour) {
    if (dc && !ce::IsRectEmpty(&rect)) CamFillRect(dc, rect, colour);
}

}  // namespace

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

bool CamPainting::OpenFrameBuffer() {
    CloseFrameBuffer();
    m_FrameBuffer = {};
    return ZuGapiOpen(MainWindow().m_hWnd, &m_FrameBuffer, &m_nGapiMode);
}

void CamPainting::CloseFrameBuffer() {
    if (m_nGapiMode != ZUGAPI_NONE) ZuGapiClose(m_nGapiMode);
    m_nGapiMode = ZUGAPI_NONE;
    m_FrameBuffer = {};
}

void CamPainting::OnPaint(ce::HDC, const ce::PAINTSTRUCT* paint) {
    Log(u"+++[Camera]+++ OnPaint");
    if (!m_dibCompose.hBitmap || Keys().m_bViewerLaunched) return;
    const ce::LONG angle = CamGFunc::GetOSAngle();
    if (angle != Modes().m_nOSAngle) {
        Log(u"[Camera-AP] : OnPaint failed : OSAngle() : %d,  CamGFunc::GetOSAngle()", Modes().m_nOSAngle);
        return;
    }
    CamRect damaged;
    damaged.CopyFrom(paint->rcPaint);
    if (Commands().m_nDuringUpdateOsd) {
        CamRect grown;
        grown.Union(m_rcPendingPaint, damaged);
        m_rcPendingPaint = grown;
        Log(u"---[Camera]--- OnPaint");
        return;
    }
    m_rcPendingPaint.SetEmpty();
    if ((Modes().m_dwStateFlags & STATE_OSD_NO_MEMORY) || ce::IsRectEmpty(&damaged)) {
        Log(u"---[Camera]--- OnPaint");
        return;
    }

    // Back-buffer pass.
    m_DrawContext = CZuOSDDrawContext{};
    m_DrawContext.pClip = &damaged;
    m_DrawContext.hScratch = m_dibScratch.hBitmap;
    m_DrawContext.pScratchBits = m_dibScratch.pBits;
    m_DrawContext.nScratchExtra = m_dibScratch.nPadding;
    m_DrawContext.nRotation = Settings().m_nOsdComponentRotation;
    m_DrawContext.hTurned = m_dibTurned.hBitmap;
    m_DrawContext.pTurnedBits = m_dibTurned.pBits;
    m_DrawContext.nTurnedExtra = m_dibTurned.nPadding;
    CMDPDisplay* const overlay = m_MDPDisplay.GetSurface(kOverlaySurface);
    const bool hasOverlay = overlay && overlay->Bitmap() && overlay->GetBits();
    const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
    const ce::HDC overlayDc = hasOverlay ? ce::CreateCompatibleDC(nullptr) : nullptr;
    const ce::HGDIOBJ oldBitmap = ce::SelectObject(dc, m_dibCompose.hBitmap);
    const ce::HGDIOBJ oldOverlayBitmap = overlayDc ? ce::SelectObject(overlayDc, overlay->Bitmap()) : nullptr;
    const DWORD start = ce::GetTickCount();

    CamRect work = damaged;
    if (Modes().m_nOSAngle == 3) CamGFunc::RotateRect(kScreenWidth, kScreenHeight, work, 3);
    if (Modes().m_nOSAngle == 2) CamGFunc::RotateRect(kScreenWidth, kScreenHeight, work, 1);
    if (m_bForceFullScreen) {
        work.Set(0, 0, kScreenWidth, kScreenHeight);
        if (Modes().m_nOSAngle == 2 || Modes().m_nOSAngle == 3) {
            damaged.Set(0, 0, kScreenHeight, kScreenWidth);
        } else {
            damaged.Set(0, 0, kScreenWidth, kScreenHeight);
        }
    }
    const DWORD mode = Modes().m_dwCurrentMode;
    FillSolid(dc, work, kOverlayKey);
    if (overlayDc) {
        CamRect onOverlay = work;
        if (mode & CAMMODE_ZOOMBAR_PAINT) onOverlay.Inflate(1, 1);
        FillSolid(overlayDc, onOverlay, kOverlayKey);
    }
    CamRect bar;
    bar.Set(0, work.top, kScreenWidth, std::min(work.bottom, Estimates().m_rcPreview.top));
    FillSolid(dc, bar, 0);
    bar.Set(0, std::max(work.top, Estimates().m_rcPreview.bottom), kScreenWidth, work.bottom);
    FillSolid(dc, bar, 0);
    // Seam: CZuOSDMenu::PaintFrame while CAMMODE_MENU is set, once the settings menu exists.
    if (Commands().m_nOsdShowState == 0 && hasOverlay) {
        std::fill_n(static_cast<ce::WORD*>(overlay->GetBits()),
                    static_cast<std::size_t>(overlay->m_nWidth + overlay->m_nExtraPixels) *
                        static_cast<std::size_t>(overlay->m_nHeight),
                    ce::WORD{0});
    }
    m_DrawContext.hdcTarget = dc;
    m_DrawContext.hdcOverlay = overlayDc;
    if (m_dibCompose.pBits && !(mode & CAMMODE_ZOOMBAR_PAINT) && m_pOsdMgr && !m_pOsdMgr->Draw(m_DrawContext)) {
        const bool first = !(Modes().m_dwStateFlags & STATE_OSD_NO_MEMORY);
        Log(u"[Dir-IR]: Draw UI failed, IsOsdMemEmpty() : %d", first ? 0 : 1);
        if (first) {
            Modes().AddState(STATE_OSD_NO_MEMORY);
            ce::SetTimer(MainWindow().m_hWnd, kTimerDisplayRetry, kOsdNoMemoryDelayMs, nullptr);
        }
    }
    // Seam: DrawAboutLogo into the menu's about rectangle while its about page shows, once the
    // settings menu exists.
    if (!(mode & (CAMMODE_REVIEW | CAMMODE_MENU | CAMMODE_CONTROL_PANEL))) {
        // Seam: the white pen's zoom marker (GetListItemRect), grid crosses and touch-focus frame
        // (CSelectFocus::PaintFocusFrame), once the zoom bar, grid and touch focus exist.
    }
    Log(u"Draw Time : %d", ce::GetTickCount() - start);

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
    ce::SelectObject(dc, oldBitmap);
    if (overlayDc) ce::SelectObject(overlayDc, oldOverlayBitmap);
    ce::DeleteDC(dc);
    if (overlayDc) ce::DeleteDC(overlayDc);
    // Nothing in the record outlives this paint.
    m_DrawContext = CZuOSDDrawContext{};

    // Frame-buffer pass.
    if (ce::GetForegroundWindow() == MainWindow().m_hWnd && IsFrameBufferMapped() &&
        (Modes().m_dwStateFlags & STATE_PAINT_ALLOWED) && Keys().IsActivate()) {
        // Seam: the picture theme's template merge, the panorama guide (DrawPanoramaGuide) and
        // review's blend (BlendSpriteRgb565) under m_hReviewFrameEvent, once they exist.
        const int stride = (kScreenWidth + m_dibCompose.nPadding) * 2;
        ZuFrameBufferWrite(m_FrameBuffer, work, static_cast<const ce::WORD*>(m_dibCompose.pBits), stride);
        m_MDPDisplay.DrawOverlay(kOverlayShowSurface, kOverlayAlpha);
    }
    Log(u"---[Camera]--- OnPaint");
}
