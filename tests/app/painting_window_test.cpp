// The window the paint covers: the camera's window made full screen whenever the Parts' order
// asks for it, so that the paint's damaged area, which the frame buffer takes as the screen's,
// reaches the screen's last rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/camera_modes.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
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

// A turned display while the camera's box is up: with the main window in front the OSD screen's
// rows go into the frame buffer at once, with their lines; behind another window nothing is copied.
TEST_F(PaintingWindowTest, ATurnWithTheBoxUpCopiesTheOsdScreenWhenInFront) {
    constexpr ce::WORD kMark = 0x1234, kUntouched = 0xFFFF;
    for (const bool front : {true, false}) {
        SCOPED_TRACE(front ? "in front" : "behind another window");
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            ASSERT_TRUE(app.Painting().AllocAnimationDibs());
            std::fill_n(static_cast<ce::WORD*>(app.Painting().m_dibCompose.pBits), 480 * 800, kMark);
            std::vector<ce::WORD> frame(480 * 800, kUntouched);
            app.Painting().m_FrameBuffer = {1, 16, frame.data(), 2, 960, 480, 800};
            app.Painting().m_nGapiMode = ZUGAPI_RAW;
            app.Modes().m_dwCurrentMode |= CAMMODE_MSGBOX;
            ce::HWND other = nullptr;
            if (front) {
                ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            } else {
                ce::WNDCLASS wc{};
                wc.lpfnWndProc = &ce::DefWindowProc;
                wc.lpszClassName = u"PaintWindowOther";
                ce::RegisterClass(&wc);
                other = ce::CreateWindowEx(0, u"PaintWindowOther", u"Other", ce::WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                           nullptr, nullptr, nullptr);
                ce::SetForegroundWindow(other);
            }
            app.OsdScreen().OrientationChanged(ce::FALSE);
            EXPECT_EQ(frame[0], front ? kMark : kUntouched);
            EXPECT_EQ(frame[799 * 480 + 479], front ? kMark : kUntouched);
            EXPECT_EQ(Logged("\"+++Orient change+++ Paint message box\""), front);
            EXPECT_EQ(Logged("\"---Orient change---\""), front);
            if (other) ce::DestroyWindow(other);
            app.Painting().m_FrameBuffer = {};
            app.Painting().m_nGapiMode = ZUGAPI_NONE;
            app.Painting().FreeAnimationDibs();
        });
    }
}

}  // namespace
}  // namespace camera::test
