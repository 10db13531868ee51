// Activation changes: the first activation enters the camera view and its preview, a second
// one is ignored, a deactivation leaves the view and hands the camera to the album program,
// whose event an activation waits for; and on the phone, the home key leaving the view.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/settings.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/shell/shell_service.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/app/camera_phone.h"

namespace camera::test {
namespace {

using phone::CameraDriver;
using testing::Contains;
using testing::IsEmpty;

using ActivationTest = CameraModesTest;

ce::DWORD Deactivated() {
    ce::DWORD value = 0xFF;
    CamRegReadDword(u"Software\\Orlix\\Camera\\DeActivate", &value, ce::HKEY_CURRENT_USER);
    return value;
}

TEST_F(ActivationTest, FirstActivationEntersTheViewAndDeactivationLeavesIt) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwOptions |= OPT_FIRST_ACTIVATION;
        app.MainWindow().m_hAlbumSyncEvent = ce::CreateEvent(nullptr, ce::FALSE, ce::TRUE, u"ORLIX_CAMERA_BUFFER_AVAILABLE");
        app.Keys().m_bViewerLaunched = 1;
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        EXPECT_TRUE(app.Keys().IsActivate());
        EXPECT_TRUE(app.Modes().IsCameraView());
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        EXPECT_EQ(driver().state(), CameraDriver::State::Running);
        EXPECT_EQ(app.Modes().m_dwOptions & OPT_FIRST_ACTIVATION, 0u);
        EXPECT_NE(app.Modes().m_dwOptions & OPT_COVERED_SCREEN, 0u);
        EXPECT_EQ(app.Keys().m_bViewerLaunched, 0u);
        EXPECT_EQ(Deactivated(), 0u);
        EXPECT_TRUE(Logged("+++[Camera] Activate+++, ToCameraView()"));

        // A second activation while active does nothing.
        driver().calls().Clear();
        app.Keys().OnActivate(ce::WA_CLICKACTIVE, 0, nullptr);
        EXPECT_TRUE(Logged("++++[Camera]+++++ IsActivate(): 1 , state: 2"));
        EXPECT_THAT(Calls(), IsEmpty());

        // Deactivation: the view left, the driver closed, the album program's event set.
        app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
        EXPECT_FALSE(app.Keys().IsActivate());
        EXPECT_FALSE(app.Modes().IsCameraView());
        EXPECT_EQ(driver().state(), CameraDriver::State::Closed);
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_PREVIEW, 0u);
        EXPECT_EQ(Deactivated(), 1u);
        EXPECT_EQ(ce::WaitForSingleObject(app.MainWindow().m_hAlbumSyncEvent, 0), ce::WAIT_OBJECT_0);

        // Active again: back into the view at once, the event taken.
        ce::SetEvent(app.MainWindow().m_hAlbumSyncEvent);
        const ce::DWORD start = ce::GetTickCount();
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        EXPECT_LT(ce::GetTickCount() - start, 1000u);
        EXPECT_TRUE(app.Modes().IsCameraView());
        EXPECT_EQ(driver().state(), CameraDriver::State::Running);
        app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
        ce::CloseHandle(app.MainWindow().m_hAlbumSyncEvent);
        app.MainWindow().m_hAlbumSyncEvent = nullptr;
    });
}

// The album program holds the camera until it sets its event: the activation waits up to 5 s
// of the phone's clock for it, and goes on without it.
TEST_F(ActivationTest, TheAlbumEventIsWaitedFor) {
    struct Case {
        const char* name;
        ce::DWORD setAfterMs;  // 0: never set
        ce::DWORD waitedMs;
        bool failureLogged;
    };
    const Case cases[] = {{"set after a second", 1000, 1000, false}, {"never set", 0, 5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            app.MainWindow().m_hAlbumSyncEvent = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"ORLIX_CAMERA_BUFFER_AVAILABLE");
            struct Setter {
                ce::HANDLE event;
                ce::DWORD after;
            } setter{app.MainWindow().m_hAlbumSyncEvent, c.setAfterMs};
            ce::HANDLE thread = nullptr;
            if (c.setAfterMs) {
                thread = ce::CreateThread(
                    nullptr, 0,
                    [](void* arg) -> ce::DWORD {
                        auto* s = static_cast<Setter*>(arg);
                        ce::Sleep(s->after);
                        ce::SetEvent(s->event);
                        return 0;
                    },
                    &setter, 0, nullptr);
            }
            const ce::DWORD start = ce::GetTickCount();
            app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
            const ce::DWORD waited = ce::GetTickCount() - start;
            EXPECT_GE(waited, c.waitedMs);
            EXPECT_LT(waited, c.waitedMs + 500);
            EXPECT_EQ(Logged("[Dir-IR] : Wait album sync event failed : 258"), c.failureLogged);
            EXPECT_TRUE(app.Modes().IsCameraView()) << "the activation goes on either way";
            if (thread) {
                ce::WaitForSingleObject(thread, ce::INFINITE);
                ce::CloseHandle(thread);
            }
            app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
            ce::CloseHandle(app.MainWindow().m_hAlbumSyncEvent);
            app.MainWindow().m_hAlbumSyncEvent = nullptr;
        });
    }
}

