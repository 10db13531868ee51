// The start-up workers: the animation's pictures in the frame buffer and its stop, the resource
// loader's deferred pictures, its failure closing the camera, and the one wait it gets.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/startup_threads.h"
#include "device/resource_libraries.h"
#include "display/osd_icon.h"
#include "platform/clock.h"
#include "platform/gdi/screen.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using testing::Contains;
using testing::Not;

// The animation's place on the screen.
constexpr ce::RECT kClip{146, 275, 396, 495};

class StartupThreadsTest : public CameraModesTest {
protected:
    // The body with the paint bitmaps made, the window in front and the first activation pending.
    void InAnimatingCamera(const std::function<void(CZuCameraApp&)>& body) {
        InCamera([&](CZuCameraApp& app) {
            ASSERT_TRUE(app.Painting().AllocAnimationDibs());
            ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            app.Modes().AddOption(OPT_FIRST_ACTIVATION);
            body(app);
            app.Painting().FreeAnimationDibs();
        });
    }
    // The screen's frame buffer as the camera sees it: width x height pixels, `stride` bytes a row.
    ce::Screen::FrameBuffer FrameBuffer() { return device().screen().GetFrameBuffer(); }
    static std::vector<ce::WORD> Region(const ce::WORD* pixels, int strideBytes, const ce::RECT& r) {
        std::vector<ce::WORD> out;
        for (int y = r.top; y < r.bottom; ++y) {
            const auto* row = reinterpret_cast<const ce::WORD*>(reinterpret_cast<const ce::BYTE*>(pixels) + y * strideBytes);
            out.insert(out.end(), row + r.left, row + r.right);
        }
        return out;
    }
    int Containing(const std::string& part) const {
        const std::vector<std::string> lines = LogLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    int CountLogged(const std::string& start) const {
        const std::vector<std::string> lines = LogLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }
};

struct Animation {
    CZuCameraApp* app;
    ce::DWORD delayMs;
};
ce::DWORD PlayAnimation(void* arg) {
    auto* animation = static_cast<Animation*>(arg);
    animation->app->StartupThreads().PlayStartupAnimation(animation->delayMs);
    return 0;
}

// Each of the ten pictures reaches the frame buffer where the compose bitmap has it, also with
// the display turned sideways (the frame buffer stays the portrait panel); the screen's part of
// it is cleared before and after.
TEST_F(StartupThreadsTest, TheAnimationShowsTenPicturesInTheFrameBuffer) {
    struct Case {
        const char* name;
        ce::DWORD aniColor;
        ce::WORD background;
    };
    for (const Case& c : {Case{"black", 0, 0x0000}, Case{"white", 1, 0xFFFF}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(device().windows().SetDisplayOrientation(ce::DMDO_90));
        Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\General]\n\"AniColor\"=dword:" +
                 std::to_string(c.aniColor) + "\n");
        InAnimatingCamera([&](CZuCameraApp& app) {
            ce::ReleaseDC(nullptr, ce::GetDC(nullptr));  // the screen takes its turned shape
            const ce::Screen::FrameBuffer frame = FrameBuffer();
            ASSERT_EQ(frame.stride, 960);
            std::fill(frame.pixels, frame.pixels + 800 * 480, 0x1234);
            Animation animation{&app, 1000};
            const ce::HANDLE thread = ce::CreateThread(nullptr, 0, &PlayAnimation, &animation, 0, nullptr);
            std::vector<std::vector<ce::WORD>> shown;
            ce::Sleep(500);
            for (int i = 0; i < 10; ++i) {
                const CamDIB& compose = app.Painting().m_dibCompose;
                const std::vector<ce::WORD> expected =
                    Region(static_cast<const ce::WORD*>(compose.pBits), (480 + compose.nPadding) * 2, kClip);
                const std::vector<ce::WORD> seen = Region(frame.pixels, frame.stride, kClip);
                EXPECT_EQ(seen, expected) << "picture " << i;
                EXPECT_THAT(shown, Not(Contains(seen))) << "picture " << i << " is a new one";
                shown.push_back(seen);
                EXPECT_EQ(frame.pixels[0], c.background);
                EXPECT_EQ(frame.pixels[799 * 480 + 479], c.background) << "the last row, the screen's width";
                EXPECT_EQ(frame.pixels[kClip.top * 480 + kClip.right], c.background);
                ce::Sleep(1000);
            }
            ASSERT_EQ(ce::WaitForSingleObject(thread, 0), ce::WAIT_OBJECT_0);
            ce::CloseHandle(thread);
            EXPECT_EQ(Region(frame.pixels, frame.stride, kClip), std::vector<ce::WORD>(250 * 220, c.background))
                << "cleared after the tenth";
            EXPECT_TRUE(Logged("\"[Dir-IR] : Start Ani 10 process time : 0\""));
        });
    }
}

