// Events, mutexes, critical sections and the WaitFor... calls.
#include <memory>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_core.h"
#include "platform/kernel/kernel_object.h"

namespace ce {

namespace {

using detail::Core;
using detail::EventObject;
using detail::KernelCore;
using detail::MutexObject;

// A null name and an empty one both mean "unnamed".
bool HasName(const WCHAR* name) { return name && name[0] != 0; }

// Create-or-open under a name: the existing object of that name when it is a T (last error
// ERROR_ALREADY_EXISTS), else a fresh one from make() (last error 0).
template <class T, class Make>
HANDLE CreateNamed(KernelCore& core, const WCHAR* name, Make make) {
    if (HasName(name)) {
        if (auto existing = core.FindName(name)) {
            // All kinds of object share one set of names: a name that belongs to a mutex makes
            // CreateEvent() fail here rather than hand out a handle of the wrong type.
            if (!dynamic_cast<T*>(existing.get())) return detail::Fail(ERROR_INVALID_HANDLE, nullptr);
            HANDLE handle = core.AddHandle(std::move(existing));
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    // make() runs only on this path, so the initial state a caller asks for has no effect on an
    // object that already exists.
    std::shared_ptr<T> object = make();
    // Must come before the next line, whose move leaves `object` empty.
    if (HasName(name)) core.SetName(object, name);
    HANDLE handle = core.AddHandle(std::move(object));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// Call with the kernel lock held. A handle that is not open and a handle to another kind of object
// both come out of the cast as null, with the same error.
template <class T>
std::shared_ptr<T> ObjectOf(KernelCore& core, HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(core.Resolve(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Changes an event's state under the lock, then lets waiters see it.
template <class Change>
BOOL ChangeEvent(HANDLE handle, Change change) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto event = ObjectOf<EventObject>(core, handle);
    if (!event) return FALSE;
    // The lock is held across the whole change, so a change that sets, notifies and clears again
    // is a single step to other threads.
    change(core, *event);
    return TRUE;
}

}  // namespace

BOOL CloseHandle(HANDLE handle) {
    KernelCore& core = Core();
    // Declared outside the locked block so that, if this is the last reference, the object is
    // destroyed on return with the mutex free.
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard lock(core.mutex);
        object = core.Close(handle);
    }
    if (!object) return detail::Fail(ERROR_INVALID_HANDLE, FALSE);
    // Called unlocked because an override may take the kernel lock itself, as a message queue's
    // end does; with the mutex still held that would deadlock.
    return object->OnHandleClosed() ? TRUE : FALSE;
}

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const WCHAR* name) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    return CreateNamed<EventObject>(core, name, [&] {
        auto event = std::make_shared<EventObject>();
        event->manualReset = manualReset != FALSE;
        event->signalled = initialState != FALSE;
        return event;
    });
}

HANDLE OpenEvent(DWORD, BOOL, const WCHAR* name) {
    if (!HasName(name)) return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    auto existing = core.FindName(name);
    // An unknown name and a name held by another kind of object are told apart by the last error.
    if (!existing) return detail::Fail(ERROR_FILE_NOT_FOUND, nullptr);
    if (!dynamic_cast<EventObject*>(existing.get())) return detail::Fail(ERROR_INVALID_HANDLE, nullptr);
    return core.AddHandle(std::move(existing));
}

BOOL SetEvent(HANDLE handle) {
    return ChangeEvent(handle, [](KernelCore& core, EventObject& event) {
        event.signalled = true;
        // The waiters' predicates run inside Notify(), so the signal may already be consumed when
        // SetEvent() returns.
        core.Notify();
    });
}

BOOL ResetEvent(HANDLE handle) {
    // No Notify() is needed, as clearing the signal cannot satisfy a wait.
    return ChangeEvent(handle, [](KernelCore&, EventObject& event) { event.signalled = false; });
}

BOOL PulseEvent(HANDLE handle) {
    // Notify() hands the event to every waiter it can satisfy before anyone else runs.
    return ChangeEvent(handle, [](KernelCore& core, EventObject& event) {
        event.signalled = true;
        core.Notify();
        // Cleared under the same lock, so a thread that begins to wait later does not see the
        // pulse; with no waiter at all it is lost.
        event.signalled = false;
    });
}

HANDLE CreateMutex(void*, BOOL initialOwner, const WCHAR* name) {
    KernelCore& core = Core();
    const DWORD me = core.CurrentThread().id;
    std::lock_guard lock(core.mutex);
    return CreateNamed<MutexObject>(core, name, [&] {
        auto mutex = std::make_shared<MutexObject>(core);
        // Taken before the mutex has a name or a handle, so no other thread can own it first. With
        // an existing mutex this does not run: the caller gets a handle but not ownership.
        if (initialOwner) mutex->Consume(me);
        return mutex;
    });
}

BOOL ReleaseMutex(HANDLE handle) {
    KernelCore& core = Core();
    const DWORD me = core.CurrentThread().id;
    std::lock_guard lock(core.mutex);
    auto mutex = ObjectOf<MutexObject>(core, handle);
    if (!mutex) return FALSE;
    // owner is 0 while the mutex is free, so this also turns away the release of a mutex that
    // nobody holds.
    if (mutex->owner != me) return detail::Fail(ERROR_NOT_OWNER, FALSE);
    // At depth 2 the first release leaves 1 and wakes nobody; the second reaches 0 and frees the
    // mutex.
    if (--mutex->depth == 0) {
        mutex->owner = 0;
        core.NoteReleased(me, mutex.get());
        core.Notify();
    }
    return TRUE;
}

// The section has no kernel object behind it: its whole state is this struct in the caller's
// memory, guarded by the kernel lock.
void InitializeCriticalSection(CRITICAL_SECTION* section) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    *section = CRITICAL_SECTION{};
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    KernelCore& core = Core();
    std::lock_guard lock(core.mutex);
    *section = CRITICAL_SECTION{};
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    KernelCore& core = Core();
    const DWORD me = core.CurrentThread().id;
    std::unique_lock lock(core.mutex);
    // Entering again as the owner only deepens the count, and every Enter needs its own Leave.
    if (section->OwnerThread == me) {
        ++section->LockCount;
        return;
    }
    // Raised and lowered under the lock around the wait, so that LeaveCriticalSection() can skip
    // Notify() when nobody is parked here.
    ++section->Contentions;
    // A platform wait like any other, so a thread parked here lets virtual time move on.
    const std::function<bool()> ready = [section, me] {
        // Testing and taking are one step, so no other thread can get in between. `me` is captured
        // because this may run on the notifying thread, where CurrentThread() would give the wrong
        // id.
        if (section->OwnerThread != 0) return false;
        section->OwnerThread = me;
        section->LockCount = 1;
        return true;
    };
    // Without a deadline the wait ends only by taking the section, so the result is not looked at.
    core.WaitUntil(lock, ready, kNoDeadline);
    --section->Contentions;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    KernelCore& core = Core();
    const DWORD me = core.CurrentThread().id;
    std::lock_guard lock(core.mutex);
    if (section->OwnerThread == me) {
        ++section->LockCount;
        return TRUE;
    }
    if (section->OwnerThread != 0) return FALSE;
    section->OwnerThread = me;
    section->LockCount = 1;
    return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    KernelCore& core = Core();
    const DWORD me = core.CurrentThread().id;
    std::lock_guard lock(core.mutex);
    // Leaving a section one does not hold is a program fault; it must not free someone else's.
    if (section->OwnerThread != me || section->LockCount == 0) return;
    if (--section->LockCount > 0) return;
    section->OwnerThread = 0;
    // The owner is cleared before this, because Notify() runs the predicates that test
    // OwnerThread.
    if (section->Contentions > 0) core.Notify();
}

// The parameter's address serves as an array of one; with one object "any" and "all" are the same.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms) { return WaitForMultipleObjects(1, &handle, FALSE, ms); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        return detail::Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }
    KernelCore& core = Core();
    // Declared before the lock, so that an object whose last handle went meanwhile ends
    // outside it.
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    std::unique_lock lock(core.mutex);
    for (DWORD i = 0; i < count; ++i) {
        auto object = core.Resolve(handles[i]);
        // One bad handle fails the whole call before anything is waited for or consumed.
        if (!object || !object->Waitable()) return detail::Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
        objects.push_back(std::move(object));
    }
    return core.WaitForObjects(lock, objects, waitAll != FALSE, core.clock.DeadlineAfter(ms), nullptr);
}

}  // namespace ce
