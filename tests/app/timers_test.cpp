// The main window's timer ticks in a camera process with the device's driver, on the phone's
// virtual clock: timers the program arms for real fire through the window procedure, the others
// get a WM_TIMER as the window would.
#include <string>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "device/note_prj.h"
#include "display/osd_command.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files/files_service.h"
#include "platform/power/power_service.h"
#include "platform/window.h"
#include "recording/av_recorder.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

constexpr const ce::WCHAR* kPlugInMsg = u"Software\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg";

class TimersTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    }

    // Preview in the camera view, the main window in front; the storage already checked.
    void EnterPreview(CZuCameraApp& app) {
        app.Timers().m_bStorageChecked = 1;
        app.Estimates().m_dwRemainShots = 10;
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
    }

    // One tick as the window gets it.
    static void Tick(CZuCameraApp& app, ce::UINT id) {
        EXPECT_EQ(app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_TIMER, id, 0), 0);
    }

    // Lets `ms` of phone time pass in steps of `stepMs`, every due timer ticking through the
    // window procedure; `after` runs after each step.
    static void Run(CZuCameraApp& app, ce::DWORD ms, ce::DWORD stepMs = 10,
                    const std::function<void()>& after = [] {}) {
        for (ce::DWORD passed = 0; passed < ms; passed += stepMs) {
            ce::Sleep(stepMs);
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) {
                app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_TIMER, msg.wParam, 0);
            }
            after();
        }
    }

    // Whether the timer is still armed: it fires within `ms`. Other timers' ticks are dropped.
    static bool Fires(CZuCameraApp& app, ce::UINT id, ce::DWORD ms) {
        ce::Sleep(ms);
        bool fired = false;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) {
            fired |= msg.wParam == id;
        }
        return fired;
    }

    // The text a text control of the manager's set shows; empty without the control.
    static std::u16string ShownText(const CZuOSDManager& manager, int id) {
        for (int i = 0; i < manager.GetCount(); ++i) {
            const CZuOSDObject* item = manager.GetItem(i);
            if (item && item->GetId() == id && item->GetType() == kOsdTypeText)
                return static_cast<const CZuOSDText*>(item)->GetText().CStr();
        }
        return {};
    }

    bool LoggedPrefix(const std::string& prefix) const {
        for (const std::string& line : LogLines()) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    std::size_t KeepAliveKeys(ce::DWORD flags) {
        std::size_t count = 0;
        for (const ce::KeyEventRecord& key : device().windows().KeyEvents()) {
            count += key.vk == 0xF1 && key.flags == flags;
        }
        return count;
    }
};

// Entering the camera view with the controls hidden arms the auto-hide; until it fires the
// capture command stops at its gate, after it the command goes on. Self-timer, box, menu or
// panel keep the controls and the timer.
TEST_F(TimersTest, OsdAutoHideOpensTheCaptureGate) {
    InFreshCamera([&](CZuCameraApp& app) {
        app.Settings().m_dwDisableOsdShowMode = 1;
        app.Settings().m_dwTimer4ShowCamMode = 3000;
        // A later entry: the first one builds the sets and hides the controls at once.
        app.Modes().RemoveOption(OPT_FIRST_ACTIVATION);
        EnterPreview(app);
        ASSERT_EQ(app.Commands().m_nOsdShowState, 0);
        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_FALSE(LoggedPrefix("IDC_CMD_CAPTURE, ")) << "gated while the controls show";

        Run(app, 2990);
        EXPECT_EQ(app.Commands().m_nOsdShowState, 0);
        Run(app, 10);
        EXPECT_EQ(app.Commands().m_nOsdShowState, 2);
        EXPECT_EQ(app.Commands().m_bOsdTapShown, 0u);
        EXPECT_EQ(app.Settings().m_dwDisableOsdShowMode & 0xF, 1u);
        EXPECT_FALSE(Fires(app, 136, 3000));

        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_TRUE(LoggedPrefix("IDC_CMD_CAPTURE, "));
    });

    for (const ce::DWORD holding : {CAMMODE_SELFTIMER, CAMMODE_MSGBOX, CAMMODE_MENU, CAMMODE_CONTROL_PANEL}) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(holding);
            app.Settings().m_dwDisableOsdShowMode = 1;
            app.Settings().m_dwTimer4ShowCamMode = 3000;
            app.Modes().RemoveOption(OPT_FIRST_ACTIVATION);
            EnterPreview(app);
            app.Modes().m_dwCurrentMode |= holding;
            Run(app, 3000);
            EXPECT_EQ(app.Commands().m_nOsdShowState, 0);
            EXPECT_EQ(app.Commands().m_bOsdTapShown, 1u);
            EXPECT_TRUE(Fires(app, 136, 3000));
            app.Modes().m_dwCurrentMode &= ~holding;
        });
    }
}

