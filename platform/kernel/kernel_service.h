// The kernel service of one phone (Device::kernel()): the kernel lock and the waits, the
// handle table and the thread hooks, for the platform's parts that add waits of their own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_object.h"

namespace ce {

class Kernel {
public:
    // The tick count reads bootTick at boot.
    Kernel(ClockKind clock, DWORD bootTick);
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    Clock& clock();

    // Makes the calling thread a device thread (idempotent) / no longer one.
    void AttachCurrentThread();
    void DetachCurrentThread();
    // Detaches the caller, then waits (real time, up to 5 s) for CreateThread threads still
    // running and joins them; one still running after that is reported on stderr and left
    // detached, never killed.
    void Shutdown();

    // The phone's memory and the free figure commits draw on, in bytes (see VirtualAlloc); the
    // free figure is set as given, whatever is committed now. Throws std::invalid_argument for
    // no memory or more free than there is.
    void SetPhysicalMemory(DWORD totalBytes, DWORD freeBytes);
    // Releases every reservation of the process; the process's end calls it.
    void ReleaseMemoryOf(DWORD processId);

    // The rest of the phone follows threads through these: `created` runs on the creating
    // thread under the kernel lock (it must take no lock of the kernel's), `ended` on the thread
    // itself as its start routine returns, without the kernel lock, before its handle is
    // signalled; when a created thread cannot be started, `ended` runs on the creating thread,
    // without the kernel lock, before CreateThread fails.
    using ThreadHook = std::function<void(DWORD threadId)>;
    void SetThreadHooks(ThreadHook created, ThreadHook ended);

    // --- internal ---
    // The one lock guarding every kernel object; state that a ready() predicate reads must be
    // guarded by it too.
    std::unique_lock<std::mutex> Lock();
    // Waits, with `lock` held, until ready() returns true or the deadline passes; true when
    // ready. ready() runs under the lock, on whatever thread changed state (Notify()), and may
    // take what it waits for (it runs once per success). It must not call Notify().
    bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   TimePoint deadline);
    // After changing state that a waiter's ready() reads: hands it to the waiters, first come
    // first served. Call with the lock held.
    void Notify(std::unique_lock<std::mutex>& lock);
    // Waits on objects with WaitForMultipleObjects' rules and results; `alsoReady`, when given,
    // is tried after the objects and gives WAIT_OBJECT_0 + objects.size().
    DWORD WaitForObjects(std::unique_lock<std::mutex>& lock,
                         const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                         TimePoint deadline, const std::function<bool()>* alsoReady = nullptr);
    HANDLE AddHandle(std::unique_lock<std::mutex>& lock, std::shared_ptr<KernelObject> object);
    // Null for a handle that is not open (GetCurrentThread() gives the calling thread).
    std::shared_ptr<KernelObject> Resolve(std::unique_lock<std::mutex>& lock, HANDLE handle);
    // Threads blocked in a platform wait right now; lets a test see that a thread is parked.
    std::size_t BlockedWaiterCount();

    detail::KernelCore& core() { return *core_; }

private:
    // Shared with the threads it runs, so that one left running at shutdown never outlives it.
    std::shared_ptr<detail::KernelCore> core_;
};

}  // namespace ce
