// The main window's paint in a camera process: its gates and their lines, the back buffer it
// builds (key colour over the preview, black above and below it) and the rows it copies into
// the frame buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cam_gfunc.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/preferences_record.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "capture/capture_kinds.h"
#include "device/display_processor.h"
#include "display/osd_manager.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/window/windows.h"
#include "tests/app/camera_app_fixture.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

constexpr ce::WORD kKey = 0x0040;
constexpr ce::WORD kUntouched = 0x1234;
const CamRect kPreview{0, 120, 480, 480};

class PaintingTest : public CameraAppTest {
protected:
    // The body in the camera's process with a main window, the paint bitmaps, the preview
    // rectangle, painting released and the program active; the back buffer holds kUntouched.
    void InCamera(const std::function<void(CZuCameraApp&)>& body) {
        RunInCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"PaintTestMain";
            ce::RegisterClass(&wc);
            app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"PaintTestMain", u"Camera", ce::WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                            nullptr, nullptr, nullptr);
            ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            ASSERT_TRUE(app.Painting().AllocAnimationDibs());
            ASSERT_TRUE(app.MainWindow().CreateBoxAndMenu());
            std::fill_n(Bits(app), 480 * 800, kUntouched);
            app.Modes().m_nOSAngle = CamGFunc::GetOSAngle();
            app.Estimates().m_rcPreview = kPreview;
            app.Commands().m_nDuringUpdateOsd = 0;
            app.Keys().m_bActivate = 1;
            app.Modes().m_dwStateFlags |= STATE_PAINT_ALLOWED;
            body(app);
            app.Painting().m_FrameBuffer = {};
            app.Painting().m_nGapiMode = ZUGAPI_NONE;
            app.Painting().FreeAnimationDibs();
            // A resource loader the body started posts to the window when it ends.
            app.StartupThreads().EndWorkers();
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    static ce::WORD* Bits(CZuCameraApp& app) { return static_cast<ce::WORD*>(app.Painting().m_dibCompose.pBits); }
    static ce::WORD At(CZuCameraApp& app, int x, int y) { return Bits(app)[y * 480 + x]; }
    static void Paint(CZuCameraApp& app, const ce::RECT& damaged) {
        ce::PAINTSTRUCT paint{};
        paint.rcPaint = damaged;
        app.Painting().OnPaint(nullptr, &paint);
    }
    // The paint's lines written from entry `from` on, without their line ends.
    std::vector<std::string> PaintLines(std::size_t from) const {
        std::vector<std::string> out;
        const std::vector<std::string> entries = DebugEntries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            std::string line = entries[i];
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line.find("OnPaint") != std::string::npos || line.rfind("Draw Time : ", 0) == 0) {
                out.push_back(line.rfind("Draw Time : ", 0) == 0 ? "Draw Time : ..." : line);
            }
        }
        return out;
    }
};

// Each gate in its order: what is written and whether the back buffer is drawn.
TEST_F(PaintingTest, GatesAndTheirLines) {
    const std::string open = "+++[Camera]+++ OnPaint", close = "---[Camera]--- OnPaint";
    struct Case {
        const char* name;
        std::function<void(CZuCameraApp&)> setup;
        ce::RECT damaged;
        std::vector<std::string> lines;
        bool drawn;
    };
    const Case cases[] = {
        {"no back buffer", [](CZuCameraApp& app) { app.Painting().FreeAnimationDibs(); }, {0, 0, 480, 800}, {open}, false},
        {"a viewer in front", [](CZuCameraApp& app) { app.Keys().m_bViewerLaunched = 1; }, {0, 0, 480, 800}, {open}, false},
        {"another display angle", [](CZuCameraApp& app) { app.Modes().m_nOSAngle = 3; }, {0, 0, 480, 800},
         {open, "[Camera-AP] : OnPaint failed : OSAngle() : 3,  CamGFunc::GetOSAngle()"}, false},
        {"painting held", [](CZuCameraApp& app) { app.Commands().m_nDuringUpdateOsd = 1; }, {0, 0, 480, 800}, {open, close},
         false},
        {"no memory for the on-screen display",
         [](CZuCameraApp& app) { app.Modes().m_dwStateFlags |= STATE_OSD_NO_MEMORY; }, {0, 0, 480, 800}, {open, close},
         false},
        {"an empty damaged rectangle", [](CZuCameraApp&) {}, {10, 10, 10, 300}, {open, close}, false},
        {"a paint", [](CZuCameraApp&) {}, {0, 0, 480, 800}, {open, "Draw Time : ...", close}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            c.setup(app);
            ce::WORD* const bits = Bits(app);
            const std::size_t from = DebugEntries().size();
            Paint(app, c.damaged);
            EXPECT_EQ(PaintLines(from), c.lines);
            if (bits) {
                EXPECT_EQ(bits[300 * 480 + 240] == kKey, c.drawn);
            }
        });
    }
}

