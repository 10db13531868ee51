// The camera-mode state machine in a camera process with the device's driver: the transition
// table, entering and leaving the camera view, a random walk of keys, transitions and
// activations keeping the mode invariants, and the owner record of a still capture.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/owner_info.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/timers.h"
#include "foundation/cam_registry.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using phone::CameraDriver;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// The four states of which at most one is current.
constexpr ce::DWORD kStates = CAMMODE_IDLE | CAMMODE_PREVIEW | CAMMODE_CAPTURING | CAMMODE_RECORDING;

enum class Op { EnterPreview, LeavePreview, EnterRecImage, LeaveRecImage };

TEST_F(CameraModesTest, TransitionTable) {
    struct Case {
        const char* name;
        Op op;
        ce::DWORD modeBefore;
        bool view;
        bool captureEventOpen;
        int result;  // OnEnterPreview's; -2 for the others
        ce::DWORD modeAfter;
        CameraDriver::State driverAfter;
    };
    using S = CameraDriver::State;
    const Case cases[] = {
        {"preview from idle", Op::EnterPreview, CAMMODE_IDLE, true, false, 0, CAMMODE_PREVIEW, S::Running},
        {"preview from a handed-in file's review", Op::EnterPreview, CAMMODE_IDLE | CAMMODE_FILE_REVIEW, true, false,
         0, CAMMODE_PREVIEW, S::Running},
        {"preview outside the camera view", Op::EnterPreview, CAMMODE_IDLE, false, false, 1, CAMMODE_IDLE, S::Closed},
        {"preview under a message box", Op::EnterPreview, CAMMODE_IDLE | CAMMODE_MSGBOX, true, false, 1,
         CAMMODE_IDLE | CAMMODE_MSGBOX, S::Initialised},
        {"preview already", Op::EnterPreview, CAMMODE_PREVIEW, true, false, 0, CAMMODE_PREVIEW, S::Initialised},
        {"leave preview", Op::LeavePreview, CAMMODE_PREVIEW, true, false, -2, CAMMODE_IDLE, S::Initialised},
        {"leave preview from idle", Op::LeavePreview, CAMMODE_IDLE, true, false, -2, CAMMODE_IDLE, S::Initialised},
        {"still from idle", Op::EnterRecImage, CAMMODE_IDLE, true, false, -2, CAMMODE_CAPTURING, S::Initialised},
        {"still from preview", Op::EnterRecImage, CAMMODE_PREVIEW, true, false, -2, CAMMODE_PREVIEW,
         S::Initialised},
        {"still outside the camera view", Op::EnterRecImage, CAMMODE_IDLE, false, false, -2, CAMMODE_IDLE,
         S::Closed},
        {"still while a capture event is open", Op::EnterRecImage, CAMMODE_IDLE, true, true, -2, CAMMODE_IDLE,
         S::Initialised},
        {"leave still", Op::LeaveRecImage, CAMMODE_CAPTURING, true, false, -2, CAMMODE_IDLE, S::Initialised},
        {"leave still from idle", Op::LeaveRecImage, CAMMODE_IDLE, true, false, -2, CAMMODE_IDLE, S::Initialised},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            if (c.view) {
                ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            }
            app.Modes().m_dwCurrentMode = c.modeBefore;
            ce::HANDLE held = nullptr;
            if (c.captureEventOpen) {
                held = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
                app.StillRoad().m_hImgSnapEvent = held;
            }
            driver().calls().Clear();
            // The driver takes the still start as it is asked; what the start record holds is
            // the driver connection's.
            if (c.op == Op::EnterRecImage) driver().calls().SetOverride("Camera_Begin", {1, std::nullopt, 0});
            int result = -2;
            switch (c.op) {
                case Op::EnterPreview: result = app.Modes().OnEnterPreview(); break;
                case Op::LeavePreview: app.Modes().OnLeavePreview(); break;
                case Op::EnterRecImage: app.Modes().OnEnterRecImage(); break;
                case Op::LeaveRecImage: app.Modes().OnLeaveRecImage(); break;
            }
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(app.Modes().CurrentMode(), c.modeAfter);
            EXPECT_EQ(driver().state(), c.driverAfter);
            EXPECT_EQ(app.Modes().IsCameraView(), c.view);
            const bool changed = c.modeAfter != c.modeBefore;
            // Leaving still capture leaves the driver to the capture road that ends it, but for
            // the focus reset.
            if (changed && c.op == Op::LeaveRecImage) {
                EXPECT_THAT(Calls(), ElementsAre("Camera_SetProperty(15, 2) = 1"));
            } else {
                EXPECT_EQ(Calls().empty(), !changed) << testing::PrintToString(Calls());
            }
            if ((c.modeAfter & CAMMODE_PREVIEW) && changed) {
                EXPECT_NE(app.MainWindow().AutoFocusState() & AF_USABLE, 0u);
            }
            // Still capture holds its two events; leaving it closes them.
            const bool capturing = (c.modeAfter & CAMMODE_CAPTURING) != 0;
            if (!c.captureEventOpen) {
                EXPECT_EQ(app.StillRoad().m_hImgSnapEvent != nullptr, capturing);
                EXPECT_EQ(app.StillRoad().m_hCbSyncEvent != nullptr, capturing);
            } else {
                EXPECT_EQ(app.StillRoad().m_hImgSnapEvent, held);
            }
        });
    }
}

