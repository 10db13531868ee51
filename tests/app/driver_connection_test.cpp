// The camera's connection to its driver, in a camera process on a phone with the device's own
// driver and concurrency manager: the manager's consent, Camera_Init and its boxes, Camera_Begin's
// retries and the property sequences, each read back from the driver's call log.
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "device/camera_driver/camera_driver.h"
#include "device/concurrency_manager.h"
#include "device/module_variants.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

using phone::CameraDriver;
using phone::ConcurrencyManager;

class DriverConnectionTest : public CameraAppTest {
public:
    using CameraAppTest::device;
    void SetUp() override {
        CameraAppTest::SetUp();
        phone::DeviceSettings settings;
        settings.sensorDelayMs = 0;
        phone::BootCameraDriver(device(), settings, phone::kCameraDriverName);
        phone::BootConcurrencyManager(device(), settings, phone::kConcurrencyManagerName);
    }
    CameraDriver& driver() { return CameraDriver::Of(device()); }
    ConcurrencyManager& manager() { return device().Extension<ConcurrencyManager>(); }

    // The driver's calls of one export, as text.
    std::vector<std::string> Calls(const std::string& exportName) {
        std::vector<std::string> out;
        for (const auto& call : driver().calls().Calls()) {
            if (call.exportName == exportName) out.push_back(call.Text());
        }
        return out;
    }
    bool Logged(const std::string& line) {
        for (const std::string& entry : DebugEntries()) {
            if (entry.find(line) != std::string::npos) return true;
        }
        return false;
    }

    // The body with a bound driver and a main window of the program's title.
    void InCamera(const std::function<void(CZuCameraApp&)>& body) {
        RunInCamera([&](CZuCameraApp& app) {
            ASSERT_TRUE(app.DriverConnection().BindCameraDriver());
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"ConnTestMain";
            ce::RegisterClass(&wc);
            app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"ConnTestMain", u"Camera", 0, 0, 0, 10, 10, nullptr, nullptr,
                                            nullptr, nullptr);
            app.Settings().m_profiles[0].dwProperty = PROP_STILL;
            app.Settings().SetProfile(0);
            body(app);
            if (app.DriverConnection().m_pCMClient) app.DriverConnection().m_pCMClient.reset();
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    static bool ClosePosted(ce::HWND window) {
        ce::MSG msg{};
        return ce::PeekMessage(&msg, window, ce::WM_CLOSE, ce::WM_CLOSE, ce::PM_REMOVE) != 0;
    }
};

TEST_F(DriverConnectionTest, ManagerConsentsOrKeepsTheCameraBusy) {
    const struct {
        const char* name;
        std::function<void(DriverConnectionTest&)> arrange;
        int result;
        bool refused;
    } cases[] = {
        {"no manager", [](DriverConnectionTest& t) { phone::RegisterMissingModule(t.device(), u"Plovane.dll"); }, 0,
         false},
        {"manager without an export",
         [](DriverConnectionTest& t) { phone::RegisterWithoutExport(t.device(), u"Plovane.dll", "gCMFinishRelease"); },
         0, false},
        {"camera free", [](DriverConnectionTest&) {}, 0, false},
        {"camera held by a higher program",
         [](DriverConnectionTest& t) { t.manager().SetHigherPriorityHolder(true); }, -104, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        InCamera([&](CZuCameraApp& app) {
            EXPECT_EQ(app.DriverConnection().CameraInit(), c.result);
            EXPECT_EQ(app.Modes().IsCameraView(), !c.refused);
            EXPECT_EQ(ClosePosted(app.MainWindow().m_hWnd), c.refused);
            // The work window never outlives a refusal.
            if (c.refused) {
                EXPECT_EQ(ce::FindWindow(u"orlixCamera", nullptr), nullptr);
            }
            app.DriverConnection().CameraDeinit();
            EXPECT_FALSE(app.Modes().IsCameraView());
            EXPECT_EQ(app.DriverConnection().m_pCMClient, nullptr);
        });
        EXPECT_EQ(Logged("[Dir-IR] : Camera can't be executed. System has high priority program"), c.refused);
        EXPECT_EQ(Calls("Camera_Init").size(), c.refused ? 0u : 1u);
    }
    // The free camera's manager heard the class and title, and the release.
    std::vector<std::string> texts = manager().calls().Texts();
    ASSERT_FALSE(texts.empty());
}

TEST_F(DriverConnectionTest, ManagerHearsTheClientAndItsRelease) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        EXPECT_NE(ce::FindWindow(u"orlixCamera", u"Camera"), nullptr);
        EXPECT_EQ(app.DriverConnection().CameraInit(), 0) << "a second init is a no-op";
        app.DriverConnection().CameraDeinit();
    });
    const std::vector<std::string> texts = manager().calls().Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "gCMGetNotifyMessage() = 49313");
    EXPECT_NE(texts[1].find("gCMIsHigherPriorityAPExist(1"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("orlixCamera|Camera"), std::string::npos) << texts[1];
    EXPECT_EQ(texts[2], "gCMFinishRelease() = 1");
    EXPECT_EQ(Calls("Camera_Init").size(), 1u);
    EXPECT_TRUE(Logged("[Dir-IR] : Camera release HW resource"));
}