// A held paint only collects its area; the next paint that is not held empties it.
// A 24-bit BMP of w x h, its left half red and its right half blue, cut to `keep` bytes.
std::vector<ce::BYTE> HalvesBmp(int w, int h, std::size_t keep = SIZE_MAX) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<ce::BYTE> out(54 + static_cast<std::size_t>(row) * h, 0);
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<ce::BYTE>(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, static_cast<std::uint32_t>(out.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ce::BYTE* p = &out[54 + static_cast<std::size_t>(y) * row + x * 3];  // blue, green, red
            (x < w / 2 ? p[2] : p[0]) = 0xFF;
        }
    }
    out.resize(std::min(keep, out.size()));
    return out;
}

// The about logo placed and turned for each OSD orientation; none for orientation 2, under the
// key that hides it, or from a file cut short.
TEST_F(PaintingTest, TheAboutLogoIsPlacedAndTurnedForTheOrientation) {
    constexpr ce::WORD kRed = 0xF800, kBlue = 0x001F;
    struct Spot {
        int x, y;
        ce::WORD colour;
    };
    struct Case {
        const char* name;
        ce::LONG orientation;
        bool hidingKey;
        std::size_t keep;
        std::vector<Spot> spots;
    };
    // A 20 x 10 logo in the whole screen: upright at (230, 394); turned 20 high and 10 wide at
    // y 390, x 310 (clockwise: its left half on top) or x 160 (the other way).
    const Case cases[] = {
        {"upright", 0, false, SIZE_MAX, {{232, 396, kRed}, {247, 396, kBlue}, {228, 396, kUntouched}}},
        {"turned clockwise", 1, false, SIZE_MAX, {{315, 392, kRed}, {315, 407, kBlue}, {305, 400, kUntouched}}},
        {"turned the other way", 3, false, SIZE_MAX, {{165, 407, kRed}, {165, 392, kBlue}, {175, 400, kUntouched}}},
        {"orientation 2", 2, false, SIZE_MAX, {{232, 396, kUntouched}, {315, 392, kUntouched}}},
        {"the hiding key", 0, true, SIZE_MAX, {{232, 396, kUntouched}}},
        {"a file cut short", 0, false, 200, {{232, 396, kUntouched}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCamera([&](CZuCameraApp& app) {
            const std::vector<ce::BYTE> bmp = HalvesBmp(20, 10, c.keep);
            const ce::HANDLE file = ce::CreateFile(u"\\Windows\\OrlixAboutLogo.bmp", ce::GENERIC_WRITE, 0, nullptr,
                                                   ce::CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
            ce::DWORD written = 0;
            ce::WriteFile(file, bmp.data(), static_cast<ce::DWORD>(bmp.size()), &written, nullptr);
            ce::CloseHandle(file);
            ce::HKEY key = nullptr;
            if (c.hidingKey) {
                ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"ControlPanel\\LV", 0, nullptr, 0, 0, nullptr, &key, nullptr);
                ce::RegCloseKey(key);
            }
            app.Settings().SetOsdOrientation(c.orientation, 0, 1);
            const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
            const ce::HGDIOBJ old = ce::SelectObject(dc, app.Painting().m_dibCompose.hBitmap);
            app.Painting().DrawAboutLogo(CamRect(0, 0, 480, 800), dc);
            ce::SelectObject(dc, old);
            ce::DeleteDC(dc);
            for (const Spot& spot : c.spots)
                EXPECT_EQ(At(app, spot.x, spot.y), spot.colour) << spot.x << "," << spot.y;
            if (c.hidingKey) ce::RegDeleteKey(ce::HKEY_LOCAL_MACHINE, u"ControlPanel\\LV");
        });
    }
}

TEST_F(PaintingTest, HeldPaintsCollectTheirArea) {
    InCamera([&](CZuCameraApp& app) {
        app.Commands().m_nDuringUpdateOsd = 1;
        Paint(app, {10, 20, 30, 40});
        Paint(app, {100, 200, 300, 400});
        EXPECT_EQ(app.Painting().m_rcPendingPaint, CamRect(10, 20, 300, 400));
        EXPECT_EQ(At(app, 150, 300), kUntouched);
        app.Commands().m_nDuringUpdateOsd = 0;
        Paint(app, {10, 20, 300, 400});
        EXPECT_TRUE(ce::IsRectEmpty(&app.Painting().m_rcPendingPaint));
        EXPECT_EQ(At(app, 150, 300), kKey);
    });
}

// The damaged area gets the key colour inside the preview rectangle and black above and below
// it; outside the damaged area the back buffer keeps what it held.
TEST_F(PaintingTest, TheBackBufferKeysThePreviewBetweenBlackBars) {
    struct Case {
        const char* name;
        ce::RECT damaged;
        int x, y;
        ce::WORD expected;
    };
    const Case cases[] = {
        {"above the preview", {0, 0, 480, 800}, 240, 119, 0},
        {"the preview's first row", {0, 0, 480, 800}, 240, 120, kKey},
        {"the preview's last row", {0, 0, 480, 800}, 479, 479, kKey},
        {"below the preview", {0, 0, 480, 800}, 0, 480, 0},
        {"the screen's last row", {0, 0, 480, 800}, 240, 799, 0},
        {"a part: its bar", {100, 100, 200, 500}, 150, 110, 0},
        {"a part: its preview", {100, 100, 200, 500}, 150, 300, kKey},
        {"a part: its lower bar", {100, 100, 200, 500}, 199, 499, 0},
        {"a part: beside it", {100, 100, 200, 500}, 200, 300, kUntouched},
        {"a part: under it", {100, 100, 200, 500}, 150, 500, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            Paint(app, c.damaged);
            EXPECT_EQ(At(app, c.x, c.y), c.expected);
        });
    }
}

// Active and in front, the damaged rows go into the frame buffer, nothing else of it; inactive,
// the frame buffer is left alone and the first-paint counter grows.
TEST_F(PaintingTest, TheFrameBufferTakesTheDamagedRows) {
    InCamera([&](CZuCameraApp& app) {
        std::vector<ce::WORD> frame(480 * 800, 0xFFFF);
        app.Painting().m_FrameBuffer = {1, 16, frame.data(), 2, 960, 480, 800};
        app.Painting().m_nGapiMode = ZUGAPI_RAW;
        Paint(app, {0, 100, 480, 200});
        EXPECT_EQ(frame[99 * 480 + 240], 0xFFFF);
        EXPECT_EQ(frame[100 * 480 + 240], 0);
        EXPECT_EQ(frame[119 * 480 + 479], 0);
        EXPECT_EQ(frame[120 * 480], kKey);
        EXPECT_EQ(frame[199 * 480 + 240], kKey);
        EXPECT_EQ(frame[200 * 480 + 240], 0xFFFF);

        std::fill(frame.begin(), frame.end(), 0xFFFF);
        app.Keys().m_bActivate = 0;
        app.Keys().m_nFirstPaintCount = 0;
        Paint(app, {0, 0, 480, 800});
        Paint(app, {0, 0, 480, 800});
        EXPECT_EQ(app.Keys().m_nFirstPaintCount, 2);
        EXPECT_EQ(frame[300 * 480 + 240], 0xFFFF);
        EXPECT_EQ(At(app, 240, 300), kKey) << "the back buffer is still built";
    });
}

// A turned display's damaged rectangle is turned back into the portrait back buffer: at 90
// degrees (angle 2) a landscape strip at the left is the portrait strip at the bottom, at 270
// degrees (angle 3) the one at the top.
TEST_F(PaintingTest, TheDisplayAngleTurnsTheDamagedArea) {
    struct Case {
        ce::DWORD orientation;
        int paintedY;
        int untouchedY;
    };
    const Case cases[] = {{ce::DMDO_90, 750, 50}, {ce::DMDO_270, 50, 750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        TearDown();
        SetUp();
        ASSERT_TRUE(device().windows().SetDisplayOrientation(c.orientation));
        InCamera([&](CZuCameraApp& app) {
            ASSERT_EQ(app.Modes().m_nOSAngle, c.orientation == ce::DMDO_90 ? 2 : 3);
            Paint(app, {0, 0, 100, 480});
            EXPECT_EQ(At(app, 240, c.paintedY), 0);
            EXPECT_EQ(At(app, 240, c.untouchedY), kUntouched);
            EXPECT_EQ(At(app, 240, 300), kUntouched);
        });
    }
}

// A failed draw of the controls marks the on-screen memory short and, the first time only,
// arms the display retry for 500 ms.
TEST_F(PaintingTest, AFailedDrawMarksTheMemoryShortOnce) {
    InCamera([&](CZuCameraApp& app) {
        CZuOSDManager never;  // not built: it cannot draw
        app.Painting().m_pOsdMgr = &never;
        Paint(app, {0, 0, 480, 800});
        EXPECT_NE(app.Modes().m_dwStateFlags & STATE_OSD_NO_MEMORY, 0u);
        EXPECT_FALSE(TimerDueWithin(app.MainWindow().m_hWnd, 125, 499));
        EXPECT_TRUE(TimerDueWithin(app.MainWindow().m_hWnd, 125, 1));
        app.Painting().m_pOsdMgr = nullptr;
        ce::KillTimer(app.MainWindow().m_hWnd, 125);
    });
}

// The frame buffer takes the paint only in front, with painting allowed and the program active.
TEST_F(PaintingTest, TheFrameBufferPassNeedsFrontPaintAllowedAndActive) {
    struct Case {
        const char* name;
        bool front;
        bool allowed;
        bool active;
    };
    const Case cases[] = {
        {"all", true, true, true},
        {"behind another window", false, true, true},
        {"painting not allowed", true, false, true},
        {"inactive", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            std::vector<ce::WORD> frame(480 * 800, 0xFFFF);
            app.Painting().m_FrameBuffer = {1, 16, frame.data(), 2, 960, 480, 800};
            app.Painting().m_nGapiMode = ZUGAPI_RAW;
            if (!c.allowed) app.Modes().m_dwStateFlags &= ~STATE_PAINT_ALLOWED;
            if (!c.active) app.Keys().m_bActivate = 0;
            ce::HWND other = nullptr;
            if (!c.front) {
                other = ce::CreateWindowEx(0, u"PaintTestMain", u"Other", ce::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                           nullptr, nullptr);
                ce::SetForegroundWindow(other);
            }
            Paint(app, {0, 0, 480, 800});
            const bool all = c.front && c.allowed && c.active;
            EXPECT_EQ(frame[300 * 480 + 240], all ? kKey : 0xFFFF);
            if (other) ce::DestroyWindow(other);
        });
    }
}

// While inactive, the second paint (counter 1) asks for one more whole paint; the first does not.
TEST_F(PaintingTest, TheSecondInactivePaintInvalidatesTheWindow) {
    for (const int counter : {0, 1, 2}) {
        SCOPED_TRACE(counter);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            app.Keys().m_bActivate = 0;
            app.Keys().m_nFirstPaintCount = counter;
            ce::ValidateRect(app.MainWindow().m_hWnd, nullptr);
            Paint(app, {0, 0, 480, 800});
            ce::RECT update{};
            EXPECT_EQ(ce::GetUpdateRect(app.MainWindow().m_hWnd, &update, ce::FALSE) != 0, counter == 1);
            EXPECT_EQ(app.Keys().m_nFirstPaintCount, counter + 1);
        });
    }
}

