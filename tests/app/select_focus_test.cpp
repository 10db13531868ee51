// Touch focus on the phone's driver: a tap's cell of the 16 x 16 grid reaches the driver as
// property 15, the mark stays inside the allowed area, a tap outside it blinks the area's
// outline three times, and disabling puts the mark back in the centre without the driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/camera_modes.h"
#include "app/main_window.h"
#include "app/select_focus.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "capture/cam_dib.h"
#include "platform/gdi.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class SelectFocusTest : public CameraModesTest {
protected:
    // The camera view entered with touch focus on the photo profile, on a 480 x 800 display
    // whose allowed area is the clip the hidden controls leave.
    void InTouchFocus(const std::function<void(CZuCameraApp&, CSelectFocus&)>& body) {
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_profiles[0].dwProperty |= PROP_TOUCH_FOCUS;
            CSelectFocus& focus = app.SelectFocus();
            focus.Attach(&app, 1);
            focus.Enable(1);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            focus.SetLayout(CamRect(0, 0, 480, 800), CamRect(0, 0, 480, 800), CamRect(0, 0, 480, 800));
            focus.SetClipRect(CamRect(10, 10, 470, 630));
            driver().calls().Clear();
            body(app, focus);
        });
    }
    // Whether the area's outline is painted: its left edge's pixels, white where dashed.
    static int OutlinePixels(CSelectFocus& focus) {
        CamDIB dib;
        EXPECT_EQ(CamGFunc::CreateDIB(480, 800, &dib, 16, 1), 1);
        const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
        const ce::HGDIOBJ old = ce::SelectObject(dc, dib.hBitmap);
        focus.PaintFocusFrame(dc, CamRect(0, 0, 480, 800));
        ce::SelectObject(dc, old);
        ce::DeleteDC(dc);
        int white = 0;
        const auto* pixels = static_cast<const ce::WORD*>(dib.pBits);
        for (int y = 20; y < 620; ++y) white += pixels[y * (480 + dib.nPadding) + 10] == 0xFFFF;
        CamGFunc::DeleteDIB(&dib);
        return white;
    }
};