// A driver that will not start the preview: idle again, the box with the code, the close asked for.
TEST_F(CameraModesTest, APreviewTheDriverRefusesClosesTheCamera) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        driver().calls().SetOverride("Camera_Begin", {0, std::nullopt, phone::CallRecorder::kEveryCall});
        EXPECT_EQ(app.Modes().OnEnterPreview(), 1);
        EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE);
        EXPECT_NE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
        EXPECT_EQ(app.Commands().m_nMsgBoxAction, 2005);
        const auto shown = device().messageBoxes().Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().caption, CameraStringTable().at(35000));
        EXPECT_EQ(shown.back().text, CameraStringTable().at(30000) + u" (30025)");
    });
}

// The capture events are fresh: a name some other holder keeps open is failure 46003, one
// that cannot be made at all 46041; either way the capture is left and the box tells the id.
TEST_F(CameraModesTest, CaptureEventsThatCannotBeMadeFreshFailTheStill) {
    struct Case {
        const char* name;
        bool asMutex;  // the name is taken by another kind of object
        int id;
    };
    const Case cases[] = {{"event exists", false, 46003}, {"name taken by a mutex", true, 46041}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            const ce::HANDLE squatter = c.asMutex ? ce::CreateMutex(nullptr, ce::FALSE, u"EVENT_FOR_IMAGE_CB_SYNC")
                                                  : ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EVENT_FOR_IMAGE_CB_SYNC");
            ASSERT_NE(squatter, nullptr);
            app.Modes().OnEnterRecImage();
            EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE);
            EXPECT_EQ(app.StillRoad().m_hImgSnapEvent, nullptr);
            EXPECT_EQ(app.StillRoad().m_hCbSyncEvent, nullptr);
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, 2006);
            EXPECT_EQ(driver().state(), CameraDriver::State::Initialised);
            const auto shown = device().messageBoxes().Shown();
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back().text, CameraStringTable().at(30023) + u" " + CameraStringTable().at(c.id) + u" (" +
                                              ce::Utf8ToWide(std::to_string(c.id)) + u")");
            ce::CloseHandle(squatter);
        });
    }
}

TEST_F(CameraModesTest, ToCameraViewEntersOnceAndPreviews) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        EXPECT_TRUE(app.Modes().IsCameraView());
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        EXPECT_EQ(driver().state(), CameraDriver::State::Running);
        EXPECT_THAT(Calls("Camera_SetProperty"), Contains("Camera_SetProperty(1, 1) = 1"));
        EXPECT_TRUE(Logged("  ToCameraView() OK"));

        // The second time touches no driver.
        driver().calls().Clear();
        EXPECT_EQ(app.Modes().ToCameraView(), 0);
        EXPECT_TRUE(Logged("    already ToCameraView()"));
        EXPECT_THAT(Calls(), testing::IsEmpty());
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
    });
}

