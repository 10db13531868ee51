// phone-sim with the camera looking at four coloured quadrants: after a photo the review screen
// shows the photo where the preview was, and in video mode at a narrower size the program's own
// black bars cut the driver's picture above and below the preview.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

constexpr ce::COLORREF kBlack = ce::RGB(0, 0, 0);

class PaintedScreenRunTest : public PhoneSimTest {
protected:
    PaintedScreenRunTest() : PhoneSimTest("painted-screen-run") {}
    void SetUp() override { ce::test::WritePngFile(root_ / "quadrants.png", ce::test::QuadrantPicture(800, 600)); }
    int Run(const std::string& script) { return RunScript(script, {root_ / "quadrants.png"}); }
    // The scene's quadrants as the portrait panel shows them inside `area`: the frame lies a
    // quarter turned clockwise, so its top left (red) is at the top right, its top right
    // (green) at the bottom right, its bottom left (blue) at the top left.
    static void ExpectQuadrants(const ce::test::PngPicture& shot, const ce::RECT& area) {
        const ce::LONG w = area.right - area.left, h = area.bottom - area.top;
        const auto& q = ce::test::kSceneQuadrants;
        struct Spot {
            ce::LONG x, y;
            ce::COLORREF colour;
        };
        const Spot spots[] = {{w / 4, h / 4, q[2]}, {w * 3 / 4, h / 4, q[0]}, {w / 4, h * 3 / 4, q[3]},
                              {w * 3 / 4, h * 3 / 4, q[1]}};
        for (const Spot& spot : spots) {
            const ce::RECT block{area.left + spot.x - 20, area.top + spot.y - 20, area.left + spot.x + 20,
                                 area.top + spot.y + 20};
            EXPECT_EQ(shot.CountFar(block, spot.colour), 0) << "at " << spot.x << "," << spot.y;
        }
    }
};

// The review keeps the photo on the screen after the driver has stopped its preview: the same
// quadrants where the preview showed them, black below.
TEST_F(PaintedScreenRunTest, TheReviewShowsThePhoto) {
    ASSERT_EQ(Run("wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\nscreenshot preview.png\n"
                  "key camera\nwait 1500\nscreenshot review.png\nquit\n"),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("  +Switch2Review()"));
    const ce::test::PngPicture preview = Screenshot("preview.png");
    const ce::test::PngPicture review = Screenshot("review.png");
    ASSERT_EQ(review.width, 480);
    ASSERT_EQ(review.height, 800);
    {
        SCOPED_TRACE("preview");
        ExpectQuadrants(preview, {0, 0, 480, 640});
    }
    SCOPED_TRACE("review");
    ExpectQuadrants(review, {0, 0, 480, 640});
    // The review's actions are drawn below the photo.
    EXPECT_GT(review.CountOther({0, 640, 480, 800}, kBlack), 0);
}