// The main set drawn by the paint: its buttons below the preview on the black bar, the preview's
// middle left in the key colour; the same upright and with the display turned.
TEST_F(PaintingTest, TheMainSetDrawsItsButtonsOnTheBar) {
    struct Pixel {
        const char* what;
        int x, y;
        ce::WORD colour;
    };
    const Pixel pixels[] = {
        {"the show button's body", 50, 720, 0x2146}, {"its edge", 24, 660, 0x2146},
        {"the shutter's ring", 240, 700, 0xC8E3},    {"the shutter's mark", 240, 720, 0xFFDF},
        {"the shutter's rim", 240, 660, 0xBE39},     {"between the buttons", 210, 745, 0},
        {"the right-hand button", 430, 740, 0xFFDF}, {"the bar's first row", 240, 640, 0},
    };
    for (const ce::DWORD orientation : {ce::DMDO_0, ce::DMDO_90}) {
        SCOPED_TRACE(orientation);
        TearDown();
        SetUp();
        ASSERT_TRUE(device().windows().SetDisplayOrientation(orientation));
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
            app.Painting().SetOsdMgr(&osd.m_OsdMainMgr);
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            app.Commands().m_nOsdShowState = 3;
            osd.UpdateOsdScreen(0);
            Paint(app, orientation == ce::DMDO_0 ? ce::RECT{0, 0, 480, 800} : ce::RECT{0, 0, 800, 480});
            for (const Pixel& p : pixels) EXPECT_EQ(At(app, p.x, p.y), p.colour) << p.what;
            EXPECT_EQ(At(app, 240, 300), kKey) << "the preview's middle";
            app.Painting().SetOsdMgr(nullptr);
        });
    }
}

