// The system services: the backlight hold, the battery's camera-disable check, the call check,
// the shell's memory, the task manager's request and start, the stress-test gate, and the small
// shell, language and queue helpers.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/keys.h"
#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/system_glue.h"
#include "platform/power/power_service.h"
#include "platform/shell/shell_service.h"
#include "platform/window/windows.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using SystemGlueTest = CameraModesTest;

TEST_F(SystemGlueTest, TheBacklightIsHeldOnceAndLetGo) {
    InCamera([&](CZuCameraApp& app) {
        CamMainWindow& window = app.MainWindow();
        app.Settings().m_prefs.dwKeepBacklight = 0;
        window.KeepBackLight();
        EXPECT_TRUE(device().power().Requirements().empty()) << "the setting is off";

        app.Settings().m_prefs.dwKeepBacklight = 1;
        device().power().RefuseRequirements(ce::ERROR_NOT_SUPPORTED);
        window.KeepBackLight();
        EXPECT_EQ(window.m_bBacklightKeeped, 0u);
        EXPECT_TRUE(Logged("[Dir-IR] : SetPowerRequirement Error : 32"));
        device().power().RefuseRequirements(0);

        window.KeepBackLight();
        window.KeepBackLight();
        ASSERT_EQ(device().power().Requirements().size(), 1u) << "a second hold asks nothing more";
        EXPECT_EQ(device().power().Requirements()[0].device, u"BKL1:");
        EXPECT_EQ(device().power().RequiredState(u"BKL1:"), ce::D0);
        EXPECT_EQ(window.m_bBacklightKeeped, 1u);
        // The driver is told the display is held (it refuses outside a session).
        EXPECT_EQ(Calls("Camera_SetProperty"), (std::vector<std::string>{"Camera_SetProperty(13, 1) = 0"}));

        window.ReleaseBacklight();
        EXPECT_TRUE(device().power().Requirements().empty());
        EXPECT_EQ(window.m_hLCDPower, nullptr);
        EXPECT_EQ(window.m_bBacklightKeeped, 0u);
        window.ReleaseBacklight();  // nothing held: nothing done
        EXPECT_TRUE(Logged("--------ReleaseBacklight== m_bBacklightKeeped: 0, m_hLCDPower: 0"));
    });
}

TEST_F(SystemGlueTest, TheBatteryClosesTheCamera) {
    for (int disabled : {-1, 0, 1}) {
        SCOPED_TRACE(disabled);
        if (disabled >= 0)
            Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Drivers\\VPD]\n\"DisableCamera\"=dword:0000000" +
                     std::to_string(disabled) + "\n");
        InCamera([&](CZuCameraApp& app) {
            const ce::HANDLE warning = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"VPDWarningCameraEvent");
            EXPECT_EQ(app.MainWindow().CheckVpdDisableCamera(), disabled == 1 ? 1 : 0);
            EXPECT_EQ((app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED) != 0, disabled == 1);
            EXPECT_EQ(ce::WaitForSingleObject(warning, 0), disabled == 1 ? ce::WAIT_OBJECT_0 : ce::WAIT_TIMEOUT);
            ce::CloseHandle(warning);
            ce::MSG msg{};
            const bool posted = ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE);
            EXPECT_EQ(posted, disabled == 1);
            if (posted) {
                EXPECT_EQ(msg.wParam, IDC_CMD_EXIT);
            }
            EXPECT_EQ(Logged("[Dir-IR] : Low battery, then close camera AP"), disabled == 1);
        });
    }
}

TEST_F(SystemGlueTest, ACallIsActiveWhileThePhoneCountsOne) {
    InCamera([&](CZuCameraApp&) {
        EXPECT_EQ(CamMainWindow::IsInCall(), 0);
        EXPECT_EQ(CamMainWindow::IsNotInCall(), 1);
        for (const char* count : {"00000001", "00000002", "00000000"}) {
            Registry(std::string("[HKEY_LOCAL_MACHINE\\System\\State\\Phone]\n\"Active Call Count\"=dword:") + count + "\n");
            const int inCall = std::string(count) != "00000000";
            EXPECT_EQ(CamMainWindow::IsInCall(), inCall) << count;
            EXPECT_EQ(CamMainWindow::IsNotInCall(), 1 - inCall) << count;
        }
    });
}

