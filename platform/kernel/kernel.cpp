// The kernel's core: waiting, the virtual clock's jumps, handles and names, and the Kernel.
#include "platform/kernel.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_core.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"

namespace ce {

namespace detail {

namespace {
// Starts at 1, so no core gets serial 0.
std::atomic<std::uint64_t> g_nextSerial{1};
}

KernelCore::KernelCore(ClockKind kind, DWORD bootTick)
    : clock(kind, *this, bootTick), serial(g_nextSerial.fetch_add(1)) {}

KernelCore& Core() { return Device::Current().kernel().core(); }

// Tests `ready` on the calling thread first, then leaves it to whoever calls Notify(). The
// predicate therefore runs under the lock but possibly on another thread, and what it refers to
// must live until this returns. True means the predicate held, false that the deadline came first;
// a deadline already past returns false without blocking.
bool KernelCore::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                           TimePoint deadline) {
    if (ready()) return true;
    if (deadline != kNoDeadline && clock.Now() >= deadline) return false;

    ThreadRecord& me = CurrentThread();
    // A thread that is not a device thread holds time still only while it waits.
    const bool visiting = !me.attached;
    if (visiting) {
        me.attached = true;
        ++running_;
    }
    // The waiter lives on this stack and the list holds a bare pointer to it. The loop below ends
    // after Wake() has taken it off the list, so no pointer outlasts the frame.
    Waiter waiter{&ready, deadline};
    waiters_.push_back(&waiter);
    --running_;
    // This thread may have been the last one running, and the jump may pick this very waiter. Its
    // state is then TimedOut already and the loop is skipped, so the early notify is not missed.
    MaybeJump();

    // Whoever ends the wait (Notify, a jump, Advance) counts this thread as running again
    // before releasing the lock, so no one sees "all blocked" while it is still waking.
    const bool realTime = clock.kind() == ClockKind::Real && deadline != kNoDeadline;
    while (waiter.state == Waiter::State::Blocked) {
        if (!realTime) {
            waiter.cv.wait(lock);
            continue;
        }
        const TimePoint now = clock.Now();
        if (now >= deadline) {
            // On the real clock the thread ends its own wait. Going through Wake() keeps the list
            // and the running count right, as if another thread had done it.
            Wake(waiter, Waiter::State::TimedOut);
            break;
        }
        // The result is not used: the loop reads the state and the clock again, which covers
        // spurious wake-ups and a shift made by Advance().
        waiter.cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }

    // Wake() counted this thread as running, so the visit is undone here. That can bring the count
    // back to 0 with others still waiting, hence another try at a jump.
    if (visiting) {
        me.attached = false;
        --running_;
        MaybeJump();
    }
    return waiter.state == Waiter::State::Satisfied;
}

// The waiter must still be in the list, as the erase relies on finding it. The state is set before
// the notify because the waiting loop goes by the state, not by the signal.
void KernelCore::Wake(Waiter& waiter, Waiter::State state) {
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
    waiter.state = state;
    ++running_;
    waiter.cv.notify_one();
}

void KernelCore::Notify() {
    // Wake() erases entry i and the next one slides into its place, so the index moves on only
    // past a waiter that stays. A predicate may consume what it waited for: one set auto-reset
    // event frees the first waiter in line, and the next then finds it unsignalled.
    for (std::size_t i = 0; i < waiters_.size();) {
        Waiter* waiter = waiters_[i];
        if ((*waiter->ready)()) {
            Wake(*waiter, Waiter::State::Satisfied);
        } else {
            ++i;
        }
    }
}

void KernelCore::MaybeJump() {
    if (clock.kind() != ClockKind::Virtual || running_ > 0) return;
    // Waiters due at one instant are woken one at a time, in the order they began to wait, each
    // running until it blocks again: the order of events never depends on the host's scheduler.
    Waiter* first = nullptr;
    // The strict comparison keeps the earlier waiter on a tie: of deadlines 50, 30 and 30 the
    // second entry is chosen. kNoDeadline is the largest value, so it wins only when no waiter has
    // a real deadline.
    for (Waiter* waiter : waiters_) {
        if (!first || waiter->deadline < first->deadline) first = waiter;
    }
    // Everyone waits with no deadline: a deadlock, and no time will end it.
    if (!first || first->deadline == kNoDeadline) return;
    // The test keeps virtual time from running backwards when the deadline is already behind it.
    if (first->deadline > clock.virtualNow_.load()) clock.virtualNow_.store(first->deadline);
    // This brings the running count up to 1, which holds off the next jump until that thread
    // blocks or detaches.
    Wake(*first, Waiter::State::TimedOut);
}

// Unlike a jump, this wakes all due waiters in one pass. With time moved from 0 to 100, a deadline
// of 50 times out and one of 150 stays.
void KernelCore::ExpireDue() {
    const TimePoint now = clock.Now();
    for (std::size_t i = 0; i < waiters_.size();) {
        Waiter* waiter = waiters_[i];
        if (waiter->deadline <= now) {
            Wake(*waiter, Waiter::State::TimedOut);
        } else {
            // On the real clock a waiter sleeps until its own deadline: let it measure again.
            waiter->cv.notify_one();
            ++i;
        }
    }
}

void KernelCore::Advance(DWORD ms) {
    std::lock_guard lock(mutex);
    if (clock.kind() == ClockKind::Virtual) {
        clock.virtualNow_.store(clock.virtualNow_.load() + ms);
    } else {
        clock.shift_.store(clock.shift_.load() + ms);
    }
    ExpireDue();
}

void KernelCore::Sleep(DWORD ms) {
    // Returns before taking the lock, so the thread still counts as running and virtual time
    // cannot jump on its account.
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    static const std::function<bool()> never = [] { return false; };
    std::unique_lock lock(mutex);
    // The predicate never holds, so the wait ends by its deadline alone; on the virtual clock that
    // means by a jump or Advance().
    WaitUntil(lock, never, clock.DeadlineAfter(ms));
}

DWORD KernelCore::WaitForObjects(std::unique_lock<std::mutex>& lock,
                                 const std::vector<std::shared_ptr<KernelObject>>& objects,
                                 bool waitAll, TimePoint deadline,
                                 const std::function<bool()>* alsoReady) {
    // Read here rather than inside the predicate, which Notify() may run on another thread; a
    // mutex would then go to the wrong owner.
    const DWORD me = CurrentThread().id;
    const DWORD count = static_cast<DWORD>(objects.size());
    DWORD result = WAIT_TIMEOUT;
    const std::function<bool()> ready = [&] {
        if (waitAll) {
            // All objects are tested before one is consumed, so a wait for all that cannot finish
            // yet takes nothing.
            const bool all = std::all_of(objects.begin(), objects.end(),
                                         [me](const auto& object) { return object->IsSignalled(me); });
            // all_of is true for an empty list; the count test keeps such a wait from succeeding
            // at once.
            if (all && count > 0) {
                result = WAIT_OBJECT_0;
                for (DWORD i = 0; i < count; ++i) {
                    // Consume() stands first in the condition so that it runs for all objects,
                    // while the first abandoned mutex fixes the result. If the second of three was
                    // abandoned, the result is WAIT_ABANDONED_0 + 1.
                    if (objects[i]->Consume(me) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                }
                return true;
            }
        } else {
            // The lowest signalled index wins and just that object is consumed; the others keep
            // their state.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->IsSignalled(me)) {
                    result = objects[i]->Consume(me) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
                    return true;
                }
            }
        }
        if (alsoReady && (*alsoReady)()) {
            // One past the last object's index: with three objects this is WAIT_OBJECT_0 + 3. The
            // objects are tried first, so they win when both are ready.
            result = WAIT_OBJECT_0 + count;
            return true;
        }
        return false;
    };
    return WaitUntil(lock, ready, deadline) ? result : WAIT_TIMEOUT;
}

