#include "device/camera_driver/focus_run.h"

#include "platform/kernel.h"

namespace phone {

ce::DWORD FocusRun::Thread(void* self) {
    auto* run = static_cast<FocusRun*>(self);
    if (run->plan_.result == FocusPlan::Result::Withheld) return 0;
    if (run->thread_.StopAsked(run->plan_.delayMs)) return 0;
    const ce::WCHAR* name = run->plan_.result == FocusPlan::Result::Focused ? u"EVT_AF_LOCK" : u"EVT_AF_FAILED";
    const ce::HANDLE event = ce::OpenEvent(ce::EVENT_MODIFY_STATE, ce::FALSE, name);
    if (!event) return 0;
    ce::SetEvent(event);
    ce::CloseHandle(event);
    run->reported_ = true;
    return 0;
}

}  // namespace phone
