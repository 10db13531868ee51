// phone-sim with a scene: the camera driver's live preview on the screen, from the built-in
// moving scene or from pictures given by --scene, device.ini or the scene command, and the
// errors of each of them. A small viewfinder program of the test's own drives the driver as the
// camera does: its window is the key colour, which lets the preview layer through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "device/camera_driver/scene_source.h"
#include "device/exports/camera_driver_api.h"
#include "host/programs.h"
#include "host/run.h"
#include "host/script.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "tests/device/marked_scene.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"
#include "tests/support/temp_folder.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

constexpr const ce::WCHAR* kViewfinderPath = u"\\Windows\\Viewfinder.exe";
constexpr const ce::WCHAR* kViewfinderClass = u"Viewfinder";
// The preview's rectangle, below a strip of the screen: the whole 4:3 sensor frame shows in its
// middle turned a quarter, 270 x 360.
constexpr ce::RECT kPreview{0, 120, 480, 480};

struct Driver {
    PFN_Camera_Init init = nullptr;
    PFN_Camera_Deinit deinit = nullptr;
    PFN_Camera_Begin begin = nullptr;
    PFN_Camera_End end = nullptr;
};

Driver& TheDriver() {
    static Driver driver;
    return driver;
}

ce::LRESULT ViewfinderProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    switch (message) {
        case ce::WM_PAINT: {
            ce::PAINTSTRUCT paint;
            const ce::HDC dc = ce::BeginPaint(window, &paint);
            const ce::HBRUSH key = ce::CreateSolidBrush(ce::kScreenKeyColor);
            ce::RECT all;
            ce::GetClientRect(window, &all);
            ce::FillRect(dc, &all, key);
            ce::DeleteObject(key);
            ce::EndPaint(window, &paint);
            return 0;
        }
        case ce::WM_ERASEBKGND:
            return 1;
        case ce::WM_DESTROY:
            TheDriver().end();
            TheDriver().deinit();
            ce::PostQuitMessage(0);
            return 0;
        default:
            return ce::DefWindowProc(window, message, wParam, lParam);
    }
}

