// Review of the last capture: entering it with its picture and its time.
#include <cstring>

#include "app/camera_app.h"
#include "app/camera_log.h"
#include "app/timer_ids.h"

using namespace ce;
using camera::Log;

namespace {

constexpr UINT kReviewTickMs = 250;
constexpr DWORD kReviewUntilAKey = 3;

}  // namespace

void CZuCameraApp::Switch2Review(BOOL startTimer, const BYTE* picture, int osdFlag) {
    Log(u"  +Switch2Review()");
    m_dwCurrentMode |= CAMMODE_REVIEW;
    if (startTimer && !(m_dwCurrentMode & CAMMODE_IPC) &&
        CamBits(m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2) != kReviewUntilAKey) {
        SetTimer(m_hWnd, kTimerReviewDuration, kReviewTickMs, nullptr);
        m_dwReviewStart = GetTickCount();
    }
    m_pReviewFrame = picture;
    if (picture && m_dibReview.pBits) {
        const std::size_t row = static_cast<std::size_t>(m_sizeOsdScreen.cx + m_dibReview.nPadding) * 2;
        const std::size_t bytes = row * static_cast<std::size_t>(m_sizeOsdScreen.cy);
        BYTE* second = static_cast<BYTE*>(m_dibReview.pBits) + bytes;
        if (m_hReviewFrameEvent) WaitForSingleObject(m_hReviewFrameEvent, INFINITE);
        // The first half may be the picture itself; the halves never overlap.
        if (picture != second) std::memcpy(second, picture, bytes);
        if (m_hReviewFrameEvent) SetEvent(m_hReviewFrameEvent);
    }
    Log(u"+++[Camera]+++ Switch2Review");
    // Seam: UpdateOsdScreen(osdFlag) once the on-screen sets exist.
    (void)osdFlag;
    Log(u"---[Camera]--- Switch2Review");
    Log(u"  -Switch2Review()");
}