// The countdown ticks once a second, its control showing the seconds left, and at 0 takes the
// photo through the capture key, which sets the countdown back; a countdown at 0 already does
// nothing.
TEST_F(TimersTest, SelfTimerCountsDownToTheCapture) {
    for (const ce::LONG seconds : {3, 10}) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(seconds);
            app.Settings().m_profiles[0].dwProperty |= PROP_SELFTIMER;
            app.Modes().m_dwSelfTimer = CamSetBits(app.Modes().m_dwSelfTimer, 2, 2, seconds == 3 ? 1 : 2);
            EnterPreview(app);
            app.Timers().m_nSelfTimerLeft = seconds;
            app.Recording().OnCaptureButton();
            ASSERT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW | CAMMODE_SELFTIMER);
            CZuOSDManager& osd = app.OsdScreen().m_OsdMainMgr;
            for (ce::LONG left = seconds - 1; left >= 1; --left) {
                Run(app, 1000);
                EXPECT_EQ(app.Timers().m_nSelfTimerLeft, left);
                EXPECT_EQ(ce::WideToUtf8(app.Timers().m_strSelfTimerText.CStr()), std::to_string(left));
                EXPECT_EQ(ce::WideToUtf8(ShownText(osd, IDC_OSD_SELFTIMER_COUNT)), std::to_string(left)) << "on screen";
                EXPECT_FALSE(Logged("  +OnEnterRecImage()")) << left;
            }
            Run(app, 1000);
            EXPECT_TRUE(Logged("  +OnEnterRecImage()"));
            EXPECT_TRUE(Logged("  +SaveSnapImage()"));
            EXPECT_EQ(osd.SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdIsShown, 0, 0), 0) << "hidden at 0";
            EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_SELFTIMER, 0u);
            EXPECT_EQ(app.Timers().m_nSelfTimerLeft, seconds == 3 ? 2 : 10) << "set back for the next countdown";
            EXPECT_FALSE(Fires(app, 120, 2000));
        });
    }

    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Modes().m_dwCurrentMode |= CAMMODE_SELFTIMER;
        app.Timers().m_nSelfTimerLeft = 0;
        Tick(app, 120);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW | CAMMODE_SELFTIMER);
        EXPECT_FALSE(Logged("  +OnEnterRecImage()"));
        app.Modes().m_dwCurrentMode &= ~CAMMODE_SELFTIMER;
    });
}

// Review ends on the first 250-ms tick after its time; a 10-second review resets the idle time
// once, between 8001 and 8250 ms.
TEST_F(TimersTest, ReviewEndsAfterItsTime) {
    struct Case {
        ce::DWORD reviewMs;
        ce::DWORD endsAtMs;
        std::size_t idleResets;
    };
    for (const Case& c : {Case{3000, 3250, 0}, Case{10000, 10250, 1}}) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.reviewMs);
            EnterPreview(app);
            app.Modes().LeaveCurrentMode();
            app.Modes().m_dwCurrentMode |= CAMMODE_REVIEW;
            app.Settings().m_dwReviewTime = c.reviewMs;
            app.Timers().m_dwReviewStart = ce::GetTickCount();
            ce::SetTimer(app.MainWindow().m_hWnd, 134, 250, nullptr);
            // The preview's entry sends its own key-up; only the review's count.
            const auto keyUps = [&] { return KeepAliveKeys(ce::KEYEVENTF_SILENT | ce::KEYEVENTF_KEYUP); };
            const std::size_t keyUpsBefore = keyUps();
            std::size_t idleResets = 0;
            ce::DWORD endedAt = 0;
            Run(app, c.reviewMs + 1000, 250, [&] {
                if (app.Modes().CurrentMode() & CAMMODE_REVIEW) {
                    idleResets = keyUps() - keyUpsBefore;
                } else if (!endedAt) {
                    endedAt = ce::GetTickCount() - app.Timers().m_dwReviewStart;
                }
            });
            EXPECT_EQ(endedAt, c.endsAtMs);
            EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
            EXPECT_EQ(idleResets, c.idleResets);
        });
    }
}

