// phone-sim with the camera looking at four coloured quadrants, upright and after the display is
// turned to 90 degrees: the turned screen shows the scene upright to the one holding the phone
// that way round, the program's frame-buffer rows land where the panel has them, and the main
// set's shutter stays on the panel where the set puts it, seen turned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"

namespace phone {
namespace {

constexpr ce::COLORREF kBlack = ce::RGB(0, 0, 0);

class TurnedScreenRunTest : public PhoneSimTest {
protected:
    TurnedScreenRunTest() : PhoneSimTest("turned-screen-run") {}
    void SetUp() override { ce::test::WritePngFile(root_ / "quadrants.png", ce::test::QuadrantPicture(800, 600)); }
    // The quadrants at the quarters of `area`, given as top left, top right, bottom left, bottom
    // right of what the screenshot shows there.
    static void ExpectQuarters(const ce::test::PngPicture& shot, const ce::RECT& area, const int (&order)[4]) {
        const ce::LONG w = area.right - area.left, h = area.bottom - area.top;
        const ce::POINT at[] = {{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
        for (int i = 0; i < 4; ++i) {
            const ce::RECT block{area.left + at[i].x - 20, area.top + at[i].y - 20, area.left + at[i].x + 20,
                                 area.top + at[i].y + 20};
            EXPECT_EQ(shot.CountFar(block, ce::test::kSceneQuadrants[static_cast<std::size_t>(order[i])]), 0)
                << "quarter " << i;
        }
    }
};

// Upright the portrait panel shows the frame a quarter turned clockwise above the control band;
// at 90 degrees the screenshot is 800 x 480, the preview the panel's top 640 rows seen from the
// side, the frame upright in it (red top left, green top right, blue bottom left, yellow bottom
// right) and the band with the shutter at the left. A garbled copy of portrait rows into a
// landscape frame buffer puts neither the quadrants nor the shutter there.
TEST_F(TurnedScreenRunTest, TheTurnedScreenShowsTheSceneUprightAndTheSetOnThePanel) {
    ASSERT_EQ(RunScript("wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\nscreenshot portrait.png\n"
                        "orientation 90\nwait 2000\nscreenshot turned.png\nquit\n",
                        {root_ / "quadrants.png"}),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("+++[Camera]+++ CZuCameraApp::OrientationChanged()"));
    // The shutter's red ring and white mark, and the black band beside it.
    const ce::COLORREF ring = ce::RGB(206, 28, 24), mark = ce::RGB(255, 251, 255);
    const auto spot = [](ce::LONG x, ce::LONG y) { return ce::RECT{x - 1, y - 1, x + 1, y + 1}; };

    const ce::test::PngPicture portrait = Screenshot("portrait.png");
    ASSERT_EQ(portrait.width, 480);
    ASSERT_EQ(portrait.height, 800);
    {
        SCOPED_TRACE("portrait");
        ExpectQuarters(portrait, {0, 0, 480, 640}, {2, 0, 3, 1});
        EXPECT_EQ(portrait.CountFar(spot(228, 720), ring), 0) << "the shutter's ring";
        EXPECT_EQ(portrait.CountFar(spot(240, 720), mark), 0) << "the shutter's mark";
        EXPECT_EQ(portrait.CountFar(spot(150, 720), kBlack), 0) << "beside the shutter";
    }

    // The panel's (x, y) is the turned screen's (799 - y, x).
    const ce::test::PngPicture turned = Screenshot("turned.png");
    ASSERT_EQ(turned.width, 800);
    ASSERT_EQ(turned.height, 480);
    SCOPED_TRACE("turned");
    ExpectQuarters(turned, {160, 0, 800, 480}, {0, 1, 2, 3});
    EXPECT_EQ(turned.CountFar(spot(79, 228), ring), 0) << "the shutter's ring";
    EXPECT_EQ(turned.CountFar(spot(79, 240), mark), 0) << "the shutter's mark";
    EXPECT_EQ(turned.CountFar(spot(79, 150), kBlack), 0) << "beside the shutter";
    int moved = 0;
    for (ce::LONG y = 640; y < 800; ++y) {
        for (ce::LONG x = 0; x < 480; ++x) moved += turned.At(799 - y, x) != portrait.At(x, y);
    }
    EXPECT_EQ(moved, 0) << "the band below the preview, pixel for pixel, seen turned";
}

}  // namespace
}  // namespace phone
