/*
 * Draws frames and hands them to a callback on a thread of its own. Start launches Thread, which
 * enters Deliver, and Stop, which the destructor also calls, ends it.
 */
#include "device/camera_driver/burst_run.h"

#include <utility>

#include "platform/kernel.h"

namespace phone {

namespace {

constexpr ce::DWORD kDefaultPeriodMs = 1000 / 15;  // the preview's frame rate

}  // namespace

BurstRun::BurstRun(std::shared_ptr<const SceneSource> scene, CameraBurstCallback callback, FrameSize size, BurstPlan plan)
    : scene_(std::move(scene)), callback_(callback), size_(size), plan_(std::move(plan)) {}

BurstRun::~BurstRun() { Stop(); }

bool BurstRun::Start() { return thread_.Start(&BurstRun::Thread, this); }

void BurstRun::Stop() { thread_.Stop(); }

ce::DWORD BurstRun::Thread(void* self) {
    static_cast<BurstRun*>(self)->Deliver();
    return 0;
}

void BurstRun::Deliver() {
    const ce::DWORD period = plan_.periodMs ? plan_.periodMs : kDefaultPeriodMs;
    for (ce::DWORD number = 0; plan_.frameLimit == 0 || number < plan_.frameLimit; ++number) {
        // The wait comes before the frame, so even frame 0 arrives a period after the start.
        if (thread_.StopAsked(period)) return;
        // A withheld number still uses up the limit: with a limit of 5 and numbers 1 and 3
        // withheld, 3 calls are made.
        if (plan_.withheld.count(number)) continue;
        RenderLinePacked(*scene_, size_, ce::GetTickCount(), scenePixels_, frame_);
        frame_.resize(frame_.size() + plan_.padBytes);
        ++calls_;
        callback_(frame_.data(), static_cast<ce::DWORD>(frame_.size()));
    }
}

}  // namespace phone