TEST_F(SystemGlueTest, TheShellIsAskedForMemoryUpToFifteenTimes) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().RemoveOption(OPT_FIRST_ACTIVATION);
        device().shell().SetAvailableMemory(0);
        const ce::DWORD start = ce::GetTickCount();
        app.MainWindow().FreeMemoryForCamera();
        const std::vector<ce::DWORD> refused = device().shell().CloseAppsRequests();
        ASSERT_EQ(refused.size(), 15u);
        EXPECT_EQ(ce::GetTickCount() - start, 14u * 200u) << "200 ms apart";

        // The first activation and a video profile ask for more.
        app.Modes().AddOption(OPT_FIRST_ACTIVATION);
        app.Settings().m_profiles[0].dwProperty |= PROP_VIDEO;
        app.Settings().m_dwRecMemLimit = 0x80000;
        device().shell().SetAvailableMemory(0xFFFFFFFF);
        app.MainWindow().FreeMemoryForCamera();
        const std::vector<ce::DWORD> all = device().shell().CloseAppsRequests();
        ASSERT_EQ(all.size(), 16u) << "one success ends it";
        EXPECT_EQ(all.back(), refused[0] + 3036000u + 0x80000u);

        // Nothing for a capture request.
        app.Modes().AddMode(CAMMODE_IPC);
        app.MainWindow().FreeMemoryForCamera();
        app.Modes().RemoveMode(CAMMODE_IPC);
        app.Modes().SetLaunchedForIpc(1);
        app.MainWindow().FreeMemoryForCamera();
        EXPECT_EQ(device().shell().CloseAppsRequests().size(), 16u);
    });
}

TEST_F(SystemGlueTest, TheTaskManagersRequest) {
    InCamera([&](CZuCameraApp&) {
        SetSkorvinRequest(1234, false);
        EXPECT_EQ(Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Skorvin\\Lite", u"Title").first, 0xFFFFu);
        SetSkorvinRequest(7568, true);
        const auto text = [](const char16_t* name) {
            const auto [type, bytes] = Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Skorvin\\Lite", name);
            EXPECT_EQ(type, ce::REG_SZ) << ce::WideToUtf8(name);
            std::u16string out(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
            while (!out.empty() && out.back() == 0) out.pop_back();
            return out;
        };
        EXPECT_EQ(text(u"ActivatedModule"), u"\\Windows\\Camera.exe");
        EXPECT_EQ(text(u"Title"), u"Camera");
        // Without its own text the description is formatted from the built-in one.
        EXPECT_EQ(text(u"Description"), u"Please stop running some programs and free up about 7568 KB of memory.");
        const auto [type, bytes] = Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Skorvin\\Lite", u"DesiredMemory");
        ASSERT_EQ(type, ce::REG_DWORD);
        ce::DWORD kb = 0;
        std::memcpy(&kb, bytes.data(), 4);
        EXPECT_EQ(kb, 7568u);
    });
}

std::atomic<int> g_skorvinStarts{0};
std::u16string g_skorvinCommandLine;

TEST_F(SystemGlueTest, TheTaskManagerStartsOnlyWhenItIsThere) {
    g_skorvinStarts = 0;
    InCamera([&](CZuCameraApp&) { LaunchSkorvinLite(); });
    EXPECT_EQ(g_skorvinStarts, 0);

    device().processes().Register(u"\\Windows\\SkorvinLite.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR line, int) {
        g_skorvinCommandLine = line;
        ++g_skorvinStarts;
        return 0;
    });
    const ce::HANDLE file =
        ce::CreateFile(u"\\Windows\\SkorvinLite.exe", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
    ce::CloseHandle(file);
    InCamera([&](CZuCameraApp&) {
        LaunchSkorvinLite();
        ce::Sleep(100);
    });
    EXPECT_EQ(g_skorvinStarts, 1);
    EXPECT_EQ(g_skorvinCommandLine, u"\\Windows\\Camera.exe") << "the program's own path";
}

TEST_F(SystemGlueTest, TheCloseStartsTheTaskManagerWhenAsked) {
    device().processes().Register(u"\\Windows\\SkorvinLite.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ++g_skorvinStarts;
        return 0;
    });
    const ce::HANDLE file =
        ce::CreateFile(u"\\Windows\\SkorvinLite.exe", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
    ce::CloseHandle(file);
    for (ce::DWORD asked : {0u, 1u}) {
        SCOPED_TRACE(asked);
        g_skorvinStarts = 0;
        InCamera([&](CZuCameraApp& app) {
            app.MainWindow().SetLaunchMemoryToolAtExit(asked);
            app.MainWindow().OnClose();
            ce::Sleep(100);
        });
        EXPECT_EQ(g_skorvinStarts, static_cast<int>(asked));
    }
}

// The window's own messages from the event and power threads reach the services.
TEST_F(SystemGlueTest, TheThreadsMessagesReachTheServices) {
    Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Drivers\\VPD]\n\"DisableCamera\"=dword:00000001\n");
    InCamera([&](CZuCameraApp& app) {
        CamMainWindow& window = app.MainWindow();
        app.Settings().m_prefs.dwKeepBacklight = 1;
        window.OnOwnMessage(window.m_hWnd, WM_KEEP_BACKLIGHT, 1, 0);
        EXPECT_EQ(window.m_bBacklightKeeped, 1u);
        window.OnOwnMessage(window.m_hWnd, WM_KEEP_BACKLIGHT, 0, 0);
        EXPECT_EQ(window.m_bBacklightKeeped, 0u);
        EXPECT_TRUE(device().power().Requirements().empty());

        window.OnOwnMessage(window.m_hWnd, WM_CHECK_DISABLE_CAMERA, 0, 0);
        EXPECT_NE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
        EXPECT_TRUE(Posted(window.m_hWnd, ce::WM_COMMAND));
    });
}