// A program taking the camera later sends the notify message: the camera closes.
TEST_F(DriverConnectionTest, ManagerTakingTheCameraBackClosesTheProgram) {
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        manager().SetHigherPriorityHolder(true);
        ce::MSG msg{};
        bool closed = false;
        while (!closed && ce::PeekMessage(&msg, nullptr, 0, 0, ce::PM_REMOVE)) {
            if (msg.message == ce::WM_CLOSE && msg.hwnd == app.MainWindow().m_hWnd) closed = true;
            else ce::DispatchMessage(&msg);
        }
        EXPECT_TRUE(closed);
        app.DriverConnection().CameraDeinit();
    });
}

TEST_F(DriverConnectionTest, InitFailuresShowTheirBoxes) {
    const struct {
        const char* name;
        ce::BOOL result;
        ce::DWORD code;
        int expected;
        const char* box;
    } cases[] = {
        {"refused", ce::FALSE, 21, -104, "30022"},
        {"opened with a fault", ce::TRUE, 7, 7, "30022"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        driver().calls().SetOverride("Camera_Init", {c.result, c.code, 1});
        std::u16string text;
        InCamera([&](CZuCameraApp& app) {
            text = CamString(ce::MAKEINTRESOURCE(30022)).CStr() + std::u16string(u" ") +
                   CamString(ce::MAKEINTRESOURCE(30025)).CStr();
            EXPECT_EQ(app.DriverConnection().CameraInit(), c.expected);
            EXPECT_FALSE(app.Modes().IsCameraView());
            EXPECT_TRUE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED);
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, 2005);
            app.DriverConnection().CameraDeinit();
        });
        const auto shown = device().messageBoxes().Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        // A camera opened with a fault is closed again.
        EXPECT_EQ(Calls("Camera_Deinit").size(), c.result ? 1u : 0u);
    }
}

