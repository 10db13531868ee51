// One thread of the camera driver's that a stop event ends: the run's body waits on it between
// its steps, and Stop sets it and waits for the body to return.
#pragma once

#include "platform/kernel.h"
#include "platform/types.h"

namespace phone {

class DriverThread {
public:
    DriverThread() = default;
    ~DriverThread() { Stop(); }
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;

    // false when the phone gives no thread.
    bool Start(ce::LPTHREAD_START_ROUTINE body, void* arg) {
        stop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        if (!stop_) return false;
        thread_ = ce::CreateThread(nullptr, 0, body, arg, 0, nullptr);
        return thread_ != nullptr;
    }
    // For the body: waits `ms` on the phone's clock; true when asked to stop meanwhile.
    bool StopAsked(ce::DWORD ms) const { return ce::WaitForSingleObject(stop_, ms) != ce::WAIT_TIMEOUT; }
    void Stop() {
        if (thread_) {
            ce::SetEvent(stop_);
            ce::WaitForSingleObject(thread_, ce::INFINITE);
            ce::CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (stop_) ce::CloseHandle(stop_);
        stop_ = nullptr;
    }

private:
    ce::HANDLE thread_ = nullptr;
    ce::HANDLE stop_ = nullptr;
};

}  // namespace phone