TEST_F(StartupThreadsTest, TheAnimationNeedsTheFirstActivationAndItsBitmaps) {
    struct Case {
        const char* name;
        void (*arrange)(CZuCameraApp&);
    };
    const Case cases[] = {
        {"no first activation", [](CZuCameraApp& app) { app.Modes().RemoveOption(OPT_FIRST_ACTIVATION); }},
        {"no paint bitmaps", [](CZuCameraApp& app) { app.Painting().FreeAnimationDibs(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InAnimatingCamera([&](CZuCameraApp& app) {
            c.arrange(app);
            const ce::Screen::FrameBuffer frame = FrameBuffer();
            std::fill(frame.pixels, frame.pixels + frame.width * frame.height, 0x1234);
            app.StartupThreads().PlayStartupAnimation(0);
            EXPECT_TRUE(Logged("\"[Dir-IR]: Can't create animation.\""));
            EXPECT_EQ(CountLogged("\"[Dir-IR Startup]"), 0);
            EXPECT_EQ(frame.pixels[kClip.top * 480 + kClip.left], 0x1234);
            // The thread's body ends with 1 all the same.
            EXPECT_EQ(CamStartupThreads::StartupAnimThread(&app), 1u);
        });
    }
}

// Without the first activation no animation thread starts; with it the thread plays and the
// entry into the camera view waits for it.
TEST_F(StartupThreadsTest, OnlyTheFirstActivationStartsTheAnimation) {
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first" : "later");
        TearDown();
        SetUp();
        InAnimatingCamera([&](CZuCameraApp& app) {
            if (!first) app.Modes().RemoveOption(OPT_FIRST_ACTIVATION);
            app.MainWindow().m_hAlbumSyncEvent =
                ce::CreateEvent(nullptr, ce::FALSE, ce::TRUE, u"ORLIX_CAMERA_BUFFER_AVAILABLE");
            app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
            EXPECT_EQ(app.StartupThreads().m_htAnimation, nullptr);
            EXPECT_EQ(Containing(" Ani after draw Ani : 9\""), first ? 1 : 0) << "all ten played";
            EXPECT_EQ(Containing(" Befor wait Animation thread"), first ? 1 : 0) << "the view's wait for it";
            app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
            app.StartupThreads().WaitLoadRcThread(0);
            ce::CloseHandle(app.MainWindow().m_hAlbumSyncEvent);
            app.MainWindow().m_hAlbumSyncEvent = nullptr;
        });
    }
}

// Asked to stop, the animation ends at its next picture, well inside the wait, and the frame
// buffer is not cleared after it.
TEST_F(StartupThreadsTest, TheAnimationStopsWhenAsked) {
    InAnimatingCamera([&](CZuCameraApp& app) {
        ASSERT_TRUE(app.StartupThreads().StartAnimationThread());
        ce::Sleep(25);
        const ce::DWORD start = ce::GetTickCount();
        app.StartupThreads().StopAnimationThread();
        EXPECT_LE(ce::GetTickCount() - start, 10u);
        EXPECT_EQ(app.StartupThreads().m_htAnimation, nullptr);
        EXPECT_EQ(app.StartupThreads().m_bStopAnimation.load(), 0u);
        EXPECT_TRUE(Logged("\"---[Dir-IR] : Stop and Exit animation thread\""));
        EXPECT_EQ(CountLogged("\"[Dir-IR Startup]: " + std::to_string(start) + " Stop and Terminate"), 0);
        const int drawn = CountLogged("\"[Dir-IR] : Start Ani ");
        EXPECT_GE(drawn, 2);
        EXPECT_LT(drawn, 10);
        // A second stop has nothing to stop.
        const std::size_t lines = LogLines().size();
        app.StartupThreads().StopAnimationThread();
        EXPECT_EQ(LogLines().size(), lines);
    });
}

// The loader fills the pictures the sets left for later; a picture missing from the library
// fails it, and the wait for it then closes the camera, with the box or at once.
TEST_F(StartupThreadsTest, TheLoaderFillsTheDeferredPicturesOrClosesTheCamera) {
    struct Case {
        const char* name;
        bool missing;
        ce::BOOL showBox;
    };
    const Case cases[] = {{"all there", false, 1}, {"one missing, at once", true, 0}, {"one missing, with the box", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const ce::UINT missingId = CamOsdSetCopy::Of(MainOsdSet()).IconOf(7004)->imageId;
        if (c.missing) {
            const phone::ResourceId removed[] = {{u"OSDGIFSRC", missingId}};
            phone::RegisterResourceLibraryWithout(device(), phone::kMainResourceLibrary, removed);
        }
        device().messageBoxes().QueueAnswer(ce::IDYES);
        InCamera([&](CZuCameraApp& app) {
            CamOsdScreen& osd = app.OsdScreen();
            ASSERT_EQ(osd.m_MainSet.IconOf(7004)->load, 0) << "left for later";
            ASSERT_EQ(osd.m_MainSet.IconOf(7144)->load, 1) << "the shutter is loaded at once";
            app.Modes().AddOption(OPT_FIRST_ACTIVATION);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            ASSERT_NE(app.StartupThreads().m_htLoadRc, nullptr);
            const ce::HWND window = app.MainWindow().m_hWnd;
            const int result = app.StartupThreads().WaitLoadRcThread(c.showBox);
            EXPECT_EQ(result, c.missing ? 0 : 1);
            EXPECT_EQ(app.StartupThreads().m_htLoadRc, nullptr);
            EXPECT_TRUE(Logged("\"[Dir-IR]: --- Wait load rc thread, ExitCode: " + std::to_string(result) + "\""));
            EXPECT_EQ((app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED) != 0, c.missing);
            EXPECT_EQ(Posted(window, ce::WM_CLOSE), c.missing && !c.showBox);
            EXPECT_EQ(Logged("\"[Dir-IR]: Load resource fail, close camera directly\""), c.missing && !c.showBox);
            EXPECT_EQ(app.MainWindow().m_bLaunchMemoryToolAtExit, c.missing && c.showBox ? 1u : 0u);
            EXPECT_EQ(Posted(window, WM_OSD_RESOURCES_LOADED), true);
            if (!c.missing) {
                for (const auto& icon : osd.m_MainSet.icons) EXPECT_EQ(icon.load, 1) << icon.imageId;
                for (const auto& icon : osd.m_MenuSet.icons) EXPECT_EQ(icon.load, 1) << icon.imageId;
                const int row = static_cast<int>(osd.m_MainSet.Row(7004) - osd.m_MainSet.common.data());
                auto* review = dynamic_cast<CZuOSDIcon*>(osd.m_OsdMainMgr.GetItem(row));
                ASSERT_NE(review, nullptr);
                EXPECT_NE(review->GetPicture(), nullptr);
            } else {
                EXPECT_TRUE(Logged("[Dir-IR]: Load resource failed ResID : " + std::to_string(missingId)));
            }
            // The thread is waited for once: the next wait answers at once.
            const std::size_t lines = LogLines().size();
            const ce::DWORD start = ce::GetTickCount();
            EXPECT_EQ(app.StartupThreads().WaitLoadRcThread(1), 1);
            EXPECT_EQ(ce::GetTickCount(), start);
            EXPECT_EQ(LogLines().size(), lines);
            app.Modes().RemoveState(STATE_CLOSE_REQUESTED);
        });
    }
}

// A loader held up past the 120 s wait counts as failed and is asked to stop, never killed: once
// the cache's lock is free again it ends by itself, and tells nobody.
TEST_F(StartupThreadsTest, ALateLoaderIsAskedToStopAndCountsAsFailed) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN | OSDSET_MENU));
        CZuOSDResManager& cache = app.OsdScreen().m_OsdResManager;
        ASSERT_EQ(ce::WaitForSingleObject(cache.m_hLock, 0), ce::WAIT_OBJECT_0) << "the test holds the lock";
        ASSERT_TRUE(app.StartupThreads().StartLoadRcThread());
        const ce::DWORD start = ce::GetTickCount();
        EXPECT_EQ(app.StartupThreads().WaitLoadRcThread(0), 0);
        EXPECT_EQ(ce::GetTickCount() - start, 120000u);
        EXPECT_TRUE(Logged("\"[Dir-IR]: --- Wait load rc thread, ExitCode: 0\""));
        EXPECT_NE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
        EXPECT_TRUE(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE));
        const std::string ended = "\"[Dir-IR]: -- Load resource time : ";
        EXPECT_EQ(Containing(ended), 0) << "still running, not killed";
        ce::SetEvent(cache.m_hLock);
        for (int i = 0; i < 100 && Containing(ended) == 0; ++i) ce::Sleep(10);
        EXPECT_EQ(Containing(ended + "120000, result: 0\""), 1);
        EXPECT_FALSE(Posted(app.MainWindow().m_hWnd, WM_OSD_RESOURCES_LOADED));
        app.Modes().RemoveState(STATE_CLOSE_REQUESTED);
    });
}