// Opens the main camera and starts its preview; 1 when it cannot.
int ViewfinderMain(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR, int show) {
    const ce::HMODULE module = ce::LoadLibrary(CAMERA_DRIVER_DLL);
    if (!module) return 1;
    Driver& driver = TheDriver();
    driver.init = ce::FromFarProc<PFN_Camera_Init>(ce::GetProcAddress(module, u"Camera_Init"));
    driver.deinit = ce::FromFarProc<PFN_Camera_Deinit>(ce::GetProcAddress(module, u"Camera_Deinit"));
    driver.begin = ce::FromFarProc<PFN_Camera_Begin>(ce::GetProcAddress(module, u"Camera_Begin"));
    driver.end = ce::FromFarProc<PFN_Camera_End>(ce::GetProcAddress(module, u"Camera_End"));
    ce::DWORD error = 0;
    if (!driver.init(CAMERA_INDEX_MAIN, &error)) return 1;

    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &ViewfinderProc;
    wc.hInstance = instance;
    wc.lpszClassName = kViewfinderClass;
    if (!ce::RegisterClass(&wc)) return 1;
    const ce::HWND window = ce::CreateWindowEx(0, kViewfinderClass, u"Viewfinder", ce::WS_VISIBLE, 0, 0,
                                               ce::GetSystemMetrics(ce::SM_CXSCREEN),
                                               ce::GetSystemMetrics(ce::SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ce::ShowWindow(window, show);
    ce::UpdateWindow(window);

    CameraStartParam p{};
    p.byStartMode = CAMERA_START_PREVIEW;
    p.nSourceWidth = 1280;
    p.nSourceHeight = 960;
    p.nCropRight = 1279;
    p.nCropBottom = 959;
    p.byDisplay = 1;
    p.nScreenLeft = kPreview.left;
    p.nScreenTop = kPreview.top;
    p.nScreenRight = kPreview.right - 1;
    p.nScreenBottom = kPreview.bottom - 1;
    p.byDriverKind = CAMERA_KIND_PREVIEW;
    if (!driver.begin(&p)) ce::DestroyWindow(window);

    ce::MSG msg{};
    while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) {
        ce::TranslateMessage(&msg);
        ce::DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void RegisterPrograms(ce::Processes& processes) {
    host::RegisterBuiltInPrograms(processes);
    processes.Register(kViewfinderPath, &ViewfinderMain);
}

// The sensor type is published 2 s after boot; then the viewfinder opens the camera.
constexpr const char* kStartViewfinder = "wait 2500\nlaunch \\Windows\\Viewfinder.exe\nwait-window Viewfinder\nwait 200\n";

class SceneRunTest : public PhoneSimTest {
protected:
    SceneRunTest() : PhoneSimTest("scene-run") {}
    int RunScript(const std::string& script, std::vector<fs::path> scene = {}) {
        return PhoneSimTest::RunScript(script, std::move(scene), &RegisterPrograms);
    }
    static bool Near(ce::COLORREF pixel, ce::COLORREF colour) {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 24; };
        return close(ce::GetRValue(pixel), ce::GetRValue(colour)) && close(ce::GetGValue(pixel), ce::GetGValue(colour)) &&
               close(ce::GetBValue(pixel), ce::GetBValue(colour));
    }
    // The picture's quadrants, turned, at the middle of each quarter of the preview rectangle.
    static bool ShowsQuadrants(const ce::test::PngPicture& shot) {
        const int w = kPreview.right - kPreview.left, h = kPreview.bottom - kPreview.top;
        const auto turned = ce::test::TurnedQuarters(ce::test::kSceneQuadrants);
        for (int q = 0; q < 4; ++q) {
            const int x = kPreview.left + w / 4 + (q % 2) * w / 2, y = kPreview.top + h / 4 + (q / 2) * h / 2;
            if (!Near(shot.At(x, y), turned[static_cast<std::size_t>(q)])) return false;
        }
        return true;
    }
    // Pixels of the preview rectangle that differ between two screenshots.
    static int Differing(const ce::test::PngPicture& a, const ce::test::PngPicture& b) {
        int count = 0;
        for (ce::LONG y = kPreview.top; y < kPreview.bottom; ++y)
            for (ce::LONG x = kPreview.left; x < kPreview.right; ++x) count += a.At(x, y) != b.At(x, y);
        return count;
    }
};

// The built-in scene is live: two screenshots two virtual seconds apart differ in the preview;
// --scene shows the picture instead, the scene command switches scenes under the running preview,
// and outside the preview rectangle the key colour shows no picture.
TEST_F(SceneRunTest, ThePreviewShowsTheSceneOnTheScreen) {
    ASSERT_EQ(RunScript(std::string(kStartViewfinder) + "screenshot a.png\nwait 2000\nscreenshot b.png\nquit\n"), 0)
        << err_.str();
    const ce::test::PngPicture a = Screenshot("a.png"), b = Screenshot("b.png");
    ASSERT_EQ(a.width, 480);
    EXPECT_GT(Differing(a, b), 100) << "the moving scene moved";
    EXPECT_FALSE(ShowsQuadrants(a));
    // Colour bars along the frame's top, turned down the picture's right, white at the top.
    EXPECT_TRUE(Near(a.At(370, kPreview.top + 10), ce::RGB(255, 255, 255)));
    EXPECT_EQ(a.CountOther({0, 0, 480, kPreview.top}, a.At(0, 0)), 0) << "nothing shows above the preview";

    ce::test::WriteJpegFile(root_ / "photo.jpg", ce::test::QuadrantPicture(800, 450));
    ce::test::WritePngFile(device_ / "in-device.png", ce::test::QuadrantPicture(64, 64));
    const std::string script = std::string(kStartViewfinder) +
                               "screenshot photo1.png\nwait 2000\nscreenshot photo2.png\n"
                               "scene builtin\nwait 100\nscreenshot builtin.png\n"
                               "scene in-device.png\nwait 100\nscreenshot again.png\nquit\n";
    ASSERT_EQ(RunScript(script, {root_ / "photo.jpg"}), 0) << err_.str();
    const ce::test::PngPicture photo1 = Screenshot("photo1.png"), photo2 = Screenshot("photo2.png");
    EXPECT_TRUE(ShowsQuadrants(photo1));
    EXPECT_EQ(Differing(photo1, photo2), 0) << "one picture holds still";
    EXPECT_FALSE(ShowsQuadrants(Screenshot("builtin.png")));
    EXPECT_TRUE(ShowsQuadrants(Screenshot("again.png")));
}

// device.ini's scene, relative to the device folder; --scene replaces it, a missing file of it
// never being read then.
TEST_F(SceneRunTest, DeviceIniNamesTheScene) {
    ASSERT_EQ(RunScript("quit\n"), 0) << err_.str();
    ce::test::WritePngFile(device_ / "quadrants.png", ce::test::QuadrantPicture(40, 30));
    ce::test::WriteBytes(device_ / "device.ini", "scene=quadrants.png\n");
    ASSERT_EQ(RunScript(std::string(kStartViewfinder) + "screenshot ini.png\nquit\n"), 0) << err_.str();
    EXPECT_TRUE(ShowsQuadrants(Screenshot("ini.png")));

    ce::test::WriteBytes(device_ / "device.ini", "scene=gone.png\n");
    ASSERT_EQ(RunScript(std::string(kStartViewfinder) + "screenshot cli.png\nquit\n", {"builtin"}), 0) << err_.str();
    EXPECT_FALSE(ShowsQuadrants(Screenshot("cli.png")));
}

// A file that is missing, too large or no picture: a bad option (2), a phone that does not
// boot (1), a script line that fails (1); each names the file, and none falls back to another
// scene.
TEST_F(SceneRunTest, AMissingOrBrokenSceneFileIsAnError) {
    ASSERT_EQ(RunScript("quit\n"), 0) << err_.str();
    ce::test::WriteBytes(root_ / "notes.jpg", "not a picture\n");

    EXPECT_EQ(RunScript("quit\n", {root_ / "missing.jpg"}), host::kExitUsage);
    EXPECT_TRUE(Logged("phone-sim: --scene: scene file " + (root_ / "missing.jpg").string() + ": no such file"))
        << err_.str();
    EXPECT_EQ(RunScript("quit\n", {root_ / "notes.jpg"}), host::kExitUsage);
    EXPECT_TRUE(Logged("notes.jpg: neither a JPEG nor a PNG picture")) << err_.str();
    // Too large a file is refused by its size, unread (sparse: it takes no disk).
    ce::test::WriteBytes(root_ / "huge.jpg", "\xFF\xD8\xFF");
    fs::resize_file(root_ / "huge.jpg", kMostSceneFileBytes + 1);
    EXPECT_EQ(RunScript("quit\n", {root_ / "huge.jpg"}), host::kExitUsage);
    EXPECT_TRUE(Logged("phone-sim: --scene: scene file " + (root_ / "huge.jpg").string() + ": too large a file"))
        << err_.str();

    ce::test::WriteBytes(device_ / "device.ini", "scene=gone.png\n");
    EXPECT_EQ(RunScript("quit\n"), host::kExitFailure);
    EXPECT_TRUE(Logged("scene file " + (device_ / "gone.png").string() + ": no such file")) << err_.str();
    fs::remove(device_ / "device.ini");

    EXPECT_EQ(RunScript(std::string(kStartViewfinder) + "scene missing.png\nscreenshot never.png\n"), host::kExitFailure);
    EXPECT_TRUE(Logged("s.txt:5: scene file " + (device_ / "missing.png").string() + ": no such file")) << err_.str();
    EXPECT_FALSE(fs::exists(device_ / "never.png")) << "the script stops at the failed line";
}

TEST(SceneOptionsTest, SceneTakesTheWordsUpToTheNextOption) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<fs::path> scene;
        std::vector<std::string> program;
    } const cases[] = {
        {{"run", "--scene", "a.jpg"}, {"a.jpg"}, {}},
        {{"run", "--scene", "a.jpg", "b.png", "--window"}, {"a.jpg", "b.png"}, {}},
        {{"run", "--scene", "a.jpg", "--", "\\Windows\\Camera.exe", "x"}, {"a.jpg"}, {"\\Windows\\Camera.exe", "x"}},
        {{"run", "--scene", "a.jpg", "--scene", "builtin"}, {"builtin"}, {}},
    };
    for (const Case& c : cases) {
        const host::Options options = host::ParseCommandLine(c.arguments);
        EXPECT_EQ(options.scene, c.scene);
        EXPECT_EQ(options.program, c.program);
    }
    EXPECT_THROW(host::ParseCommandLine({"run", "--scene"}), std::invalid_argument);
    EXPECT_THROW(host::ParseCommandLine({"run", "--scene", "--window"}), std::invalid_argument);

    const host::Script script = host::ParseScript("scene a.jpg \"my pictures/b.png\"\nscene builtin\n", "s");
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].kind, host::Command::Kind::Scene);
    EXPECT_EQ(script.commands[0].files, (std::vector<std::string>{"a.jpg", "my pictures/b.png"}));
    EXPECT_EQ(script.commands[1].files, std::vector<std::string>{"builtin"});
    EXPECT_THROW(host::ParseScript("scene\n", "s"), host::ScriptError);
}

}  // namespace
}  // namespace phone
