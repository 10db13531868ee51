// Entering review: the review timer by the setting and the request, its start tick, and the
// picture copied into the review buffer's second frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/painting.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/timers.h"
#include "capture/cam_dib.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using ReviewTest = CameraModesTest;

// The review timer ticks every 250 ms from the entry, unless no timer is asked for, a capture
// request is served, or the review time is "until a key" (3).
TEST_F(ReviewTest, TheReviewTimerFollowsTheSettingAndTheRequest) {
    struct Case {
        const char* name;
        ce::BOOL startTimer;
        ce::DWORD mode;
        ce::DWORD reviewTime;
        bool ticks;
    };
    const Case cases[] = {
        {"three seconds", 1, CAMMODE_IDLE, 1, true},
        {"ten seconds", 1, CAMMODE_IDLE, 2, true},
        {"off", 1, CAMMODE_IDLE, 0, true},
        {"until a key", 1, CAMMODE_IDLE, 3, false},
        {"no timer asked for", 0, CAMMODE_IDLE, 1, false},
        {"serving a request", 1, CAMMODE_IDLE | CAMMODE_IPC, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            app.Modes().m_dwCurrentMode = c.mode;
            app.Settings().m_prefs.dwWordC = CamSetBits(0, PREFC_REVIEW_TIME_SHIFT, 2, c.reviewTime);
            ce::Sleep(1000);
            app.Timers().m_dwReviewStart = 7;
            app.Review().Switch2Review(c.startTimer, nullptr, 1);
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
            EXPECT_EQ(app.Timers().m_dwReviewStart, c.ticks ? ce::GetTickCount() : 7u);
            EXPECT_FALSE(TimerDueWithin(window, 134, 249));
            EXPECT_EQ(TimerDueWithin(window, 134, 1), c.ticks);
            ce::KillTimer(window, 134);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

// A picture given goes to the review buffer's second frame, the first one left as it was.
TEST_F(ReviewTest, ThePictureGoesToTheSecondFrame) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(CamGFunc::CreateDIB(480, 1600, &app.StillRoad().m_dibReview, 16, 1), 1);
        app.Painting().m_sizeOsdScreen = CamSize(480, 800);
        const std::size_t frame = static_cast<std::size_t>(480 + app.StillRoad().m_dibReview.nPadding) * 2 * 800;
        std::vector<ce::BYTE> picture(frame, 0x5A);
        auto* bits = static_cast<ce::BYTE*>(app.StillRoad().m_dibReview.pBits);
        std::memset(bits, 0x11, frame);
        app.Review().Switch2Review(0, picture.data(), 1);
        EXPECT_EQ(std::memcmp(bits + frame, picture.data(), frame), 0);
        EXPECT_EQ(bits[0], 0x11);
        EXPECT_EQ(bits[frame - 1], 0x11);
        CamGFunc::DeleteDIB(&app.StillRoad().m_dibReview);
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
    });
}

