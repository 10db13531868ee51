// The hardware keys in a camera process with the device's driver: the arrows turned to the
// screen, their repeat gate, key 0x86 and the Enter it makes, the gates that swallow or beep,
// the key releases, and the answers of the message box.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timers.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr ce::UINT L = ce::VK_LEFT, U = ce::VK_UP, R = ce::VK_RIGHT, D = ce::VK_DOWN;

TEST(ArrowRemap, TurnsByDisplayAngleAndRotation) {
    struct Case {
        ce::LONG angle;
        ce::LONG rotation;
        ce::UINT left, up, right, down;  // what each arrow becomes
    };
    const Case none[] = {{1, 0}, {1, 2}, {2, 3}, {2, 2}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {0, 3}};
    const Case turned[] = {
        {1, 1, D, L, U, R},  // T1
        {1, 3, U, R, D, L},  // T3
        {2, 0, D, L, U, R},  // T1
        {2, 1, R, D, L, U},  // T2
        {3, 0, U, R, D, L},  // T3
        {3, 3, R, D, L, U},  // T2
    };
    for (const Case& c : none) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " rotation " << c.rotation);
        for (ce::UINT key : {L, U, R, D}) EXPECT_EQ(CamKeys::RemapArrowKey(key, c.angle, c.rotation), key);
    }
    for (const Case& c : turned) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " rotation " << c.rotation);
        EXPECT_EQ(CamKeys::RemapArrowKey(L, c.angle, c.rotation), c.left);
        EXPECT_EQ(CamKeys::RemapArrowKey(U, c.angle, c.rotation), c.up);
        EXPECT_EQ(CamKeys::RemapArrowKey(R, c.angle, c.rotation), c.right);
        EXPECT_EQ(CamKeys::RemapArrowKey(D, c.angle, c.rotation), c.down);
        // Other keys are never turned.
        EXPECT_EQ(CamKeys::RemapArrowKey(ce::VK_RETURN, c.angle, c.rotation), ce::VK_RETURN);
    }
}

using KeysTest = CameraModesTest;

// Key 0x86 while recording stops it; the Enter the same press makes next is ignored once.
TEST_F(KeysTest, CaptureKeyWhileRecordingSwallowsTheNextEnter) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_RECORDING;
        app.Keys().OnKeyDown(0x86, 1, 0);
        EXPECT_EQ(app.Recording().m_nIsStopRecByUser, 2);
        EXPECT_EQ(app.Keys().m_bSkipNextEnter, 1u);
        app.Recording().m_nIsStopRecByUser = 0;
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_EQ(app.Recording().m_nIsStopRecByUser, 0) << "the Enter of the same press";
        EXPECT_EQ(app.Keys().m_bSkipNextEnter, 0u);
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_EQ(app.Recording().m_nIsStopRecByUser, 2) << "a later Enter stops again";
        // Other keys do nothing while recording.
        app.Recording().m_nIsStopRecByUser = 0;
        app.Settings().m_dwContinueKeyInterval2 = 0;
        app.Keys().m_dwLastArrowTick = 7;
        app.Keys().OnKeyDown(ce::VK_LEFT, 1, 0);
        EXPECT_EQ(app.Keys().m_dwLastArrowTick, 7u);
        EXPECT_EQ(app.Recording().m_nIsStopRecByUser, 0);
        // Outside recording and the countdown, 0x86 is no capture key.
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        app.Keys().OnKeyDown(0x86, 1, 0);
        EXPECT_EQ(app.Keys().m_bSkipNextEnter, 0u);
        EXPECT_THAT(Beeps(), IsEmpty());
    });
}

