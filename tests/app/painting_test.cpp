// The main window's paint in a camera process: its gates and their lines, the back buffer it
// builds (key colour over the preview, black above and below it) and the rows it copies into
// the frame buffer.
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
#include "app/painting.h"
#include "device/display_processor.h"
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

}  // namespace
}  // namespace camera::test