// Records sharing a deferred picture load it once; loaded records are skipped, a failure or a
// stop ends the loading.
TEST(DeferredPicturesTest, EachDeferredPictureIsLoadedOnce) {
    struct Case {
        const char* name;
        std::vector<ce::UINT> ids;
        std::vector<std::int32_t> loads;
        ce::UINT failing;
        bool stop;
        std::vector<ce::UINT> loaded;
        bool result;
    };
    const Case cases[] = {
        {"shared id", {1206, 1300, 1206}, {0, 0, 0}, 0, false, {1206, 1300}, true},
        {"loaded at creation", {1206, 1300}, {1, 0}, 0, false, {1300}, true},
        {"a failure ends it", {1206, 1300, 1301}, {0, 0, 0}, 1300, false, {1206, 1300}, false},
        {"stopped", {1206}, {0}, 0, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CZuOSDIconRecord> icons;
        for (std::size_t i = 0; i < c.ids.size(); ++i) icons.push_back({c.ids[i], 1, 1, 0, 0, 0, 0, c.loads[i]});
        std::vector<ce::UINT> loaded;
        const std::atomic<ce::DWORD> stop{c.stop ? 1u : 0u};
        const bool result = CamOsdScreen::LoadDeferredImages(
            icons,
            [&](const CZuOSDIconRecord& icon) {
                loaded.push_back(icon.imageId);
                return icon.imageId != c.failing;
            },
            stop);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(loaded, c.loaded);
        if (c.result) {
            for (const auto& icon : icons) EXPECT_EQ(icon.load, 1);
        }
    }
}

}  // namespace
}  // namespace camera::test