// Out of memory: the browser's window is closed and Camera_Init tried once more; without a
// browser (or when it stays short) box 30051 asks whether to start the task manager at exit.
TEST_F(DriverConnectionTest, OutOfMemoryClosesTheBrowserAndRetriesOnce) {
    const struct {
        const char* name;
        bool browser;
        unsigned failures;
        int expected;
        std::size_t inits;
        bool box;
    } cases[] = {
        {"browser closed, second try opens", true, 1, 0, 2, false},
        {"browser closed, still short", true, 2, 4, 2, true},
        {"no browser", false, 1, 4, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        driver().calls().SetOverride("Camera_Init", {ce::TRUE, 4, c.failures});
        device().messageBoxes().QueueAnswer(ce::IDYES);
        std::u16string text;
        InCamera([&](CZuCameraApp& app) {
            text = CamString(ce::MAKEINTRESOURCE(30051)).CStr();
            ce::HANDLE browserThread = nullptr;
            if (c.browser) {
                browserThread = ce::CreateThread(
                    nullptr, 0,
                    [](void*) -> ce::DWORD {
                        ce::WNDCLASS wc{};
                        wc.lpfnWndProc = &ce::DefWindowProc;
                        wc.lpszClassName = u"IExplore";
                        ce::RegisterClass(&wc);
                        const ce::HWND w = ce::CreateWindowEx(0, u"IExplore", u"Browser", 0, 0, 0, 10, 10, nullptr,
                                                              nullptr, nullptr, nullptr);
                        ce::MSG msg{};
                        while (ce::IsWindow(w) && ce::GetMessage(&msg, nullptr, 0, 0) > 0) ce::DispatchMessage(&msg);
                        return 0;
                    },
                    nullptr, 0, nullptr);
                while (!ce::FindWindow(u"IExplore", nullptr)) ce::Sleep(10);
            }
            EXPECT_EQ(app.DriverConnection().CameraInit(), c.expected);
            EXPECT_EQ(app.Modes().IsCameraView(), c.expected == 0);
            EXPECT_EQ(app.MainWindow().m_bLaunchMemoryToolAtExit, c.box ? 1u : 0u);
            EXPECT_EQ((app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED) != 0, c.box);
            EXPECT_EQ(ce::FindWindow(u"IExplore", nullptr), nullptr);
            if (browserThread) {
                ce::WaitForSingleObject(browserThread, ce::INFINITE);
                ce::CloseHandle(browserThread);
            }
            app.DriverConnection().CameraDeinit();
        });
        EXPECT_EQ(Calls("Camera_Init").size(), c.inits);
        const auto shown = device().messageBoxes().Shown();
        ASSERT_EQ(shown.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(shown[0].text, text);
            EXPECT_EQ(shown[0].type, ce::MB_YESNO);
            EXPECT_TRUE(Logged("[Camera]: Camera_Init() return out of memory."));
        }
    }
}

TEST_F(DriverConnectionTest, BeginRetriesFifteenTimesTwoHundredMsApart) {
    const struct {
        unsigned failures;  // 0: none; kEveryCall with a failed result: all
        int expected;
        std::size_t calls;
    } cases[] = {{0, 0, 1}, {3, 0, 4}, {phone::CallRecorder::kEveryCall, 30025, 15}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        if (c.calls > 1) driver().calls().SetOverride("Camera_Begin", {ce::FALSE, std::nullopt, c.failures});
        InCamera([&](CZuCameraApp& app) {
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            const ce::DWORD before = ce::GetTickCount();
            EXPECT_EQ(app.DriverConnection().CameraBegin(), c.expected);
            EXPECT_EQ(ce::GetTickCount() - before, 200u * (c.calls - 1));
            if (c.expected == 0) {
                EXPECT_EQ(driver().state(), CameraDriver::State::Running);
                app.DriverConnection().CameraEnd();
                EXPECT_EQ(driver().state(), CameraDriver::State::Initialised);
            }
            app.DriverConnection().CameraDeinit();
        });
        EXPECT_EQ(Calls("Camera_Begin").size(), c.calls);
        EXPECT_EQ(Logged("    CameraBegin failed"), c.expected != 0);
        std::size_t retries = 0;
        for (const std::string& entry : DebugEntries()) retries += entry.find("] : Retry camera begin") != std::string::npos;
        EXPECT_EQ(retries, c.expected ? 15u : c.failures);
    }
}

// The preview record reaches the driver as built, with the zoom step first.
TEST_F(DriverConnectionTest, PreviewRunsWithItsRecordAndZoom) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Settings().m_prefs.byZoomStep = 3;
        // The profile's zoom range holds the step: a photo of size 4 on the main camera, 0..51.
        app.Settings().m_nProfileCount = 1;
        app.Settings().m_profiles[0].dwSizeCode[1] = 4;
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        ASSERT_EQ(app.DriverConnection().CameraBegin(), 0);
        const std::optional<phone::CameraStartParam> run = driver().run();
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->byStartMode, CAMERA_START_PREVIEW);
        EXPECT_EQ(run->nSourceWidth, 1280);
        EXPECT_EQ(run->nScreenRight, 479);
        EXPECT_EQ(run->nScreenBottom, 639);
        EXPECT_EQ(app.DriverConnection().m_sizeSensor.cx, 640);
        EXPECT_EQ(CamBits(app.Modes().m_dwStateFlags, STATE_DRIVER_MODE_SHIFT, 4), 0u);
        app.DriverConnection().CameraEnd();
        app.DriverConnection().CameraDeinit();
    });
    EXPECT_EQ(Calls("Camera_SetProperty").front(), "Camera_SetProperty(35, 3) = 1");
}

