// The suspend tick leaves the suspended screen in the frame buffer itself: the paint does not
// reach it while the program is not active.
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/painting.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "platform/window.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

class PaintedTimersTest : public CameraModesTest {};

// In front, the compose bitmap's OSD screen goes to the frame buffer; behind another window the
// frame buffer is left alone.
TEST_F(PaintedTimersTest, TheSuspendTickCopiesTheOsdScreenInFront) {
    for (const bool front : {true, false}) {
        SCOPED_TRACE(front ? "in front" : "behind another window");
        InFreshCamera([&](CZuCameraApp& app) {
            ASSERT_TRUE(app.Painting().AllocAnimationDibs());
            std::vector<ce::WORD> frame(480 * 800, 0xFFFF);
            app.Painting().m_FrameBuffer = {1, 16, frame.data(), 2, 960, 480, 800};
            app.Painting().m_nGapiMode = ZUGAPI_RAW;
            app.Painting().m_rcOsdScreen = CamRect(0, 0, 480, 800);
            app.Timers().m_bStorageChecked = 1;
            ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            app.Keys().m_bActivate = 0;
            ce::HWND other = nullptr;
            if (!front) {
                other = ce::CreateWindowEx(0, u"ModesTestMain", u"Other", ce::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                           nullptr, nullptr);
                ce::SetForegroundWindow(other);
            }
            EXPECT_EQ(app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_TIMER, kTimerSuspend, 0), 0);
            ASSERT_NE(app.Modes().CurrentMode() & CAMMODE_SUSPENDED, 0u);
            const auto* compose = static_cast<const ce::WORD*>(app.Painting().m_dibCompose.pBits);
            for (const int at : {0, 300 * 480 + 240, 799 * 480 + 479}) {
                EXPECT_EQ(frame[static_cast<std::size_t>(at)], front ? compose[at] : ce::WORD{0xFFFF}) << at;
            }
            if (other) ce::DestroyWindow(other);
            app.Painting().m_FrameBuffer = {};
            app.Painting().m_nGapiMode = ZUGAPI_NONE;
            app.Painting().FreeAnimationDibs();
        });
    }
}

}  // namespace
}  // namespace camera::test