// Preview arms the suspend timer; its tick leaves the camera view and gives the camera back. The
// idle check (every 5 s from the driver's start) stops it on external power and restarts it in
// full when unplugged; a power status it cannot read counts as battery: from external power the
// suspend starts in full, on battery it runs on, also when it outlasts the checks.
TEST_F(TimersTest, SuspendAndTheIdleCheck) {
    enum class Power { Battery, External, Unplugged, Unreadable, UnreadableOnBattery };
    struct Case {
        const char* name;
        Power power;
        ce::DWORD suspendMs;
        ce::DWORD suspendsAtMs;  // 0: never
    };
    const Case cases[] = {
        {"battery", Power::Battery, 4000, 4000},
        {"external power", Power::External, 4000, 0},
        {"unplugged after 3 s", Power::Unplugged, 4000, 7000},
        {"unreadable after 3 s, again at 5 s", Power::Unreadable, 4000, 7000},
        {"unreadable on battery, 6 s suspend", Power::UnreadableOnBattery, 6000, 6000},
    };
    for (const Case& c : cases) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            app.Settings().m_dwSuspendTime = c.suspendMs;
            if (c.power == Power::UnreadableOnBattery) device().power().FailStatusQueries(true);
            if (c.power != Power::Battery && c.power != Power::UnreadableOnBattery)
                device().power().SetExternalPower(true);
            EnterPreview(app);
            const bool onBattery = c.power == Power::Battery || c.power == Power::UnreadableOnBattery;
            EXPECT_EQ(app.Timers().m_bOnExternalPower, onBattery ? 0u : 1u) << "checked on entry";
            ce::DWORD suspendedAt = 0;
            const ce::DWORD start = ce::GetTickCount();
            const auto watch = [&] {
                if (!suspendedAt && (app.Modes().CurrentMode() & CAMMODE_SUSPENDED)) suspendedAt = ce::GetTickCount() - start;
            };
            Run(app, 3000, 10, watch);
            if (c.power == Power::Unplugged) device().power().SetExternalPower(false);
            if (c.power == Power::Unreadable) device().power().FailStatusQueries(true);
            Tick(app, 121);
            Run(app, 7000, 10, watch);
            device().power().FailStatusQueries(false);

            EXPECT_EQ(suspendedAt, c.suspendsAtMs);
            if (!c.suspendsAtMs) {
                EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
                return;
            }
            EXPECT_TRUE(Logged("   Enter Suspend mode"));
            EXPECT_FALSE(app.Modes().IsCameraView());
            EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_PREVIEW, 0u);
            EXPECT_EQ(app.MainWindow().AutoFocusState() & AF_USABLE, 0u);
            EXPECT_NE(driver().state(), phone::CameraDriver::State::Running);
            EXPECT_FALSE(Fires(app, 137, 6000));
        });
    }
}