// The main set in the sideways layout (OSD rotation 1) and half a turn round (rotation 3), the
// display upright and turned each way: the sideways set's buttons on the bar below the preview,
// its pictures turned a quarter; half a turn round, every pixel of the bar lies half a turn round
// on the screen, the buttons on the bar above the preview.
TEST_F(PaintingTest, TheMainSetHalfATurnRoundIsTheSidewaysSetTurned) {
    struct Pixel {
        const char* what;
        int x, y;
        ce::WORD colour;
    };
    const Pixel pixels[] = {
        {"the show button's body", 20, 700, 0x2146}, {"a letter of its label", 54, 720, 0xFFDF},
        {"the shutter's ring", 228, 720, 0xC8E3},    {"the shutter's mark", 240, 720, 0xFFDF},
        {"beside the shutter", 150, 720, 0},         {"the bar's first row", 240, 640, 0},
    };
    struct Case {
        ce::DWORD orientation;
        ce::LONG rotation;
    };
    std::vector<ce::WORD> sideways;
    for (const Case c : {Case{ce::DMDO_0, 1}, Case{ce::DMDO_0, 3}, Case{ce::DMDO_90, 1}, Case{ce::DMDO_270, 3}}) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", rotation " << c.rotation);
        TearDown();
        SetUp();
        ASSERT_TRUE(device().windows().SetDisplayOrientation(c.orientation));
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            app.Settings().SetOsdOrientation(c.rotation, c.rotation == 3 ? 2 : 0, 1);
            ASSERT_TRUE(osd.SetupOsdControls(OSDSET_MAIN));
            app.Painting().SetOsdMgr(&osd.m_OsdMainMgr);
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            app.Commands().m_nOsdShowState = 3;
            osd.UpdateOsdScreen(0);
            // The profile's refresh lays the preview out again; this one is the same half a turn round.
            app.Estimates().m_rcPreview = CamRect(0, 160, 480, 640);
            Paint(app, c.orientation == ce::DMDO_0 ? ce::RECT{0, 0, 480, 800} : ce::RECT{0, 0, 800, 480});
            const bool round = c.rotation == 3;
            const auto at = [&](int x, int y) { return round ? At(app, 479 - x, 799 - y) : At(app, x, y); };
            for (const Pixel& p : pixels) EXPECT_EQ(at(p.x, p.y), p.colour) << p.what;
            EXPECT_EQ(At(app, 240, 300), kKey) << "the preview's middle";
            EXPECT_EQ(At(app, 240, round ? 700 : 100), 0) << "the bar on the preview's other side";
            std::vector<ce::WORD> bar;
            for (int y = 640; y < 800; ++y) {
                for (int x = 0; x < 480; ++x) bar.push_back(at(x, y));
            }
            if (sideways.empty()) sideways = bar;
            EXPECT_TRUE(bar == sideways) << "the bar, pixel for pixel";
            app.Painting().SetOsdMgr(nullptr);
        });
    }
}

