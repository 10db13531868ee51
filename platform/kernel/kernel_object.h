// A kernel object reached through a handle: the base of what the platform's parts make
// waitable (threads, events, mutexes, message queues, processes, files).
#pragma once

#include <string>

#include "platform/kernel.h"

namespace ce {

namespace detail {
class KernelCore;
}

// A kernel object reached through a handle. IsSignalled and Consume are called under the
// kernel lock, possibly on a thread other than the waiter's.
class KernelObject {
public:
    KernelObject() = default;
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // Whether WaitFor... may be used on it at all.
    virtual bool Waitable() const { return true; }
    virtual bool IsSignalled(DWORD waiterThreadId) const = 0;
    // Takes what a satisfied wait consumes; true when the wait is to report abandonment.
    virtual bool Consume(DWORD waiterThreadId);
    // Called by CloseHandle after one of its handles is gone, without the kernel lock; false
    // makes CloseHandle fail with the last error this sets.
    virtual bool OnHandleClosed() { return true; }

private:
    friend class detail::KernelCore;
    std::u16string name_;
    DWORD handleCount_ = 0;
};

}  // namespace ce
