/*
 * Holds one phone's power state behind one mutex and turns changes of it into records written to
 * message queues. The free functions at the end go to the current device's Power, whose members do
 * the work. A request or requirement exists twice, as a list entry here and as a kernel handle,
 * and closing the handle runs Forget, which drops the list entry. The mutex is not recursive and
 * Forget takes it, so it is released before handles are made or closed and before Broadcast is
 * called.
 */
#include "platform/power.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"
#include "platform/kernel/msgqueue_service.h"
#include "platform/power/power_service.h"
#include "platform/text.h"

namespace ce {

// A notification request; its handle is the request's.
struct Power::Notify : KernelObject {
    std::shared_ptr<detail::MsgQueueCore> queue;
    DWORD flags = 0;

    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }
    // Stop ends a request by closing its handle, so a plain CloseHandle by the program gives up
    // the queue's writer in the same way.
    bool OnHandleClosed() override {
        Device::Current().power().Forget(this);
        return true;
    }
};

// A power requirement held through its handle.
struct Power::Held : KernelObject {
    Requirement requirement;

    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }
    bool OnHandleClosed() override {
        Device::Current().power().Forget(this);
        return true;
    }
};

namespace {

// What a new Power starts with. The temperature is in tenths, so 250 is 25.0 degrees; fields not
// set here are zero from the empty initialiser.
SYSTEM_POWER_STATUS_EX2 FreshStatus() {
    SYSTEM_POWER_STATUS_EX2 status{};
    status.ACLineStatus = AC_LINE_OFFLINE;
    status.BatteryFlag = BATTERY_FLAG_HIGH;
    status.BatteryLifePercent = 90;
    status.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    status.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    status.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    status.BatteryVoltage = 3900;
    status.BatteryCurrent = -150;
    status.BatteryAverageCurrent = -150;
    status.BatteryTemperature = 250;
    status.BatteryChemistry = BATTERY_CHEMISTRY_LION;
    return status;
}

// Low byte first whatever the host's order: 0x00000102 becomes 02 01 00 00.
void PutU32(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Builds the bytes of a POWER_BROADCAST_POWER_INFO in its field order, so a change to that struct
// must be made here too.
std::vector<BYTE> PowerInfo(const SYSTEM_POWER_STATUS_EX2& status) {
    std::vector<BYTE> info;
    PutU32(info, 0);
    PutU32(info, status.BatteryLifeTime);
    PutU32(info, status.BatteryFullLifeTime);
    PutU32(info, status.BackupBatteryLifeTime);
    PutU32(info, status.BackupBatteryFullLifeTime);
    info.push_back(status.ACLineStatus);
    info.push_back(status.BatteryFlag);
    info.push_back(status.BatteryLifePercent);
    info.push_back(status.BackupBatteryFlag);
    info.push_back(status.BackupBatteryLifePercent);
    // Five DWORDs and five bytes make 25; the zeros bring it to the struct's 28, tail padding
    // included, so a reader can copy the whole struct.
    info.resize(sizeof(POWER_BROADCAST_POWER_INFO), 0);
    return info;
}

// Null when the object behind the handle is of another type, which is how Stop and Release turn
// away foreign handles. The kernel lock ends with the call; the returned pointer keeps the object
// alive after it.
template <class T>
std::shared_ptr<T> TokenOf(HANDLE handle) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    return std::dynamic_pointer_cast<T>(kernel.Resolve(lock, handle));
}

HANDLE AddToken(std::shared_ptr<KernelObject> token) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    return kernel.AddHandle(lock, std::move(token));
}

}  // namespace

Power::Power() : status_(FreshStatus()) {}

Power::~Power() = default;

// The test and the change share one lock, so of two callers at once only one sends the transition.
bool Power::Suspend() {
    {
        std::lock_guard lock(mutex_);
        if (suspended_) return false;
        suspended_ = true;
    }
    Broadcast(PBT_TRANSITION, POWER_STATE_SUSPEND, u"suspend");
    return true;
}

bool Power::Resume() {
    {
        std::lock_guard lock(mutex_);
        if (!suspended_) return false;
        suspended_ = false;
    }
    Broadcast(PBT_RESUME, 0, u"");
    Broadcast(PBT_TRANSITION, POWER_STATE_ON, u"on");
    return true;
}

bool Power::Suspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