struct PropertyCase {
    const char* name;
    int mode;
    bool second;
    ce::BYTE whiteBalance;
    ce::BYTE effect;
    ce::BYTE selector;
    ce::LONG saturation;
    ce::LONG defaultSaturation;
    std::vector<std::string> expected;
};

TEST_F(DriverConnectionTest, PropertySequencesOfEachMode) {
    const PropertyCase cases[] = {
        {"mode 2: defaults, then read back",
         2, false, 4, 2, 2, 3, -1,
         {"Camera_SetProperty(10, 1) = 1", "Camera_SetProperty(2, 1) = 1", "Camera_SetProperty(5, 4) = 1",
          "Camera_SetProperty(4, 2) = 1", "Camera_SetProperty(6, 2) = 1", "Camera_SetProperty(9, 2) = 1",
          "Camera_SetProperty(8, 2) = 1"}},
        {"mode 3: white balance, no effect",
         3, false, 4, 1, 2, 4, 4,
         {"Camera_SetProperty(5, 5) = 1", "Camera_SetProperty(8, 1) = 1", "Camera_SetProperty(4, 2) = 1",
          "Camera_SetProperty(9, 3) = 1", "Camera_SetProperty(6, 3) = 1", "Camera_SetProperty(10, 1) = 1",
          "Camera_SetProperty(2, 4) = 1"}},
        {"mode 3: white balance 16 travels as an effect",
         3, false, 16, 1, 2, 4, 3,
         {"Camera_SetProperty(5, 5) = 1", "Camera_SetProperty(8, 1) = 1", "Camera_SetProperty(4, 2) = 1",
          "Camera_SetProperty(9, 3) = 1", "Camera_SetProperty(6, 3) = 1", "Camera_SetProperty(10, 256) = 1",
          "Camera_SetProperty(2, 1) = 1"}},
        {"mode 3: an effect chosen last",
         3, true, 2, 4, 10, 4, 2,
         {"Camera_SetProperty(5, 6) = 1", "Camera_SetProperty(8, 1) = 1", "Camera_SetProperty(4, 2) = 1",
          "Camera_SetProperty(9, 3) = 1", "Camera_SetProperty(6, 1) = 1", "Camera_SetProperty(2, 1) = 1",
          "Camera_SetProperty(10, 4) = 1"}},
        {"mode 5: white balance, no effect",
         5, false, 8, 1, 2, 2, 3,
         {"Camera_SetProperty(2, 8) = 1", "Camera_SetProperty(6, 1) = 1"}},
        {"mode 5: an effect chosen last",
         5, false, 1, 8, 10, 2, 3,
         {"Camera_SetProperty(6, 2) = 1", "Camera_SetProperty(2, 1) = 1", "Camera_SetProperty(10, 8) = 1"}},
        {"mode 5: white balance 16 under an effect sends nothing",
         5, false, 16, 2, 2, 2, 3, {}},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_dwSensorType = 0x1010;
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, c.second ? 2 : 1);
            PreferencesRecord& r = app.Settings().m_prefs;
            r.byWhiteBalance = c.whiteBalance;
            r.byEffect = c.effect;
            r.byLastAdjustment = c.selector;
            r.nBrightnessMain = 6;
            r.nBrightnessSecond = 7;
            const ce::LONG adjust[6] = {6, 3, c.saturation, 2, 2, 4};
            for (int i = 0; i < 6; ++i) {
                r.nAdjust[i] = adjust[i];
                r.nDriverDefaults[i] = -1;
            }
            r.nDriverDefaults[2] = c.defaultSaturation;
            app.DriverConnection().ApplyCameraProperties(c.mode, 0);  // not initialised: nothing
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.DriverConnection().ApplyCameraProperties(c.mode, 0);
            if (c.mode == 2) {
                EXPECT_EQ(r.byWhiteBalance, 1);
                EXPECT_EQ(r.byEffect, 1);
                // The driver's middle values become the defaults.
                EXPECT_EQ(r.nDriverDefaults[0], 5);
                EXPECT_EQ(r.nDriverDefaults[3], 3);
                EXPECT_EQ(r.nBrightnessSecond, 5);
            }
            app.DriverConnection().CameraDeinit();
        });
        std::vector<std::string> sent = Calls("Camera_SetProperty");
        // Camera_Deinit's focus reset and the cancel's stop end every run.
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent.back(), "Camera_SetProperty(15, 0) = 1");
        sent.pop_back();
        EXPECT_EQ(sent.back(), "Camera_SetProperty(15, 2) = 1");
        sent.pop_back();
        EXPECT_EQ(sent, c.expected);
    }
}

