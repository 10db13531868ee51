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
#include "platform/gdi.h"
#include "platform/kernel.h"

using namespace ce;
using ce::Log;

namespace {

constexpr UINT kReviewTickMs = 250;
constexpr DWORD kReviewUntilAKey = 3;
// The encode thread holds the review picture's lock only while it copies a picture in.
constexpr DWORD kReviewFrameWaitMs = 3000;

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
    const CamDIB& review = StillRoad().m_dibReview;
    if (picture && review.pBits) {
        const std::size_t row = static_cast<std::size_t>(Painting().m_sizeOsdScreen.cx + review.nPadding) * 2;
        const std::size_t bytes = row * static_cast<std::size_t>(Painting().m_sizeOsdScreen.cy);
        BYTE* second = static_cast<BYTE*>(review.pBits) + bytes;
        // The screen may have grown past the buffer made for it: then its second half is too
        // small for the picture, which is not copied.
        BITMAP bitmap{};
        const bool fits = review.hBitmap && GetObject(review.hBitmap, sizeof(bitmap), &bitmap) &&
                          static_cast<std::size_t>(bitmap.bmWidthBytes) * static_cast<std::size_t>(bitmap.bmHeight) >=
                              2 * bytes;
        const HANDLE lock = StillRoad().m_hReviewFrameEvent;
        const DWORD waited = lock ? WaitForSingleObject(lock, kReviewFrameWaitMs) : WAIT_OBJECT_0;
        if (waited != WAIT_OBJECT_0) Log(u"[Dir-IR] : Wait review frame event failed : %d", waited);
        if (!fits) Log(u"[Dir-IR] : Review picture of %d bytes left out, the review buffer is smaller", bytes * 2);
        // The first half may be the picture itself; the halves never overlap.
        if (waited == WAIT_OBJECT_0 && fits && picture != second) std::memcpy(second, picture, bytes);
        if (lock && waited == WAIT_OBJECT_0) SetEvent(lock);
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
