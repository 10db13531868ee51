// The driver's burst run (a still run with the display flag): frames of the crop's size, one a
// period on the driver's own thread and the phone's clock, until Camera_End; a test stops the
// sensor after some frames, withholds some or pads their length. The last frame stays valid
// after the run, until the next one.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "device/camera_driver/burst_run.h"
#include "device/camera_driver/camera_driver.h"
#include "device/exports/camera_driver_api.h"
#include "platform/kernel.h"
#include "tests/device/driver_run_fixture.h"

namespace {

using phone::BurstPlan;
using phone::CameraDriver;

struct BurstCall {
    ce::BYTE* frame;
    ce::DWORD length;
    ce::DWORD tick;
    ce::DWORD thread;
};
std::mutex g_mutex;
std::vector<BurstCall> g_burstCalls;

void OnBurst(ce::BYTE* frame, ce::DWORD length) {
    const std::lock_guard lock(g_mutex);
    g_burstCalls.push_back({frame, length, ce::GetTickCount(), ce::GetCurrentThreadId()});
}

class CameraBurstTest : public DriverRunTest {};

BurstPlan Plan(ce::DWORD periodMs, ce::DWORD frameLimit, std::set<ce::DWORD> withheld, ce::DWORD padBytes) {
    BurstPlan plan;
    plan.periodMs = periodMs;
    plan.frameLimit = frameLimit;
    plan.withheld = std::move(withheld);
    plan.padBytes = padBytes;
    return plan;
}

TEST_F(CameraBurstTest, FramesComeOneAPeriodAsThePlanSays) {
    struct Case {
        const char* name;
        BurstPlan plan;
        ce::DWORD runMs;
        std::vector<ce::DWORD> periods;  // the periods (from 1) whose end brings a frame
        ce::DWORD padBytes;
    };
    const Case cases[] = {
        {"every 100 ms", Plan(100, 0, {}, 0), 550, {1, 2, 3, 4, 5}, 0},
        {"the preview's rate", Plan(0, 0, {}, 0), 340, {1, 2, 3, 4, 5}, 0},
        {"the sensor stops after three", Plan(100, 3, {}, 0), 1000, {1, 2, 3}, 0},
        {"two withheld", Plan(100, 0, {1, 2}, 0), 550, {1, 4, 5}, 0},
        {"padded", Plan(100, 2, {}, 1000), 550, {1, 2}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard lock(g_mutex);
            g_burstCalls.clear();
        }
        CameraDriver& driver = CameraDriver::Of(device());
        driver.SetBurstPlan(c.plan);
        CameraStartParam start = StillStart(nullptr, 640, 480);
        start.byDisplay = 1;
        start.pfnCallback = ToCameraCallback(&OnBurst);
        const ce::DWORD begun = ce::GetTickCount();
        const ce::DWORD previewed = driver.previewFrames();
        ASSERT_TRUE(begin(&start));
        ce::Sleep(c.runMs);
        ASSERT_TRUE(end());
        EXPECT_GT(driver.previewFrames(), previewed) << "the screen shows the scene meanwhile";
        const ce::DWORD period = c.plan.periodMs ? c.plan.periodMs : 1000 / CameraDriver::kPreviewFrameRate;
        const std::lock_guard lock(g_mutex);
        ASSERT_EQ(g_burstCalls.size(), c.periods.size());
        for (std::size_t i = 0; i < c.periods.size(); ++i) {
            EXPECT_EQ(g_burstCalls[i].tick - begun, c.periods[i] * period) << i;
            EXPECT_EQ(g_burstCalls[i].length, 640u * 240 * 3 + c.padBytes);
            EXPECT_NE(g_burstCalls[i].thread, ce::GetCurrentThreadId());
        }
        // The last frame is readable after the run's end (ASan would say otherwise).
        const BurstCall last = g_burstCalls.back();
        volatile ce::BYTE sum = 0;
        for (ce::DWORD b = 0; b < last.length; b += 4096) sum = static_cast<ce::BYTE>(sum + last.frame[b]);
        (void)sum;
    }
}

}  // namespace
