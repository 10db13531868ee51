// phone-sim with the camera started by its key: the main window's paint lets the driver's live
// preview through inside the preview rectangle and is black below it, from the built-in moving
// scene or from a picture given by --scene.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/programs.h"
#include "host/run.h"
#include "platform/gdi.h"
#include "tests/device/marked_scene.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"
#include "tests/support/temp_folder.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// Where this phone's camera shows its 3:4 preview: the top of the screen, black below but for
// the controls the main set shows there after the start: the shutter and the button that shows
// the other controls (the factory's settings keep those hidden).
constexpr ce::RECT kPreview{0, 0, 480, 640};
constexpr ce::RECT kShutter{194, 655, 286, 786};
constexpr ce::RECT kShowButton{10, 640, 105, 800};
// The bands below the preview that no control covers.
constexpr ce::RECT kBelowFree[] = {{0, 640, 10, 800}, {105, 640, 194, 800}, {286, 640, 480, 800}};
constexpr const char* kCameraFromItsKey =
    "wait 3000\nkey 0xc1\nwait-window Zuvek20_Main\nwait 1000\n"
    "screenshot a.png\nwait 1000\nscreenshot b.png\nquit\n";

class CameraPreviewRunTest : public PhoneSimTest {
protected:
    CameraPreviewRunTest() : PhoneSimTest("camera-preview-run") {}
    // Each run on a fresh device.
    int RunScript(const std::string& script, std::vector<fs::path> scene = {}) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script, std::move(scene));
    }
    static int Differing(const ce::test::PngPicture& a, const ce::test::PngPicture& b) {
        int count = 0;
        for (ce::LONG y = kPreview.top; y < kPreview.bottom; ++y)
            for (ce::LONG x = kPreview.left; x < kPreview.right; ++x) count += a.At(x, y) != b.At(x, y);
        return count;
    }
    // Whether each quarter of the preview shows its quadrant's colour, turned a quarter with the
    // frame: the same channels lit (however bright the screen shows them) and the others dark.
    static bool ShowsQuadrants(const ce::test::PngPicture& shot) {
        const int w = kPreview.right - kPreview.left, h = kPreview.bottom - kPreview.top;
        for (int q = 0; q < 4; ++q) {
            const int x = kPreview.left + w / 4 + (q % 2) * w / 2, y = kPreview.top + h / 4 + (q / 2) * h / 2;
            const ce::COLORREF pixel = shot.At(x, y), want = ce::test::TurnedQuarters(ce::test::kSceneQuadrants)[static_cast<std::size_t>(q)];
            const auto same = [](int got, int wanted) { return wanted ? got >= 64 : got <= 16; };
            if (!same(ce::GetRValue(pixel), ce::GetRValue(want)) || !same(ce::GetGValue(pixel), ce::GetGValue(want)) ||
                !same(ce::GetBValue(pixel), ce::GetBValue(want))) {
                return false;
            }
        }
        return true;
    }
};

// The built-in scene moves between two screenshots a virtual second apart; a picture given by
// --scene shows in the preview and holds still; below the preview the screen is black.
TEST_F(CameraPreviewRunTest, TheCameraShowsTheLivePreview) {
    ASSERT_EQ(RunScript(kCameraFromItsKey), 0) << err_.str();
    EXPECT_TRUE(Logged("---[Camera]--- OnPaint")) << err_.str();
    const ce::test::PngPicture a = Screenshot("a.png"), b = Screenshot("b.png");
    ASSERT_EQ(a.width, 480);
    ASSERT_EQ(a.height, 800);
    EXPECT_GT(Differing(a, b), 100) << "the moving scene moved";
    EXPECT_GT(a.CountOther({kPreview.left, kPreview.top, kPreview.right, kPreview.bottom}, ce::RGB(0, 0, 0)), 100000)
        << "the preview shows";
    for (const ce::RECT& free : kBelowFree) EXPECT_EQ(a.CountOther(free, ce::RGB(0, 0, 0)), 0) << "black below the preview";
    EXPECT_FALSE(ShowsQuadrants(a));

    ce::test::WriteJpegFile(root_ / "photo.jpg", ce::test::QuadrantPicture(800, 600));
    ASSERT_EQ(RunScript(kCameraFromItsKey, {root_ / "photo.jpg"}), 0) << err_.str();
    const ce::test::PngPicture photo1 = Screenshot("a.png"), photo2 = Screenshot("b.png");
    EXPECT_TRUE(ShowsQuadrants(photo1));
    EXPECT_EQ(Differing(photo1, photo2), 0) << "one picture holds still";
    for (const ce::RECT& free : kBelowFree) EXPECT_EQ(photo1.CountOther(free, ce::RGB(0, 0, 0)), 0);
}

// After the start the main set is drawn over the screen: the shutter with its red button and the
// show button below the preview, each in its place, and nothing of the preview covered.
TEST_F(CameraPreviewRunTest, TheMainSetIsDrawnAfterTheStart) {
    ASSERT_EQ(RunScript(kCameraFromItsKey), 0) << err_.str();
    EXPECT_TRUE(Logged("\"[Dir-IR] : ----- Update OSD Screen ----- \"")) << err_.str();
    const ce::test::PngPicture shot = Screenshot("a.png");
    const auto area = [](const ce::RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
    for (const ce::RECT& control : {kShutter, kShowButton}) {
        EXPECT_GT(shot.CountOther(control, ce::RGB(0, 0, 0)), area(control) / 3) << control.left << "," << control.top;
    }
    int red = 0;
    for (ce::LONG y = kShutter.top; y < kShutter.bottom; ++y)
        for (ce::LONG x = kShutter.left; x < kShutter.right; ++x) {
            const ce::COLORREF pixel = shot.At(x, y);
            red += ce::GetRValue(pixel) > 150 && ce::GetGValue(pixel) < 80 && ce::GetBValue(pixel) < 80;
        }
    EXPECT_GT(red, 300) << "the shutter's red button";
    EXPECT_GT(shot.CountOther(kPreview, ce::RGB(0, 0, 0)), 290000) << "the preview shows whole";
}

// A tap on the show button brings the other controls: the exit button below the preview and the
// panel buttons over its left band, where the untouched preview shows the scene's white bar.
TEST_F(CameraPreviewRunTest, TheShowButtonBringsTheControls) {
    constexpr ce::RECT kExit{388, 704, 468, 784};
    constexpr ce::RECT kPanelButton{14, 26, 96, 108};
    const std::string tapped = std::string(kCameraFromItsKey).replace(std::string(kCameraFromItsKey).find("screenshot a.png"), 16,
                                                                      "tap 57 700\nwait 500\nscreenshot a.png");
    ASSERT_EQ(RunScript(tapped), 0) << err_.str();
    EXPECT_TRUE(Logged("nID=7149")) << err_.str();
    const ce::test::PngPicture shot = Screenshot("a.png");
    const auto area = [](const ce::RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
    EXPECT_GT(shot.CountOther(kExit, ce::RGB(0, 0, 0)), area(kExit) / 3) << "the exit button";
    int dark = 0;
    for (ce::LONG y = kPanelButton.top; y < kPanelButton.bottom; ++y)
        for (ce::LONG x = kPanelButton.left; x < kPanelButton.right; ++x) dark += ce::GetRValue(shot.At(x, y)) < 100;
    EXPECT_GT(dark, area(kPanelButton) / 2) << "the exposure panel's button over the white bar";
}

}  // namespace
}  // namespace phone