// The OSD screen's rows go to the frame buffer as the compose bitmap holds them, only into an
// RGB565 frame buffer, and with its own row stride.
TEST_F(PaintingTest, TheOsdScreenIsCopiedToTheFrameBuffer) {
    struct Case {
        const char* name;
        ce::WORD format;
        int rowStride;
        bool copied;
    };
    const Case cases[] = {{"RGB565", 1, 960, true}, {"wider rows", 1, 1024, true}, {"RGB555", 2, 960, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            std::vector<ce::WORD> frame(static_cast<std::size_t>(c.rowStride / 2) * 800, 0xFFFF);
            app.Painting().m_FrameBuffer = {c.format, 16, frame.data(), 2, c.rowStride, 480, 800};
            app.Painting().m_nGapiMode = ZUGAPI_RAW;
            app.Painting().m_rcOsdScreen = CamRect(0, 0, 480, 640);
            Bits(app)[639 * 480 + 479] = 0x0101;
            app.Painting().CopyOsdToFrameBuffer();
            const auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * (c.rowStride / 2) + x]; };
            EXPECT_EQ(at(0, 0), c.copied ? kUntouched : 0xFFFF);
            EXPECT_EQ(at(479, 639), c.copied ? 0x0101 : 0xFFFF);
            EXPECT_EQ(at(0, 640), 0xFFFF) << "below the OSD screen";
            if (c.rowStride > 960) {
                EXPECT_EQ(at(480, 0), 0xFFFF) << "past the row's pixels";
            }
        });
    }
}

