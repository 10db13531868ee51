// The power manager of one phone (Device::power()): suspend and resume, power status and
// requirements as the host or a test injects them, and the records tests read.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/msgqueue_service.h"
#include "platform/power.h"

namespace ce {

class Power {
public:
    struct Requirement {
        std::u16string device;
        CEDEVICE_POWER_STATE state;
        ULONG deviceFlags;
    };

    Power();
    ~Power();
    Power(const Power&) = delete;
    Power& operator=(const Power&) = delete;

    // --- injected by the host or a test ---
    // False, and nothing sent, when the phone is suspended already / not suspended.
    bool Suspend();
    bool Resume();
    bool Suspended() const;
    // Sends one notification as given.
    void Broadcast(DWORD message, DWORD flags, std::u16string_view stateName);
    // A fresh phone runs on a high battery at 90 %, without external power.
    void SetPowerStatus(const SYSTEM_POWER_STATUS_EX2& status);
    void SetExternalPower(bool online);
    SYSTEM_POWER_STATUS_EX2 PowerStatus() const;
    void FailStatusQueries(bool fail);
    // SetPowerRequirement fails with this error from now on (0: it succeeds again).
    void RefuseRequirements(DWORD error);

    // --- records ---
    std::vector<Requirement> Requirements() const;
    // The strongest state (lowest D) required of the device now; nullopt for none.
    std::optional<CEDEVICE_POWER_STATE> RequiredState(std::u16string_view device) const;
    DWORD IdleTimerResets() const;
    // The tick count of the last reset; 0 before the first.
    DWORD LastIdleTimerReset() const;
    // Notifications that a full or broken queue missed.
    DWORD MissedNotifications() const;
    std::size_t NotificationRequests() const;

    // --- the calls above, with their results ---
    HANDLE Request(HANDLE queue, DWORD flags);
    DWORD Stop(HANDLE notifications);
    DWORD Status(SYSTEM_POWER_STATUS_EX2* status, DWORD length);
    HANDLE Require(void* device, CEDEVICE_POWER_STATE state, ULONG deviceFlags, void* systemState);
    DWORD Release(HANDLE requirement);
    void ResetIdleTimer();

    // --- internal ---
    // A request or requirement whose handle was closed.
    void Forget(const void* token);
    detail::MsgQueueNames& queueNames() { return queueNames_; }

private:
    struct Notify;
    struct Held;
    void SendStatusChange();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Notify>> notifications_;
    std::vector<std::shared_ptr<Held>> requirements_;
    SYSTEM_POWER_STATUS_EX2 status_;
    bool failStatus_ = false;
    DWORD refuse_ = 0;
    bool suspended_ = false;
    DWORD idleResets_ = 0;
    DWORD lastIdleReset_ = 0;
    DWORD missed_ = 0;
    detail::MsgQueueNames queueNames_;
};

}  // namespace ce