// A screen larger than the review buffer was made for leaves the buffer as it was, and a lock
// the encode thread never gives back is waited for 3 s only, logged, and nothing is copied.
TEST_F(ReviewTest, ThePictureCopyIsBoundedByTheBufferAndTheLock) {
    struct Case {
        const char* name;
        int bufferHeight;  // rows of the buffer, two frames of 800 fit
        bool locked;
        bool copied;
        const char* log;
    };
    const Case cases[] = {
        {"fits", 1600, false, true, nullptr},
        {"buffer made for a smaller screen", 1200, false, false,
         "[Dir-IR] : Review picture of 1536000 bytes left out, the review buffer is smaller"},
        {"lock held", 1600, true, false, "[Dir-IR] : Wait review frame event failed : 258"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            CamDIB& dib = app.StillRoad().m_dibReview;
            ASSERT_EQ(CamGFunc::CreateDIB(480, c.bufferHeight, &dib, 16, 1), 1);
            const ce::HANDLE lock = ce::CreateEvent(nullptr, ce::FALSE, c.locked ? ce::FALSE : ce::TRUE, nullptr);
            app.StillRoad().SetReviewFrameEvent(lock);
            app.Painting().m_sizeOsdScreen = CamSize(480, 800);
            const std::size_t frame = 480u * 2 * 800;
            const std::size_t buffer = 480u * 2 * static_cast<std::size_t>(c.bufferHeight);
            std::vector<ce::BYTE> picture(frame, 0x5A);
            const ce::DWORD start = ce::GetTickCount();
            app.Review().Switch2Review(0, picture.data(), 1);
            const auto* bits = static_cast<const ce::BYTE*>(dib.pBits);
            EXPECT_EQ(bits[std::min(frame, buffer - 1)] == 0x5A, c.copied);
            EXPECT_EQ(bits[buffer - 1] == 0x5A, c.copied);
            if (c.locked) {
                EXPECT_EQ(ce::GetTickCount() - start, 3000u);
            }
            if (c.log) {
                EXPECT_TRUE(Logged(c.log)) << c.log;
            }
            EXPECT_EQ(ce::WaitForSingleObject(lock, 0), c.locked ? ce::WAIT_TIMEOUT : ce::WAIT_OBJECT_0)
                << "a lock taken is given back, one never taken is not set";
            app.StillRoad().SetReviewFrameEvent(nullptr);
            ce::CloseHandle(lock);
            CamGFunc::DeleteDIB(&dib);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

// The encode thread's finished review frame is shown only while review lasts.
TEST_F(ReviewTest, AReadyFrameIsShownInReviewOnly) {
    for (const ce::DWORD mode : {CAMMODE_IDLE | CAMMODE_REVIEW, CAMMODE_IDLE}) {
        SCOPED_TRACE(mode);
        InFreshCamera([&](CZuCameraApp& app) {
            CamDIB& dib = app.StillRoad().m_dibReview;
            ASSERT_EQ(CamGFunc::CreateDIB(480, 1600, &dib, 16, 1), 1);
            app.Painting().m_sizeOsdScreen = CamSize(480, 800);
            app.Modes().m_dwCurrentMode = mode;
            const std::size_t frame = 480u * 2 * 800;
            std::vector<ce::BYTE> picture(frame, 0x5A);
            app.MainWindow().OnOwnMessage(app.MainWindow().m_hWnd, WM_REVIEW_FRAME_READY,
                                          reinterpret_cast<ce::WPARAM>(picture.data()), 0);
            const auto* bits = static_cast<const ce::BYTE*>(dib.pBits);
            EXPECT_EQ(bits[frame] == 0x5A, (mode & CAMMODE_REVIEW) != 0);
            EXPECT_EQ(app.Review().m_pReviewFrame == picture.data(), (mode & CAMMODE_REVIEW) != 0);
            app.Review().ForgetReviewFrameIn(dib);
            CamGFunc::DeleteDIB(&dib);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

// Back in front while the review lasts (mail or the album was in front), the camera draws the
// review again with its picture instead of entering the camera view.
TEST_F(ReviewTest, ComingBackInReviewDrawsTheReviewAgain) {
    InCamera([&](CZuCameraApp& app) {
        CamDIB& dib = app.StillRoad().m_dibReview;
        ASSERT_EQ(CamGFunc::CreateDIB(480, 1600, &dib, 16, 1), 1);
        app.Painting().m_sizeOsdScreen = CamSize(480, 800);
        const std::size_t frame = 480u * 2 * 800;
        std::vector<ce::BYTE> picture(frame, 0x5A);
        app.Review().Switch2Review(0, picture.data(), 1);
        std::memset(dib.pBits, 0, 2 * frame);
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        EXPECT_FALSE(app.Modes().IsCameraView());
        EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
        EXPECT_EQ(static_cast<const ce::BYTE*>(dib.pBits)[frame], 0x5A) << "the review picture is drawn again";
        app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
        app.Review().ForgetReviewFrameIn(dib);
        app.Review().m_pReviewFrame = nullptr;
        CamGFunc::DeleteDIB(&dib);
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
    });
}

}  // namespace
}  // namespace camera::test
