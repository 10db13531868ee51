// A still run of the camera driver: one photo, delivered on the driver's own thread in two calls
// of the run's still callback, first the review frame at the turned screen size (the screen
// rectangle's height by its width), then the full frame at the crop rectangle's size, both
// line-packed 4:2:0 (a Y plane, then half as many rows of Cr, Cb pairs) of the same moment of
// the scene. The second call comes only after the first has returned, so the program may hold
// the first call as long as it reads the review frame. The second length argument is 0.
//
// Both frames stay valid after the run ends, until the run is destroyed (the next Camera_Begin).
// The driver hands a run's memory on to the next run, as a sensor's fixed frame buffers are
// used again: a photo neither faults in nor clears tens of megabytes first.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "device/camera_driver/driver_records.h"
#include "device/camera_driver/driver_thread.h"
#include "device/camera_driver/scene_source.h"
#include "platform/types.h"

namespace phone {

// How a test has the driver deliver the two calls, on the phone's clock.
struct StillPlan {
    ce::DWORD firstDelayMs = 0;   // from Camera_Begin to the first call
    ce::DWORD secondDelayMs = 0;  // from the first call's return to the second
    bool withholdSecond = false;  // the second call never comes
};

struct FrameSize {
    ce::LONG width = 0;
    ce::LONG height = 0;
    bool operator==(const FrameSize&) const = default;
};

// Bytes of a line-packed 4:2:0 frame: width x (height / 2) x 3.
constexpr ce::DWORD LinePackedBytes(FrameSize size) {
    return static_cast<ce::DWORD>(size.width) * static_cast<ce::DWORD>(size.height / 2) * 3;
}

// RGB565 pixels of the size as a line-packed frame (full-range BT.601, chroma Cr, Cb).
void Rgb565ToLinePacked(const std::vector<ce::WORD>& rgb, FrameSize size, std::vector<ce::BYTE>& frame);
// The whole sensor field of the scene at the tick as a line-packed frame of the size, through
// the RGB565 pixels `rgb`.
void RenderLinePacked(const SceneSource& scene, FrameSize size, ce::DWORD tick, std::vector<ce::WORD>& rgb,
                      std::vector<ce::BYTE>& frame);

// The memory of a run: its two frames and the scene's pixels each is converted from (one each,
// so that neither grows, and clears, what the other shrank).
struct StillMemory {
    std::vector<ce::BYTE> review, full;
    std::vector<ce::WORD> reviewScene, fullScene;
};

class StillRun {
public:
    // The sizes a still start record asks for; a size below 2 x 2 or odd gives nothing.
    static bool SizesOf(const CameraStartParam& param, FrameSize& review, FrameSize& full);

    // The scene is held for the run: a new scene set meanwhile shows from the next run on.
    StillRun(std::shared_ptr<const SceneSource> scene, CameraStillCallback callback, FrameSize review,
             FrameSize full, StillPlan plan, StillMemory memory = {});
    ~StillRun();
    StillRun(const StillRun&) = delete;
    StillRun& operator=(const StillRun&) = delete;

    // Starts the driver's thread; false when the phone gives none.
    bool Start();
    // Ends the thread: a call not yet made is not made; one in progress is waited for.
    void Stop();

    // Stops the run and gives its memory up for the next; the frames are the run's no longer.
    StillMemory TakeMemory();

    // Calls made so far.
    ce::DWORD calls() const { return calls_; }

private:
    static ce::DWORD Thread(void* self);
    void Deliver();
    void Call(std::vector<ce::BYTE>& frame);

    std::shared_ptr<const SceneSource> scene_;
    CameraStillCallback callback_;
    FrameSize reviewSize_, fullSize_;
    StillPlan plan_;
    StillMemory memory_;
    std::atomic<ce::DWORD> calls_{0};
    // Last, so that it ends before what its body uses goes.
    DriverThread thread_;
};

}  // namespace phone