TEST_F(SelectFocusTest, ATapSendsItsCellAndTheMarkStaysInsideTheArea) {
    struct Case {
        CamPoint tap;
        const char* property;  // the driver's call
        ce::LONG column, row;  // the driver's cell
        CamPoint drawn;
    };
    const Case cases[] = {
        // Cells of 30 x 50: screen cell (0, 1) is the driver's (1, 15); the mark 20 inside.
        {CamPoint(15, 85), "Camera_SetProperty(15, 61951) = 1", 1, 15, CamPoint(30, 85)},
        // On the lines between cells 7 and 8: the lower ones, (7, 7), the driver's (7, 8).
        {CamPoint(240, 400), "Camera_SetProperty(15, 34815) = 1", 7, 8, CamPoint(240, 400)},
        {CamPoint(469, 629), "Camera_SetProperty(15, 3327) = 1", 12, 0, CamPoint(450, 610)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tap at " << c.tap.x << ", " << c.tap.y);
        InTouchFocus([&](CZuCameraApp&, CSelectFocus& focus) {
            focus.OnTap(c.tap);
            EXPECT_THAT(Calls("Camera_SetProperty"), ElementsAre(c.property));
            EXPECT_EQ(driver().focusColumn(), c.column);
            EXPECT_EQ(driver().focusRow(), c.row);
            EXPECT_EQ(focus.m_ptFocus, c.tap);
            EXPECT_EQ(focus.m_ptDrawn, c.drawn);
            EXPECT_EQ(focus.m_rcFocusFrame, CamRect(c.drawn.x - 20, c.drawn.y - 20, c.drawn.x + 20, c.drawn.y + 20));
            // The same spot again tells the driver nothing new.
            driver().calls().Clear();
            focus.OnTap(c.tap);
            EXPECT_THAT(Calls("Camera_SetProperty"), IsEmpty());
        });
    }
}

TEST_F(SelectFocusTest, ATapOutsideTheAreaBlinksItsOutlineThreeTimes) {
    InTouchFocus([&](CZuCameraApp& app, CSelectFocus& focus) {
        focus.OnTap(CamPoint(240, 400));
        driver().calls().Clear();
        const ce::HWND window = app.MainWindow().m_hWnd;
        for (const CamPoint outside : {CamPoint(5, 5), CamPoint(470, 300), CamPoint(100, 630)}) {
            SCOPED_TRACE(testing::Message() << "tap at " << outside.x << ", " << outside.y);
            focus.OnTap(outside);
            EXPECT_THAT(Calls("Camera_SetProperty"), IsEmpty()) << "the driver keeps its spot";
            EXPECT_EQ(focus.m_ptFocus, CamPoint(240, 400));
            EXPECT_TRUE(TimerDueWithin(window, kTimerFocusLayout, 300));
            EXPECT_EQ(OutlinePixels(focus), 0);
            std::vector<bool> shown;
            for (int tick = 0; tick < 6; ++tick) {
                focus.OnAnimTimer();
                shown.push_back(OutlinePixels(focus) > 0);
            }
            EXPECT_THAT(shown, ElementsAre(true, false, true, false, true, false));
            EXPECT_FALSE(TimerDueWithin(window, kTimerFocusLayout, 900)) << "stopped after three blinks";
        }
        EXPECT_TRUE(Logged("[Dir-IR] : SelectFocus -- Start focus layout animation"));
        EXPECT_TRUE(Logged("[Dir-IR] : SelectFocus -- Stop focus layout animation"));
    });
}

TEST_F(SelectFocusTest, DisablingPutsTheMarkInTheCentreWithoutTheDriver) {
    InTouchFocus([&](CZuCameraApp& app, CSelectFocus& focus) {
        focus.OnTap(CamPoint(15, 85));
        driver().calls().Clear();
        focus.Enable(0);
        EXPECT_THAT(Calls("Camera_SetProperty"), IsEmpty());
        EXPECT_EQ(focus.m_ptFocus, CamPoint(240, 400));
        EXPECT_FALSE(app.SelectFocus().IsUsable());
        // Disabled, a send is the plain reset, and nothing is painted.
        focus.SendFocusWindow(1);
        EXPECT_THAT(Calls("Camera_SetProperty"), ElementsAre("Camera_SetProperty(15, 2) = 1"));
        EXPECT_EQ(OutlinePixels(focus), 0);
        EXPECT_TRUE(Logged("[Dir-IR] : SelectFocus -- Disable to draw UI"));
    });
}

// With the display turned the tap comes turned: it is taken back to the screen's own layout.
TEST_F(SelectFocusTest, ATapOnATurnedDisplayIsTurnedBack) {
    struct Case {
        ce::DWORD orientation;
        CamPoint tap;
    };
    const Case cases[] = {{ce::DMDO_90, CamPoint(715, 15)}, {ce::DMDO_270, CamPoint(85, 465)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        InTouchFocus([&](CZuCameraApp&, CSelectFocus& focus) {
            ce::DEVMODE mode{};
            mode.dmSize = sizeof mode;
            mode.dmFields = ce::DM_DISPLAYORIENTATION;
            mode.dmDisplayOrientation = c.orientation;
            ASSERT_EQ(ce::ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), ce::DISP_CHANGE_SUCCESSFUL);
            focus.OnTap(c.tap);
            EXPECT_THAT(Calls("Camera_SetProperty"), ElementsAre("Camera_SetProperty(15, 61951) = 1"));
            EXPECT_EQ(focus.m_ptFocus, CamPoint(15, 85));
            mode.dmDisplayOrientation = ce::DMDO_0;
            ce::ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr);
        });
    }
}

// The phone going to sleep in preview puts the spot back in the centre, the driver told only
// to reset.
TEST_F(SelectFocusTest, APowerOffInPreviewCentresTheSpot) {
    InTouchFocus([&](CZuCameraApp& app, CSelectFocus& focus) {
        focus.OnTap(CamPoint(15, 85));
        driver().calls().Clear();
        app.MainWindow().OnPowerSuspended();
        EXPECT_TRUE(Logged("[Dir-IR] : Power-off reset selective focus"));
        EXPECT_EQ(focus.m_ptFocus, CamPoint(240, 400));
        EXPECT_THAT(Calls("Camera_SetProperty"), testing::Each("Camera_SetProperty(15, 2) = 1"));
        EXPECT_THAT(Calls("Camera_SetProperty"), testing::Not(IsEmpty()));
    });
}

}  // namespace
}  // namespace camera::test
