// Review of the last capture: entering it with its picture and its time.
#include <cstring>

#include "app/camera_modes.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "platform/debug.h"

using namespace ce;
using ce::Log;

namespace {

constexpr UINT kReviewTickMs = 250;
constexpr DWORD kReviewUntilAKey = 3;

}  // namespace

void CamReview::Switch2Review(BOOL startTimer, const BYTE* picture, int osdFlag) {
    Log(u"  +Switch2Review()");
    Modes().AddMode(CAMMODE_REVIEW);
    if (startTimer && !(Modes().m_dwCurrentMode & CAMMODE_IPC) &&
        CamBits(Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2) != kReviewUntilAKey) {
        SetTimer(MainWindow().m_hWnd, kTimerReviewDuration, kReviewTickMs, nullptr);
        Timers().SetReviewStart(GetTickCount());
    }
    m_pReviewFrame = picture;
    if (picture && StillRoad().m_dibReview.pBits) {
        const std::size_t row =
            static_cast<std::size_t>(Painting().m_sizeOsdScreen.cx + StillRoad().m_dibReview.nPadding) * 2;
        const std::size_t bytes = row * static_cast<std::size_t>(Painting().m_sizeOsdScreen.cy);
        BYTE* second = static_cast<BYTE*>(StillRoad().m_dibReview.pBits) + bytes;
        if (StillRoad().m_hReviewFrameEvent) WaitForSingleObject(StillRoad().m_hReviewFrameEvent, INFINITE);
        // The first half may be the picture itself; the halves never overlap.
        if (picture != second) std::memcpy(second, picture, bytes);
        if (StillRoad().m_hReviewFrameEvent) SetEvent(StillRoad().m_hReviewFrameEvent);
        // The picture covers the screen frame: the update's paint shows it whole.
        InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    }
    Log(u"+++[Camera]+++ Switch2Review");
    OsdScreen().UpdateOsdScreen(osdFlag);
    Log(u"---[Camera]--- Switch2Review");
    Log(u"  -Switch2Review()");
}

void CamReview::ForgetReviewFrameIn(const CamDIB& bitmap) {
    if (m_pReviewFrame && m_pReviewFrame == static_cast<const BYTE*>(bitmap.pBits)) m_pReviewFrame = nullptr;
}