// The record comes from the registry and may hold any number: a setting goes to the driver as
// its value less one, wrapping (the smallest goes as 0x7FFFFFFF), in every mode that sends it.
TEST_F(DriverConnectionTest, StoredSettingsOfAnyValueGoLessOne) {
    constexpr ce::LONG kSmallest = std::numeric_limits<ce::LONG>::min();
    const struct {
        const char* name;
        int mode;
        bool second;
        ce::BYTE effect;
        std::function<void(PreferencesRecord&)> store;
        ce::DWORD property;
    } cases[] = {
        {"brightness", 3, false, 2, [](PreferencesRecord& r) { r.nBrightnessMain = kSmallest; }, 5},
        {"second camera's brightness", 3, true, 2, [](PreferencesRecord& r) { r.nBrightnessSecond = kSmallest; }, 5},
        {"gamma", 3, false, 2, [](PreferencesRecord& r) { r.nAdjust[4] = kSmallest; }, 8},
        {"contrast", 3, false, 2, [](PreferencesRecord& r) { r.nAdjust[1] = kSmallest; }, 4},
        {"sharpness", 3, false, 2, [](PreferencesRecord& r) { r.nAdjust[5] = kSmallest; }, 9},
        {"saturation without an effect", 3, false, 1, [](PreferencesRecord& r) { r.nAdjust[2] = kSmallest; }, 6},
        {"default saturation, second camera", 3, true, 2,
         [](PreferencesRecord& r) { r.nDriverDefaults[2] = kSmallest; }, 6},
        {"saturation, white balance only", 5, false, 1, [](PreferencesRecord& r) { r.nAdjust[2] = kSmallest; }, 6},
        {"default saturation, white balance only", 5, true, 2,
         [](PreferencesRecord& r) { r.nDriverDefaults[2] = kSmallest; }, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_dwSensorType = 0x1010;
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, c.second ? 2 : 1);
            PreferencesRecord& r = app.Settings().m_prefs;
            r.byWhiteBalance = 4;
            r.byEffect = c.effect;
            r.byLastAdjustment = 2;
            r.nBrightnessMain = r.nBrightnessSecond = 5;
            for (int i = 0; i < 6; ++i) r.nAdjust[i] = r.nDriverDefaults[i] = 3;
            c.store(r);
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.DriverConnection().ApplyCameraProperties(c.mode, 0);
            app.DriverConnection().CameraDeinit();
        });
        // The driver refuses the value; what matters is what it was sent.
        const std::string sent = "Camera_SetProperty(" + std::to_string(c.property) + ", 2147483647) = ";
        EXPECT_THAT(Calls("Camera_SetProperty"), testing::Contains(testing::StartsWith(sent)));
    }
}

