// The desktop of a fresh phone, its Today screen: what phone-sim's screenshots show of it, and
// what a tap on its icons starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/programs.h"
#include "platform/debug/debug_sink.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/shell/today_screen.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/phone/factory_device.h"
#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

using ce::test::PngPicture;

constexpr ce::SIZE kScreen{480, 800};
constexpr const ce::WCHAR* kCameraClass = u"Zuvek20_Main";

// The factory's Start Menu, in name order.
enum Shortcut : std::size_t { kCamera, kPictures, kNone };

ce::POINT Centre(const ce::RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// The label below an icon.
ce::RECT LabelOf(std::size_t index) {
    ce::RECT area = ce::TodayShortcutArea(kScreen, index);
    area.top = ce::TodayIconRect(kScreen, index).bottom;
    return area;
}

// Pixels of the rectangle that are not the sky of their row: it runs from top to bottom, so the
// screen's left edge shows it.
template <typename Pixel>
int Drawn(const ce::RECT& rect, Pixel pixel) {
    int count = 0;
    for (ce::LONG y = rect.top; y < rect.bottom; ++y)
        for (ce::LONG x = rect.left; x < rect.right; ++x) count += pixel(x, y) != pixel(0, y);
    return count;
}
int Drawn(const PngPicture& shot, const ce::RECT& rect) {
    return Drawn(rect, [&](ce::LONG x, ce::LONG y) { return shot.At(x, y); });
}

int Differing(const PngPicture& a, const PngPicture& b, const ce::RECT& rect) {
    int count = 0;
    for (ce::LONG y = rect.top; y < rect.bottom; ++y)
        for (ce::LONG x = rect.left; x < rect.right; ++x) count += a.At(x, y) != b.At(x, y);
    return count;
}

int Area(const ce::RECT& rect) { return (rect.right - rect.left) * (rect.bottom - rect.top); }

class TodayRunTest : public PhoneSimTest {
protected:
    TodayRunTest() : PhoneSimTest("today-run") {}
    // Each run on a fresh device.
    int RunFresh(const std::string& script) {
        std::filesystem::remove_all(device_);
        return RunScript(script);
    }
};

// A fresh phone shows the time and date, no card, the camera and the pictures as labelled icons
// and the line of the camera key over a black soft-key bar. A card shows while it is in; the
// clock moves on with the minute.
TEST_F(TodayRunTest, ShowsTheClockTheCardsAndTheShortcuts) {
    ASSERT_EQ(RunFresh("screenshot fresh.png\n"
                       "card insert \"Storage Card\"\nwait 100\nscreenshot in.png\n"
                       "card remove \"Storage Card\"\nwait 100\nscreenshot out.png\n"
                       "wait 60000\nscreenshot later.png\n"),
              0)
        << err_.str();
    const PngPicture fresh = Screenshot("fresh.png"), in = Screenshot("in.png"), out = Screenshot("out.png"),
                     later = Screenshot("later.png");
    ASSERT_EQ(fresh.width, kScreen.cx);
    ASSERT_EQ(fresh.height, kScreen.cy);
    const ce::TodayTexts texts = ce::TodayTextRects(kScreen, 1);

    const struct {
        const char* what;
        ce::RECT rect;
    } written[] = {
        {"time", texts.time},
        {"date", texts.date},
        {"cards", texts.cards},
        {"camera key", texts.notes},
        {"camera label", LabelOf(kCamera)},
        {"pictures label", LabelOf(kPictures)},
    };
    for (const auto& text : written) EXPECT_GT(Drawn(fresh, text.rect), 150) << text.what;
    for (const std::size_t icon : {kCamera, kPictures}) {
        EXPECT_GT(Drawn(fresh, ce::TodayIconRect(kScreen, icon)), Area(ce::TodayIconRect(kScreen, icon)) * 9 / 10)
            << "icon " << icon;
    }
    EXPECT_EQ(Drawn(fresh, ce::TodayShortcutArea(kScreen, kNone)), 0) << "the Programs folder's are not listed";
    EXPECT_EQ(fresh.CountOther(ce::TodaySoftKeyBar(kScreen), ce::RGB(0, 0, 0)), 0);

    EXPECT_GT(Differing(fresh, in, texts.cards), 150) << "the card is listed";
    EXPECT_EQ(Differing(fresh, out, texts.cards), 0) << "and gone once out";
    EXPECT_EQ(Differing(fresh, out, texts.time), 0) << "12:00 still";
    EXPECT_GT(Differing(out, later, texts.time), 150) << "12:01";
    EXPECT_EQ(Differing(out, later, texts.date), 0);
}

// A tap on an icon or its label starts its shortcut's program; a tap elsewhere, or a stroke that
// leaves the icon it began on, starts nothing.
TEST_F(TodayRunTest, ATapOnAnIconStartsItsProgram) {
    const auto tap = [](ce::POINT at) { return "tap " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n"; };
    const ce::POINT camera = Centre(ce::TodayIconRect(kScreen, kCamera));
    const ce::POINT pictures = Centre(ce::TodayIconRect(kScreen, kPictures));
    const struct {
        const char* what;
        std::string script;
        bool camera;
        bool pictures;
    } cases[] = {
        {"camera icon", tap(camera) + "wait-window Zuvek20_Main\n", true, false},
        {"camera label", tap(Centre(LabelOf(kCamera))) + "wait-window Zuvek20_Main\n", true, false},
        {"pictures icon", tap(pictures) + "wait 1000\n", false, true},
        {"the time", tap(Centre(ce::TodayTextRects(kScreen, 1).time)) + "wait 1000\n", false, false},
        {"where a third icon would be", tap(Centre(ce::TodayIconRect(kScreen, kNone))) + "wait 1000\n", false, false},
        {"from one icon to the other",
         "drag " + std::to_string(camera.x) + " " + std::to_string(camera.y) + " " + std::to_string(pictures.x) + " " +
             std::to_string(pictures.y) + "\nwait 1000\n",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunFresh("wait 3000\n" + c.script + "quit\n"), 0) << err_.str();
        EXPECT_EQ(Logged("[Dir-IR] : Camera sensor type : 0x1010"), c.camera) << err_.str();
        EXPECT_EQ(Logged("\\Windows\\pimg.exe started: "), c.pictures) << err_.str();
        EXPECT_FALSE(Logged("Shell: ")) << err_.str();
    }
}

// The desktop on a phone of the test's own: the camera that a tap started is brought forward by
// the next tap, not started again; a shortcut put in the Start Menu shows at once, and one whose
// program is missing says so; the host's name of a button's key adds its line.
class TodayDeviceTest : public test::FactoryDeviceTest {
protected:
    void SetUp() override {
        FactoryDeviceTest::SetUp();
        Boot("", &host::RegisterBuiltInPrograms);
        // As at boot: Firstrun finds the camera's sensor before the camera can run.
        ce::SHELLEXECUTEINFO firstrun{};
        firstrun.cbSize = sizeof firstrun;
        firstrun.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
        firstrun.lpFile = u"\\Windows\\StartUp\\Firstrun.lnk";
        ASSERT_TRUE(ce::ShellExecuteEx(&firstrun));
        ASSERT_EQ(ce::WaitForSingleObject(firstrun.hProcess, 60000), ce::WAIT_OBJECT_0);
        ce::CloseHandle(firstrun.hProcess);
        ASSERT_EQ(ce::GetForegroundWindow(), device().shell().Desktop());
    }
    void TearDown() override {
        if (const ce::HWND camera = ce::FindWindow(kCameraClass, nullptr)) ce::PostMessage(camera, ce::WM_CLOSE, 0, 0);
        for (int i = 0; i < 3000 && !device().processes().Running().empty(); ++i) ce::Sleep(10);
        FactoryDeviceTest::TearDown();
    }

    void Tap(ce::POINT at) {
        EXPECT_TRUE(device().windows().InjectStylus(ce::StylusAction::Down, at.x, at.y));
        EXPECT_TRUE(device().windows().InjectStylus(ce::StylusAction::Up, at.x, at.y));
        ce::Sleep(10);
    }
    ce::HWND WaitForCamera() {
        for (int i = 0; i < 1000; ++i) {
            const ce::HWND camera = ce::FindWindow(kCameraClass, nullptr);
            // In front, and through its start (the start-up animation takes a while).
            if (camera && ce::GetForegroundWindow() == camera &&
                device().debug().Text().find(u"  ToCameraView() OK") != std::u16string::npos) {
                return camera;
            }
            ce::Sleep(10);
        }
        return nullptr;
    }
    std::size_t CameraStarts() {
        std::size_t count = 0;
        for (const auto& launch : device().processes().Launches()) count += launch.path == u"\\Windows\\Camera.exe";
        return count;
    }
    int DrawnOnScreen(const ce::RECT& rect) {
        const std::vector<ce::WORD> screen = device().screen().Compose();
        return Drawn(rect,
                     [&](ce::LONG x, ce::LONG y) { return screen[static_cast<std::size_t>(y * kScreen.cx + x)]; });
    }
};

TEST_F(TodayDeviceTest, ATapBringsTheRunningCameraForward) {
    Tap(Centre(ce::TodayIconRect(kScreen, kCamera)));
    const ce::HWND camera = WaitForCamera();
    ASSERT_NE(camera, nullptr) << ce::WideToUtf8(device().debug().Text());
    EXPECT_EQ(CameraStarts(), 1u);

    ASSERT_TRUE(device().windows().InjectKey(ce::VK_THOME, true));
    ASSERT_TRUE(device().windows().InjectKey(ce::VK_THOME, false));
    ce::Sleep(10);
    ASSERT_EQ(ce::GetForegroundWindow(), device().shell().Desktop());
    Tap(Centre(ce::TodayIconRect(kScreen, kCamera)));
    EXPECT_EQ(WaitForCamera(), camera);
    EXPECT_EQ(CameraStarts(), 1u);
}

TEST_F(TodayDeviceTest, TheStartMenuAndTheButtonKeysShowAsTheyChange) {
    const ce::RECT third = ce::TodayShortcutArea(kScreen, 2);
    ASSERT_EQ(DrawnOnScreen(third), 0);
    // Between the camera and the pictures in name order: the pictures move on to the third place.
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Start Menu\\Gone.lnk", u"\\Windows\\Gone.exe"));
    ce::Sleep(10);
    EXPECT_GT(DrawnOnScreen(third), 150);
    device().debug().Clear();
    Tap(Centre(ce::TodayIconRect(kScreen, 1)));
    EXPECT_EQ(ce::WideToUtf8(device().debug().Text()),
              "Shell: the shortcut \\Windows\\Start Menu\\Gone.lnk cannot start (error 2)\n");
    ASSERT_TRUE(ce::DeleteFile(u"\\Windows\\Start Menu\\Gone.lnk"));
    ce::Sleep(10);
    EXPECT_EQ(DrawnOnScreen(third), 0);

    // This phone's host names no key, so there is no line until one is named.
    const ce::RECT note = ce::TodayTextRects(kScreen, 1).notes;
    EXPECT_EQ(DrawnOnScreen(note), 0);
    device().shell().SetButtonKeyName(0xC1, u"Enter");
    ce::Sleep(10);
    EXPECT_GT(DrawnOnScreen(note), 150);
    device().shell().SetButtonKeyName(0xC1, u"");
    ce::Sleep(10);
    EXPECT_EQ(DrawnOnScreen(note), 0);
}

}  // namespace
}  // namespace phone
