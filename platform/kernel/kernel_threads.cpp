// Threads, their handles and priorities, and thread-local storage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_core.h"

namespace ce {

namespace detail {

namespace {

// Which kernel the calling thread's record belongs to: a Linux thread may outlive a phone and
// see the next one, which must not know it.
struct CurrentSlot {
    // Compared with the kernel's own serial; when they differ, CurrentThreadShared() replaces the
    // record.
    std::uint64_t serial = 0;
    std::shared_ptr<ThreadRecord> record;
};
thread_local CurrentSlot t_current;

// Thrown by ExitThread, caught only at the base of a thread started by CreateThread.
struct ExitThreadSignal {
    DWORD code;
};

}  // namespace

// The reference is backed by t_current, so it holds as long as this thread stays with this kernel.
ThreadRecord& KernelCore::CurrentThread() { return *CurrentThreadShared(); }

// Makes a record on the thread's first call under this kernel, so a thread that CreateThread() did
// not start gets an id as well. No lock is needed, since the slot is thread-local and the id comes
// from a single fetch_add.
std::shared_ptr<ThreadRecord> KernelCore::CurrentThreadShared() {
    if (t_current.serial != serial || !t_current.record) {
        auto record = std::make_shared<ThreadRecord>();
        record->id = nextThreadId_.fetch_add(4);
        // It is running already, so SuspendThread() refuses it and ResumeThread() does not try to
        // start it. `created` is not set, which makes ExitThread() refuse it too.
        record->started = true;
        t_current = CurrentSlot{serial, std::move(record)};
    }
    return t_current.record;
}

HANDLE KernelCore::CreateThread(LPTHREAD_START_ROUTINE start, void* arg, DWORD flags, DWORD* threadId) {
    // Joins threads that have finished, so that a program which keeps creating threads does not
    // pile them up. This has to come before the lock, which TakeEndedThreads() takes itself.
    for (std::thread& ended : TakeEndedThreads()) ended.join();

    std::unique_lock lock(mutex);
    auto thread = std::make_shared<ThreadRecord>();
    thread->id = nextThreadId_.fetch_add(4);
    thread->created = true;
    thread->start = start;
    thread->arg = arg;
    // The record carries its own hook, so Run() can call it without the lock.
    thread->onEnded = onThreadEnded;
    // Called before Start(), so the hook knows the id before any code of the new thread runs.
    if (onThreadCreated) onThreadCreated(thread->id);
    if (flags & CREATE_SUSPENDED) {
        // No OS thread exists yet; ResumeThread() calls Start() once the count is down to 0.
        thread->suspendCount = 1;
    } else {
        try {
            Start(thread);
        } catch (const std::system_error&) {
            // The created hook has already run, so the ended hook must follow it; the lock goes
            // first because that hook is called without it.
            lock.unlock();
            if (thread->onEnded) thread->onEnded(thread->id);
            return detail::Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
        }
    }
    if (threadId) *threadId = thread->id;
    // The lock has been held since before Start(), so a thread that finishes at once blocks in
    // Run() and is not marked ended before its handle exists.
    return AddHandle(std::move(thread));
}

// Call with the kernel lock held, as CreateThread() and ResumeThread() do.
void KernelCore::Start(const std::shared_ptr<ThreadRecord>& thread) {
    // Counted as running before it exists, so that its creator blocking next cannot make time
    // jump past work the new thread is about to do.
    thread->started = true;
    thread->attached = true;
    ++running_;
    // Room is made beforehand: if push_back had to grow and threw once the std::thread was
    // running, destroying that joinable thread would terminate the process.
    threads_.reserve(threads_.size() + 1);
    try {
        threads_.push_back(OsThread{thread, std::thread(&KernelCore::Run, shared_from_this(), thread)});
    } catch (...) {
        // Undone so that ResumeThread() can try again, which it does only while `started` is
        // false, and so that running_ does not count a thread that never ran.
        thread->started = false;
        thread->attached = false;
        --running_;
        throw;
    }
}

void KernelCore::Run(std::shared_ptr<KernelCore> self, std::shared_ptr<ThreadRecord> thread) {
    // Comes first, so that the start routine finds the record whose id the creator was given and
    // not a fresh one from CurrentThreadShared().
    t_current = CurrentSlot{self->serial, thread};
    DWORD code = 0;
    try {
        code = thread->start(thread->arg);
    } catch (const ExitThreadSignal& exit) {
        // ExitThread(7) unwinds to here and ends the thread as a start routine returning 7 would;
        // the hook and the clean-up below run either way.
        code = exit.code;
    }
    if (thread->onEnded) thread->onEnded(thread->id);
    std::lock_guard lock(self->mutex);
    // Written before ThreadEnded() notifies, since a waiter may read it as soon as it runs.
    thread->exitCode = code;
    self->ThreadEnded(*thread);
}

// Needs the kernel lock. The thread is marked ended and its mutexes are freed before Notify(), so
// that waiters on either are served in the same pass.
void KernelCore::ThreadEnded(ThreadRecord& thread) {
    thread.ended = true;
    if (auto it = owned_.find(thread.id); it != owned_.end()) {
        for (const auto& entry : it->second) {
            auto mutex = entry.lock();
            // The list holds weak references: a mutex that is destroyed by now, or no longer owned
            // by this thread, is passed over.
            if (!mutex || mutex->owner != thread.id) continue;
            mutex->owner = 0;
            mutex->depth = 0;
            mutex->abandoned = true;
        }
        owned_.erase(it);
    }
    // The flag keeps the same thread from being taken off running_ twice.
    if (thread.attached) {
        thread.attached = false;
        --running_;
    }
    Notify();
    MaybeJump();
    // For Shutdown(), which waits on this condition variable and not through WaitUntil().
    threadEnded_.notify_all();
}

// Moves the finished threads out under the lock and leaves joining to the caller, so that no join
// holds the mutex. The caller must not hold it either.
std::vector<std::thread> KernelCore::TakeEndedThreads() {
    std::lock_guard lock(mutex);
    std::vector<std::thread> ended;
    std::erase_if(threads_, [&ended](OsThread& entry) {
        if (!entry.record->ended) return false;
        ended.push_back(std::move(entry.thread));
        return true;
    });
    return ended;
}

void KernelCore::Shutdown() {
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(mutex);
        // The caller now waits outside the platform, so the threads' own time-outs can run out.
        Detach();
        const auto allEnded = [this] {
            return std::all_of(threads_.begin(), threads_.end(),
                               [](const OsThread& entry) { return entry.record->ended; });
        };
        // The wait gives up the lock, which the threads need to reach ThreadEnded(). Its result is
        // not needed, as the loop below sorts the threads by their own flag.
        threadEnded_.wait_for(lock, std::chrono::seconds(5), allEnded);
        std::size_t stuck = 0;
        for (OsThread& entry : threads_) {
            if (entry.record->ended) {
                ended.push_back(std::move(entry.thread));
            } else {
                // It keeps the kernel's state alive through its reference to it.
                entry.thread.detach();
                ++stuck;
            }
        }
        // Each entry is moved from or detached by now; destroying a joinable std::thread would
        // terminate the process.
        threads_.clear();
        if (stuck > 0) {
            std::fprintf(stderr, "ce::Kernel: %zu device thread(s) still running at shutdown, left detached\n",
                         stuck);
        }
    }
    // These have only the way out of Run() left, so the joins are short.
    for (std::thread& thread : ended) thread.join();
}

}  // namespace detail

