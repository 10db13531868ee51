// The window the paint covers: the camera's window made full screen whenever the Parts' order
// asks for it, so that the paint's damaged area, which the frame buffer takes as the screen's,
// reaches the screen's last rows.
#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "platform/window.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using PaintingWindowTest = CameraModesTest;

// Left below the taskbar (as a window of default size is made) and activated again after its
// first activation, the window covers the whole screen.
TEST_F(PaintingWindowTest, AnActivationAfterTheFirstMakesTheWindowFullScreen) {
    InCamera([&](CZuCameraApp& app) {
        const ce::HWND window = app.MainWindow().m_hWnd;
        ASSERT_TRUE(ce::MoveWindow(window, 0, 52, 480, 748, ce::FALSE));
        app.Modes().m_dwOptions &= ~OPT_FIRST_ACTIVATION;
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        ce::RECT rect{};
        ASSERT_TRUE(ce::GetWindowRect(window, &rect));
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.bottom, 800) << "the screen's last rows";
        app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
    });
}

}  // namespace
}  // namespace camera::test