void KernelCore::Attach() {
    ThreadRecord& me = CurrentThread();
    // A second call changes nothing, which keeps the thread from being counted twice.
    if (me.attached) return;
    me.attached = true;
    ++running_;
}

void KernelCore::Detach() {
    ThreadRecord& me = CurrentThread();
    if (!me.attached) return;
    me.attached = false;
    --running_;
    // The leaving thread may have been the last one running, so the remaining waiters may now be
    // due a jump.
    MaybeJump();
}

HANDLE KernelCore::AddHandle(std::shared_ptr<KernelObject> object) {
    const std::uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    // Counts open handles apart from shared_ptr references, since Close() drops the name by this
    // count. It must come before the move on the next line, which empties `object`.
    ++object->handleCount_;
    handles_.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> KernelCore::Resolve(HANDLE handle) {
    if (handle == kCurrentThreadHandle) return CurrentThreadShared();
    auto it = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == handles_.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> KernelCore::Close(HANDLE handle) {
    // The pseudo handle has no table entry, so closing it removes nothing and still yields an
    // object.
    if (handle == kCurrentThreadHandle) return CurrentThreadShared();
    auto it = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == handles_.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    handles_.erase(it);
    if (--object->handleCount_ == 0 && !object->name_.empty()) {
        auto named = names_.find(object->name_);
        // SetName() may have given the name to another object since, so the entry goes only if it
        // still leads to this one.
        if (named != names_.end() && named->second.lock() == object) names_.erase(named);
    }
    return object;
}

std::shared_ptr<KernelObject> KernelCore::FindName(const std::u16string& name) {
    auto it = names_.find(name);
    if (it == names_.end()) return nullptr;
    std::shared_ptr<KernelObject> object = it->second.lock();
    // An object can end without its name being removed; the stale entry is cleared when it is next
    // looked up.
    if (!object) names_.erase(it);
    return object;
}

void KernelCore::SetName(const std::shared_ptr<KernelObject>& object, std::u16string name) {
    object->name_ = name;
    // The table holds a weak reference, so a name does not keep its object alive. An entry already
    // under that name is replaced.
    names_[std::move(name)] = object;
}

void KernelCore::NoteOwned(DWORD thread, const std::shared_ptr<MutexObject>& mutex) {
    owned_[thread].push_back(mutex);
}

void KernelCore::NoteReleased(DWORD thread, const MutexObject* mutex) {
    auto it = owned_.find(thread);
    if (it == owned_.end()) return;
    // Expired entries are swept out along with the released mutex.
    std::erase_if(it->second, [mutex](const std::weak_ptr<MutexObject>& entry) {
        auto held = entry.lock();
        return !held || held.get() == mutex;
    });
    if (it->second.empty()) owned_.erase(it);
}

// A thread that already owns the mutex just goes one level deeper and is not noted again. A new
// owner starts at depth 1 and takes the abandoned flag with it, so a single wait reports the
// abandonment. The caller checks IsSignalled() first; this does not test for another owner.
bool MutexObject::Consume(DWORD thread) {
    if (owner == thread) {
        ++depth;
        return false;
    }
    owner = thread;
    depth = 1;
    core.NoteOwned(thread, shared_from_this());
    const bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
}

}  // namespace detail

// By default a wait leaves the object signalled and reports no abandonment. An ended thread relies
// on this: it satisfies later waits too.
bool KernelObject::Consume(DWORD) { return false; }

Kernel::Kernel(ClockKind clock, DWORD bootTick) : core_(std::make_shared<detail::KernelCore>(clock, bootTick)) {}

Kernel::~Kernel() { Shutdown(); }

Clock& Kernel::clock() { return core_->clock; }

void Kernel::AttachCurrentThread() {
    std::lock_guard lock(core_->mutex);
    core_->Attach();
}

void Kernel::DetachCurrentThread() {
    std::lock_guard lock(core_->mutex);
    core_->Detach();
}

void Kernel::Shutdown() { core_->Shutdown(); }

void Kernel::SetThreadHooks(ThreadHook created, ThreadHook ended) {
    std::lock_guard lock(core_->mutex);
    core_->onThreadCreated = std::move(created);
    core_->onThreadEnded = std::move(ended);
}

std::unique_lock<std::mutex> Kernel::Lock() { return std::unique_lock(core_->mutex); }

bool Kernel::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                       TimePoint deadline) {
    return core_->WaitUntil(lock, ready, deadline);
}

