// A set on the phone's screen: the owner window paints the manager's controls through a compose
// bitmap, as the camera's paint handler does, and the stylus reaches them through the window's
// messages. The composed screen is compared with a golden PNG (CAM_UPDATE_GOLDEN=1 writes it).
#include <vector>

#include <gtest/gtest.h>

#include "tests/display/osd_manager_test_support.h"

namespace {

using namespace osd_test;

constexpr int kShutter = 100;
constexpr int kFlash = 101;
constexpr int kTimer = 102;
constexpr int kGeotag = 110;
constexpr int kCounter = 111;

class PhoneScreenTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        OwnScreen();
    }

    // A band at the top with the title, the counter and a check box; buttons on a band at the
    // bottom, one of them pressed.
    SetRecords CameraSet() {
        CZuOSDTextRecord title = FixedTextRecord(28, 0, 0xFFFFFF, u"Camera");
        title.face = nullptr;
        title.fontWeight = ce::FW_BOLD;
        CZuOSDTextRecord counter = FixedTextRecord(20, 0, 0x00FFFF, u"Photo 12 of 240");
        counter.face = nullptr;
        CZuOSDTextRecord geotag = FixedTextRecord(22, 0, 0xFFFFFF, u"Geotag photos");
        geotag.face = nullptr;
        SetRecords set;
        set.Bar(Common(kOsdTypeBar, 1, kOsdBarGradient, 480, 100, 0, 0), {480, 0x804000})
            .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 480, 140, 0, 660), {480, 0x303030})
            .Text(Common(kOsdTypeText, 10, kOsdStyleCentre, 480, 40, 0, 8), title)
            .Text(Common(kOsdTypeText, kCounter, kOsdStyleRight, 200, 30, 270, 60), counter)
            .Text(Common(kOsdTypeText, kGeotag, kOsdTextCheckBox | kOsdStyleSendOnPress, 260, 36, 20, 300), geotag)
            .Icon(Common(kOsdTypeIcon, kFlash, kOsdStyleButton, 100, 100, 30, 680), IconRecord(kLarge, 2))
            .Icon(Common(kOsdTypeIcon, kShutter, kOsdStyleButton, 100, 100, 190, 680), IconRecord(kRed, 2))
            .Icon(Common(kOsdTypeIcon, kTimer, kOsdStyleStepFrame, 100, 100, 350, 680), IconRecord(kGreen, 2))
            .Icon(Common(kOsdTypeIcon, 103, 0, 40, 40, 20, 60), IconRecord(kSmall, 2));
        return set;
    }
};

TEST_F(PhoneScreenTest, ASetOnTheScreenAnswersTheStylus) {
    ASSERT_TRUE(Build(CameraSet()));
    manager->SendCommand(1, kOsdCmdSetColours, 0x804000, 0x200800);
    manager->SendCommand(kGeotag, kOsdCmdSetChecked, 1, 0);
    manager->SendCommand(kFlash, kOsdCmdSetFrame, 0, 1);
    manager->SendCommand(kCounter, kOsdCmdBackground, 0x000000, 0);
    manager->SendCommand(kCounter, kOsdCmdFrameColour, 0x00FFFF, 0);
    ce::InvalidateRect(owner, nullptr, ce::FALSE);
    ce::UpdateWindow(owner);
    ASSERT_TRUE(drawn);

    Surface screen(480, 800);
    TakeScreen(screen);
    ExpectGolden("osd_manager_screen", screen);

    // Taps through the window's messages: the shutter sends its id on release, the check box on
    // press, and the stepping timer button steps its frame.
    TakeCommands();
    Tap(240, 730);
    Tap(100, 318);
    Tap(400, 730);
    Tap(240, 400);  // nothing there
    EXPECT_EQ(TakeCommands(), (std::vector<ce::WPARAM>{kShutter, kGeotag, kTimer}));
    EXPECT_EQ(manager->SendCommand(kTimer, kOsdCmdGetFrame, 0, 0), 1);
}

}  // namespace