// The storage check waits for a state that allows it, then decides whether to ask for the
// storage: a card and the plug-in value's bit 0 or 1; asked once, the value becomes 4.
TEST_F(TimersTest, StorageCheck) {
    struct Case {
        const char* name;
        bool card;
        ce::DWORD plugInMsg;
        ce::DWORD plugInMsgAfter;
        bool asks;
    };
    const Case cases[] = {
        {"no card", false, 2, 2, false},
        {"card, never ask", true, 0, 0, false},
        {"card, ask every time", true, 1, 1, true},
        {"card, ask once", true, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.card && device().files().Cards().empty()) {
            ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
        }
        InCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(CamRegWriteDword(kPlugInMsg, c.plugInMsg, ce::HKEY_LOCAL_MACHINE));
            const CZuOSDMsgBox& box = MakeMessageBox(app);
            ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            app.Modes().m_dwCurrentMode |= CAMMODE_MENU;
            Run(app, 3000);
            EXPECT_EQ(app.Timers().m_bStorageChecked, 0u) << "not with the menu open";
            app.Modes().m_dwCurrentMode &= ~CAMMODE_MENU;
            app.MainWindow().m_dwAutoFocusState |= AF_FOCUSING;
            Run(app, 1000);
            EXPECT_EQ(app.Timers().m_bStorageChecked, 0u) << "not while focusing";
            app.MainWindow().m_dwAutoFocusState &= ~AF_FOCUSING;

            Run(app, 1000);
            EXPECT_EQ(app.Timers().m_bStorageChecked, 1u);
            // The prompt lists the storages and is done once answered.
            EXPECT_EQ(app.Timers().m_bStoragePromptDone, c.asks ? 0u : 1u);
            EXPECT_EQ(box.IsShown(), c.asks);
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, c.asks ? 5 : 0);
            if (c.asks) {
                EXPECT_EQ(BoxText(box, kMsgBoxTitle), CameraStringTable().at(35013));
                EXPECT_EQ(box.GetItem(0).value, 1);
                EXPECT_EQ(box.GetItem(1).value, 2);
                EXPECT_EQ(box.GetItem(2).value, 35008) << "its first button confirms the row";
                // Enter on the marked row, main memory, answers it.
                app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
                EXPECT_EQ(app.Timers().m_bStoragePromptDone, 1u);
                EXPECT_FALSE(box.IsShown());
            }
            EXPECT_EQ(app.Settings().m_prefs.dwWordC & PREFC_LAST_STORAGE_EXISTS, c.card ? 1u : 0u);
            ce::DWORD value = 0;
            ASSERT_TRUE(CamRegReadDword(kPlugInMsg, &value, ce::HKEY_LOCAL_MACHINE));
            EXPECT_EQ(value, c.plugInMsgAfter);
            EXPECT_FALSE(Fires(app, 139, 2000));
        });
    }
}

// A cancelled burst: the Start menu's return waits for the cancel, which waits while a callback
// counts shots; then the capture is left and the return goes on.
TEST_F(TimersTest, BurstCancelHoldsTheStartMenuReturn) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.Timers().m_hStartMenuWnd = window;
        app.StillRoad().m_bCaptureReady = 0;
        app.Timers().m_bShotCounterBusy = 1;
        ce::SetTimer(window, 138, 20, nullptr);
        ce::SetTimer(window, 148, 10, nullptr);
        Run(app, 100);
        EXPECT_EQ(app.Timers().m_hStartMenuWnd, window) << "the burst is still finishing";
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);

        app.Timers().m_bShotCounterBusy = 0;
        Run(app, 100);
        EXPECT_EQ(app.StillRoad().m_bCaptureReady, 1u);
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_PREVIEW, 0u) << "the capture is left";
        EXPECT_EQ(app.Timers().m_hStartMenuWnd, nullptr);
        EXPECT_TRUE(Logged("DETECT_START_MENU_EVENT"));
        EXPECT_FALSE(Fires(app, 148, 100));
        EXPECT_FALSE(Fires(app, 138, 100));
    });
}

// The full-screen timer moves the window to the screen without repaint and stops once it fills
// the screen; outside the camera view it waits.
TEST_F(TimersTest, FullScreenMovesTheWindowThenStops) {
    InFreshCamera([&](CZuCameraApp& app) {
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ce::MoveWindow(app.MainWindow().m_hWnd, 10, 20, 100, 100, ce::FALSE);
        Tick(app, 150);
        ce::RECT rect{};
        ce::GetWindowRect(app.MainWindow().m_hWnd, &rect);
        EXPECT_EQ(rect.right - rect.left, 100) << "outside the camera view";

        EnterPreview(app);
        ce::MoveWindow(app.MainWindow().m_hWnd, 10, 20, 100, 100, ce::FALSE);
        Run(app, 500);
        ce::GetWindowRect(app.MainWindow().m_hWnd, &rect);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, ce::GetSystemMetrics(ce::SM_CXSCREEN));
        EXPECT_EQ(rect.bottom, ce::GetSystemMetrics(ce::SM_CYSCREEN));
        EXPECT_TRUE(Fires(app, 150, 500)) << "not stopped before it sees the screen size";
        Tick(app, 150);
        EXPECT_FALSE(Fires(app, 150, 1000));
    });
}

