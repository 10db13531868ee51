/*
 * Measures time in milliseconds from the clock's construction, read from the host's steady clock
 * or from a stored virtual value, and derives the 32-bit tick count by adding a base to it.
 * Sleeping and moving time go to the kernel core, which keeps the list of waiting threads. The
 * free functions at the end use the clock of the current device.
 */
#include "platform/clock.h"

#include <mutex>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_core.h"

namespace ce {

Clock::Clock(ClockKind kind, detail::KernelCore& core, DWORD bootTick)
    : kind_(kind), core_(core), boot_(std::chrono::steady_clock::now()), tickBase_(bootTick) {}

TimePoint Clock::Now() const {
    if (kind_ == ClockKind::Virtual) return virtualNow_.load();
    const auto elapsed = std::chrono::steady_clock::now() - boot_;
    return static_cast<TimePoint>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) +
           shift_.load();
}

DWORD Clock::GetTickCount() const { return static_cast<DWORD>(tickBase_.load() + Now()); }

TimePoint Clock::DeadlineAfter(DWORD ms) const { return ms == INFINITE ? kNoDeadline : Now() + ms; }

void Clock::Sleep(DWORD ms) { core_.Sleep(ms); }

void Clock::Advance(DWORD ms) { core_.Advance(ms); }

void Clock::SetTick(DWORD tick) {
    // Under the kernel lock so that a virtual jump cannot fall between the two reads.
    std::lock_guard lock(core_.mutex);
    // Unsigned wrap makes a tick below Now() work: for tick 100 at Now() 300 the base becomes 2^32
    // - 200, and adding 300 reads 100 again.
    tickBase_.store(static_cast<DWORD>(tick - static_cast<DWORD>(Now())));
}

DWORD GetTickCount() { return Device::Current().clock().GetTickCount(); }

void Sleep(DWORD ms) { Device::Current().clock().Sleep(ms); }

}  // namespace ce