// Picks the targets and copies the status under the mutex, then writes to the queues without it.
// The shared pointers keep a request and its queue alive if its handle is closed in between, so
// such a request may still get this record.
void Power::Broadcast(DWORD message, DWORD flags, std::u16string_view stateName) {
    std::vector<std::shared_ptr<Notify>> targets;
    std::vector<BYTE> payload;
    {
        std::lock_guard lock(mutex_);
        for (const auto& notify : notifications_) {
            // Flags are a mask of message kinds: a request with 0x5 gets PBT_TRANSITION (1) and
            // PBT_POWERSTATUSCHANGE (4), but not PBT_RESUME (2).
            if (notify->flags & message) targets.push_back(notify);
        }
        if (message == PBT_POWERINFOCHANGE) payload = PowerInfo(status_);
    }
    // The name goes out as UTF-16, low byte first, with a two-byte terminator: u"on" gives 6F 00
    // 6E 00 00 00, so Length is 6 and the record 18 bytes. An empty name adds no terminator and
    // leaves Length 0.
    if (message != PBT_POWERINFOCHANGE && !stateName.empty()) {
        for (char16_t ch : stateName) {
            payload.push_back(static_cast<BYTE>(ch));
            payload.push_back(static_cast<BYTE>(ch >> 8));
        }
        payload.push_back(0);
        payload.push_back(0);
    }
    std::vector<BYTE> record;
    PutU32(record, message);
    PutU32(record, flags);
    PutU32(record, static_cast<DWORD>(payload.size()));
    record.insert(record.end(), payload.begin(), payload.end());

    // Counted locally because the mutex is not held during the writes, then added in one step.
    DWORD missed = 0;
    for (const auto& notify : targets) {
        if (!detail::WritePlatformMessage(notify->queue, record, 0)) ++missed;
    }
    std::lock_guard lock(mutex_);
    missed_ += missed;
}

