// The camera driver's auto focus: a start (property 15 = 1, or a touch cell ending in 0xFF) reports its result after a while on
// the phone's clock by setting one of the named events "EVT_AF_LOCK" (focused) or "EVT_AF_FAILED",
// as the phone's driver does; a stop or reset (15 = 0 or 2), the end of the run or a new start
// first takes back a result not yet reported. Without a program that made the events the result
// reaches nobody.
#pragma once

#include <atomic>

#include "device/camera_driver/driver_thread.h"

#include "platform/types.h"

namespace phone {

// What a test has the focus report, and when.
struct FocusPlan {
    enum class Result { Focused, Failed, Withheld };
    Result result = Result::Focused;
    ce::DWORD delayMs = 300;  // from the start to the report
};

class FocusRun {
public:
    explicit FocusRun(FocusPlan plan) : plan_(plan) {}
    ~FocusRun() { Stop(); }
    FocusRun(const FocusRun&) = delete;
    FocusRun& operator=(const FocusRun&) = delete;

    // Starts the driver's thread; false when the phone gives none.
    bool Start() { return thread_.Start(&FocusRun::Thread, this); }
    // A report not yet made is not made; one in progress is waited for.
    void Stop() { thread_.Stop(); }
    // Whether the report was made.
    bool reported() const { return reported_; }

private:
    static ce::DWORD Thread(void* self);

    FocusPlan plan_;
    std::atomic<bool> reported_{false};
    DriverThread thread_;
};

}  // namespace phone
