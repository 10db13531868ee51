#include "device/camera_driver/focus_run.h"

#include "platform/kernel.h"

namespace phone {

FocusRun::~FocusRun() { Stop(); }

bool FocusRun::Start() {
    stop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    if (!stop_) return false;
    thread_ = ce::CreateThread(nullptr, 0, &FocusRun::Thread, this, 0, nullptr);
    return thread_ != nullptr;
}

void FocusRun::Stop() {
    if (thread_) {
        ce::SetEvent(stop_);
        ce::WaitForSingleObject(thread_, ce::INFINITE);
        ce::CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (stop_) ce::CloseHandle(stop_);
    stop_ = nullptr;
}

ce::DWORD FocusRun::Thread(void* self) {
    auto* run = static_cast<FocusRun*>(self);
    if (run->plan_.result == FocusPlan::Result::Withheld) return 0;
    if (ce::WaitForSingleObject(run->stop_, run->plan_.delayMs) != ce::WAIT_TIMEOUT) return 0;
    const ce::WCHAR* name = run->plan_.result == FocusPlan::Result::Focused ? u"EVT_AF_LOCK" : u"EVT_AF_FAILED";
    const ce::HANDLE event = ce::OpenEvent(ce::EVENT_MODIFY_STATE, ce::FALSE, name);
    if (!event) return 0;
    ce::SetEvent(event);
    ce::CloseHandle(event);
    run->reported_ = true;
    return 0;
}

}  // namespace phone