// The lock argument is not read; it stands for the rule that the caller holds the mutex while the
// predicates run.
void Kernel::Notify(std::unique_lock<std::mutex>&) { core_->Notify(); }

DWORD Kernel::WaitForObjects(std::unique_lock<std::mutex>& lock,
                             const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                             TimePoint deadline, const std::function<bool()>* alsoReady) {
    return core_->WaitForObjects(lock, objects, waitAll, deadline, alsoReady);
}

HANDLE Kernel::AddHandle(std::unique_lock<std::mutex>&, std::shared_ptr<KernelObject> object) {
    return core_->AddHandle(std::move(object));
}

std::shared_ptr<KernelObject> Kernel::Resolve(std::unique_lock<std::mutex>&, HANDLE handle) {
    return core_->Resolve(handle);
}

std::size_t Kernel::BlockedWaiterCount() {
    std::lock_guard lock(core_->mutex);
    return core_->BlockedWaiterCount();
}

// --- needing no phone ---

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Signed overflow wraps, as the processor's interlocked instructions do.
LONG Wrap(LONG a, LONG b) { return static_cast<LONG>(static_cast<ULONG>(a) + static_cast<ULONG>(b)); }
}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

// fetch_add returns the old value, so 1 is added again for the result: 4 in memory becomes 5 and 5
// is returned. At 2147483647 both wrap to -2147483648.
LONG InterlockedIncrement(LONG* target) { return Wrap(std::atomic_ref<LONG>(*target).fetch_add(1), 1); }

LONG InterlockedDecrement(LONG* target) { return Wrap(std::atomic_ref<LONG>(*target).fetch_sub(1), -1); }

LONG InterlockedExchange(LONG* target, LONG value) { return std::atomic_ref<LONG>(*target).exchange(value); }

LONG InterlockedCompareExchange(LONG* destination, LONG exchange, LONG comparand) {
    // On failure the exchange writes the value it found into `comparand`; on success the two were
    // equal. Either way `comparand` ends up as the old value.
    std::atomic_ref<LONG>(*destination).compare_exchange_strong(comparand, exchange);
    return comparand;
}

// Returns the value before the addition, unlike InterlockedIncrement.
LONG InterlockedExchangeAdd(LONG* target, LONG value) { return std::atomic_ref<LONG>(*target).fetch_add(value); }

}  // namespace ce
