// The driver's auto focus: a start reports its result by the named event after the plan's
// delay on the phone's clock; a stop, a reset, a new start or the end of the run takes a result
// not yet reported back; a withheld result never comes.
#include <gtest/gtest.h>

#include "device/camera_driver/camera_driver.h"
#include "device/exports/camera_driver_api.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "tests/device/driver_run_fixture.h"

namespace {

using phone::CameraDriver;
using phone::FocusPlan;

class CameraFocusTest : public DriverRunTest {
public:
    void SetUp() override {
        DriverRunTest::SetUp();
        lock_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EVT_AF_LOCK");
        failed_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EVT_AF_FAILED");
    }
    void TearDown() override {
        ce::CloseHandle(lock_);
        ce::CloseHandle(failed_);
        DriverRunTest::TearDown();
    }
    CameraDriver& driver() { return CameraDriver::Of(device()); }
    bool Focus(ce::DWORD value) { return setProperty(CAMERA_PROPERTY_FOCUS, &value) != 0; }
    // 0 locked, 1 failed, -1 nothing within ms.
    int ResultWithin(ce::DWORD ms) {
        const ce::HANDLE events[] = {lock_, failed_};
        const ce::DWORD woke = ce::WaitForMultipleObjects(2, events, ce::FALSE, ms);
        return woke == ce::WAIT_TIMEOUT ? -1 : static_cast<int>(woke - ce::WAIT_OBJECT_0);
    }
    ce::HANDLE lock_ = nullptr;
    ce::HANDLE failed_ = nullptr;
};

TEST_F(CameraFocusTest, AStartReportsThePlannedResultAfterItsDelay) {
    struct Case {
        FocusPlan::Result result;
        ce::DWORD delay;
        int reported;
    };
    for (const Case& c : {Case{FocusPlan::Result::Focused, 300, 0}, Case{FocusPlan::Result::Failed, 1500, 1},
                          Case{FocusPlan::Result::Withheld, 0, -1}}) {
        SCOPED_TRACE(c.delay);
        driver().SetFocusPlan({c.result, c.delay});
        const ce::DWORD start = ce::GetTickCount();
        ASSERT_TRUE(Focus(CAMERA_FOCUS_START));
        EXPECT_EQ(ResultWithin(20000), c.reported);
        if (c.reported >= 0) {
            EXPECT_EQ(ce::GetTickCount() - start, c.delay);
        }
        ASSERT_TRUE(Focus(CAMERA_FOCUS_STOP));
    }
    EXPECT_EQ(driver().focusStarts(), 3u);
    EXPECT_EQ(driver().focusReports(), 2u);
}

TEST_F(CameraFocusTest, AResultNotYetReportedIsTakenBack) {
    struct Case {
        const char* name;
        bool (*undo)(CameraFocusTest&);
    };
    const Case cases[] = {
        {"stop", [](CameraFocusTest& t) { return t.Focus(CAMERA_FOCUS_STOP); }},
        {"reset", [](CameraFocusTest& t) { return t.Focus(CAMERA_FOCUS_RESET); }},
        {"the camera closed", [](CameraFocusTest& t) { return t.driver().Deinit() != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver().SetFocusPlan({FocusPlan::Result::Focused, 500});
        ASSERT_TRUE(Focus(CAMERA_FOCUS_START));
        ce::Sleep(200);
        ASSERT_TRUE(c.undo(*this));
        EXPECT_EQ(ResultWithin(5000), -1);
    }
    // A new start counts from itself; the first start's report is not made.
    ce::DWORD error = 0;
    ASSERT_TRUE(init(CAMERA_INDEX_MAIN, &error));
    ASSERT_TRUE(Focus(CAMERA_FOCUS_START));
    ce::Sleep(400);
    const ce::DWORD restart = ce::GetTickCount();
    ASSERT_TRUE(Focus(CAMERA_FOCUS_START));
    EXPECT_EQ(ResultWithin(5000), 0);
    EXPECT_EQ(ce::GetTickCount() - restart, 500u);
    EXPECT_EQ(ResultWithin(5000), -1);
}

}  // namespace