void Power::SetPowerStatus(const SYSTEM_POWER_STATUS_EX2& status) {
    {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    SendStatusChange();
}

void Power::SetExternalPower(bool online) {
    {
        std::lock_guard lock(mutex_);
        // Only the line status and the charging bit change: a flag of HIGH (0x01) becomes 0x09
        // with power and 0x01 again without. Charge level and current stay as they were set.
        status_.ACLineStatus = online ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
        if (online) {
            status_.BatteryFlag |= BATTERY_FLAG_CHARGING;
        } else {
            status_.BatteryFlag &= static_cast<BYTE>(~BATTERY_FLAG_CHARGING);
        }
    }
    SendStatusChange();
}

void Power::SendStatusChange() {
    Broadcast(PBT_POWERSTATUSCHANGE, 0, u"");
    Broadcast(PBT_POWERINFOCHANGE, 0, u"");
}

SYSTEM_POWER_STATUS_EX2 Power::PowerStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Power::FailStatusQueries(bool fail) {
    std::lock_guard lock(mutex_);
    failStatus_ = fail;
}

void Power::RefuseRequirements(DWORD error) {
    std::lock_guard lock(mutex_);
    refuse_ = error;
}

std::vector<Power::Requirement> Power::Requirements() const {
    std::lock_guard lock(mutex_);
    std::vector<Requirement> out;
    for (const auto& held : requirements_) out.push_back(held->requirement);
    return out;
}

// States compare as numbers and a lower one is stronger, so requirements of D2 and D0 on one
// device give D0. Device names match without regard to case.
std::optional<CEDEVICE_POWER_STATE> Power::RequiredState(std::u16string_view device) const {
    std::lock_guard lock(mutex_);
    std::optional<CEDEVICE_POWER_STATE> strongest;
    for (const auto& held : requirements_) {
        if (!EqualNoCase(held->requirement.device, device)) continue;
        if (!strongest || held->requirement.state < *strongest) strongest = held->requirement.state;
    }
    return strongest;
}

DWORD Power::IdleTimerResets() const {
    std::lock_guard lock(mutex_);
    return idleResets_;
}

DWORD Power::LastIdleTimerReset() const {
    std::lock_guard lock(mutex_);
    return lastIdleReset_;
}

DWORD Power::MissedNotifications() const {
    std::lock_guard lock(mutex_);
    return missed_;
}

std::size_t Power::NotificationRequests() const {
    std::lock_guard lock(mutex_);
    return notifications_.size();
}

HANDLE Power::Request(HANDLE queue, DWORD flags) {
    if (flags == 0) return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    auto core = detail::QueueOfHandle(queue);
    if (!core) return nullptr;
    auto notify = std::make_shared<Notify>();
    notify->queue = core;
    notify->flags = flags;
    // The queue counts its new writer before the request is listed, so Broadcast can't find a
    // request whose queue lacks it. Forget takes this writer off again.
    detail::AddPlatformWriter(core);
    {
        std::lock_guard lock(mutex_);
        notifications_.push_back(notify);
    }
    return AddToken(notify);
}

DWORD Power::Stop(HANDLE handle) {
    // The type is checked before closing, so a handle of another kind is refused and stays open.
    if (!TokenOf<Notify>(handle)) return ERROR_INVALID_HANDLE;
    CloseHandle(handle);
    return ERROR_SUCCESS;
}

DWORD Power::Status(SYSTEM_POWER_STATUS_EX2* status, DWORD length) {
    std::lock_guard lock(mutex_);
    // Comes before the argument checks, so a query told to fail does so with this error even for a
    // null record.
    if (failStatus_) return detail::Fail(ERROR_NOT_SUPPORTED, 0);
    if (!status || length == 0) return detail::Fail(ERROR_INVALID_PARAMETER, 0);
    // A short length gets the leading fields only: 24 bytes end just before BatteryVoltage, while
    // a length of 100 is cut to 56.
    const DWORD count = std::min<DWORD>(length, sizeof(SYSTEM_POWER_STATUS_EX2));
    std::copy_n(reinterpret_cast<const BYTE*>(&status_), count, reinterpret_cast<BYTE*>(status));
    return count;
}

HANDLE Power::Require(void* device, CEDEVICE_POWER_STATE state, ULONG deviceFlags, void* systemState) {
    {
        std::lock_guard lock(mutex_);
        // The injected error wins over the argument checks below, so it is returned for bad
        // arguments too.
        if (refuse_ != 0) return detail::Fail(refuse_, nullptr);
    }
    const auto* name = static_cast<const WCHAR*>(device);
    // The range check drops PwrDeviceUnspecified (-1) and PwrDeviceMaximum (5), leaving D0 to D4
    // in the list.
    if (!name || !name[0] || !(deviceFlags & POWER_NAME) || systemState || state < D0 || state > D4) {
        return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
    auto held = std::make_shared<Held>();
    // The name is copied into the requirement, so the caller's buffer may go after the call.
    held->requirement = Requirement{name, state, deviceFlags};
    {
        std::lock_guard lock(mutex_);
        requirements_.push_back(held);
    }
    return AddToken(held);
}

DWORD Power::Release(HANDLE handle) {
    if (!TokenOf<Held>(handle)) return ERROR_INVALID_PARAMETER;
    CloseHandle(handle);
    return ERROR_SUCCESS;
}

void Power::ResetIdleTimer() {
    const DWORD now = GetTickCount();
    std::lock_guard lock(mutex_);
    ++idleResets_;
    lastIdleReset_ = now;
}

// Serves both kinds of token by comparing addresses. A token sits in at most one of the lists, and
// one found in neither changes nothing.
void Power::Forget(const void* token) {
    std::shared_ptr<Notify> stopped;
    {
        std::lock_guard lock(mutex_);
        auto notify = std::find_if(notifications_.begin(), notifications_.end(),
                                   [token](const auto& entry) { return entry.get() == token; });
        if (notify != notifications_.end()) {
            // Moved out so that the queue pointer outlives the list entry and can be used once the
            // mutex is released.
            stopped = std::move(*notify);
            notifications_.erase(notify);
        }
        std::erase_if(requirements_, [token](const auto& entry) { return entry.get() == token; });
    }
    if (stopped) detail::RemovePlatformWriter(stopped->queue);
}

// --- the calls ---

HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) { return Device::Current().power().Request(queue, flags); }

DWORD StopPowerNotifications(HANDLE notifications) { return Device::Current().power().Stop(notifications); }

DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL) {
    return Device::Current().power().Status(status, length);
}

HANDLE SetPowerRequirement(void* device, CEDEVICE_POWER_STATE state, ULONG deviceFlags, void* systemState, ULONG) {
    return Device::Current().power().Require(device, state, deviceFlags, systemState);
}

DWORD ReleasePowerRequirement(HANDLE requirement) { return Device::Current().power().Release(requirement); }

void SystemIdleTimerReset() { Device::Current().power().ResetIdleTimer(); }

}  // namespace ce