// The focus wait's tick runs the capture command once; the close-box tick closes an up box
// (held paint ended) and leaves review by 4023, and without a box only stops.
TEST_F(TimersTest, FocusWaitCapturesAndCloseBoxLeavesReview) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Commands().m_nOsdShowState = 2;
        ce::SetTimer(app.MainWindow().m_hWnd, 212, 500, nullptr);
        Run(app, 1500);
        EXPECT_TRUE(Logged("[Dir-IR] : Auto focus WAIT timeout : AutoFocusState() : 0x1"));
        std::size_t commands = 0;
        for (const std::string& line : LogLines()) commands += line.rfind("IDC_CMD_CAPTURE, ", 0) == 0;
        EXPECT_EQ(commands, 1u);
    });

    for (const bool boxUp : {true, false}) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(boxUp);
            EnterPreview(app);
            app.Modes().LeaveCurrentMode();
            app.Modes().m_dwCurrentMode |= CAMMODE_REVIEW | (boxUp ? CAMMODE_MSGBOX : 0);
            app.Commands().m_nDuringUpdateOsd = 1;
            ce::SetTimer(app.MainWindow().m_hWnd, 213, 3000, nullptr);
            Run(app, 3000);
            if (boxUp) {
                EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
            } else {
                EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_IDLE | CAMMODE_REVIEW);
                EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 1);
            }
            EXPECT_FALSE(Fires(app, 213, 3000));
        });
    }
}

