// The phone's tick clock (Device::clock()), real or virtual: on the virtual clock time jumps
// to the earliest deadline once every device thread waits (platform/kernel/clock.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace ce {

enum class ClockKind { Real, Virtual };

namespace detail {
class KernelCore;
}

// Milliseconds since boot on the clock's own timeline. Unlike the tick count it never wraps, so
// deadlines are kept in it.
using TimePoint = std::uint64_t;
inline constexpr TimePoint kNoDeadline = UINT64_MAX;

class Clock {
public:
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    ClockKind kind() const { return kind_; }

    // Milliseconds since boot, plus the tick the phone booted with (Device::Config::uptimeMs)
    // or the offset SetTick() chose since; wraps at 2^32.
    DWORD GetTickCount() const;
    // Sleep(0) only yields; Sleep(INFINITE) never returns.
    void Sleep(DWORD ms);

    // Moves time on by ms and wakes every waiter now due. On the real clock the shift adds to
    // steady time, so ticks and pending time-outs move on alike.
    void Advance(DWORD ms);
    // Makes the tick count read `tick` now; deadlines already set are not moved.
    void SetTick(DWORD tick);

    TimePoint Now() const;
    // The deadline of a time-out of ms from now; INFINITE gives kNoDeadline.
    TimePoint DeadlineAfter(DWORD ms) const;

private:
    friend class detail::KernelCore;
    Clock(ClockKind kind, detail::KernelCore& core, DWORD bootTick);

    const ClockKind kind_;
    detail::KernelCore& core_;
    const std::chrono::steady_clock::time_point boot_;
    // Written under the kernel lock, read anywhere.
    std::atomic<TimePoint> virtualNow_{0};
    std::atomic<TimePoint> shift_{0};
    std::atomic<DWORD> tickBase_;
};

}  // namespace ce
