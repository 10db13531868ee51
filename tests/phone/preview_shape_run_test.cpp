// phone-sim with the camera looking at a scene of marked corners and a disc: the preview shows
// what the photo will hold, the whole frame (the zoom step's part of it when zoomed), at its
// aspect, turned a quarter onto the portrait screen, in photo mode and in video mode.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/command_ids.h"
#include "app/entry.h"
#include "capture/capture_geometry.h"
#include "host/programs.h"
#include "platform/window.h"
#include "tests/device/marked_scene.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// The driver's screen rectangle in both modes: the top 480 x 640 of the screen. In photo mode
// it is the preview rectangle; in video mode (the video size 176 x 144) the program's black bars
// leave the preview rectangle of the video's aspect in its middle.
constexpr ce::RECT kScreenRect{0, 0, 480, 640};
constexpr ce::RECT kVideoPreview{0, 32, 480, 608};
// The bands below the preview that none of the main set's controls covers (the shutter and the
// button that shows the others lie between them).
constexpr ce::RECT kBelowFree[] = {{0, 640, 10, 800}, {105, 640, 194, 800}, {286, 640, 480, 800}};

constexpr const ce::WCHAR* kZoomPath = u"\\Windows\\ZoomTen.exe";
constexpr int kZoomStep = 10;

// Asks the camera for zoom step 10, as its zoom menu does.
int ZoomTenMain(ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
    const ce::HWND camera = ce::FindWindow(camera::kMainClass, nullptr);
    if (!camera) return 1;
    static_assert(kZoomStep == (camera::IDC_CMD_ZOOM_PRESET_5 + 1 - camera::IDC_CMD_ZOOM_PRESET_BASE) * 5);
    return ce::PostMessage(camera, ce::WM_COMMAND, camera::IDC_CMD_ZOOM_PRESET_5 + 1, 0) ? 0 : 1;
}

void RegisterPrograms(ce::Processes& processes) {
    host::RegisterBuiltInPrograms(processes);
    processes.Register(kZoomPath, &ZoomTenMain);
}

class PreviewShapeRunTest : public PhoneSimTest {
protected:
    PreviewShapeRunTest() : PhoneSimTest("preview-shape-run") {}
    void SetUp() override { ce::test::WritePngFile(root_ / "marked.png", ce::test::MarkedPicture()); }
    int RunScript(const std::string& script) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script, {root_ / "marked.png"}, &RegisterPrograms);
    }
    // The screen may dim the preview under its overlay: a colour is known by the channels lit.
    static ce::COLORREF Lit(ce::COLORREF pixel) {
        const auto lit = [](int channel) { return channel >= 40 ? 255 : 0; };
        return ce::RGB(lit(ce::GetRValue(pixel)), lit(ce::GetGValue(pixel)), lit(ce::GetBValue(pixel)));
    }
    // The scene as the screenshot shows it in `shown`, black outside it in the driver's rectangle,
    // and the screen black below that.
    ce::test::MarkedView Read(const char* name, const ce::RECT& shown) {
        const ce::test::PngPicture shot = Screenshot(name);
        EXPECT_EQ(shot.width, 480);
        EXPECT_EQ(shot.height, 800);
        if (shot.width != 480 || shot.height != 800) return {};
        for (const ce::RECT& free : kBelowFree) EXPECT_EQ(shot.CountOther(free, ce::RGB(0, 0, 0)), 0);
        return ce::test::ReadMarkedView([&](ce::LONG x, ce::LONG y) { return Lit(shot.At(x, y)); }, shown, kScreenRect);
    }
    // The disc as wide as `across` and as high as wide, in the middle of the driver's rectangle.
    // barsBlack: the driver's rectangle black outside `shown` (the program paints its own bars
    // over the driver's picture in video mode, and does not yet).
    static void ExpectRound(const ce::test::MarkedView& view, double across, bool barsBlack = true) {
        if (barsBlack) {
            EXPECT_TRUE(view.barsBlack);
        }
        const double width = view.disc.right - view.disc.left, height = view.disc.bottom - view.disc.top;
        EXPECT_NEAR(width, across, across * 0.03) << "the field's width";
        EXPECT_NEAR(height, width, width * 0.03) << "a circle stays round";
        EXPECT_NEAR((view.disc.left + view.disc.right) / 2.0, (kScreenRect.left + kScreenRect.right) / 2.0, 3);
        EXPECT_NEAR((view.disc.top + view.disc.bottom) / 2.0, (kScreenRect.top + kScreenRect.bottom) / 2.0, 3);
    }
    // The corners and the mark of the picture's top edge, turned a quarter clockwise, or cut off.
    static void ExpectMarks(const ce::test::MarkedView& view, bool corners, bool top) {
        const ce::COLORREF none = Lit(ce::test::kMarkedBackground);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(view.corners[i], corners ? Lit(ce::test::kMarkedCornersTurned[i]) : none) << "corner " << i;
        }
        const ce::COLORREF right = top ? Lit(ce::test::kMarkedTop) : none;
        EXPECT_EQ(view.edges, (std::array<ce::COLORREF, 4>{none, none, right, none})) << "the top's mark on the right";
    }
};

// Unzoomed, the picture's four corners sit in the preview's four corners, turned a quarter
// clockwise, and the disc is two thirds of the preview's width and as high as wide; at step 10 the
// marks are cut off and the disc grows by the step's narrowing. In video mode the whole field
// shows the same way, the program's bars cutting its ends.
TEST_F(PreviewShapeRunTest, ThePreviewShowsThePhotosFieldAtItsAspect) {
    const double disc = 480.0 * ce::test::kMarkedDiscDiameter / ce::test::kMarkedHeight;
    const CamRect zoomed = capture::ZoomArea(capture::ZoomAreaTable::Main, kZoomStep);
    const double narrowing = static_cast<double>(capture::InclusiveHeight(zoomed)) / 1944;
    const std::string photo = "wait 3000\nlaunch \\Windows\\Camera.exe\nwait-window Zuvek20_Main\nwait 1000\nscreenshot photo.png\n"
                              "launch \\Windows\\ZoomTen.exe\nwait 1000\nscreenshot zoomed.png\nquit\n";
    ASSERT_EQ(RunScript(photo), 0) << err_.str();
    {
        SCOPED_TRACE("photo mode");
        const ce::test::MarkedView view = Read("photo.png", kScreenRect);
        ExpectRound(view, disc);
        ExpectMarks(view, true, true);
    }
    {
        SCOPED_TRACE("zoomed");
        const ce::test::MarkedView view = Read("zoomed.png", kScreenRect);
        ExpectRound(view, disc / narrowing);
        ExpectMarks(view, false, false);
    }

    const std::string video = "wait 3000\nlaunch \\Windows\\Camera.exe -v\nwait-window Zuvek20_Main\nwait 1000\n"
                              "screenshot video.png\nquit\n";
    ASSERT_EQ(RunScript(video), 0) << err_.str();
    SCOPED_TRACE("video mode");
    const ce::test::MarkedView view = Read("video.png", kVideoPreview);
    ExpectRound(view, disc, false);
    ExpectMarks(view, false, true);
}

}  // namespace
}  // namespace phone