TEST_F(CameraModesTest, ToCameraViewRefusals) {
    struct Case {
        const char* name;
        std::function<void(CameraModesTest&, CZuCameraApp&)> arrange;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"no main window",
         [](CameraModesTest&, CZuCameraApp& app) {
             ce::DestroyWindow(app.MainWindow().m_hWnd);
             app.MainWindow().m_hWnd = nullptr;
         },
         -103, "    ToCameraView() failed - !m_hWnd"},
        {"served capture request", [](CameraModesTest&, CZuCameraApp& app) { app.Modes().m_bLaunchedForIpc = 1; }, 0,
         "    IPC mode"},
        {"camera held by a higher program",
         [](CameraModesTest& t, CZuCameraApp&) {
             t.device().Extension<phone::ConcurrencyManager>().SetHigherPriorityHolder(true);
         },
         -104, "  ToCameraView() fail"},
        {"flicker refused", [](CameraModesTest&, CZuCameraApp& app) { app.Settings().m_prefs.byFlicker = 3; }, 30030,
         "  ToCameraView() OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            c.arrange(*this, app);
            EXPECT_EQ(app.Modes().ToCameraView(), c.result);
            EXPECT_TRUE(Logged(c.line));
            // Only a refused flicker leaves the view entered, with its preview.
            const bool entered = (c.result == 0 && !app.Modes().m_bLaunchedForIpc) || c.result == 30030;
            EXPECT_EQ(app.Modes().IsCameraView(), entered);
            EXPECT_EQ(driver().state() != CameraDriver::State::Closed, entered);
        });
    }
}

std::atomic<bool> g_letAnimationGo{false};
std::atomic<bool> g_animationEnded{false};

// An animation that stops when asked, and one that does not.
ce::DWORD PoliteAnimation(void* arg) {
    auto* app = static_cast<CZuCameraApp*>(arg);
    while (!app->StartupThreads().m_bStopAnimation) ce::Sleep(100);
    g_animationEnded = true;
    return 0;
}
ce::DWORD StubbornAnimation(void*) {
    while (!g_letAnimationGo) ce::Sleep(1000);
    g_animationEnded = true;
    return 0;
}

// The start-up animation is waited for 15 s, then asked to stop and waited for 180 s more; one
// that still runs is left running, and the camera does not start.
TEST_F(CameraModesTest, ToCameraViewWaitsForTheStartUpAnimation) {
    struct Case {
        const char* name;
        ce::LPTHREAD_START_ROUTINE animation;
        int result;
        ce::DWORD waitedMs;
    };
    const Case cases[] = {{"stops when asked", &PoliteAnimation, 0, 15000},
                          {"never stops", &StubbornAnimation, -104, 195000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        g_letAnimationGo = false;
        g_animationEnded = false;
        InCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            app.StartupThreads().m_htAnimation = ce::CreateThread(nullptr, 0, c.animation, &app, 0, nullptr);
            const ce::DWORD start = ce::GetTickCount();
            EXPECT_EQ(app.Modes().ToCameraView(), c.result);
            const ce::DWORD waited = ce::GetTickCount() - start;
            EXPECT_GE(waited, c.waitedMs);
            EXPECT_LT(waited, c.waitedMs + 1000);
            EXPECT_EQ(app.StartupThreads().m_htAnimation, nullptr);
            const bool failed = c.result != 0;
            // One left running stays asked to stop, and the program's end waits for it.
            EXPECT_EQ(app.StartupThreads().m_bStopAnimation.load(), failed ? 1u : 0u);
            EXPECT_EQ(app.StartupThreads().m_htUnstopped != nullptr, failed);
            EXPECT_TRUE(Logged("[Dir-IR Startup]: " + std::to_string(start) + " Befor wait Animation thread"));
            EXPECT_TRUE(Logged("[Dir-IR Startup]: " + std::to_string(start + 15000) +
                               " Wait ani timeout, suspend animaiton."));
            EXPECT_EQ(app.Modes().IsCameraView(), !failed);
            EXPECT_EQ(driver().state() == CameraDriver::State::Closed, failed);
            EXPECT_EQ((app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED) != 0, failed);
            const auto shown = device().messageBoxes().Shown();
            if (failed) {
                ASSERT_FALSE(shown.empty());
                EXPECT_EQ(shown.back().text, CameraStringTable().at(30022) + u" " + CameraStringTable().at(30025));
                // Never killed: it still runs until it lets go by itself.
                EXPECT_FALSE(g_animationEnded);
                g_letAnimationGo = true;
                for (int i = 0; i < 10 && !g_animationEnded; ++i) ce::Sleep(1000);
            }
            EXPECT_TRUE(g_animationEnded);
        });
    }
}

