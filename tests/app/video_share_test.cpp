// Video share in a camera process: the four watched values decide whether it is offered, their
// changes reach the main window, a failed registration keeps it off, reading makes no keys of
// the phone software's, and the kind's icons follow.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/video_share.h"
#include "device/stand_ins.h"
#include "display/osd_command.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

constexpr char16_t kVsData[] = u"Software\\Orlix\\Phone\\VSData";
constexpr char16_t kPhoneInfo[] = u"Software\\Orlix\\PhoneInfo";
constexpr char16_t kVideoShare[] = u"Software\\Orlix\\VideoShare";

class VideoShareTest : public CameraAppTest {
protected:
    void SetUp() override {
        CameraAppTest::SetUp();
        Values(1, 1, 0, 1);
    }
    void Values(ce::DWORD on, ce::DWORD ready, ce::DWORD calls, ce::DWORD is3G) {
        const auto dword = [](ce::DWORD v) { return "dword:" + std::to_string(v) + "\n"; };
        Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Phone\\VSData]\n\"VS_ServiceONOFF\"=" + dword(on) +
                 "\"VS_ServiceReady\"=" + dword(ready) + "[HKEY_LOCAL_MACHINE\\Software\\Orlix\\PhoneInfo]\n" +
                 "\"TotalCallCount\"=" + dword(calls) + "[HKEY_LOCAL_MACHINE\\Software\\Orlix\\VideoShare]\n" +
                 "\"Is3G\"=" + dword(is3G));
    }
    static void Set(const char16_t* key, const char16_t* name, ce::DWORD value) {
        ce::HKEY opened = nullptr;
        ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, 0, &opened), ce::ERROR_SUCCESS);
        ce::RegSetValueEx(opened, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
        ce::RegCloseKey(opened);
    }
    static bool KeyExists(const char16_t* key) {
        ce::HKEY opened = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, 0, &opened) != ce::ERROR_SUCCESS) return false;
        ce::RegCloseKey(opened);
        return true;
    }
    // The body in the camera with a main window in front and the main set built and in use.
    void InCamera(const std::function<void(CZuCameraApp&)>& body) {
        RunInCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"VideoShareTestMain";
            ce::RegisterClass(&wc);
            app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"VideoShareTestMain", u"Camera", ce::WS_VISIBLE, 0, 0,
                                                         480, 800, nullptr, nullptr, nullptr, nullptr);
            ce::SetForegroundWindow(app.MainWindow().m_hWnd);
            app.Modes().m_nOSAngle = 1;
            app.Painting().SetOsdMgr(&app.OsdScreen().m_OsdMainMgr);
            ASSERT_TRUE(app.MainWindow().CreateBoxAndMenu());
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            app.Settings().EditProfile(0).dwKind = CAPTYPE_VIDEO_SHARE;
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            body(app);
            app.VideoShare().m_VideoShare.Unregister();
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    bool Logged(const std::string& text) const {
        const std::vector<std::string> entries = DebugEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(VideoShareTest, ItIsOfferedOnlyUnderItsFourValues) {
    struct Case {
        const char* what;
        ce::DWORD on, ready, calls, is3G;
        ce::BOOL enabled;
    };
    const Case cases[] = {
        {"on, ready, no call, 3G", 1, 1, 0, 1, 1},
        {"any non-zero counts", 7, 2, 0, 9, 1},
        {"off", 0, 1, 0, 1, 0},
        {"not ready", 1, 0, 0, 1, 0},
        {"a call", 1, 1, 1, 1, 0},
        {"two calls", 1, 1, 2, 1, 0},
        {"not 3G", 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values(c.on, c.ready, c.calls, c.is3G);
        InCamera([&](CZuCameraApp& app) {
            CVideoShare& share = app.VideoShare().m_VideoShare;
            ASSERT_EQ(share.Register(&app), 1);
            EXPECT_EQ(share.Refresh(), c.enabled);
            EXPECT_EQ(share.IsEnabled(), c.enabled);
        });
        EXPECT_TRUE(Logged("[Dir-IR] : Video share enable status : " + std::to_string(c.enabled)));
    }
}

TEST_F(VideoShareTest, ACountedCallReachesTheWindowAndTakesVideoShareAway) {
    InCamera([&](CZuCameraApp& app) {
        CVideoShare& share = app.VideoShare().m_VideoShare;
        ASSERT_EQ(share.Register(&app), 1);
        ASSERT_EQ(share.Refresh(), 1);
        Set(kPhoneInfo, u"TotalCallCount", 1);
        ce::MSG msg{};
        ASSERT_TRUE(ce::PeekMessage(&msg, app.MainWindow().m_hWnd, WM_VIDEO_SHARE_STATUS, WM_VIDEO_SHARE_STATUS,
                                    ce::PM_REMOVE));
        app.MainWindow().OnWindowMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        EXPECT_EQ(share.IsEnabled(), 0);
        Set(kPhoneInfo, u"TotalCallCount", 0);
        ASSERT_TRUE(ce::PeekMessage(&msg, app.MainWindow().m_hWnd, WM_VIDEO_SHARE_STATUS, WM_VIDEO_SHARE_STATUS,
                                    ce::PM_REMOVE));
        app.MainWindow().OnWindowMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        EXPECT_EQ(share.IsEnabled(), 1) << "the call ended";
    });
}

TEST_F(VideoShareTest, AMissingKeyKeepsItOffAndReadingMakesNoKey) {
    struct Case {
        const char16_t* key;
        const char* line;
    };
    const Case cases[] = {
        {kVsData, "[Dir-IR] : Register video share status key failed"},
        {kPhoneInfo, "[Dir-IR] : Register call count status key failed"},
        {kVideoShare, "[Dir-IR] : Register 3G Service key failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Values(1, 1, 0, 1);
        ASSERT_EQ(ce::RegDeleteKey(ce::HKEY_LOCAL_MACHINE, c.key), ce::ERROR_SUCCESS);
        InCamera([&](CZuCameraApp& app) {
            CVideoShare& share = app.VideoShare().m_VideoShare;
            EXPECT_EQ(share.Register(&app), 0);
            EXPECT_FALSE(share.m_hReadyNotify || share.m_hOnOffNotify || share.m_hCallCountNotify || share.m_h3GNotify);
            EXPECT_EQ(share.Refresh(), 0);
            share.IsServiceOn();
            share.IsServiceReady();
            share.IsCallActive();
            share.Is3G();
        });
        EXPECT_TRUE(Logged(c.line));
        EXPECT_FALSE(KeyExists(c.key)) << "a read made the key";
    }
}

TEST_F(VideoShareTest, TheKindsIconsFollowTheFlagsWhileTheCameraIsInFront) {
    struct Case {
        const char* what;
        ce::DWORD kind;
        bool inFront;
        ce::DWORD is3G;
        ce::BOOL callActive;
        int image;  // of 7005; 0 unchanged
        int liveShown;
    };
    const Case cases[] = {
        {"enabled, button allowed", CAPTYPE_VIDEO_SHARE, true, 1, 1, 1554, 1},
        {"enabled, button not allowed", CAPTYPE_VIDEO_SHARE, true, 1, 0, 1554, 0},
        {"not enabled", CAPTYPE_VIDEO_SHARE, true, 0, 1, 1555, 0},
        {"another kind", CAPTYPE_VIDEO, true, 1, 1, 0, 0},
        {"behind another window", CAPTYPE_VIDEO_SHARE, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values(1, 1, 0, c.is3G);
        InCamera([&](CZuCameraApp& app) {
            CZuOSDManager& osd = app.OsdScreen().m_OsdMainMgr;
            CVideoShare& share = app.VideoShare().m_VideoShare;
            ASSERT_EQ(share.Register(&app), 1);
            share.Refresh();
            app.Settings().EditProfile(0).dwKind = c.kind;
            if (!c.inFront) {
                const ce::HWND other = ce::CreateWindowEx(0, u"VideoShareTestMain", u"Other", ce::WS_VISIBLE, 0, 0, 10,
                                                          10, nullptr, nullptr, nullptr, nullptr);
                ce::SetForegroundWindow(other);
            }
            const int before = osd.SendCommand(7005, kOsdCmdGetImage, 0, 0);
            osd.SendCommand(7141, kOsdCmdShow, 1, 0);
            share.SetCallActive(c.callActive);
            share.UpdateOsd();
            EXPECT_EQ(osd.SendCommand(7005, kOsdCmdGetImage, 0, 0), c.image ? c.image : before);
            EXPECT_EQ(osd.SendCommand(7141, kOsdCmdIsShown, 0, 0), c.liveShown);
        });
    }
}

TEST_F(VideoShareTest, LiveShareStartsTheVideoShareProgramOnlyWhileOffered) {
    phone::RegisterStandIn(device(), phone::kVideoSharePath);
    for (const ce::DWORD is3G : {1u, 0u}) {
        SCOPED_TRACE(is3G);
        Values(1, 1, 0, is3G);
        InCamera([&](CZuCameraApp& app) {
            CVideoShare& share = app.VideoShare().m_VideoShare;
            ASSERT_EQ(share.Register(&app), 1);
            share.Refresh();
            app.Commands().OnLiveShareCommand(0, 0);
            ce::Sleep(100);  // the started program runs
        });
    }
    const std::vector<phone::StandInStart> starts = phone::StandInStarts(device());
    ASSERT_EQ(starts.size(), 1u) << "started only while offered";
    EXPECT_EQ(starts[0].path, phone::kVideoSharePath);
    EXPECT_EQ(starts[0].commandLine, u"VSE_SHARE_LIVE");
}

}  // namespace
}  // namespace camera::test
