// A camera process on a phone with the device's own driver and concurrency manager, the driver
// bound, the arena reserved and a main window: what the mode transitions, the keys and the
// activation need, with the driver's state and calls to check them against.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "device/camera_driver/camera_driver.h"
#include "device/concurrency_manager.h"
#include "display/osd_msg_box.h"
#include "display/osd_text.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {

class CameraModesTest : public CameraAppTest {
public:
    using CameraAppTest::device;

    void SetUp() override {
        CameraAppTest::SetUp();
        phone::DeviceSettings settings;
        settings.sensorDelayMs = 0;
        phone::BootCameraDriver(device(), settings, phone::kCameraDriverName);
        phone::BootConcurrencyManager(device(), settings, phone::kConcurrencyManagerName);
    }

    phone::CameraDriver& driver() { return phone::CameraDriver::Of(device()); }

    // The driver's calls as text ("Camera_End() = 1"), those of one export when named.
    std::vector<std::string> Calls(const std::string& exportName = "") {
        std::vector<std::string> out;
        for (const auto& call : driver().calls().Calls()) {
            if (exportName.empty() || call.exportName == exportName) out.push_back(call.Text());
        }
        return out;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& entry : DebugEntries()) {
            if (StripEnd(entry) == line) return true;
        }
        return false;
    }
    // The log's lines, without their line ends.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        for (const std::string& entry : DebugEntries()) out.push_back(StripEnd(entry));
        return out;
    }
    std::vector<ce::UINT> Beeps() { return device().windows().Beeps(); }

    // The body in the camera's process with a photo profile current, the program idle and
    // outside the camera view; whatever it leaves open is closed after it.
    // On a fresh phone: each case of a table starts from a new device.
    void InFreshCamera(const std::function<void(CZuCameraApp&)>& body) {
        TearDown();
        SetUp();
        InCamera(body);
    }

    void InCamera(const std::function<void(CZuCameraApp&)>& body) {
        RunInCamera([&](CZuCameraApp& app) {
            ASSERT_TRUE(app.DriverConnection().BindCameraDriver());
            ASSERT_TRUE(app.MainWindow().ReserveArena(32u << 20));
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"ModesTestMain";
            ce::RegisterClass(&wc);
            app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"ModesTestMain", u"Camera", ce::WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                            nullptr, nullptr, nullptr);
            app.MainWindow().m_rcScreen = CamRect(0, 0, 480, 800);
            // As window creation leaves it: the main set in use, built by the first entry.
            app.Painting().SetOsdMgr(&app.OsdScreen().m_OsdMainMgr);
            ASSERT_TRUE(app.MainWindow().CreateBoxAndMenu());
            app.Settings().m_nProfileCount = 2;
            app.Settings().m_profiles[0].dwKind = CAPTYPE_PHOTO;
            app.Settings().m_profiles[0].dwProperty = PROP_STILL | PROP_FLASH_MAIN;
            app.Settings().m_profiles[0].dwCaptureFormat = 2;
            app.Settings().m_profiles[0].dwSizeCode[1] = 4;
            app.Settings().m_profiles[1].dwKind = CAPTYPE_BURST;
            app.Settings().m_profiles[1].dwProperty = PROP_STILL;
            app.Settings().m_profiles[1].dwCaptureFormat = 2;
            app.Settings().m_profiles[1].dwSizeCode[1] = 4;
            app.Settings().SetProfile(0);
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
            app.Settings().m_prefs.byFlicker = 1;
            std::fill(std::begin(app.Settings().m_prefs.nAdjust), std::end(app.Settings().m_prefs.nAdjust), -1);
            std::fill(std::begin(app.Settings().m_prefs.nDriverDefaults), std::end(app.Settings().m_prefs.nDriverDefaults), -1);
            body(app);
            if (app.Modes().IsCameraView()) app.Modes().ExitCameraView();
            for (ce::HANDLE event : {app.StillRoad().m_hImgSnapEvent.exchange(nullptr),
                                     app.StillRoad().m_hCbSyncEvent.exchange(nullptr),
                                     std::exchange(app.Modes().m_hBurstFinishEvent, nullptr)}) {
                if (event) ce::CloseHandle(event);
            }
            app.DriverConnection().m_pCMClient.reset();
            // A resource loader the body started posts to the window when it ends.
            app.StartupThreads().EndWorkers();
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            app.MainWindow().m_hWnd = nullptr;
        });
    }

    // The camera's own box, made as window creation makes it.
    static CZuOSDMsgBox& MakeMessageBox(CZuCameraApp& app) {
        EXPECT_TRUE(app.MainWindow().CreateBoxAndMenu());
        return *app.Commands().m_pMsgBox;
    }
    // A process whose box was never made: the screen's sets cannot be built either.
    static void DropMessageBox(CZuCameraApp& app) {
        delete app.Commands().m_pMsgBox;
        app.Commands().SetMsgBox(nullptr);
    }
    // The text a text control of the box's set shows; empty without the control.
    static std::u16string BoxText(const CZuOSDMsgBox& box, int id) {
        const CZuOSDManager* manager = box.GetManager();
        for (int i = 0; manager && i < manager->GetCount(); ++i) {
            const CZuOSDObject* item = manager->GetItem(i);
            if (item && item->GetId() == id && item->GetType() == kOsdTypeText)
                return static_cast<const CZuOSDText*>(item)->GetText().CStr();
        }
        return {};
    }

    // Takes the window's posted `message`s out of its queue; whether there was one.
    static bool Posted(ce::HWND window, ce::UINT message) {
        ce::MSG msg{};
        bool found = false;
        while (ce::PeekMessage(&msg, window, message, message, ce::PM_REMOVE)) found = true;
        return found;
    }

private:
    static std::string StripEnd(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }
};

}  // namespace camera::test