// Leaving the view: the display hold off, the preview ended before the driver, the arena's
// blocks given back, the settings saved and the encoder's path emptied.
TEST_F(CameraModesTest, ExitCameraViewEndsInItsOrder) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        CamRegWriteString(u"SOFTWARE\\Orlix\\Camera\\Video\\EncodeVdoPath", u"\\My Documents\\v.3gp",
                          ce::HKEY_LOCAL_MACHINE);
        ASSERT_NE(app.MemoryPlan().m_arena.UsedBytes(), 0u);
        app.Settings().m_prefs.dwNextImageNumber = 42;
        driver().calls().Clear();
        app.Modes().ExitCameraView();
        // The preview's focus is stopped before its end; the driver's is reset and stopped
        // before it closes.
        EXPECT_THAT(Calls(), ElementsAre("Camera_SetProperty(13, 0) = 1", "Camera_SetProperty(15, 0) = 1",
                                         "Camera_End() = 1", "Camera_SetProperty(15, 2) = 1",
                                         "Camera_SetProperty(15, 0) = 1", "Camera_Deinit() = 1"));
        EXPECT_FALSE(app.Modes().IsCameraView());
        EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE);
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 0u);
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, nullptr);
        EXPECT_EQ(app.MemoryPlan().m_nSaveBufSize, 0u);
        CamString path;
        CamRegReadString(u"SOFTWARE\\Orlix\\Camera\\Video\\EncodeVdoPath", path, 0, u"x", ce::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(path.IsEmpty());
        const std::vector<ce::BYTE> record = StoredRecord();
        ASSERT_EQ(record.size(), PreferencesRecord::kSize);
        EXPECT_EQ(record[0x68], 42);
        // The order of the log: leave the mode, then the driver, then the record.
        const std::vector<std::string> log = LogLines();
        const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
        EXPECT_LT(at("  +ExitCameraView()"), at("  +OnLeavePreview()"));
        EXPECT_LT(at("  -OnLeavePreview()"), at("    +Camera_Deinit()"));
        EXPECT_LT(at("    -Camera_Deinit()"), at(" [Dir-IR] ExitCameraView SetFilePath as empty"));
        EXPECT_LT(at(" [Dir-IR] ExitCameraView SetFilePath as empty"), at("  -ExitCameraView()"));
    });
}

// A burst under review still shows its frames: the arena keeps them.
TEST_F(CameraModesTest, ABurstInReviewKeepsTheArena) {
    InCamera([&](CZuCameraApp& app) {
        app.Settings().SetProfile(1);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        const ce::DWORD used = app.MemoryPlan().m_arena.UsedBytes();
        ASSERT_NE(used, 0u);
        app.Modes().m_dwCurrentMode |= CAMMODE_REVIEW;
        app.Modes().ExitCameraView();
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), used);
        EXPECT_NE(app.MemoryPlan().m_pSaveBuf, nullptr);
        EXPECT_FALSE(app.Modes().IsCameraView());
    });
}

// The still's owner record, byte for byte as the driver received it.
TEST_F(CameraModesTest, OwnerRecordBytes) {
    struct Case {
        const char* name;
        int ownerChars;          // -1: no owner value
        ce::DWORD valueBytes;    // the stored value's size
        ce::DWORD flashBits;
        ce::DWORD sizeCode;
        int expectedChars;
    };
    const Case cases[] = {
        {"no owner", -1, 640, 0, 4, 0},
        {"owner, flash on", 5, 640, 1, 4, 5},
        {"owner of 300 characters is cut", 300, 640, 0, 4, 259},
        {"owner value of another size is not read", 5, 600, 0, 4, 0},
        {"large picture", 5, 640, 0, 128, 5},
        {"video light only: no flash", 5, 640, 2, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<ce::BYTE> owner(c.valueBytes, 0);
        if (c.ownerChars >= 0) {
            // The whole value filled with text when it is longer than the value holds.
            const std::size_t chars = std::min<std::size_t>(static_cast<std::size_t>(c.ownerChars), owner.size() / 2);
            for (std::size_t i = 0; i < chars; ++i) owner[i * 2] = static_cast<ce::BYTE>('A' + i % 26);
            ASSERT_TRUE(CamRegWriteBinary(u"ControlPanel\\Owner\\Owner", owner.data(), c.valueBytes,
                                          ce::HKEY_CURRENT_USER));
        }
        InCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.DriverConnection().m_dwFlashBits = c.flashBits;
            app.Settings().m_profiles[0].dwSizeCode[1] = c.sizeCode;
            driver().calls().SetOverride("Camera_Begin", {1, std::nullopt, 0});
            app.Modes().OnEnterRecImage();
            ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_CAPTURING);
        });
        const auto calls = driver().calls().Calls();
        const auto call = std::find_if(calls.begin(), calls.end(),
                                       [](const phone::ModuleCall& m) { return m.exportName == "Camera_JPEG_EXIF_INFO"; });
        ASSERT_NE(call, calls.end());
        std::vector<ce::BYTE> expected(540, 0);
        expected[0] = 0x1C;  // 540
        expected[1] = 0x02;
        expected[4] = c.flashBits & 1 ? 1 : 0;
        for (int i = 0; i < c.expectedChars; ++i) expected[12 + i * 2] = static_cast<ce::BYTE>('A' + i % 26);
        expected[532] = c.sizeCode >= 128 ? 1 : 0;
        expected[536] = 1;
        EXPECT_EQ(call->record, expected);
    }
}

