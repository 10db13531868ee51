// The kernel's shared state, for the kernel's own source files only.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"

namespace ce::detail {

// One thread known to the kernel: started by CreateThread, or adopted when a thread that the
// kernel did not start first needs an identity.
struct ThreadRecord : KernelObject {
    DWORD id = 0;
    bool created = false;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* arg = nullptr;
    // The fields below are kept under the kernel lock.
    DWORD suspendCount = 0;
    bool started = false;
    bool ended = false;
    bool attached = false;
    DWORD exitCode = STILL_ACTIVE;
    int priority = kPriorityLevelBase + THREAD_PRIORITY_NORMAL;
    // Taken from the kernel's hooks at creation: called on the thread itself as it ends.
    Kernel::ThreadHook onEnded;

    bool IsSignalled(DWORD) const override { return ended; }
};

struct EventObject : KernelObject {
    bool manualReset = false;
    bool signalled = false;

    bool IsSignalled(DWORD) const override { return signalled; }
    bool Consume(DWORD) override {
        if (!manualReset) signalled = false;
        return false;
    }
};

struct MutexObject : KernelObject, std::enable_shared_from_this<MutexObject> {
    explicit MutexObject(KernelCore& core) : core(core) {}
    KernelCore& core;
    DWORD owner = 0;
    DWORD depth = 0;
    bool abandoned = false;

    bool IsSignalled(DWORD thread) const override { return owner == 0 || owner == thread; }
    bool Consume(DWORD thread) override;
};

// The phone's virtual memory: reservations of the host's address space, each owned by a
// process, committed page by page against the free figure. Its own lock guards it.
class VirtualMemory {
public:
    VirtualMemory() = default;
    // Unmaps whatever is left.
    ~VirtualMemory();
    VirtualMemory(const VirtualMemory&) = delete;
    VirtualMemory& operator=(const VirtualMemory&) = delete;

    // VirtualAlloc / VirtualFree for the calling process `owner`, with their results.
    void* Alloc(DWORD owner, void* address, DWORD size, DWORD type, DWORD protect);
    BOOL Free(DWORD owner, void* address, DWORD size, DWORD type);
    void ReleaseAll(DWORD owner);
    void SetPhysical(DWORD totalBytes, DWORD freeBytes);
    MEMORYSTATUS Status(DWORD owner) const;

private:
    struct Region {
        DWORD owner = 0;
        std::size_t size = 0;    // whole pages
        std::size_t mapped = 0;  // what the host mapped, whole host pages
        std::vector<bool> committed;
        std::size_t committedPages = 0;
    };
    using Regions = std::map<std::uintptr_t, Region>;

    // The owner's reservation holding [begin, end), or end() with ERROR_INVALID_PARAMETER.
    Regions::iterator Holding(DWORD owner, std::uintptr_t begin, std::uintptr_t end);
    void* Commit(Regions::iterator region, std::uintptr_t begin, std::uintptr_t end, DWORD protect);
    void Decommit(Region& region, std::uintptr_t base, std::uintptr_t begin, std::uintptr_t end);
    void Unmap(Regions::iterator region);
    void GiveBack(std::size_t pages);

    mutable std::mutex mutex_;
    Regions regions_;
    DWORD total_ = kDefaultMemoryBytes;
    DWORD free_ = kDefaultFreeMemoryBytes;
};

class KernelCore : public std::enable_shared_from_this<KernelCore> {
public:
    KernelCore(ClockKind kind, DWORD bootTick);

    std::mutex mutex;
    Clock clock;
    VirtualMemory memory;

    // --- waiting; everything here expects `mutex` held ---
    bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   TimePoint deadline);
    void Notify();
    DWORD WaitForObjects(std::unique_lock<std::mutex>& lock,
                         const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                         TimePoint deadline, const std::function<bool()>* alsoReady);
    std::size_t BlockedWaiterCount() const { return waiters_.size(); }
    // Takes the lock.
    void Sleep(DWORD ms);
    void Advance(DWORD ms);

    // --- threads ---
    // The calling thread's record; needs no lock.
    ThreadRecord& CurrentThread();
    std::shared_ptr<ThreadRecord> CurrentThreadShared();
    void Attach();  // lock held
    void Detach();  // lock held
    // Takes the lock.
    HANDLE CreateThread(LPTHREAD_START_ROUTINE start, void* arg, DWORD flags, DWORD* threadId);
    // Lock held: counts the thread as running and starts it.
    void Start(const std::shared_ptr<ThreadRecord>& thread);
    void Shutdown();

    // --- handles and names; lock held ---
    HANDLE AddHandle(std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> Resolve(HANDLE handle);
    // The object whose handle was closed, null when the handle was not open. The caller lets go
    // of it after the lock, so that no object's end runs under the kernel lock.
    std::shared_ptr<KernelObject> Close(HANDLE handle);
    std::shared_ptr<KernelObject> FindName(const std::u16string& name);
    void SetName(const std::shared_ptr<KernelObject>& object, std::u16string name);

    // --- mutex ownership; lock held ---
    void NoteOwned(DWORD thread, const std::shared_ptr<MutexObject>& mutex);
    void NoteReleased(DWORD thread, const MutexObject* mutex);

    // --- thread hooks; lock held ---
    Kernel::ThreadHook onThreadCreated;
    Kernel::ThreadHook onThreadEnded;

    // --- TLS: allocated slots carry a nonzero generation, so a reused slot reads null ---
    std::array<std::atomic<std::uint64_t>, TLS_MINIMUM_AVAILABLE> tlsSlots{};
    std::uint64_t tlsGeneration = 0;  // lock held

    const std::uint64_t serial;

private:
    struct Waiter {
        const std::function<bool()>* ready;
        TimePoint deadline;
        enum class State { Blocked, Satisfied, TimedOut } state = State::Blocked;
        std::condition_variable cv;
    };
    struct OsThread {
        std::shared_ptr<ThreadRecord> record;
        std::thread thread;
    };

    static void Run(std::shared_ptr<KernelCore> self, std::shared_ptr<ThreadRecord> thread);
    void ThreadEnded(ThreadRecord& thread);
    // On the virtual clock, once no device thread runs: time jumps to the earliest deadline.
    void MaybeJump();
    void ExpireDue();
    void Wake(Waiter& waiter, Waiter::State state);
    std::vector<std::thread> TakeEndedThreads();

    std::atomic<DWORD> nextThreadId_{0x1000};
    // Device threads not blocked in a platform wait.
    long running_ = 0;
    // First come, first served.
    std::vector<Waiter*> waiters_;
    std::vector<OsThread> threads_;
    std::condition_variable threadEnded_;
    bool shutDown_ = false;

    std::uintptr_t nextHandle_ = 0x100;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles_;
    std::unordered_map<std::u16string, std::weak_ptr<KernelObject>> names_;
    std::unordered_map<DWORD, std::vector<std::weak_ptr<MutexObject>>> owned_;
};

// The booted phone's kernel.
KernelCore& Core();

// The value of GetCurrentThread().
inline const HANDLE kCurrentThreadHandle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

}  // namespace ce::detail