// The video size 176 x 144 gives a preview of 480 x 576 in the middle of the driver's 480 x 640
// rectangle: the 32 rows above and below it are black though the driver draws its picture there.
TEST_F(PaintedScreenRunTest, TheVideoPreviewHasTheProgramsBlackBars) {
    const std::string script = "wait 3000\nlaunch \\Windows\\Camera.exe -v\nwait-window Zuvek20_Main\nwait 1000\n"
                               "screenshot video.png\nquit\n";
    ASSERT_EQ(Run(script), 0) << err_.str();
    {
        SCOPED_TRACE("the video profile's own size: the whole rectangle shows the picture");
        const ce::test::PngPicture shot = Screenshot("video.png");
        ExpectQuadrants(shot, {0, 0, 480, 640});
        EXPECT_GT(shot.CountOther({0, 0, 480, 32}, kBlack), 0);
    }

    // The video profile (P2) at 176 x 144 for the next start.
    const fs::path registry = device_ / "registry.reg";
    std::ifstream in(registry, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::size_t profile = text.find("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\P2]");
    ASSERT_NE(profile, std::string::npos);
    const std::string from = "\"MainCamCaptSize\"=dword:00000010";
    const std::size_t size = text.find(from, profile);
    ASSERT_NE(size, std::string::npos);
    text.replace(size, from.size(), "\"MainCamCaptSize\"=dword:00000008");
    std::ofstream(registry, std::ios::binary) << text;

    ASSERT_EQ(Run(script), 0) << err_.str();
    const ce::test::PngPicture shot = Screenshot("video.png");
    ASSERT_EQ(shot.height, 800);
    EXPECT_EQ(shot.CountOther({0, 0, 480, 32}, kBlack), 0) << "the bar above";
    EXPECT_EQ(shot.CountOther({0, 608, 480, 640}, kBlack), 0) << "the bar below";
    ExpectQuadrants(shot, {0, 32, 480, 608});
}

// After a recording the review screen shows the recording's last frame where the preview was.
TEST_F(PaintedScreenRunTest, TheReviewAfterARecordingShowsItsLastFrame) {
    ASSERT_EQ(Run("wait 3000\nlaunch \\Windows\\Camera.exe -v\nwait-window Zuvek20_Main\nwait 3000\n"
                  "key camera\nwait 3000\nkey camera\nwait 2000\nscreenshot review.png\nquit\n"),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("  +OnLeaveRecVideo()"));
    EXPECT_TRUE(Logged("  +Switch2Review()"));
    ExpectQuadrants(Screenshot("review.png"), {0, 0, 480, 640});
}

// The controls shown, the EV control opens the exposure panel over the preview: its frame and
// six cells where the preview was; its exposure cell opens the row of steps.
TEST_F(PaintedScreenRunTest, TheExposurePanelOpensOverThePreview) {
    ASSERT_EQ(Run("wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 3000\ntap 57 720\nwait 500\n"
                  "screenshot shown.png\ntap 55 67\nwait 500\nscreenshot panel.png\ntap 315 480\nwait 500\n"
                  "screenshot row.png\nquit\n"),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("\"[Dir-IR] : ++Open Contorl Panel : CurrentMode : 0x2\""));
    const ce::test::PngPicture shown = Screenshot("shown.png");
    const ce::test::PngPicture panel = Screenshot("panel.png");
    const ce::test::PngPicture row = Screenshot("row.png");
    // The panel's frame covers the middle of the preview; the quadrants show around it.
    const ce::RECT frame{160, 100, 400, 540};
    EXPECT_GT(panel.CountFar(frame, ce::test::kSceneQuadrants[0]) + panel.CountFar(frame, ce::test::kSceneQuadrants[2]),
              (frame.right - frame.left) * (frame.bottom - frame.top) * 3 / 2);
    int changed = 0;
    for (ce::LONG y = frame.top; y < frame.bottom; y += 4)
        for (ce::LONG x = frame.left; x < frame.right; x += 4) changed += shown.At(x, y) != panel.At(x, y);
    EXPECT_GT(changed, 60 * 110 / 2) << "most of the frame's area is the panel";
    int rowChanged = 0;
    for (ce::LONG y = frame.top; y < frame.bottom; y += 4)
        for (ce::LONG x = frame.left; x < frame.right; x += 4) rowChanged += row.At(x, y) != panel.At(x, y);
    EXPECT_GT(rowChanged, 0) << "the row of steps replaces the cells";
}

// While recording, each record tick draws straight to the screen: the indicator on every other
// tick, the time text as it grows.
TEST_F(PaintedScreenRunTest, TheRecordTickBlinksTheIndicatorAndCountsTheTime) {
    ASSERT_EQ(Run("wait 3000\nlaunch \\Windows\\Camera.exe -v\nwait-window Zuvek20_Main\nwait 3000\n"
                  "key camera\nwait 2200\nscreenshot a.png\nwait 500\nscreenshot b.png\nwait 2000\n"
                  "screenshot c.png\nkey camera\nwait 2000\nquit\n"),
              0)
        << err_.str();
    const ce::test::PngPicture a = Screenshot("a.png"), b = Screenshot("b.png"), c = Screenshot("c.png");
    const auto differ = [](const ce::test::PngPicture& x, const ce::test::PngPicture& y, const ce::RECT& rect) {
        int count = 0;
        for (ce::LONG row = rect.top; row < rect.bottom; ++row)
            for (ce::LONG col = rect.left; col < rect.right; ++col) count += x.At(col, row) != y.At(col, row);
        return count;
    };
    const ce::RECT indicator{400, 0, 480, 80}, time{420, 580, 480, 720};
    EXPECT_GT(differ(a, b, indicator), 100) << "shown on one tick, gone on the next";
    EXPECT_GT(differ(a, c, time), 20) << "the time moved on";
}

}  // namespace
}  // namespace phone