// Each activation asks the shell for the camera's memory and renews the task manager's request.
TEST_F(SystemGlueTest, AnActivationAsksForMemory) {
    InCamera([&](CZuCameraApp& app) {
        device().shell().SetAvailableMemory(0xFFFFFFFF);
        app.Keys().OnActivate(ce::WA_ACTIVE, 0, nullptr);
        EXPECT_EQ(device().shell().CloseAppsRequests().size(), 1u);
        EXPECT_EQ(Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Skorvin\\Lite", u"DesiredMemory").first,
                  ce::REG_DWORD);
        EXPECT_EQ(Stored(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Skorvin\\Lite", u"Title").first, 0xFFFFu)
            << "without the texts";
    });
}

// A driver session that begins holds the backlight, and tells the driver so.
TEST_F(SystemGlueTest, ABegunSessionHoldsTheBacklight) {
    InCamera([&](CZuCameraApp& app) {
        app.Settings().m_prefs.dwKeepBacklight = 1;
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        ASSERT_EQ(app.DriverConnection().CameraBegin(), 0);
        EXPECT_EQ(app.MainWindow().m_bBacklightKeeped, 1u);
        EXPECT_EQ(device().power().RequiredState(u"BKL1:"), ce::D0);
        EXPECT_EQ(driver().Property(CAMERA_PROPERTY_DISPLAY_HELD), 1u);
        app.DriverConnection().CameraEnd();
        app.DriverConnection().CameraDeinit();
        app.MainWindow().ReleaseBacklight();
    });
}

TEST_F(SystemGlueTest, TheStressTestGate) {
    const ce::HANDLE stop = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    device().processes().Register(u"\\Windows\\Hopper.exe", [stop](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::WaitForSingleObject(stop, ce::INFINITE);
        return 0;
    });
    ce::PROCESS_INFORMATION hopper{};
    ASSERT_TRUE(ce::CreateProcess(u"\\Windows\\Hopper.exe", u"", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                  nullptr, &hopper));
    InCamera([&](CZuCameraApp&) {
        EXPECT_FALSE(CamGFunc::IsStressTestRunning()) << "without ControlPanel\\AR, never";
        Registry("[HKEY_LOCAL_MACHINE\\ControlPanel\\AR]\n");
        EXPECT_TRUE(CamGFunc::IsStressTestRunning());
        EXPECT_EQ(Stored(ce::HKEY_LOCAL_MACHINE, u"ControlPanel\\Detect", u"x").first, 0xFFFFu);
        ce::HKEY detect = nullptr;
        EXPECT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"ControlPanel\\Detect", 0, 0, &detect), ce::ERROR_SUCCESS);
        ce::RegCloseKey(detect);
    });
    ce::SetEvent(stop);
    EXPECT_EQ(ce::WaitForSingleObject(hopper.hProcess, ce::INFINITE), ce::WAIT_OBJECT_0);
    ce::CloseHandle(hopper.hProcess);
    ce::CloseHandle(hopper.hThread);
    ce::CloseHandle(stop);
    InCamera([&](CZuCameraApp&) {
        EXPECT_TRUE(CamGFunc::IsStressTestRunning()) << "once seen, it keeps blocking";
        EXPECT_TRUE(Logged("[CamGFunc](" + std::to_string(ce::GetTickCount()) + ")DT return "));
    });
}