// A refused step ends the sequence with its line.
TEST_F(DriverConnectionTest, RefusedPropertyEndsTheSequence) {
    driver().calls().SetOverride("Camera_SetProperty", {ce::FALSE, std::nullopt, 1});
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        app.DriverConnection().ApplyCameraProperties(3, 0);
        app.DriverConnection().CameraDeinit();
    });
    EXPECT_EQ(Calls("Camera_SetProperty").size(), 3u) << "the refused brightness, then the focus reset and stop";
    EXPECT_TRUE(Logged("    Failed to set up the camera property but without showing the warning message"));
}

// The software-zoom crop takes the wide zoom areas only in wide-screen capture of a profile
// that allows it; the preview size is the screen rectangle last laid out.
TEST_F(DriverConnectionTest, CropAndPreviewSizesFollowTheWideScreenSetting) {
    const struct {
        const char* name;
        ce::DWORD setting;
        ce::DWORD property;
        ce::LONG cropW, cropH;  // of step 51 for 2592 x 1552, to multiples of 16
        ce::LONG screenH;
    } cases[] = {
        {"wide", 1, PROP_STILL | PROP_WIDE_SCREEN, 928, 576, 800},
        {"setting off", 0, PROP_STILL | PROP_WIDE_SCREEN, 912, 544, 640},
        {"profile without it", 1, PROP_STILL, 912, 544, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_nProfileCount = 1;
            app.Settings().m_profiles[0].dwProperty = c.property;
            app.Settings().m_prefs.dwEnableWideScreenCapture = c.setting;
            const CamSize crop = app.DriverConnection().GetCropSize(51, 2592, 1552);
            EXPECT_EQ(crop.cx, c.cropW);
            EXPECT_EQ(crop.cy, c.cropH);
            app.Estimates().GetScreenRect();
            const CamSize preview = app.DriverConnection().GetPreviewSize();
            EXPECT_EQ(preview.cx, 480);
            EXPECT_EQ(preview.cy, c.screenH);
        });
    }
}

// The camera index goes to Camera_Init as the active camera only on a phone whose sensor type
// names a second camera.
TEST_F(DriverConnectionTest, InitOpensTheActiveCameraOnlyWithASecondOne) {
    const struct {
        ce::DWORD sensorType;
        int active;
        const char* expected;
    } cases[] = {
        {0x1010, 2, "Camera_Init(2"},
        {0x1010, 1, "Camera_Init(1"},
        {0x0010, 2, "Camera_Init(1"},
        {0x0110, 2, "Camera_Init(1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.sensorType << " camera " << c.active);
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_dwSensorType = c.sensorType;
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, c.active);
            app.DriverConnection().CameraInit();
            app.DriverConnection().CameraDeinit();
        });
        const std::vector<std::string> inits = Calls("Camera_Init");
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].rfind(c.expected, 0), 0u) << inits[0];
    }
}

