#include <cstdint>

#include <gtest/gtest.h>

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
        EXPECT_EQ(app.CurrentMode(), 0u);
        EXPECT_EQ(app.m_dwStateFlags.load(), 0u);
        EXPECT_EQ(app.m_dwOptions.load(), OPT_FIRST_ACTIVATION);
        EXPECT_EQ(app.m_nRequestedMode.load(), -1);
        EXPECT_TRUE(AllZero(&app.m_prefs, sizeof(app.m_prefs)));
        EXPECT_TRUE(AllZero(app.m_profiles, sizeof(app.m_profiles)));
        EXPECT_TRUE(AllZero(app.m_ipcRequest, sizeof(app.m_ipcRequest)));
        EXPECT_EQ(app.m_nProfileCount, 0);
        EXPECT_EQ(app.Profile(), 0);

        EXPECT_EQ(app.m_sizeOsdScreen.cx, 480);
        EXPECT_EQ(app.m_sizeOsdScreen.cy, 800);
        EXPECT_EQ(app.m_rcOsdScreen, CamRect(0, 0, 480, 800));
        EXPECT_EQ(app.m_dwOsdAlphaLevel, 10u);
        EXPECT_EQ(app.m_dwOsdAlpha4AS, 0u);
        EXPECT_EQ(app.m_dwOsdAlpha4PV, 0x646464u);
        EXPECT_EQ(app.m_bCaptureReady, 1u);
        EXPECT_EQ(app.m_bShowPromptWord, 1u);
        EXPECT_EQ(app.m_crZoomBar, 0xFFFFFFu);
        EXPECT_EQ(app.m_nDuringUpdateOsd, 1);
        EXPECT_EQ(app.m_bShowOsdOnMenuClose, 1u);

        // A sample of the words, handles and strings that start at 0 or empty.
        EXPECT_EQ(app.m_nCmdLineSavedProfile, 0);
        EXPECT_EQ(app.m_dwSensorType, 0u);
        EXPECT_EQ(app.m_hWnd, nullptr);
        EXPECT_EQ(app.m_hCameraDll, nullptr);
        EXPECT_EQ(app.m_pfnCameraInit, nullptr);
        EXPECT_EQ(app.m_pRecorder, nullptr);
        EXPECT_EQ(app.m_sizePreview.cx, 0);
        EXPECT_TRUE(app.m_strTitle.IsEmpty());
        EXPECT_TRUE(app.m_strLastCapture.IsEmpty());
        EXPECT_TRUE(app.m_ipcSaved.strTitle.IsEmpty());
        EXPECT_EQ(app.m_arrRecLimits.Count(), 0);
    });
}

// The profile index is bits 13..20 of word A read as a signed byte; its neighbours stay.
TEST_F(CameraAppObjectTest, ProfileIsASignedByteOfWordA) {
    RunInCamera([](CZuCameraApp& app) {
        app.m_prefs.dwWordA = 0xFFu << 13;
        EXPECT_EQ(app.Profile(), -1);
        app.m_prefs.dwWordA = 0xFFFFFFFFu;
        app.SetProfile(3);
        EXPECT_EQ(app.Profile(), 3);
        EXPECT_EQ(app.m_prefs.dwWordA, ~(0xFCu << 13));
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
        app.m_nRequestedMode = 7;
        app.m_dwCurrentMode = CAMMODE_PREVIEW;
        ce::SetEvent(changed);
        ce::WaitForSingleObject(secondDone, ce::INFINITE);
        EXPECT_EQ(&CZuCameraApp::Get(), &app);
        EXPECT_EQ(app.m_nRequestedMode.load(), 7);
        EXPECT_EQ(app.CurrentMode(), CAMMODE_PREVIEW);
    });
    ASSERT_EQ(ce::WaitForSingleObject(changed, ce::INFINITE), ce::WAIT_OBJECT_0);
    RunInCamera([&](CZuCameraApp& app) {
        secondObject = &app;
        EXPECT_EQ(app.m_nRequestedMode.load(), -1);
        EXPECT_EQ(app.CurrentMode(), 0u);
        app.m_nRequestedMode = 3;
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