// A recording with a 40-second limit: the record tick sends the silent keep-alive key on the
// first tick past 30 s since the recording began, once, and posts the stop from the first tick
// at or past the limit.
// The record tick stops a recording only at a time limit that is on (limit bit and time type
// both set), once the elapsed time has reached it.
TEST_F(TimersTest, RecordTickStopsOnlyAtAnOnTimeLimitReached) {
    struct Case {
        ce::DWORD limitFlags;
        ce::DWORD limitSeconds;
        bool stops;
    };
    const Case cases[] = {{0x3, 0, true}, {0x3, 1, false}, {0x2, 0, false}, {0x1, 0, false}, {0x0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limitFlags << " " << c.limitSeconds);
        InFreshCamera([&](CZuCameraApp& app) {
            CaptureProfile& video = app.Settings().m_profiles[1];
            video.dwKind = CAPTYPE_VIDEO;
            video.dwProperty = PROP_VIDEO;
            video.dwLimitFlags = c.limitFlags;
            video.dwRecLimitSize = c.limitSeconds;
            app.Settings().SetProfile(1);
            AVRecorder recorder;  // never started: no time has passed
            app.Recording().m_pRecorder = &recorder;
            app.Timers().m_dwLastKeepAlive = ce::GetTickCount();
            app.Modes().m_dwCurrentMode = CAMMODE_RECORDING;
            Tick(app, 133);
            bool stop = false;
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) {
                stop |= msg.wParam == IDC_CMD_STOPCAPTURE;
            }
            EXPECT_EQ(stop, c.stops);
            app.Recording().m_pRecorder = nullptr;
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

// The storage check waits while the focus runs or is locked either way; a busy focus alone
// does not hold it.
TEST_F(TimersTest, StorageCheckWaitsForEveryFocusLock) {
    struct Case {
        ce::DWORD focus;
        bool checked;
    };
    const Case cases[] = {{0, true}, {AF_FOCUSING, false}, {AF_LOCK_A, false}, {AF_LOCK_B, false}, {AF_BUSY, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        InFreshCamera([&](CZuCameraApp& app) {
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            app.Timers().m_bStorageChecked = 0;
            app.MainWindow().m_dwAutoFocusState = c.focus;
            Tick(app, 139);
            EXPECT_EQ(app.Timers().m_bStorageChecked, c.checked ? 1u : 0u);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

// The display retry tries again every 125 ms until the on-screen memory is known to be short.
TEST_F(TimersTest, DisplayRetryTriesEvery125Ms) {
    InCamera([&](CZuCameraApp& app) {
        Tick(app, 125);
        EXPECT_FALSE(Fires(app, 125, 124));
        EXPECT_TRUE(Fires(app, 125, 1));
        ce::KillTimer(app.MainWindow().m_hWnd, 125);
    });
}

// Unplugged while recording, the idle check takes the camera back to battery without arming
// the suspend, which would end the recording; otherwise the suspend is armed again.
TEST_F(TimersTest, UnpluggedWhileRecordingArmsNoSuspend) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording);
        InFreshCamera([&](CZuCameraApp& app) {
            ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            app.Settings().m_dwSuspendTime = 4000;
            app.Timers().m_bOnExternalPower = 1;
            app.Modes().m_dwCurrentMode = recording ? CAMMODE_RECORDING : CAMMODE_PREVIEW;
            Tick(app, 121);
            EXPECT_EQ(app.Timers().m_bOnExternalPower, 0u);
            EXPECT_EQ(Fires(app, 137, 4000), !recording);
            ce::KillTimer(app.MainWindow().m_hWnd, 137);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
}

TEST_F(TimersTest, RecordTickKeepsAliveAndStopsAtTheTimeLimit) {
    for (const ce::DWORD limitSec : {10u, 40u}) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(limitSec);
            CaptureProfile& video = app.Settings().m_profiles[1];
            video = CaptureProfile{};
            video.dwKind = CAPTYPE_VIDEO;
            video.dwProperty = PROP_VIDEO;
            video.dwCaptureFormat = 8;
            video.dwSizeCode[1] = 16;
            video.dwLimitFlags = 0x3;  // a limit, in seconds
            video.dwRecLimitSize = limitSec;
            app.Settings().SetProfile(1);
            app.Settings().m_prefs.wVideoSizeCode = 16;
            app.Settings().m_prefs.dwVideoFrameRate = 15;
            app.Estimates().m_dwRemainRecordSec = 100;
            app.Settings().m_strVideoPrefix = u"VIDEO";
            app.Estimates().UpdatePreviewRect();
            app.Storage().SetupSavePath(0);
            EnterPreview(app);
            app.Recording().OnCaptureButton();
            ASSERT_NE(app.Modes().CurrentMode() & CAMMODE_RECORDING, 0u) << ce::WideToUtf8(app.Recording().m_strRecError.CStr());
            const ce::DWORD start = app.Timers().m_dwLastKeepAlive;
            const auto keepAlives = [&] { return KeepAliveKeys(ce::KEYEVENTF_SILENT); };
            const std::size_t keepAlivesBefore = keepAlives();
            ce::DWORD keepAliveAt = 0;
            ce::DWORD stopAt = 0;
            std::size_t stops = 0;
            Run(app, limitSec * 1000 + 1000, 500, [&] {
                if (!keepAliveAt && keepAlives() > keepAlivesBefore) keepAliveAt = ce::GetTickCount() - start;
                ce::MSG msg{};
                while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) {
                    if (msg.wParam != IDC_CMD_STOPCAPTURE) continue;
                    if (!stops++) stopAt = app.Recording().m_pRecorder ? app.Recording().m_pRecorder->GetElapsedTime() : 0;
                }
            });
            EXPECT_EQ(keepAliveAt, limitSec > 30 ? 30500u : 0u);
            EXPECT_EQ(keepAlives() - keepAlivesBefore, limitSec > 30 ? 1u : 0u);
            ASSERT_GE(stops, 1u);
            EXPECT_GE(stopAt, limitSec * 1000);
            EXPECT_LT(stopAt, limitSec * 1000 + 500) << "the first tick at or past the limit";
            EXPECT_TRUE(LoggedPrefix("RecordTime = "));
            app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0);
            EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_RECORDING, 0u);
        });
    }
}

}  // namespace
}  // namespace camera::test