// The zoom marker of each step: five steps share the bar's 164 pixels as 32 each with the last
// four a pixel longer, laid upward, leftward from the far end or rightward by the orientation.
TEST_F(PaintingTest, TheZoomMarkerTakesItsStepsShareOfTheBar) {
    struct Case {
        int count, index;
        ce::LONG rotation;
        CamRect marker;
    };
    const CamPoint origin{10, 20};
    const Case cases[] = {
        {5, 0, 0, {13, 155, 37, 217}},   {5, 1, 0, {13, 122, 37, 185}}, {5, 4, 0, {13, 23, 37, 86}},
        {5, 9, 0, {13, 23, 37, 86}},     {5, -1, 0, {13, 155, 37, 217}},
        {5, 0, 3, {145, 23, 207, 47}},   {5, 1, 3, {112, 23, 175, 47}}, {5, 4, 3, {13, 23, 76, 47}},
        {5, 0, 1, {13, 23, 75, 47}},     {5, 1, 1, {45, 23, 108, 47}},  {5, 4, 2, {144, 23, 207, 47}},
        {164, 163, 1, {176, 23, 207, 47}}, {4, 3, 1, {136, 23, 207, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " steps, step " << c.index << ", rotation " << c.rotation);
        EXPECT_EQ(CamPainting::ZoomMarkerRect(c.count, c.index, origin, c.rotation), c.marker);
    }
    EXPECT_TRUE(ce::IsRectEmpty(&static_cast<const ce::RECT&>(CamPainting::ZoomMarkerRect(0, 0, origin, 0))));
}

// Given the overlay, the marker is filled there with the zoom-bar colour a pixel right and down.
TEST_F(PaintingTest, TheZoomMarkerIsFilledOnTheOverlay) {
    InCamera([&](CZuCameraApp& app) {
        app.Settings().m_nOsdComponentRotation = 1;
        app.OsdScreen().m_ptZoomBar = CamPoint(10, 20);
        app.Settings().m_crZoomBar = ce::RGB(255, 0, 0);
        const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
        const ce::HGDIOBJ old = ce::SelectObject(dc, app.Painting().m_dibCompose.hBitmap);
        EXPECT_EQ(app.Painting().GetListItemRect(dc, 5, 1), CamRect(45, 23, 108, 47));
        ce::SelectObject(dc, old);
        ce::DeleteDC(dc);
        EXPECT_EQ(At(app, 45, 23), kUntouched);
        EXPECT_EQ(At(app, 46, 24), 0xF800);
        EXPECT_EQ(At(app, 108, 47), 0xF800);
        EXPECT_EQ(At(app, 109, 48), kUntouched);
    });
}

// The photo kind's grid: five white crosses of 21 pixels each way at the halves and quarters of
// the screen rectangle, over the preview and over the black bars alike, with the display upright
// and turned; another kind or a box keeps it away.
TEST_F(PaintingTest, TheGridCrossesTheScreenAtItsHalvesAndQuarters) {
    constexpr ce::WORD kWhite = 0xFFFF;
    struct Case {
        const char* name;
        ce::DWORD orientation;
        ce::DWORD kind;
        ce::DWORD mode;
        bool grid;
    };
    const Case cases[] = {
        {"upright", ce::DMDO_0, CAPTYPE_PHOTO, 0, true},
        {"turned", ce::DMDO_90, CAPTYPE_PHOTO, 0, true},
        {"video", ce::DMDO_0, CAPTYPE_VIDEO, 0, false},
        {"a box up", ce::DMDO_0, CAPTYPE_PHOTO, CAMMODE_MSGBOX, false},
        {"in review", ce::DMDO_0, CAPTYPE_PHOTO, CAMMODE_REVIEW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(device().windows().SetDisplayOrientation(c.orientation));
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            app.Settings().m_profiles[0].dwKind = c.kind;
            app.Settings().m_prefs.dwWordC |= PREFC_GRID;
            app.Commands().m_nOsdShowState = 3;
            app.Modes().m_dwCurrentMode |= c.mode;
            const CamRect screen = app.Estimates().GetScreenRect();
            ASSERT_EQ(screen, CamRect(0, 0, 480, 640));
            Paint(app, c.orientation == ce::DMDO_0 ? ce::RECT{0, 0, 480, 800} : ce::RECT{0, 0, 800, 480});
            for (const CamPoint at : {CamPoint(240, 320), CamPoint(120, 160), CamPoint(360, 160), CamPoint(120, 480),
                                      CamPoint(360, 480)}) {
                SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
                const auto ground = [](int y) { return y >= kPreview.top && y < kPreview.bottom ? kKey : ce::WORD{0}; };
                const auto arm = [&](int y) { return c.grid ? kWhite : ground(y); };
                EXPECT_EQ(At(app, at.x, at.y), arm(at.y));
                EXPECT_EQ(At(app, at.x - 10, at.y), arm(at.y));
                EXPECT_EQ(At(app, at.x + 10, at.y), arm(at.y));
                EXPECT_EQ(At(app, at.x, at.y - 10), arm(at.y - 10));
                EXPECT_EQ(At(app, at.x, at.y + 10), arm(at.y + 10));
                EXPECT_EQ(At(app, at.x - 11, at.y), ground(at.y));
                EXPECT_EQ(At(app, at.x + 11, at.y), ground(at.y));
                EXPECT_EQ(At(app, at.x, at.y + 11), ground(at.y + 11));
                EXPECT_EQ(At(app, at.x + 1, at.y + 1), ground(at.y + 1));
            }
            EXPECT_EQ(At(app, 240, 100), 0) << "the bar above the preview";
            EXPECT_EQ(At(app, 240, 700), 0) << "the bar below it";
        });
    }
}