// Arrows act at most once per interval; an up arrow in preview before the on-screen display
// was ever shown takes no tick.
TEST_F(KeysTest, ArrowRepeatGate) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        ce::LONG osdShowState;
        ce::UINT key;
        bool acts;
    };
    const Case cases[] = {
        {"left, message box", CAMMODE_IDLE | CAMMODE_MSGBOX, 3, ce::VK_LEFT, true},
        {"down, message box", CAMMODE_IDLE | CAMMODE_MSGBOX, 3, ce::VK_DOWN, true},
        {"up, preview, display shown", CAMMODE_PREVIEW, 3, ce::VK_UP, true},
        {"up, preview, display never shown", CAMMODE_PREVIEW, 0, ce::VK_UP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            if (c.mode & CAMMODE_PREVIEW) {
                ASSERT_EQ(app.Modes().ToCameraView(), 0);
            }
            app.Modes().m_dwCurrentMode = c.mode;
            app.Commands().m_nOsdShowState = c.osdShowState;
            app.Settings().m_dwContinueKeyInterval2 = 300;
            app.Keys().m_dwLastArrowTick = ce::GetTickCount() - 1000;
            const ce::DWORD before = app.Keys().m_dwLastArrowTick;
            const ce::DWORD start = ce::GetTickCount();
            app.Keys().OnKeyDown(c.key, 1, 0);
            EXPECT_EQ(app.Keys().m_dwLastArrowTick, c.acts ? start : before);
            if (!c.acts) return;
            ce::Sleep(100);
            app.Keys().OnKeyDown(c.key, 1, 0);
            EXPECT_EQ(app.Keys().m_dwLastArrowTick, start) << "a repeat within the interval";
            ce::Sleep(250);
            const ce::DWORD later = ce::GetTickCount();
            app.Keys().OnKeyDown(c.key, 1, 0);
            EXPECT_EQ(app.Keys().m_dwLastArrowTick, later);
            if (c.mode & CAMMODE_PREVIEW) {
                EXPECT_TRUE(Logged("[Dir-IR] : Zoom step count : 1"));
            }
        });
    }
}

// The interval gate lets an arrow through once the interval has passed in full.
TEST_F(KeysTest, ArrowGateOpensAtTheInterval) {
    const struct {
        ce::DWORD since;
        bool acts;
    } cases[] = {{299, false}, {300, true}, {301, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        InFreshCamera([&](CZuCameraApp& app) {
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_MSGBOX;
            app.Settings().m_dwContinueKeyInterval2 = 300;
            const ce::DWORD now = ce::GetTickCount();
            app.Keys().m_dwLastArrowTick = now - c.since;
            app.Keys().OnKeyDown(ce::VK_RIGHT, 1, 0);
            EXPECT_EQ(app.Keys().m_dwLastArrowTick, c.acts ? now : now - c.since);
        });
    }
}

// In review with a review time set, the digits, the arrows, 0x77 and 0x78 stop the review
// timer; other keys, or any key without a review time, leave it running.
TEST_F(KeysTest, ReviewKeysStopTheReviewTimer) {
    const struct {
        ce::UINT key;
        ce::DWORD reviewTime;
        bool stops;
    } cases[] = {
        {0x30, 1, true},  {0x39, 2, true},  {0x77, 1, true},  {0x78, 1, true},  {ce::VK_LEFT, 1, true},
        {ce::VK_DOWN, 3, true}, {0x2F, 1, false}, {0x3A, 1, false}, {0x76, 1, false}, {0x79, 1, false},
        {0x41, 1, false}, {0x30, 0, false}, {0x77, 0, false},
        // Enter leaves review, and its timer with it.
        {ce::VK_RETURN, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " review time " << c.reviewTime);
        InFreshCamera([&](CZuCameraApp& app) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            app.Settings().m_prefs.dwWordC = CamSetBits(0, PREFC_REVIEW_TIME_SHIFT, 2, c.reviewTime);
            ce::SetTimer(window, 134, 3000, nullptr);
            app.Keys().OnKeyDown(c.key, 1, 0);
            EXPECT_EQ(TimerDueWithin(window, 134, 3000), !c.stops);
            ce::KillTimer(window, 134);
        });
    }
}

// Released while the focus runs before a sport sequence, the capture key is heard 300 ms
// later through timer 210; outside the sport kind it is not heard at all.
TEST_F(KeysTest, SportReleaseDuringFocusWaitsThreeHundredMs) {
    const struct {
        ce::DWORD kind;
        ce::DWORD focus;
        bool timer;
    } cases[] = {{CAPTYPE_SPORT, AF_FOCUSING, true}, {CAPTYPE_SPORT, 0, false}, {CAPTYPE_BURST, AF_FOCUSING, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " focus " << c.focus);
        InFreshCamera([&](CZuCameraApp& app) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            app.Settings().m_profiles[1].dwKind = c.kind;
            app.Settings().SetProfile(1);
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            app.MainWindow().m_dwAutoFocusState = c.focus;
            app.Keys().OnKeyUp(ce::VK_RETURN, 1, 0);
            EXPECT_EQ(app.Modes().m_bSportKeyReleased.load(), 0u);
            EXPECT_FALSE(TimerDueWithin(window, 210, 299));
            EXPECT_EQ(TimerDueWithin(window, 210, 1), c.timer);
            ce::KillTimer(window, 210);
        });
    }
}

