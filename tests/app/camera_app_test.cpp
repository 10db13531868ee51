#include <cstdint>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/painting.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

using CameraAppObjectTest = CameraAppTest;

bool AllZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST_F(CameraAppObjectTest, ConstructsWithItsDefaults) {
    RunInCamera([](CZuCameraApp& app) {
        // Nothing has run yet: no mode bit.
        EXPECT_EQ(app.Modes().CurrentMode(), 0u);
        EXPECT_EQ(app.Modes().m_dwStateFlags.load(), 0u);
        EXPECT_EQ(app.Modes().m_dwOptions.load(), OPT_FIRST_ACTIVATION);
        EXPECT_EQ(app.MainWindow().m_nRequestedMode.load(), -1);
        EXPECT_TRUE(AllZero(&app.Settings().m_prefs, sizeof(app.Settings().m_prefs)));
        EXPECT_TRUE(AllZero(app.Settings().m_profiles, sizeof(app.Settings().m_profiles)));
        EXPECT_TRUE(AllZero(&app.CaptureRequest().m_ipcRequest, sizeof(app.CaptureRequest().m_ipcRequest)));
        EXPECT_EQ(app.Settings().m_nProfileCount, 0);
        EXPECT_EQ(app.Settings().Profile(), 0);

        EXPECT_EQ(app.Painting().m_sizeOsdScreen.cx, 480);
        EXPECT_EQ(app.Painting().m_sizeOsdScreen.cy, 800);
        EXPECT_EQ(app.Painting().m_rcOsdScreen, CamRect(0, 0, 480, 800));
        EXPECT_EQ(app.Settings().m_dwOsdAlphaLevel, 10u);
        EXPECT_EQ(app.Settings().m_dwOsdAlpha4AS, 0u);
        EXPECT_EQ(app.Settings().m_dwOsdAlpha4PV, 0x646464u);
        EXPECT_EQ(app.StillRoad().m_bCaptureReady, 1u);
        EXPECT_EQ(app.Settings().m_bShowPromptWord, 1u);
        EXPECT_EQ(app.Settings().m_crZoomBar, 0xFFFFFFu);
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 1);
        EXPECT_EQ(app.Commands().m_bShowOsdOnMenuClose, 1u);

        // A sample of the words, handles and strings that start at 0 or empty.
        EXPECT_EQ(app.Settings().m_nCmdLineSavedProfile, 0);
        EXPECT_EQ(app.Settings().m_dwSensorType, 0u);
        EXPECT_EQ(app.MainWindow().m_hWnd, nullptr);
        EXPECT_EQ(app.DriverConnection().m_hCameraDll, nullptr);
        EXPECT_EQ(app.DriverConnection().m_pfnCameraInit, nullptr);
        EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
        EXPECT_EQ(app.MainWindow().m_sizePreview.cx, 0);
        EXPECT_TRUE(app.Settings().m_strTitle.IsEmpty());
        EXPECT_TRUE(app.Storage().m_strLastCapture.IsEmpty());
        EXPECT_TRUE(app.CaptureRequest().m_ipcSaved.strTitle.IsEmpty());
        EXPECT_EQ(app.Estimates().m_arrRecLimits.Count(), 0);
    });
}

// The profile index is bits 13..20 of word A read as a signed byte; its neighbours stay.
TEST_F(CameraAppObjectTest, ProfileIsASignedByteOfWordA) {
    RunInCamera([](CZuCameraApp& app) {
        app.Settings().m_prefs.dwWordA = 0xFFu << 13;
        EXPECT_EQ(app.Settings().Profile(), -1);
        app.Settings().m_prefs.dwWordA = 0xFFFFFFFFu;
        app.Settings().SetProfile(3);
        EXPECT_EQ(app.Settings().Profile(), 3);
        EXPECT_EQ(app.Settings().m_prefs.dwWordA, ~(0xFCu << 13));
    });
}

// Two camera processes at once: the second constructs its own object and the first one's stays
// as it was; the test's own thread, in no camera process, has none.
TEST_F(CameraAppObjectTest, EachProcessConstructsItsOwnObject) {
    const ce::HANDLE changed = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    const ce::HANDLE secondDone = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    const CZuCameraApp* firstObject = nullptr;
    const CZuCameraApp* secondObject = nullptr;
    const ce::HANDLE first = Start([&](CZuCameraApp& app) {
        firstObject = &app;
        app.MainWindow().m_nRequestedMode = 7;
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        ce::SetEvent(changed);
        ce::WaitForSingleObject(secondDone, ce::INFINITE);
        EXPECT_EQ(&CZuCameraApp::Get(), &app);
        EXPECT_EQ(app.MainWindow().m_nRequestedMode.load(), 7);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
    });
    ASSERT_EQ(ce::WaitForSingleObject(changed, ce::INFINITE), ce::WAIT_OBJECT_0);
    RunInCamera([&](CZuCameraApp& app) {
        secondObject = &app;
        EXPECT_EQ(app.MainWindow().m_nRequestedMode.load(), -1);
        EXPECT_EQ(app.Modes().CurrentMode(), 0u);
        app.MainWindow().m_nRequestedMode = 3;
    });
    ce::SetEvent(secondDone);
    Finish(first);
    EXPECT_NE(firstObject, secondObject);
    EXPECT_EQ(ce::FindProcessGlobal<CZuCameraApp>(), nullptr);
    ce::CloseHandle(changed);
    ce::CloseHandle(secondDone);
}

}  // namespace
}  // namespace camera::test