// What stops an activation before the camera view: a close asked for, the policy, the planner's
// low-memory box.
TEST_F(ActivationTest, ActivationsThatStopBeforeTheView) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        bool closeRequested;
        bool policy;
        bool closePosted;
        ce::UINT box;  // text id of the platform box shown, 0 none
        bool coveredScreen;
    };
    const Case cases[] = {
        {"close asked for", CAMMODE_IDLE, true, false, true, 0, true},
        {"camera disabled by policy", CAMMODE_IDLE, false, true, false, 36047, true},
        {"low-memory box up", CAMMODE_IDLE | CAMMODE_LOWMEM_BOX, false, false, false, 0, false},
        {"close asked for under a box", CAMMODE_IDLE | CAMMODE_MSGBOX, true, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            app.Modes().m_dwCurrentMode = c.mode;
            if (c.closeRequested) app.Modes().m_dwStateFlags |= STATE_CLOSE_REQUESTED;
            CamRegWriteDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", c.policy ? 1 : 0,
                             ce::HKEY_LOCAL_MACHINE);
            app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
            EXPECT_FALSE(app.Modes().IsCameraView());
            EXPECT_EQ(driver().state(), CameraDriver::State::Closed);
            EXPECT_EQ(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE), c.closePosted);
            const auto shown = device().messageBoxes().Shown();
            if (c.box) {
                ASSERT_FALSE(shown.empty());
                EXPECT_EQ(shown.back().text, CameraStringTable().at(c.box));
                EXPECT_NE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
            } else {
                EXPECT_TRUE(shown.empty());
            }
            EXPECT_EQ((app.Modes().m_dwOptions & OPT_COVERED_SCREEN) != 0, c.coveredScreen);
        });
    }
}

// Activated under a box or in review, the camera stays out of the view: it prepares the save
// buffer, back buffer and stamp again (a sequence in review keeps its save buffer and frames)
// and hides the taskbar and the input-panel button.
TEST_F(ActivationTest, ActivationUnderABoxOrInReviewPreparesTheBuffersOnly) {
    struct Case {
        const char* name;
        ce::DWORD kind;
        ce::DWORD mode;
        bool arenaKept;
    };
    const Case cases[] = {
        {"photo in review", CAPTYPE_PHOTO, CAMMODE_IDLE | CAMMODE_REVIEW, false},
        {"photo under a box", CAPTYPE_PHOTO, CAMMODE_IDLE | CAMMODE_MSGBOX, false},
        {"burst in review", CAPTYPE_BURST, CAMMODE_IDLE | CAMMODE_REVIEW, true},
        {"sport in review", CAPTYPE_SPORT, CAMMODE_IDLE | CAMMODE_REVIEW, true},
        {"burst under a box", CAPTYPE_BURST, CAMMODE_IDLE | CAMMODE_MSGBOX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            app.Settings().m_profiles[1].dwKind = c.kind;
            app.Settings().SetProfile(1);
            ASSERT_EQ(app.MemoryPlan().PrepareBuffer(ce::FALSE, 0x1F), 0);
            ce::BYTE* const saveBuf = app.MemoryPlan().m_pSaveBuf;
            ASSERT_NE(saveBuf, nullptr);
            const int frames = app.MemoryPlan().m_apBurstBuf.Count();
            const ce::DWORD used = app.MemoryPlan().m_arena.UsedBytes();
            app.Modes().m_dwCurrentMode = c.mode;
            app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
            EXPECT_FALSE(app.Modes().IsCameraView());
            EXPECT_EQ(app.Modes().CurrentMode(), c.mode);
            // Whether kept or taken again, there is a save buffer.
            EXPECT_NE(app.MemoryPlan().m_pSaveBuf, nullptr);
            if (c.arenaKept) {
                EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, saveBuf);
                EXPECT_EQ(app.MemoryPlan().m_apBurstBuf.Count(), frames);
                EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), used);
            }
            const ce::Shell::Chrome chrome = device().shell().chrome();
            EXPECT_FALSE(chrome.taskbar);
            EXPECT_FALSE(chrome.sipButton);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