namespace {

using detail::Core;
using detail::KernelCore;
using detail::ThreadRecord;

// The thread behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<ThreadRecord> ThreadOf(KernelCore& core, HANDLE handle) {
    // Call with the kernel lock held. The value from GetCurrentThread() resolves to the caller's
    // own record.
    auto thread = std::dynamic_pointer_cast<ThreadRecord>(core.Resolve(handle));
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

// Failure result of ResumeThread() and SuspendThread(), for which 0 is a valid earlier count.
constexpr DWORD kBadCount = 0xFFFFFFFF;

// TLS values of the calling thread, for one phone.
struct TlsBlock {
    std::uint64_t serial = 0;
    // The slot's generation when the value was stored. A value counts only while this equals the
    // slot's current generation; 0 matches no allocated slot.
    std::array<std::uint64_t, TLS_MINIMUM_AVAILABLE> generation{};
    std::array<void*, TLS_MINIMUM_AVAILABLE> value{};
};
thread_local TlsBlock t_tls;

TlsBlock& TlsOf(const KernelCore& core) {
    // A thread that comes to another kernel starts with an empty block, so values from the former
    // one cannot show through.
    if (t_tls.serial != core.serial) {
        t_tls = TlsBlock{};
        t_tls.serial = core.serial;
    }
    return t_tls;
}

// The slot's generation, or 0 with ERROR_INVALID_PARAMETER when it is not allocated.
std::uint64_t TlsGeneration(const KernelCore& core, DWORD index) {
    // A free slot holds 0, so an index out of range and one not allocated end in the same error.
    const std::uint64_t generation = index < TLS_MINIMUM_AVAILABLE ? core.tlsSlots[index].load() : 0;
    if (generation == 0) SetLastError(ERROR_INVALID_PARAMETER);
    return generation;
}

}  // namespace