// In review the frame buffer shows the stored picture wherever the back buffer keeps the key
// colour and the back buffer elsewhere (its bars and controls); each paint starts again from the
// stored picture, under the review frame's lock, also for a damaged area reaching past the screen.
TEST_F(PaintingTest, ReviewShowsThePictureUnderTheControls) {
    InCamera([&](CZuCameraApp& app) {
        constexpr ce::WORD kPicture = 0x7BEF, kLater = 0x001F;
        std::vector<ce::WORD> frame(480 * 800, 0xFFFF);
        app.Painting().m_FrameBuffer = {1, 16, frame.data(), 2, 960, 480, 800};
        app.Painting().m_nGapiMode = ZUGAPI_RAW;
        CamDIB& review = app.StillRoad().m_dibReview;
        ASSERT_TRUE(CamGFunc::CreateDIB(480, 1600, &review, 16, 0));
        auto* stored = static_cast<ce::WORD*>(review.pBits);
        std::fill_n(stored, 480 * 800, kPicture);
        std::fill_n(stored + 480 * 800, 480 * 800, ce::WORD{0x1111});
        app.Review().m_pReviewFrame = static_cast<const ce::BYTE*>(review.pBits);
        const ce::HANDLE lock = ce::CreateEvent(nullptr, ce::FALSE, ce::TRUE, nullptr);
        app.StillRoad().m_hReviewFrameEvent = lock;
        app.Modes().m_dwCurrentMode |= CAMMODE_REVIEW;

        Paint(app, {-40, -40, 900, 900});
        EXPECT_EQ(frame[300 * 480 + 240], kPicture);
        EXPECT_EQ(frame[120 * 480], kPicture) << "the preview's first row";
        EXPECT_EQ(frame[119 * 480], 0) << "the bar above";
        EXPECT_EQ(frame[700 * 480 + 479], 0) << "the bar below";
        EXPECT_EQ(ce::WaitForSingleObject(lock, 0), ce::WAIT_OBJECT_0) << "the lock is given back";
        ce::SetEvent(lock);

        // The stored picture changed: the next paint shows it.
        std::fill_n(stored, 480 * 800, kLater);
        Paint(app, {0, 0, 480, 800});
        EXPECT_EQ(frame[300 * 480 + 240], kLater);

        ce::CloseHandle(lock);
        app.StillRoad().m_hReviewFrameEvent = nullptr;
        app.Review().m_pReviewFrame = nullptr;
        CamGFunc::DeleteDIB(&review);
    });
}

}  // namespace
}  // namespace camera::test

namespace camera::test {
namespace {

class DisplayWiringTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        phone::BootDisplayProcessor(device(), {}, phone::kDisplayProcessorName);
    }
    phone::DisplayProcessor& processor() { return phone::DisplayProcessorOf(device()); }
};