// A deactivation ends an on-screen display shown by a tap: the flag cleared, the low four bits
// of the show-mode word set to 1 and the auto-hide timer stopped.
TEST_F(ActivationTest, DeactivationEndsATappedDisplay) {
    InCamera([&](CZuCameraApp& app) {
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        ASSERT_TRUE(app.Modes().IsCameraView());
        app.Commands().m_bOsdTapShown = 1;
        app.Settings().m_dwDisableOsdShowMode = 0x3E;
        ce::SetTimer(window, 136, 1000, nullptr);
        app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
        EXPECT_EQ(app.Commands().m_bOsdTapShown, 0u);
        EXPECT_EQ(app.Settings().m_dwDisableOsdShowMode, 0x31u);
        EXPECT_FALSE(TimerDueWithin(window, 136, 1000));
    });
}

ce::DWORD MmsLimitBytes() { return 300 * 1024; }

// Every activation takes the MMS size limit into the MMS-video profile, and deletes the
// reduced copy an MMS send left.
TEST_F(ActivationTest, ActivationRefreshesTheMmsLimitAndDropsTheReducedCopy) {
    const ce::HANDLE file =
        ce::CreateFile(u"\\IMAGE_001_Resize.jpg", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
    ce::CloseHandle(file);
    InCamera([&](CZuCameraApp& app) {
        app.Settings().m_profiles[1].dwKind = CAPTYPE_MMS_VIDEO;
        app.Settings().m_profiles[1].dwProperty = PROP_VIDEO;
        app.Settings().m_pfnMmsSizeLimit = &MmsLimitBytes;
        app.Keys().m_strResizeFile = u"\\IMAGE_001_Resize.jpg";
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        EXPECT_EQ(app.Settings().m_profiles[1].dwRecLimitSize, 300u);
        EXPECT_TRUE(app.Keys().m_strResizeFile.IsEmpty());
        app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
    });
    EXPECT_EQ(ce::GetFileAttributes(u"\\IMAGE_001_Resize.jpg"), ce::INVALID_FILE_ATTRIBUTES);
}

// On the phone: the camera's first activation enters the view; the home key brings the
// desktop forward, which leaves it; the camera key brings it back into the view.
TEST_F(CameraPhoneTest, HomeKeyLeavesTheViewAndTheCameraComesBack) {
    Boot();
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    CZuCameraApp* app = camera.process->FindGlobal<CZuCameraApp>();
    Settle(window);
    EXPECT_TRUE(app->Modes().IsCameraView());
    EXPECT_EQ(app->Modes().CurrentMode() & (CAMMODE_IDLE | CAMMODE_PREVIEW), CAMMODE_PREVIEW);

    device().debug().Clear();
    EXPECT_TRUE(device().windows().InjectKey(ce::VK_THOME, true));
    EXPECT_TRUE(device().windows().InjectKey(ce::VK_THOME, false));
    Settle(window);
    EXPECT_NE(ce::GetForegroundWindow(), window);
    EXPECT_FALSE(app->Modes().IsCameraView());
    EXPECT_TRUE(Logged("+OnActivate(0)"));
    EXPECT_TRUE(Logged("  -ExitCameraView()"));

    // A second start hands over to the running camera, which comes forward into the view.
    const Started second = Start();
    EXPECT_EQ(WaitExit(second.handle), 0);
    Settle(window);
    EXPECT_EQ(ce::GetForegroundWindow(), window);
    EXPECT_TRUE(app->Modes().IsCameraView());
    EXPECT_TRUE(Logged("+++[Camera] Activate+++, ToCameraView()"));

    ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(camera.handle), 0);
}

}  // namespace
}  // namespace camera::test