// Entering the view sends the driver's defaults while the active camera was never adjusted
// (every current adjustment -1 on the main camera, the brightness -1 on the second), else the
// previous settings.
TEST_F(CameraModesTest, ToCameraViewAppliesDefaultsOnlyToACameraNeverAdjusted) {
    struct Case {
        const char* name;
        int camera;
        bool adjustsUnset;
        ce::LONG mainBrightness;
        ce::LONG secondBrightness;
        bool defaults;
    };
    const Case cases[] = {
        {"main, never adjusted", 1, true, 5, 5, true},
        {"main, adjusted", 1, false, -1, -1, false},
        {"second, brightness unset", 2, false, 5, -1, true},
        {"second, brightness set", 2, true, -1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            app.Settings().m_dwSensorType = 0x1010;
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, c.camera);
            PreferencesRecord& r = app.Settings().m_prefs;
            for (ce::LONG& a : r.nAdjust) a = c.adjustsUnset ? -1 : 3;
            r.nBrightnessMain = c.mainBrightness;
            r.nBrightnessSecond = c.secondBrightness;
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
        });
        EXPECT_EQ(Logged("[Dir-IR] : Apply the default setting"), c.defaults);
        EXPECT_EQ(Logged("[Dir-IR] : Apply the pervious setting"), !c.defaults);
    }
}

// The preview's entry sets the review-confirm bits (16..21) to 4 while a capture request is
// served, else 0, and arms the suspend timer only off external power and with a time.
TEST_F(CameraModesTest, PreviewEntrySetsConfirmBitsAndTheSuspendTimer) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        ce::DWORD suspendMs;
        ce::DWORD externalPower;
        ce::DWORD confirm;
        bool suspendArmed;
    };
    const Case cases[] = {
        // A short suspend time: the preview runs on through each wait.
        {"plain", CAMMODE_IDLE, 3000, 0, 0, true},
        {"serving a request", CAMMODE_IDLE | CAMMODE_IPC, 3000, 0, 4, true},
        {"on external power", CAMMODE_IDLE, 3000, 1, 0, false},
        {"no suspend time", CAMMODE_IDLE, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.Modes().m_dwCurrentMode = c.mode;
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6, 0x3F);
            app.Settings().m_dwSuspendTime = c.suspendMs;
            app.Timers().m_bOnExternalPower = c.externalPower;
            ASSERT_EQ(app.Modes().OnEnterPreview(), 0);
            EXPECT_EQ(CamBits(app.Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6), c.confirm);
            EXPECT_EQ(TimerDueWithin(app.MainWindow().m_hWnd, 137, 3000), c.suspendArmed);
            app.Modes().OnLeavePreview();
        });
    }
}

// Leaving a still capture puts out the light of the profile's own kind only.
TEST_F(CameraModesTest, LeavingAStillPutsOutTheLightOfTheProfilesKind) {
    struct Case {
        const char* name;
        ce::DWORD property;
        ce::DWORD flashBits;
        bool lightOff;
    };
    const Case cases[] = {
        {"still flash, still profile", PROP_STILL | PROP_FLASH_MAIN, 0x1, true},
        {"video light, still profile", PROP_STILL | PROP_FLASH_MAIN, 0x2, false},
        {"video light, video profile", PROP_VIDEO | PROP_FLASH_MAIN, 0x2, true},
        {"still flash, video profile", PROP_VIDEO | PROP_FLASH_MAIN, 0x1, false},
        {"no light allowed", PROP_STILL, 0x3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.Settings().m_profiles[0].dwProperty = c.property;
            app.DriverConnection().m_dwFlashBits = c.flashBits;
            app.Modes().m_dwCurrentMode = CAMMODE_CAPTURING;
            driver().calls().Clear();
            app.Modes().OnLeaveRecImage();
            EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_IDLE);
            EXPECT_EQ(Calls("Camera_FlashLight"),
                      c.lightOff ? std::vector<std::string>{"Camera_FlashLight(2) = 1"} : std::vector<std::string>{});
        });
    }
}