// The camera view makes the back buffer and the overlay and leaves with both gone; a paint in
// the view shows the overlay with its alpha.
TEST_F(DisplayWiringTest, TheCameraViewMakesAndFreesTheOverlay) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_TRUE(app.Painting().m_MDPDisplay.OpenService());
        ASSERT_TRUE(app.Painting().AllocAnimationDibs());
        app.Modes().m_nOSAngle = CamGFunc::GetOSAngle();
        app.Keys().m_bActivate = 1;
        app.Modes().m_dwStateFlags |= STATE_PAINT_ALLOWED;
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ASSERT_TRUE(app.Painting().OpenFrameBuffer());
        processor().ClearCalls();
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        EXPECT_TRUE(app.Painting().m_MDPDisplay.Bitmap());
        EXPECT_TRUE(app.Painting().m_MDPDisplay.IsCreated());
        EXPECT_EQ(processor().SurfaceCount(), 1u);

        processor().ClearCalls();
        app.Commands().m_nDuringUpdateOsd = 0;
        ce::InvalidateRect(app.MainWindow().m_hWnd, nullptr, ce::FALSE);
        ce::PAINTSTRUCT paint{};
        paint.rcPaint = {0, 0, 480, 800};
        app.Painting().OnPaint(nullptr, &paint);
        const std::vector<phone::MdpCall> calls = processor().Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].function, "MDP_DrawSurface");
        ce::DWORD alpha = 0;
        std::memcpy(&alpha, calls[0].descriptor.data() + 20, sizeof alpha);
        EXPECT_EQ(alpha, 144u);

        app.Modes().ExitCameraView();
        EXPECT_FALSE(app.Painting().m_MDPDisplay.Bitmap());
        EXPECT_FALSE(app.Painting().m_MDPDisplay.IsCreated());
        EXPECT_EQ(processor().SurfaceCount(), 0u);
        app.Painting().CloseFrameBuffer();
        app.Painting().FreeAnimationDibs();
        app.Painting().m_MDPDisplay.Close();
    });
}

// The overlay takes the key colour over the damaged area, grown by a pixel each way while the
// zoom bar repaints; before the controls were ever shown it is cleared whole after that.
TEST_F(DisplayWiringTest, TheOverlayIsKeyedAndClearedAsTheDisplayStands) {
    struct Case {
        const char* name;
        bool zoomBar;
        ce::LONG osdShowState;
        ce::WORD at99, at100, at200, at5;
    };
    constexpr ce::WORD kMark = 0x1234;
    const Case cases[] = {
        {"plain", false, 3, kMark, kKey, kMark, kMark},
        {"zoom bar repaint", true, 3, kKey, kKey, kKey, kMark},
        {"controls never shown", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            ASSERT_TRUE(app.Painting().m_MDPDisplay.OpenService());
            ASSERT_TRUE(app.Painting().AllocAnimationDibs());
            app.Modes().m_nOSAngle = CamGFunc::GetOSAngle();
            app.Keys().m_bActivate = 1;
            app.Modes().m_dwStateFlags |= STATE_PAINT_ALLOWED;
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            CMDPDisplay* overlay = app.Painting().m_MDPDisplay.GetSurface(kOverlaySurface);
            ASSERT_NE(overlay, nullptr);
            ASSERT_NE(overlay->GetBits(), nullptr);
            auto* bits = static_cast<ce::WORD*>(overlay->GetBits());
            const int stride = overlay->m_nWidth + overlay->m_nExtraPixels;
            std::fill_n(bits, static_cast<std::size_t>(stride) * static_cast<std::size_t>(overlay->m_nHeight), kMark);
            app.Commands().m_nDuringUpdateOsd = 0;
            app.Commands().m_nOsdShowState = c.osdShowState;
            if (c.zoomBar) app.Modes().m_dwCurrentMode |= CAMMODE_ZOOMBAR_PAINT;
            ce::PAINTSTRUCT paint{};
            paint.rcPaint = {100, 100, 200, 200};
            app.Painting().OnPaint(nullptr, &paint);
            const auto at = [&](int x, int y) { return bits[y * stride + x]; };
            EXPECT_EQ(at(99, 99), c.at99);
            EXPECT_EQ(at(100, 100), c.at100);
            EXPECT_EQ(at(200, 200), c.at200);
            EXPECT_EQ(at(5, 5), c.at5);
            app.Modes().m_dwCurrentMode &= ~CAMMODE_ZOOMBAR_PAINT;
            app.Modes().ExitCameraView();
            app.Painting().FreeAnimationDibs();
            app.Painting().m_MDPDisplay.Close();
        });
    }
}

}  // namespace
}  // namespace camera::test