// The read-back keeps a driver value that lands inside the setting's range and takes the
// middle setting for one outside it: 1..9 (5) for brightness, 1..5 (3) for the others.
TEST_F(DriverConnectionTest, ReadBackKeepsInRangeValuesElseTheMiddle) {
    const struct {
        ce::DWORD id;
        int index;
        ce::DWORD driverValue;
        ce::LONG setting;
    } cases[] = {
        {5, 0, 8, 9}, {5, 0, 9, 5}, {5, 0, 0, 1}, {4, 1, 4, 5}, {4, 1, 5, 3},
        {6, 2, 5, 3}, {7, 3, 4, 5}, {7, 3, 5, 3}, {9, 5, 5, 3}, {8, 4, 4, 5}, {8, 4, 6, 3},
        {5, 0, 0x7FFFFFFF, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "property " << c.id << " = " << c.driverValue);
        TearDown();
        SetUp();
        ce::LONG defaults[6] = {};
        ce::LONG brightness[2] = {};
        InCamera([&](CZuCameraApp& app) {
            PreferencesRecord& r = app.Settings().m_prefs;
            for (ce::LONG& d : r.nDriverDefaults) d = -1;
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            ASSERT_TRUE(driver().PutProperty(c.id, c.driverValue));
            app.DriverConnection().ApplyCameraProperties(2, 0);
            std::copy(std::begin(r.nDriverDefaults), std::end(r.nDriverDefaults), defaults);
            brightness[0] = r.nBrightnessMain;
            brightness[1] = r.nBrightnessSecond;
            app.DriverConnection().CameraDeinit();
        });
        EXPECT_EQ(defaults[c.index], c.setting);
        if (c.id == 5) {
            EXPECT_EQ(brightness[0], c.setting);
            EXPECT_EQ(brightness[1], c.setting);
        }
        // What is read goes back as read, hue excepted (read only).
        const std::string sent = "Camera_SetProperty(" + std::to_string(c.id) + ", " + std::to_string(c.setting - 1) + ") = 1";
        const std::vector<std::string> calls = Calls("Camera_SetProperty");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), sent), c.id == 7 ? 0 : 1) << sent;
    }
}

// Leaving the camera puts out a light the program lit: the still flash of a still profile or
// the video light of a video profile, on a profile that allows the main camera's light.
TEST_F(DriverConnectionTest, DeinitPutsOutTheLightOfTheProfilesKind) {
    const struct {
        const char* name;
        ce::DWORD property;
        ce::DWORD flashBits;
        bool lightOff;
    } cases[] = {
        {"still flash on a still profile", PROP_STILL | PROP_FLASH_MAIN, 0x1, true},
        {"video light on a still profile", PROP_STILL | PROP_FLASH_MAIN, 0x2, false},
        {"video light on a video profile", PROP_VIDEO | PROP_FLASH_MAIN, 0x2, true},
        {"still flash on a video profile", PROP_VIDEO | PROP_FLASH_MAIN, 0x1, false},
        {"both on a profile without the light", PROP_STILL | PROP_VIDEO, 0x3, false},
        {"none", PROP_STILL | PROP_FLASH_MAIN, 0x0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ce::DWORD bitsAfter = 0xFF;
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_nProfileCount = 1;
            app.Settings().m_profiles[0].dwProperty = c.property;
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.DriverConnection().m_dwFlashBits = c.flashBits | 0x4;
            app.DriverConnection().CameraDeinit();
            bitsAfter = app.DriverConnection().m_dwFlashBits;
        });
        EXPECT_EQ(bitsAfter, 0x4u) << "both light bits cleared, the others kept";
        const std::vector<std::string> lights = Calls("Camera_FlashLight");
        EXPECT_EQ(lights, c.lightOff ? std::vector<std::string>{"Camera_FlashLight(2) = 1"} : std::vector<std::string>{});
    }
}

// Camera_End stops the idle check always, and the frame-rate reading only when the rate was
// both on and shown (frame flags 0x2000 and 0x4000).
TEST_F(DriverConnectionTest, EndStopsTheRateTimerOnlyWhenTheRateWasShown) {
    const struct {
        ce::DWORD frameFlags;
        bool rateTimerStopped;
    } cases[] = {{0x1120, false}, {0x1120 | 0x2000, false}, {0x1120 | 0x4000, false}, {0x1120 | 0x6000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.frameFlags);
        InCamera([&](CZuCameraApp& app) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            ce::SetTimer(window, 121, 5000, nullptr);
            ce::SetTimer(window, 140, 1300, nullptr);
            app.DriverConnection().m_dwFrameFlags = c.frameFlags;
            app.DriverConnection().CameraEnd();
            ce::Sleep(5000);
            bool idle = false;
            bool rate = false;
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, window, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) {
                idle |= msg.wParam == 121;
                rate |= msg.wParam == 140;
            }
            EXPECT_FALSE(idle);
            EXPECT_EQ(rate, !c.rateTimerStopped);
            ce::KillTimer(window, 140);
        });
    }
}

}  // namespace
}  // namespace camera::test