// Leaving the view keeps the arena only for a sport or burst sequence under review.
TEST_F(CameraModesTest, ExitCameraViewKeepsTheArenaOnlyForASequenceInReview) {
    struct Case {
        const char* name;
        ce::DWORD kind;
        bool review;
        bool kept;
    };
    const Case cases[] = {
        {"burst in review", CAPTYPE_BURST, true, true},
        {"sport in review", CAPTYPE_SPORT, true, true},
        {"burst outside review", CAPTYPE_BURST, false, false},
        {"photo in review", CAPTYPE_PHOTO, true, false},
        {"photo", CAPTYPE_PHOTO, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            app.Settings().m_profiles[1].dwKind = c.kind;
            app.Settings().SetProfile(1);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            const ce::DWORD used = app.MemoryPlan().m_arena.UsedBytes();
            ASSERT_NE(used, 0u);
            if (c.review) app.Modes().m_dwCurrentMode |= CAMMODE_REVIEW;
            app.Modes().ExitCameraView();
            EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), c.kept ? used : 0u);
            EXPECT_EQ(app.MemoryPlan().m_pSaveBuf != nullptr, c.kept);
            EXPECT_EQ(app.MemoryPlan().m_nSaveBufSize != 0, c.kept);
        });
    }
}

// A random walk of keys, transitions and activation changes: idle and preview are never both
// current, at most one state runs, the camera-view bit is set exactly while the driver is
// open, and the preview runs exactly while the driver does.
TEST_F(CameraModesTest, RandomWalkKeepsTheInvariants) {
    for (unsigned seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(seed);
            std::mt19937 random(seed);
            const std::vector<std::function<void()>> steps = {
                [&] { app.Modes().ToCameraView(); },
                [&] { app.Modes().ExitCameraView(); },
                [&] { app.Modes().OnEnterPreview(); },
                [&] { app.Modes().OnLeavePreview(); },
                [&] { app.Modes().OnEnterRecImage(); },
                [&] { app.Modes().OnLeaveRecImage(); },
                [&] { app.Modes().LeaveCurrentMode(); },
                [&] { app.Modes().ReEnterPreview(ce::TRUE, ce::FALSE); },
                [&] { app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr); },
                [&] { app.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr); },
                [&] { app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0); },
                [&] { app.Keys().OnKeyDown(ce::VK_UP, 1, 0); },
                [&] { app.Keys().OnKeyDown(ce::VK_LEFT, 1, 0); },
                [&] { app.Keys().OnKeyDown(0x86, 1, 0); },
                [&] { app.Keys().OnKeyUp(ce::VK_RETURN, 1, 0); },
                [&] { app.Modes().m_dwCurrentMode ^= CAMMODE_SUSPENDED; },
                [&] { app.Modes().m_dwCurrentMode ^= CAMMODE_MSGBOX; },
                [&] { app.Settings().SetProfile(static_cast<int>(random() % 2)); },
            };
            int previews = 0;
            int outside = 0;
            for (int step = 0; step < 300; ++step) {
                const std::size_t which = random() % steps.size();
                steps[which]();
                // A still that started has its capture events; close them as its road would.
                if (app.StillRoad().m_hImgSnapEvent && !(app.Modes().CurrentMode() & CAMMODE_CAPTURING)) {
                    FAIL() << "event left open";
                }
                const ce::DWORD mode = app.Modes().CurrentMode();
                const CameraDriver::State state = driver().state();
                ASSERT_FALSE((mode & CAMMODE_IDLE) && (mode & CAMMODE_PREVIEW)) << step << " after " << which;
                const ce::DWORD states = mode & kStates;
                ASSERT_TRUE(states == 0 || (states & (states - 1)) == 0) << step << " after " << which;
                ASSERT_EQ(app.Modes().IsCameraView(), state != CameraDriver::State::Closed) << step << " after " << which;
                if (mode & CAMMODE_PREVIEW) {
                    ASSERT_EQ(state, CameraDriver::State::Running) << step;
                }
                if (!app.Modes().IsCameraView()) {
                    ASSERT_EQ(mode & (CAMMODE_PREVIEW | CAMMODE_CAPTURING), 0u) << step;
                }
                previews += (mode & CAMMODE_PREVIEW) != 0;
                outside += !app.Modes().IsCameraView();
                Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE);
                app.Modes().m_dwStateFlags &= ~STATE_CLOSE_REQUESTED;
            }
            // The walk went in and out of the view.
            EXPECT_GT(previews, 20);
            EXPECT_GT(outside, 20);
        });
    }
}

}  // namespace
}  // namespace camera::test
