// A burst run of the camera driver (a still run with the display flag, as the sport and burst
// kinds start it): frames of the crop rectangle's size, line-packed 4:2:0 as the still run's,
// delivered one a period on the driver's own thread through the run's burst callback (frame,
// length), each of the scene at its own moment, until Camera_End. The next frame is drawn into
// the same memory; the last one stays valid after the run ends, until the run is destroyed (the
// next Camera_Begin or Camera_Deinit).
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "device/camera_driver/driver_records.h"
#include "device/camera_driver/driver_thread.h"
#include "device/camera_driver/scene_source.h"
#include "device/camera_driver/still_run.h"
#include "platform/types.h"

namespace phone {

// How a test has the driver deliver a burst run's frames, on the phone's clock.
struct BurstPlan {
    ce::DWORD periodMs = 0;            // between frames; 0 takes the preview's frame rate
    ce::DWORD frameLimit = 0;          // frames after which the sensor stops (0: no end)
    std::set<ce::DWORD> withheld;      // frame numbers (from 0) whose period passes without a call
    ce::DWORD padBytes = 0;            // each frame's length says this much more than the frame
};

class BurstRun {
public:
    BurstRun(std::shared_ptr<const SceneSource> scene, CameraBurstCallback callback, FrameSize size, BurstPlan plan);
    ~BurstRun();
    BurstRun(const BurstRun&) = delete;
    BurstRun& operator=(const BurstRun&) = delete;

    // Starts the driver's thread; false when the phone gives none.
    bool Start();
    // Ends the thread: a call in progress is waited for, no call comes after.
    void Stop();

    // Frames delivered so far.
    ce::DWORD calls() const { return calls_; }

private:
    static ce::DWORD Thread(void* self);
    void Deliver();

    std::shared_ptr<const SceneSource> scene_;
    CameraBurstCallback callback_;
    FrameSize size_;
    BurstPlan plan_;
    std::vector<ce::BYTE> frame_;
    std::vector<ce::WORD> scenePixels_;
    std::atomic<ce::DWORD> calls_{0};
    // Last, so that it ends before what its body uses goes.
    DriverThread thread_;
};

}  // namespace phone