// The gates before a key acts: focus, the Start menu, suspension, review, and Enter with
// nothing to do.
TEST_F(KeysTest, GatesSwallowOrBeep) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        ce::DWORD focus;
        bool startMenu;
        ce::UINT key;
        std::vector<ce::UINT> beeps;
        const char* line;  // logged, or null
    };
    const Case cases[] = {
        {"arrow while focusing", CAMMODE_PREVIEW, AF_FOCUSING, false, ce::VK_LEFT, {0xFFFFFFFF},
         "OnKeyDown-AF handling 0x4"},
        {"function key while locked", CAMMODE_PREVIEW, AF_LOCK_A, false, 0x75, {}, "OnKeyDown-AF handling 0x8"},
        {"0xE9 while focusing", CAMMODE_PREVIEW, AF_FOCUSING, false, 0xE9, {}, "OnKeyDown-AF handling 0x4"},
        {"0x70 while focusing", CAMMODE_PREVIEW, AF_FOCUSING, false, 0x70, {}, "OnKeyDown-AF handling 0x4"},
        {"0x87 while focusing", CAMMODE_PREVIEW, AF_FOCUSING, false, 0x87, {}, "OnKeyDown-AF handling 0x4"},
        {"0x6F while focusing", CAMMODE_PREVIEW, AF_FOCUSING, false, 0x6F, {0xFFFFFFFF}, "OnKeyDown-AF handling 0x4"},
        {"0x88 while locked", CAMMODE_PREVIEW, AF_LOCK_A, false, 0x88, {0xFFFFFFFF}, "OnKeyDown-AF handling 0x8"},
        {"Enter with nothing to do", CAMMODE_IDLE, 0, false, ce::VK_RETURN, {0xFFFFFFFF}, nullptr},
        {"Enter under the Start menu", CAMMODE_IDLE, 0, true, ce::VK_RETURN, {}, "OnKeyDown, nKey=13"},
        {"letter while suspended", CAMMODE_IDLE | CAMMODE_SUSPENDED, 0, false, 0x41, {}, nullptr},
        {"digit in review", CAMMODE_IDLE | CAMMODE_REVIEW, 0, false, 0x33, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            app.Modes().m_dwCurrentMode = c.mode;
            app.MainWindow().m_dwAutoFocusState = c.focus;
            if (c.startMenu) app.Timers().m_hStartMenuWnd = app.MainWindow().m_hWnd;
            app.Keys().OnKeyDown(c.key, 1, 0);
            EXPECT_EQ(Beeps(), c.beeps);
            if (c.line) {
                EXPECT_TRUE(Logged(c.line));
            }
            EXPECT_EQ(app.Modes().CurrentMode(), c.mode);
            EXPECT_FALSE(app.Modes().IsCameraView());
            app.Timers().m_hStartMenuWnd = nullptr;
        });
    }
}

// Enter wakes a suspended camera into the view; in preview with the camera disabled by
// policy it closes the program.
TEST_F(KeysTest, EnterWakesOrCloses) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_SUSPENDED;
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_TRUE(app.Modes().IsCameraView());
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);

        CamRegWriteDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", 1, ce::HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE));
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_TRUE(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE));

        // In review the confirm action is reset: 4 while a capture request is served.
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW | CAMMODE_IPC;
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6, 1);
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_EQ(CamBits(app.Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6), 4u);
    });
}

TEST_F(KeysTest, KeyReleases) {
    InCamera([&](CZuCameraApp& app) {
        app.Keys().OnKeyUp(ce::VK_F18, 1, 0);
        EXPECT_NE(app.Modes().m_dwOptions & OPT_POWER_KEY_RELEASED, 0u);
        EXPECT_TRUE(Logged("  (X) Receive Power Button Event(VK_F18)"));

        // The sport sequence hears the capture key's release at once.
        app.Settings().m_profiles[1].dwKind = CAPTYPE_SPORT;
        app.Settings().SetProfile(1);
        app.Modes().m_dwCurrentMode = CAMMODE_CAPTURING;
        app.Keys().OnKeyUp(ce::VK_RETURN, 1, 0);
        EXPECT_EQ(app.Modes().m_bSportKeyReleased.load(), 1u);
        // Suspended, nothing is heard.
        app.Modes().m_bSportKeyReleased = 0;
        app.Modes().m_dwCurrentMode = CAMMODE_CAPTURING | CAMMODE_SUSPENDED;
        app.Keys().OnKeyUp(ce::VK_RETURN, 1, 0);
        EXPECT_EQ(app.Modes().m_bSportKeyReleased.load(), 0u);
    });
}