TEST_F(SystemGlueTest, WithoutAStressToolTheGateIsOpen) {
    Registry("[HKEY_LOCAL_MACHINE\\ControlPanel\\AR]\n");
    InCamera([&](CZuCameraApp&) { EXPECT_FALSE(CamGFunc::IsStressTestRunning()); });
}

TEST_F(SystemGlueTest, LanguageAndPlatformChecks) {
    InCamera([&](CZuCameraApp&) {
        for (ce::LANGID language : {0x040D, 0x0401, 0x4001}) {
            device().shell().SetUILanguage(language);
            EXPECT_TRUE(CamGFunc::IsRTLLanguage()) << language;
        }
        for (ce::LANGID language : {0x0409, 0x4401}) {
            device().shell().SetUILanguage(language);
            EXPECT_FALSE(CamGFunc::IsRTLLanguage()) << language;
        }
        device().windows().SetPlatformType(u"PocketPC");
        EXPECT_TRUE(CamGFunc::IsPocketPC());
        device().windows().SetPlatformType(u"pocketpc");
        EXPECT_FALSE(CamGFunc::IsPocketPC());
    });
}

TEST_F(SystemGlueTest, FullScreenCoversTheScreenAndHidesTheChrome) {
    InCamera([&](CZuCameraApp& app) {
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = &ce::DefWindowProc;
        wc.lpszClassName = u"MS_SIPBUTTON";
        ce::RegisterClass(&wc);
        const ce::HWND sipButton = ce::CreateWindowEx(0, u"MS_SIPBUTTON", u"", ce::WS_VISIBLE, 200, 760, 40, 40,
                                                      nullptr, nullptr, nullptr, nullptr);
        const ce::HWND window = app.MainWindow().m_hWnd;
        ce::MoveWindow(window, 10, 20, 100, 100, ce::FALSE);
        CamGFunc::SetFullScreen(window);
        ce::RECT placed{};
        ce::GetWindowRect(window, &placed);
        EXPECT_EQ(CamRect(placed.left, placed.top, placed.right, placed.bottom), CamRect(0, 0, 480, 800));
        EXPECT_FALSE(device().shell().chrome().taskbar);
        EXPECT_FALSE(device().shell().chrome().sipButton);
        EXPECT_FALSE(ce::IsWindowVisible(sipButton));
        CamGFunc::SetFullScreen(nullptr);  // nothing to place
        ce::DestroyWindow(sipButton);
    });
}

TEST_F(SystemGlueTest, FlushingTakesOnlyTheMaskedMessages) {
    struct Case {
        bool commands;
        ce::DWORD mask;
        std::vector<ce::UINT> left;
    };
    const std::vector<ce::UINT> posted = {ce::WM_KEYDOWN, ce::WM_KEYUP, ce::WM_LBUTTONDOWN, 0x20D, ce::WM_HOTKEY,
                                          ce::WM_COMMAND};
    const std::vector<Case> cases = {
        {false, 0x1, {ce::WM_KEYUP, ce::WM_LBUTTONDOWN, 0x20D, ce::WM_HOTKEY, ce::WM_COMMAND}},
        {false, 0x2, {ce::WM_KEYDOWN, ce::WM_KEYUP, ce::WM_HOTKEY, ce::WM_COMMAND}},
        {false, 0x4, {ce::WM_KEYDOWN, ce::WM_KEYUP, ce::WM_LBUTTONDOWN, 0x20D, ce::WM_COMMAND}},
        {true, 0x7, {ce::WM_KEYUP}},
        {true, 0x0, {ce::WM_KEYDOWN, ce::WM_KEYUP, ce::WM_LBUTTONDOWN, 0x20D, ce::WM_HOTKEY}},
    };
    InCamera([&](CZuCameraApp& app) {
        const ce::HWND window = app.MainWindow().m_hWnd;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_KEYDOWN, ce::WM_HOTKEY, ce::PM_REMOVE)) {
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mask);
            for (ce::UINT message : posted) ce::PostMessage(window, message, 0, 0);
            CamGFunc::FlushInputMessages(window, c.commands, c.mask);
            std::vector<ce::UINT> left;
            // The posted messages all lie in this range; a paint would never leave the queue.
            while (ce::PeekMessage(&msg, window, ce::WM_KEYDOWN, ce::WM_HOTKEY, ce::PM_REMOVE)) left.push_back(msg.message);
            EXPECT_EQ(left, c.left);
        }
    });
}

}  // namespace
}  // namespace camera::test