// The first two parameters are accepted and ignored.
HANDLE CreateThread(void*, DWORD, LPTHREAD_START_ROUTINE start, void* arg, DWORD flags, DWORD* threadId) {
    if (!start) return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    return Core().CreateThread(start, arg, flags, threadId);
}

DWORD ResumeThread(HANDLE handle) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto thread = ThreadOf(core, handle);
    if (!thread) return kBadCount;
    const DWORD previous = thread->suspendCount;
    // From a count of 2, the first call returns 2 and leaves 1; the second returns 1, reaches 0
    // and starts the thread. At 0 nothing changes and 0 is returned.
    if (previous > 0 && --thread->suspendCount == 0 && !thread->started) {
        try {
            core.Start(thread);
        } catch (const std::system_error&) {
            thread->suspendCount = previous;
            return detail::Fail(ERROR_NOT_ENOUGH_MEMORY, kBadCount);
        }
    }
    return previous;
}

DWORD SuspendThread(HANDLE handle) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto thread = ThreadOf(core, handle);
    if (!thread) return kBadCount;
    // Suspending works only by raising the count that ResumeThread() must bring down before the
    // start; a thread already started is refused.
    if (thread->started) return detail::Fail(ERROR_NOT_SUPPORTED, kBadCount);
    return thread->suspendCount++;
}

BOOL CeSetThreadPriority(HANDLE handle, int priority) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto thread = ThreadOf(core, handle);
    if (!thread) return FALSE;
    if (priority < 0 || priority > kLowestPriority) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Only recorded here; the OS thread's own scheduling is not touched.
    thread->priority = priority;
    return TRUE;
}

int CeGetThreadPriority(HANDLE handle) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto thread = ThreadOf(core, handle);
    return thread ? thread->priority : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL SetThreadPriority(HANDLE handle, int level) {
    if (level < THREAD_PRIORITY_TIME_CRITICAL || level > THREAD_PRIORITY_IDLE) {
        return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    return CeSetThreadPriority(handle, kPriorityLevelBase + level);
}

int GetThreadPriority(HANDLE handle) {
    const int priority = CeGetThreadPriority(handle);
    // Passed on before the subtraction below, which would turn it into some other number.
    if (priority == THREAD_PRIORITY_ERROR_RETURN) return priority;
    // CeSetThreadPriority() also accepts priorities above the range of the levels; these are
    // reported as THREAD_PRIORITY_TIME_CRITICAL.
    return std::max(priority - kPriorityLevelBase, THREAD_PRIORITY_TIME_CRITICAL);
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto thread = ThreadOf(core, handle);
    if (!thread) return FALSE;
    if (!exitCode) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    *exitCode = thread->exitCode;
    return TRUE;
}

void ExitThread(DWORD exitCode) {
    if (!Core().CurrentThread().created) {
        std::fputs("ce::ExitThread: called on a thread that CreateThread did not start\n", stderr);
        std::abort();
    }
    throw detail::ExitThreadSignal{exitCode};
}

// The same value on every thread: it means whichever thread passes it to a call.
HANDLE GetCurrentThread() { return detail::kCurrentThreadHandle; }

DWORD GetCurrentThreadId() { return Core().CurrentThread().id; }

DWORD GetThreadId(HANDLE handle) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto thread = ThreadOf(core, handle);
    return thread ? thread->id : 0;
}

DWORD TlsAlloc() {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    for (DWORD index = 0; index < TLS_MINIMUM_AVAILABLE; ++index) {
        if (core.tlsSlots[index].load() == 0) {
            // Generations only grow. If a slot is freed at 5 and given out again as 6, values that
            // threads stored under 5 no longer match and read as null.
            core.tlsSlots[index].store(++core.tlsGeneration);
            return index;
        }
    }
    return detail::Fail(ERROR_NO_MORE_ITEMS, TLS_OUT_OF_INDEXES);
}

BOOL TlsFree(DWORD index) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    if (TlsGeneration(core, index) == 0) return FALSE;
    core.tlsSlots[index].store(0);
    return TRUE;
}

// Takes no kernel lock: the slot is read with one atomic load, and the block belongs to the
// calling thread.
LPVOID TlsGetValue(DWORD index) {
    const KernelCore& core = Core();
    const std::uint64_t generation = TlsGeneration(core, index);
    if (generation == 0) return nullptr;
    TlsBlock& block = TlsOf(core);
    // Lets the caller tell a stored null from a failure, which leaves ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_SUCCESS);
    return block.generation[index] == generation ? block.value[index] : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    const KernelCore& core = Core();
    const std::uint64_t generation = TlsGeneration(core, index);
    if (generation == 0) return FALSE;
    TlsBlock& block = TlsOf(core);
    block.generation[index] = generation;
    block.value[index] = value;
    return TRUE;
}

}  // namespace ce