// The answers of the on-screen box: what each button does with the caller and the pending action.
TEST_F(KeysTest, MessageBoxAnswers) {
    struct Case {
        const char* name;
        int result;
        bool checked;
        ce::LONG caller;
        ce::LONG action;
        bool boxStays;
        bool closes;
        ce::LONG actionAfter;
        int storageIndex;     // -1 untouched
        bool plugInMsgOff;    // EnableStorageCardPlugInMsg became 4
        bool promptDone;
        bool memoryTool;
    };
    const Case cases[] = {
        {"drop-down list opened", -5, false, 5, 0, true, false, 0, -1, false, false, false},
        {"storage row 2, checked", 2, true, 5, 0, false, false, 0, 1, true, true, false},
        {"storage row 1", 1, false, 5, 0, false, false, 0, 0, false, true, false},
        {"single button with close pending", 35007, false, 0, 2005, false, true, 0, -1, false, false, false},
        {"single button, storage prompt checked", 35010, true, 5, 0, false, false, 0, -1, true, true, false},
        {"single button with leave pending", 35012, false, 0, 2006, false, false, 0, -1, false, false, false},
        {"low-memory question answered yes", 35011, false, 8, 0, false, true, 0, -1, false, false, true},
        {"style 1 keeps the pending action", 35008, false, 0, 2005, false, false, 2005, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.name);
            CamRegWriteDword(u"Software\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", 1,
                             ce::HKEY_LOCAL_MACHINE);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_MSGBOX;
            app.Commands().m_nMsgBoxCaller = c.caller;
            app.Commands().m_nMsgBoxAction = c.action;
            app.Storage().SetStorageIndex(3);
            // A save folder is set up, so re-entering the preview keeps the index the box chose.
            app.Storage().m_strStoragePath = u"\\My Documents";
            if (c.action) app.Modes().m_dwStateFlags |= STATE_CLOSE_REQUESTED;
            app.Keys().OnMessageBoxAnswer(c.result, c.checked);
            EXPECT_EQ((app.Modes().CurrentMode() & CAMMODE_MSGBOX) != 0, c.boxStays);
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, c.boxStays ? c.caller : 0);
            EXPECT_EQ(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE), c.closes);
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, c.actionAfter);
            if (c.action && c.actionAfter == 0) {
                EXPECT_EQ(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
            }
            EXPECT_EQ(app.Storage().StorageIndex(), c.storageIndex < 0 ? 3 : c.storageIndex);
            ce::DWORD plugIn = 0;
            CamRegReadDword(u"Software\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", &plugIn,
                            ce::HKEY_LOCAL_MACHINE);
            EXPECT_EQ(plugIn == 4, c.plugInMsgOff);
            EXPECT_EQ(app.Timers().m_bStoragePromptDone, c.promptDone ? 1u : 0u);
            EXPECT_EQ(app.MainWindow().m_bLaunchMemoryToolAtExit, c.memoryTool ? 1u : 0u);
        });
    }
}

// The write-protected storage box: the first storage that takes a new file is chosen, and a
// user's file of the probe's name is left as it was.
TEST_F(KeysTest, WriteProtectAnswerFindsAWritableStorage) {
    const ce::HANDLE file = ce::CreateFile(u"\\System_Test.ini", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0,
                                           nullptr);
    ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
    ce::DWORD written = 0;
    ce::WriteFile(file, "mine", 4, &written, nullptr);
    ce::CloseHandle(file);
    InCamera([&](CZuCameraApp& app) {
        app.Storage().m_storageList.Enumerate();
        ASSERT_GE(app.Storage().m_storageList.Count(), 1);
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_MSGBOX;
        app.Commands().m_nMsgBoxCaller = 9;
        app.Storage().m_bWriteProtectWarned = 1;
        app.Storage().m_strStorageName = u"Storage Card";
        app.Storage().SetStorageIndex(0);
        app.Keys().OnMessageBoxAnswer(35007, false);
        EXPECT_EQ(app.Storage().m_strStorageName, CamString(ce::MAKEINTRESOURCE(13267)));
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
    });
    const ce::HANDLE kept = ce::CreateFile(u"\\System_Test.ini", ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0,
                                           nullptr);
    ASSERT_NE(kept, ce::INVALID_HANDLE_VALUE);
    char text[8] = {};
    ce::DWORD read = 0;
    ce::ReadFile(kept, text, sizeof text, &read, nullptr);
    ce::CloseHandle(kept);
    EXPECT_EQ(std::string(text, read), "mine");
    ce::WIN32_FIND_DATA found{};
    const ce::HANDLE search = ce::FindFirstFile(u"\\System_Test*.ini", &found);
    ASSERT_NE(search, ce::INVALID_HANDLE_VALUE);
    int probes = 1;
    while (ce::FindNextFile(search, &found)) ++probes;
    ce::FindClose(search);
    EXPECT_EQ(probes, 1) << "the probe left a file";
}

}  // namespace
}  // namespace camera::test
