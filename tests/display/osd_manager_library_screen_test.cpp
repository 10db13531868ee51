// A set built from the main resource library's own pictures on the booted phone's screen: the
// camera's window paints it through the compose bitmap, the composed screen is compared with a
// golden PNG (CAM_UPDATE_GOLDEN=1 writes it), and the stylus finds the controls where the
// pictures show them.
#include <vector>

#include <gtest/gtest.h>

#include "display/resource_libraries.h"
#include "platform/window.h"
#include "tests/display/osd_manager_test_support.h"

namespace {

using namespace osd_test;

// Pictures of the main library: frame size, frame count (pressed copies in the second half).
constexpr ce::UINT kExitPicture = 1200;          // 84 x 84, 2
constexpr ce::UINT kWhiteBalancePicture = 1201;  // 154 x 103, 10
constexpr ce::UINT kSendPicture = 1206;          // 95 x 95, 2
constexpr ce::UINT kSettingsPicture = 1207;      // 154 x 103, 2
constexpr ce::UINT kCaptureSizePicture = 1210;   // 154 x 103, 16
constexpr ce::UINT kTimerPicture = 1251;         // 154 x 103, 6
constexpr ce::UINT kListPicture = 1294;          // 40 x 40, 1
constexpr ce::UINT kShutterPicture = 1560;       // 131 x 92, 2

constexpr int kExit = 200;
constexpr int kWhiteBalance = 201;
constexpr int kTimer = 202;
constexpr int kCaptureSize = 203;
constexpr int kSettings = 204;
constexpr int kShutter = 205;
constexpr int kSend = 206;
constexpr int kList = 207;
constexpr int kGeotag = 210;
constexpr int kZoom = 220;

class LibraryScreenTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        BootPhone();
        module = ZuLoadMainResources();
        ASSERT_NE(module, ce::GetModuleHandle(nullptr)) << "the main library is on the booted phone";
        // Above the desktop the boot started, as the camera's full-screen window is.
        ASSERT_TRUE(ce::SetWindowPos(owner, ce::HWND_TOPMOST, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE));
        ce::test::PumpAll();
        OwnScreen();
    }
    void TearDown() override {
        manager.reset();
        cache.reset();
        ZuFreeResources(module);
        ManagerTest::TearDown();
    }

    // The title band with the counter and the exit button; a column of setting cells with a
    // check box and a list arrow beside them; a zoom bar (its track, and over it the fill, whose
    // place is its length); the shutter band at the bottom.
    static SetRecords CameraSet() {
        CZuOSDTextRecord title = FixedTextRecord(30, 0, 0xFFFFFF, u"Camera");
        title.face = nullptr;
        title.fontWeight = ce::FW_BOLD;
        CZuOSDTextRecord counter = FixedTextRecord(20, 0, 0x00FFFF, u"Photo 12 of 240");
        counter.face = nullptr;
        CZuOSDTextRecord geotag = FixedTextRecord(22, 0, 0xFFFFFF, u"Geotag photos");
        geotag.face = nullptr;
        CZuOSDTextRecord zoomLabel = FixedTextRecord(20, 0, 0xFFFFFF, u"Zoom 2x");
        zoomLabel.face = nullptr;
        SetRecords set;
        set.Bar(Common(kOsdTypeBar, 1, kOsdBarGradient, 480, 96, 0, 0), {480, 0x604020})
            .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 480, 120, 0, 680), {480, 0x303030})
            .Text(Common(kOsdTypeText, 10, 0, 300, 40, 16, 10), title)
            .Text(Common(kOsdTypeText, 11, 0, 220, 30, 16, 56), counter)
            .Icon(Common(kOsdTypeIcon, kExit, kOsdStyleButton, 84, 84, 390, 6), IconRecord(kExitPicture, 2))
            .Icon(Common(kOsdTypeIcon, kWhiteBalance, kOsdStyleButton, 154, 103, 10, 120),
                  IconRecord(kWhiteBalancePicture, 10))
            .Icon(Common(kOsdTypeIcon, kTimer, kOsdStyleButton, 154, 103, 10, 230), IconRecord(kTimerPicture, 6))
            .Icon(Common(kOsdTypeIcon, kCaptureSize, kOsdStyleButton, 154, 103, 10, 340),
                  IconRecord(kCaptureSizePicture, 16))
            .Icon(Common(kOsdTypeIcon, kSettings, kOsdStyleButton, 154, 103, 10, 450), IconRecord(kSettingsPicture, 2))
            .Text(Common(kOsdTypeText, kGeotag, kOsdTextCheckBox | kOsdStyleSendOnPress, 270, 36, 190, 150), geotag)
            .Icon(Common(kOsdTypeIcon, kList, kOsdStyleButton, 40, 40, 190, 260), IconRecord(kListPicture, 1))
            .Text(Common(kOsdTypeText, 12, 0, 200, 30, 190, 590), zoomLabel)
            .Bar(Common(kOsdTypeBar, 13, kOsdBarSolid, 280, 14, 190, 630), {280, 0x606060})
            .Bar(Common(kOsdTypeBar, kZoom, kOsdBarSolid, 112, 14, 190, 630), {112, 0x00CCFF})
            .Icon(Common(kOsdTypeIcon, kSend, kOsdStyleButton, 95, 95, 30, 692), IconRecord(kSendPicture, 2))
            .Icon(Common(kOsdTypeIcon, kShutter, kOsdStyleButton, 131, 92, 175, 694), IconRecord(kShutterPicture, 2));
        return set;
    }
};

TEST_F(LibraryScreenTest, ASetOfTheLibrarysPicturesOnTheScreen) {
    ASSERT_TRUE(Build(CameraSet()));
    manager->SendCommand(1, kOsdCmdSetColours, 0x604020, 0x100800);
    manager->SendCommand(kWhiteBalance, kOsdCmdSetFrame, 0, 2);  // cloudy
    manager->SendCommand(kTimer, kOsdCmdSetFrame, 0, 4);         // 2 s, held down
    manager->SendCommand(kCaptureSize, kOsdCmdSetFrame, 0, 6);   // 3M
    manager->SendCommand(kSend, kOsdCmdEnable, 0, 0);
    manager->SendCommand(kGeotag, kOsdCmdSetChecked, 1, 0);
    ce::InvalidateRect(owner, nullptr, ce::FALSE);
    ce::UpdateWindow(owner);
    ASSERT_TRUE(drawn);

    Surface screen(480, 800);
    TakeScreen(screen);
    ExpectGolden("library_set_screen", screen);

    // Each button answers where its picture shows; the disabled one sends nothing.
    TakeCommands();
    Tap(240, 740);  // the shutter
    Tap(77, 739);   // send, disabled
    Tap(432, 48);   // exit
    Tap(87, 171);   // white balance
    Tap(300, 168);  // the check box
    Tap(300, 420);  // nothing there
    EXPECT_EQ(TakeCommands(), (std::vector<ce::WPARAM>{kShutter, kExit, kWhiteBalance, kGeotag}));
    EXPECT_EQ(manager->SendCommand(kWhiteBalance, kOsdCmdGetFrame, 0, 0), 2) << "back from its pressed frame";
}

}  // namespace
