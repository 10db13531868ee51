/*
 * Checks the Win32-style kernel calls against a device with a virtual clock, which moves on when
 * the threads it counts are blocked. That makes a short Sleep a reliable way to let other threads
 * run until they block, and lets tests compare tick counts exactly. Start and Join run code on
 * device threads, and KernelTest closes the handles made through its helpers. Near the end, tests
 * take the kernel's own lock to add objects and conditions, and the last few run without the
 * shared device fixture.
 */
#include "platform/kernel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"
#include "tests/support/device_fixture.h"

namespace {

using namespace ce;

// Runs a body on a new device thread.
HANDLE Start(std::function<DWORD()> body, DWORD flags = 0, DWORD* id = nullptr) {
    // CreateThread passes a single pointer, so the body travels on the heap and the new thread
    // takes it over. Bodies often capture locals by reference; the caller must then join the
    // thread before those locals go out of scope.
    auto* heap = new std::function<DWORD()>(std::move(body));
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* arg) -> DWORD {
            // Ownership is taken before the body runs, so the function object is freed on a normal
            // return and also when ExitThread unwinds the stack.
            std::unique_ptr<std::function<DWORD()>> run(static_cast<std::function<DWORD()>*>(arg));
            return (*run)();
        },
        heap, flags, id);
    // No thread exists to take the body over, so it is freed here; the caller sees the null
    // handle.
    if (!thread) delete heap;
    return thread;
}

// Waits for the thread to end and closes its handle; its exit code.
DWORD Join(HANDLE thread) {
    // The order matters: before the thread has ended its exit code reads STILL_ACTIVE, and after
    // CloseHandle the code can no longer be asked for.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_TRUE(CloseHandle(thread));
    return code;
}

// Fixture for most of the tests below. Handles made through NewEvent and NewMutex belong to it and
// are closed at the end, so a test must not close them itself; handles from direct calls are the
// test's own to close.
class KernelTest : public test::DeviceTest {
protected:
    HANDLE NewEvent(BOOL manual, BOOL initial = FALSE) {
        HANDLE event = CreateEvent(nullptr, manual, initial, nullptr);
        EXPECT_NE(event, nullptr);
        handles_.push_back(event);
        return event;
    }
    HANDLE NewMutex(BOOL owned = FALSE) {
        HANDLE mutex = CreateMutex(nullptr, owned, nullptr);
        EXPECT_NE(mutex, nullptr);
        handles_.push_back(mutex);
        return mutex;
    }
    // Handles go before the base fixture is torn down, so they are closed in the reverse order of
    // set-up.
    void TearDown() override {
        for (HANDLE handle : handles_) CloseHandle(handle);
        DeviceTest::TearDown();
    }

private:
    std::vector<HANDLE> handles_;
};

// --- handles ---------------------------------------------------------------------------------

using HandleTest = KernelTest;

// The event is created signalled, so a wait that still reached it through the closed handle would
// succeed and not pass for a failure.
TEST_F(HandleTest, ClosedAndBogusHandlesFailWithInvalidHandle) {
    HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    const HANDLE bad[] = {closed, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x12345)};
    for (HANDLE handle : bad) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(handle));
        // The error is cleared before each call; otherwise the code left by the previous failure
        // would satisfy the next check even if the call set nothing.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(SetEvent(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// The good handle comes first and is signalled, so a wait that took objects while still checking
// handles would use it up. The last poll finds the auto-reset event still set, which shows that
// all handles are checked before anything is consumed.
TEST_F(HandleTest, ABadHandleAmongGoodOnesFailsTheWholeWaitAndConsumesNothing) {
    HANDLE event = NewEvent(FALSE, TRUE);
    HANDLE closed = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    CloseHandle(closed);
    const HANDLE handles[] = {event, closed};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

TEST_F(HandleTest, WaitCountsOutsideOneToSixtyFourAreRefused) {
    // One event repeated 65 times: duplicates are accepted in a wait. It is manual reset, so the
    // wait for all 64 below can be met by a single object that stays set.
    std::vector<HANDLE> handles(MAXIMUM_WAIT_OBJECTS + 1, NewEvent(TRUE, TRUE));
    for (DWORD count : {DWORD{0}, MAXIMUM_WAIT_OBJECTS + 1}) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(count, handles.data(), FALSE, 0), WAIT_FAILED) << count;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, handles.data(), TRUE, 0), WAIT_OBJECT_0);
}

// The handles are open but name the wrong kind of object. That is reported with the same code as a
// closed handle, so callers cannot tell the two apart.
TEST_F(HandleTest, CallsOnAnObjectOfTheWrongKindFail) {
    HANDLE event = NewEvent(TRUE);
    HANDLE mutex = NewMutex();
    SetLastError(0);
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// --- events ----------------------------------------------------------------------------------

using EventTest = KernelTest;

TEST_F(EventTest, StateFollowsSetResetPulseAndWaits) {
    // s = SetEvent, r = ResetEvent, p = PulseEvent, 0 = a poll that succeeds, t = one that times out.
    struct Case {
        const char* name;
        BOOL manual;
        BOOL initial;
        const char* ops;
    };
    // In "tss0t" the first poll times out, the two sets merge into one signal, the next poll takes
    // it and the last finds nothing. An event is a flag, not a counter.
    const Case cases[] = {
        {"auto starts set, one wait takes it", FALSE, TRUE, "0t"},
        {"auto set once for two sets", FALSE, FALSE, "tss0t"},
        {"auto reset clears", FALSE, TRUE, "rt"},
        {"auto pulse without waiters leaves it reset", FALSE, FALSE, "pt"},
        {"manual stays set", TRUE, TRUE, "000rt"},
        {"manual set then reset", TRUE, FALSE, "ts00rt"},
        {"manual pulse without waiters leaves it reset", TRUE, TRUE, "pt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = NewEvent(c.manual, c.initial);
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
                case 's': EXPECT_TRUE(SetEvent(event)); break;
                case 'r': EXPECT_TRUE(ResetEvent(event)); break;
                case 'p': EXPECT_TRUE(PulseEvent(event)); break;
                // The streamed offset tells which step of the string failed, as the trace names
                // just the case.
                case '0': EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << op - c.ops; break;
                case 't': EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << op - c.ops; break;
            }
        }
    }
}

// Waiters parked on one event, counting how many got through.
class EventWaitersTest : public KernelTest {
protected:
    // The threads use the fixture's counter through this, so a test has to release them all and
    // call JoinAll before it ends.
    void Park(HANDLE event, int count) {
        for (int i = 0; i < count; ++i) {
            threads_.push_back(Start([this, event] {
                EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
                ++released_;
                return DWORD{0};
            }));
        }
        // Returns once every waiter is parked: only then can virtual time move.
        Sleep(1);
    }
    // Each join waits without a limit, so a waiter that was not released would hang the test here.
    void JoinAll() {
        for (HANDLE thread : threads_) Join(thread);
        threads_.clear();
    }
    std::atomic<int> released_{0};
    std::vector<HANDLE> threads_;
};

// One set must free one waiter, not all three. After the set, the poll times out because the
// signal went to the waiter and did not stay on the event.
TEST_F(EventWaitersTest, AutoResetReleasesExactlyOneWaiterPerSet) {
    HANDLE event = NewEvent(FALSE);
    Park(event, 3);
    for (int set = 1; set <= 3; ++set) {
        EXPECT_TRUE(SetEvent(event));
        // Sleeping lets the released thread run and raise the counter before it is read; checked
        // straight after SetEvent, the count could still be the old one.
        Sleep(1);
        EXPECT_EQ(released_.load(), set);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the waiter consumes it";
    }
    JoinAll();
}

// No sleep is needed before the count is read, as JoinAll returns after all three threads have
// ended.
TEST_F(EventWaitersTest, ManualResetReleasesEveryWaiterAndStaysSet) {
    HANDLE event = NewEvent(TRUE);
    Park(event, 3);
    EXPECT_TRUE(SetEvent(event));
    JoinAll();
    EXPECT_EQ(released_.load(), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

TEST_F(EventWaitersTest, PulseReleasesTheWaitersOfTheMomentThenResets) {
    struct Case {
        BOOL manual;
        int released;
    };
    // A pulse frees all three waiters of a manual event but one of an auto-reset event, and either
    // way leaves the event reset.
    for (const Case c : {Case{TRUE, 3}, Case{FALSE, 1}}) {
        SCOPED_TRACE(c.manual ? "manual" : "auto");
        released_ = 0;
        HANDLE event = NewEvent(c.manual);
        Park(event, 3);
        EXPECT_TRUE(PulseEvent(event));
        Sleep(1);
        EXPECT_EQ(released_.load(), c.released);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        // Frees whoever the pulse left behind so that JoinAll can finish: nobody for the manual
        // event, two threads for the auto-reset one, one per set.
        while (released_.load() < 3) {
            SetEvent(event);
            Sleep(1);
        }
        JoinAll();
    }
}

// --- waits -----------------------------------------------------------------------------------

using WaitTest = KernelTest;

TEST_F(WaitTest, WaitAnyTakesTheLowestSignalledIndexAndConsumesOnlyIt) {
    struct Case {
        unsigned set;  // bit i: event i starts signalled
        DWORD result;
        unsigned after;
    };
    // The rightmost digit is event 0. With 0b110, events 1 and 2 are set: the wait returns index
    // 1, takes that event and leaves 0b100. A timed-out wait takes nothing.
    const Case cases[] = {
        {0b110, WAIT_OBJECT_0 + 1, 0b100}, {0b101, WAIT_OBJECT_0, 0b100}, {0b100, WAIT_OBJECT_0 + 2, 0b000},
        {0b111, WAIT_OBJECT_0, 0b110},     {0b000, WAIT_TIMEOUT, 0b000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        HANDLE events[3];
        for (int i = 0; i < 3; ++i) events[i] = NewEvent(FALSE, (c.set >> i) & 1);
        EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), c.result);
        for (int i = 0; i < 3; ++i) {
            // These polls consume as well, which does no harm because each event is read once.
            EXPECT_EQ(WaitForSingleObject(events[i], 0), (c.after >> i) & 1 ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << i;
        }
    }
}

// A wait for all must take everything in one step or nothing. If it claimed events one by one, a
// timed-out wait would swallow the first event's signal.
TEST_F(WaitTest, WaitAllTakesNothingUntilEverythingIsSignalled) {
    HANDLE events[2] = {NewEvent(FALSE, TRUE), NewEvent(FALSE)};
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "left signalled by the failed wait";

    SetEvent(events[0]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT) << "both consumed";
}

// At 100 just the first event is set: the blocked wait for all cannot finish, so the competitor
// gets the signal. At 200 both are set and the main thread's wait ends. Without the second set of
// the first event it would wait for ever.
TEST_F(WaitTest, BlockedWaitAllWakesWhenTheLastOneIsSet) {
    HANDLE events[2] = {NewEvent(FALSE), NewEvent(FALSE)};
    // A wait-any competitor must not lose the first event to the wait-all that cannot finish yet.
    HANDLE competitor = Start([&] { return WaitForSingleObject(events[0], INFINITE); });
    const DWORD start = GetTickCount();
    HANDLE setter = Start([&] {
        Sleep(100);
        SetEvent(events[0]);
        Sleep(100);
        SetEvent(events[0]);
        SetEvent(events[1]);
        return DWORD{0};
    });
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 200u);
    EXPECT_EQ(Join(competitor), WAIT_OBJECT_0);
    Join(setter);
    // Nothing is left over: the first event's two signals went to the competitor and the wait for
    // all, and the second event's one signal to the latter.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST_F(WaitTest, TimeOutsRunOnVirtualTime) {
    HANDLE events[2] = {NewEvent(FALSE), NewEvent(TRUE)};
    // 0xFFFFFFFE is the longest finite time-out, as the next value is INFINITE. The tick count
    // wraps round on the way, but the unsigned difference still gives the time that passed.
    // Minutes or weeks cost no real waiting here.
    for (DWORD ms : {DWORD{0}, DWORD{1}, DWORD{60000}, DWORD{0xFFFFFFFE}}) {
        SCOPED_TRACE(ms);
        DWORD start = GetTickCount();
        EXPECT_EQ(WaitForSingleObject(events[0], ms), WAIT_TIMEOUT);
        EXPECT_EQ(GetTickCount() - start, ms);
        start = GetTickCount();
        EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, ms), WAIT_TIMEOUT);
        EXPECT_EQ(GetTickCount() - start, ms);
    }
}

TEST_F(WaitTest, ASignalBeforeTheDeadlineEndsTheWaitThenAndLeavesNoTimeOutBehind) {
    HANDLE event = NewEvent(FALSE);
    const DWORD start = GetTickCount();
    HANDLE setter = Start([&] {
        Sleep(250);
        SetEvent(event);
        return DWORD{0};
    });
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 250u);
    Join(setter);
    // Sleeps past the moment the first wait would have timed out, at 1000. A deadline left behind
    // could end this sleep early or upset the clock; the total must be 250 + 2000.
    Sleep(2000);
    EXPECT_EQ(GetTickCount() - start, 2250u);
}

// A waiter that is woken counts as running before anyone can see every thread blocked: the
// waker's next sleep must not make time jump past the woken thread's work.
// Two waits that end at one instant run in the order they began, each until it blocks again,
// however the host schedules the threads.
TEST_F(WaitTest, WaitsDueAtOneInstantRunInTheOrderTheyBegan) {
    // Repeated because a wrong order would depend on how the host happens to schedule the threads;
    // one round could pass by luck.
    for (int round = 0; round < 50; ++round) {
        std::vector<int> order;
        // A host mutex, not one of the device's, guards the list, so that recording the order does
        // not itself take part in the waits being tested.
        std::mutex orderMutex;
        auto note = [&](int who) {
            std::lock_guard lock(orderMutex);
            order.push_back(who);
        };
        const DWORD start = GetTickCount();
        HANDLE first = Start([&] {
            Sleep(1000);
            note(1);
            return DWORD{0};
        });
        // All three waits end at 1000, but they began at different times: the first thread's at 0,
        // the main thread's at 10 and this thread's second sleep at 500. That gives the order 1,
        // 3, 2, although this thread was started before the main thread slept.
        HANDLE second = Start([&] {
            Sleep(500);
            Sleep(500);
            note(2);
            return DWORD{0};
        });
        Sleep(10);
        Sleep(990);  // begun after the first thread's wait, before the second's
        note(3);
        Join(first);
        Join(second);
        EXPECT_EQ(GetTickCount() - start, 1000u);
        EXPECT_EQ(order, (std::vector<int>{1, 3, 2})) << "round " << round;
    }
}

TEST_F(WaitTest, AWokenWaiterRunsBeforeTimeMovesOn) {
    // Each row gives one way to block a thread and free it again. For the mutex and the section
    // the main thread must own the object before the waiter starts, or the waiter would not block
    // at all; the event starts reset and needs no preparation.
    struct Case {
        const char* name;
        std::function<void()> take;     // on the main thread, before the waiter starts
        std::function<void()> release;  // on the main thread
        std::function<void()> wait;     // on the waiter
    };
    HANDLE event = NewEvent(FALSE);
    HANDLE mutex = NewMutex();
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    const Case cases[] = {
        {"event", [] {}, [&] { SetEvent(event); }, [&] { WaitForSingleObject(event, INFINITE); }},
        {"mutex", [&] { WaitForSingleObject(mutex, INFINITE); },
         [&] { ReleaseMutex(mutex); },
         [&] {
             WaitForSingleObject(mutex, INFINITE);
             ReleaseMutex(mutex);
         }},
        {"critical section", [&] { EnterCriticalSection(&section); },
         [&] { LeaveCriticalSection(&section); },
         [&] {
             EnterCriticalSection(&section);
             LeaveCriticalSection(&section);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.take();
        std::atomic<DWORD> woke{0};
        HANDLE waiter = Start([&] {
            c.wait();
            woke = GetTickCount();
            return DWORD{0};
        });
        // Gives the waiter time to reach its wait. Ten ticks pass, which cannot happen until it is
        // blocked.
        Sleep(10);
        const DWORD released = GetTickCount();
        c.release();
        // The long sleep directly after the release is the point of the test. If the waiter did
        // not count as running yet, all threads would seem blocked and the clock would jump by
        // 1000 before it read the time.
        Sleep(1000);
        Join(waiter);
        EXPECT_EQ(woke.load(), released);
    }
    DeleteCriticalSection(&section);
}

// The second thread is a plain host thread that CreateThread knows nothing about. While it waits,
// its deadline must drive the clock like any other; the main thread's wait has no deadline and so
// cannot move time by itself.
TEST_F(WaitTest, AThreadThatIsNoDeviceThreadHoldsTimeOnlyWhileItWaits) {
    HANDLE timedOut = NewEvent(TRUE);
    const DWORD start = GetTickCount();
    // Plain variables are enough here because they are read after join, which orders the other
    // thread's writes before the reads.
    DWORD result = 0;
    DWORD at = 0;
    std::thread outsider([&] {
        result = WaitForSingleObject(timedOut, 1000);
        at = GetTickCount();
        SetEvent(timedOut);
    });
    EXPECT_EQ(WaitForSingleObject(timedOut, INFINITE), WAIT_OBJECT_0);
    outsider.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_EQ(at - start, 1000u);
}

// --- named objects ---------------------------------------------------------------------------

using NamedObjectTest = KernelTest;

TEST_F(NamedObjectTest, CreatingAnExistingNameOpensTheSameObject) {
    // Leaves an odd value behind to show that a successful create resets the last error. Callers
    // rely on this to tell a new object from an opened one.
    SetLastError(1234);
    HANDLE first = CreateEvent(nullptr, TRUE, FALSE, u"CameraReady");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The second caller's reset mode and state are ignored.
    HANDLE second = CreateEvent(nullptr, FALSE, TRUE, u"CameraReady");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Two handles with different values lead to one object: what is set through the second is seen
    // through the first.
    EXPECT_NE(second, first);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    SetEvent(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // A second successful poll proves that the event did not become auto reset, as the second
    // create had asked.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "still manual reset";

    HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, u"CameraReady");
    ASSERT_NE(opened, nullptr);
    // The object lives while any handle does.
    CloseHandle(first);
    CloseHandle(second);
    // Closing the two handles that created the event neither destroys it nor changes its state,
    // because the opened handle still refers to it.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    HANDLE again = OpenEvent(EVENT_MODIFY_STATE, FALSE, u"CameraReady");
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
    CloseHandle(opened);

    // Gone with its last handle: the name makes a fresh object.
    HANDLE fresh = CreateEvent(nullptr, TRUE, FALSE, u"CameraReady");
    // No ERROR_ALREADY_EXISTS and no signal: the old object, which was set, is gone and this is a
    // new one.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

// The name alone finds the object and the kind is checked afterwards: a name held by the other
// kind gives ERROR_INVALID_HANDLE, not a missing-file error. Case counts, so "SHUTTER" makes a new
// event next to "Shutter".
TEST_F(NamedObjectTest, EventsAndMutexesShareOneNamespaceComparedWithCase) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, u"Shutter");
    HANDLE mutex = CreateMutex(nullptr, FALSE, u"CameraMutex");
    struct Case {
        const char* name;
        std::function<HANDLE()> call;
        DWORD error;  // ERROR_SUCCESS or ERROR_ALREADY_EXISTS when a handle is expected
    };
    // The rows depend on the two objects made above, which stay open throughout. Each handle a row
    // obtains is closed again, so one row does not change what the next one finds.
    const Case cases[] = {
        {"open missing", [] { return OpenEvent(EVENT_ALL_ACCESS, FALSE, u"Missing"); }, ERROR_FILE_NOT_FOUND},
        {"open other case", [] { return OpenEvent(EVENT_ALL_ACCESS, FALSE, u"shutter"); }, ERROR_FILE_NOT_FOUND},
        {"open a mutex", [] { return OpenEvent(EVENT_ALL_ACCESS, FALSE, u"CameraMutex"); }, ERROR_INVALID_HANDLE},
        {"open no name", [] { return OpenEvent(EVENT_ALL_ACCESS, FALSE, nullptr); }, ERROR_INVALID_PARAMETER},
        {"event over a mutex", [] { return CreateEvent(nullptr, FALSE, FALSE, u"CameraMutex"); },
         ERROR_INVALID_HANDLE},
        {"mutex over an event", [] { return CreateMutex(nullptr, FALSE, u"Shutter"); }, ERROR_INVALID_HANDLE},
        {"event in other case", [] { return CreateEvent(nullptr, FALSE, FALSE, u"SHUTTER"); }, ERROR_SUCCESS},
        {"mutex again", [] { return CreateMutex(nullptr, TRUE, u"CameraMutex"); }, ERROR_ALREADY_EXISTS},
        {"event again", [] { return CreateEvent(nullptr, TRUE, TRUE, u"Shutter"); }, ERROR_ALREADY_EXISTS},
        {"unnamed", [] { return CreateEvent(nullptr, FALSE, FALSE, u""); }, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 1234, so each call has to write the last error itself, on success too.
        SetLastError(1234);
        HANDLE handle = c.call();
        EXPECT_EQ(GetLastError(), c.error);
        const bool opened = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
        EXPECT_EQ(handle != nullptr, opened);
        if (handle) CloseHandle(handle);
    }
    // "mutex again" asked for ownership of an existing mutex: it is not granted.
    EXPECT_EQ(Join(Start([&] {
                  const DWORD result = WaitForSingleObject(mutex, 0);
                  if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
                  return result;
              })),
              WAIT_OBJECT_0);
    CloseHandle(event);
    CloseHandle(mutex);
}

// --- mutexes ---------------------------------------------------------------------------------

using MutexTest = KernelTest;

// Being created as owned counts as one acquisition and the wait adds another, so two releases
// succeed and the third fails. A thread that takes a mutex twice must release it twice.
TEST_F(MutexTest, OwnershipIsRecursiveByThread) {
    HANDLE mutex = NewMutex(TRUE);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_F(MutexTest, AnotherThreadGetsItOnlyWhenTheLastReleaseIsDone) {
    // The main thread holds it twice. The release at 100 leaves one hold, the release at 200
    // passes the mutex on, and the other thread keeps it for 50 more, which gives the 200 and 250
    // checked below.
    HANDLE mutex = NewMutex(TRUE);
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    const DWORD start = GetTickCount();
    std::atomic<DWORD> gotIt{0};
    HANDLE other = Start([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
        SetLastError(0);
        // A thread that does not own the mutex cannot release it, even while it is about to wait
        // for it.
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        gotIt = GetTickCount() - start;
        Sleep(50);
        ReleaseMutex(mutex);
        return DWORD{0};
    });
    Sleep(100);
    ReleaseMutex(mutex);
    Sleep(100);
    ReleaseMutex(mutex);
    // Handed over at the release: ours no longer.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    // Blocks until the other thread gives the mutex back at 250; the main thread then owns it once
    // and must release it.
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 250u);
    EXPECT_EQ(gotIt.load(), 200u);
    ReleaseMutex(mutex);
    Join(other);
}

TEST_F(MutexTest, WaitAnyPassesOverAMutexHeldElsewhere) {
    HANDLE mutex = NewMutex();
    HANDLE event = NewEvent(FALSE, TRUE);
    HANDLE done = NewEvent(FALSE);
    HANDLE holder = Start([&] {
        WaitForSingleObject(mutex, INFINITE);
        WaitForSingleObject(done, INFINITE);
        ReleaseMutex(mutex);
        return DWORD{0};
    });
    // Lets the holder take the mutex first. Without this the main thread might find it free and
    // the wait would return index 0.
    Sleep(1);
    const HANDLE handles[] = {mutex, event};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    // The wait above consumed the auto-reset event. It is set again so that the held mutex is the
    // one thing missing from the wait for all.
    SetEvent(event);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 10), WAIT_TIMEOUT);
    SetEvent(done);
    Join(holder);
    // The event is still set because the timed-out wait took nothing, and the holder has ended
    // after a proper release, so the mutex is not reported as abandoned.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
}

TEST_F(MutexTest, AMutexWhoseOwnerEndedIsAbandonedToTheNextWaiter) {
    HANDLE mutex = NewMutex();
    HANDLE event = NewEvent(TRUE, TRUE);
    // The thread ends while it owns the mutex, which is what abandons it. Join returns afterwards,
    // so the state is settled before the next wait.
    Join(Start([&] { return WaitForSingleObject(mutex, INFINITE); }));
    const HANDLE handles[] = {event, mutex};
    // The result names the index of the abandoned mutex, not that of the ordinary event before it.
    // Abandonment is a form of success: the caller does own the mutex now.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex)) << "the waiter owns it";
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned only once";
    ReleaseMutex(mutex);
}

TEST_F(MutexTest, AWaiterBlockedOnAnOwnedMutexGetsItAbandonedWhenTheOwnerEnds) {
    HANDLE mutex = NewMutex();
    // The owner leaves at 300 without releasing. The end of the thread itself must wake the
    // waiter; no ReleaseMutex call will come.
    HANDLE owner = Start([&] {
        WaitForSingleObject(mutex, INFINITE);
        Sleep(300);
        return DWORD{0};
    });
    // Makes sure the owner has the mutex before the main thread asks for it.
    Sleep(1);
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
    ReleaseMutex(mutex);
    Join(owner);
}

// --- critical sections -----------------------------------------------------------------------

class CriticalSectionTest : public KernelTest {
protected:
    // The section is initialised after the base fixture is ready and deleted before that is torn
    // down, so the section exists just while the device does.
    void SetUp() override {
        KernelTest::SetUp();
        InitializeCriticalSection(&section_);
    }
    void TearDown() override {
        DeleteCriticalSection(&section_);
        KernelTest::TearDown();
    }
    // Whether another thread could enter right now.
    bool OtherCanEnter() {
        // The attempt needs a thread of its own, since the owner could always enter again. It uses
        // the non-blocking call and leaves at once on success, so asking does not change the
        // section; the join makes the answer ready on return.
        std::atomic<bool> entered{false};
        Join(Start([&] {
            entered = TryEnterCriticalSection(&section_) != FALSE;
            if (entered) LeaveCriticalSection(&section_);
            return DWORD{0};
        }));
        return entered;
    }
    CRITICAL_SECTION section_;
};

// A successful TryEnterCriticalSection counts as an entry like the others, so there are three
// entries and the third leave frees the section. After two leaves others are still shut out.
TEST_F(CriticalSectionTest, TheOwnerReentersAndOthersWaitForTheLastLeave) {
    EnterCriticalSection(&section_);
    EnterCriticalSection(&section_);
    EXPECT_TRUE(TryEnterCriticalSection(&section_));
    EXPECT_FALSE(OtherCanEnter());
    LeaveCriticalSection(&section_);
    LeaveCriticalSection(&section_);
    EXPECT_FALSE(OtherCanEnter());
    LeaveCriticalSection(&section_);
    EXPECT_TRUE(OtherCanEnter());
}

// The foreign call has no effect on ownership or count: the main thread still holds the section,
// and its single leave is enough afterwards.
TEST_F(CriticalSectionTest, LeavingASectionHeldByAnotherThreadDoesNotFreeIt) {
    EnterCriticalSection(&section_);
    Join(Start([&] {
        LeaveCriticalSection(&section_);
        return DWORD{0};
    }));
    EXPECT_FALSE(OtherCanEnter());
    LeaveCriticalSection(&section_);
}

// A thread blocked on a section must count as blocked. If it counted as running, the clock could
// not move and the main thread's Sleep(500) would not end.
TEST_F(CriticalSectionTest, AThreadWaitingToEnterLetsTimeMoveOn) {
    EnterCriticalSection(&section_);
    const DWORD start = GetTickCount();
    std::atomic<DWORD> entered{0};
    HANDLE other = Start([&] {
        EnterCriticalSection(&section_);
        entered = GetTickCount() - start;
        LeaveCriticalSection(&section_);
        return DWORD{0};
    });
    Sleep(500);
    LeaveCriticalSection(&section_);
    Join(other);
    EXPECT_EQ(entered.load(), 500u);
}

// --- threads ---------------------------------------------------------------------------------

using ThreadTest = KernelTest;

TEST_F(ThreadTest, ExitCodeIsStillActiveUntilTheThreadReturnsOrExits) {
    // The bodies are plain function pointers, so their lambdas cannot capture anything. That is
    // why the two flags they set are static and are reset for each case.
    struct Case {
        const char* name;
        DWORD (*body)();
        DWORD code;
        bool unwinds;  // a guard on the thread's stack is destroyed
    };
    static std::atomic<bool> unwound{false};
    static std::atomic<bool> ranOn{false};
    struct Guard {
        ~Guard() { unwound = true; }
    };
    // The second row exits from a nested call: the guard in the calling lambda must be destroyed,
    // and the line after the call must not run. The last row shows why a thread's end is judged by
    // waiting on its handle: its final code is the same as that of a running thread.
    const Case cases[] = {
        {"returns", [] { return DWORD{7}; }, 7, false},
        {"exits from deep inside", [] {
             Guard guard;
             [] { ExitThread(9); }();
             ranOn = true;
             return DWORD{1};
         }, 9, true},
        {"exits with STILL_ACTIVE's value", [] () -> DWORD { ExitThread(STILL_ACTIVE); }, STILL_ACTIVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unwound = false;
        ranOn = false;
        // Holds the thread back so that the checks for STILL_ACTIVE and for the time-out see a
        // thread that has surely not finished.
        HANDLE go = NewEvent(TRUE);
        HANDLE thread = Start([&] {
            WaitForSingleObject(go, INFINITE);
            return c.body();
        });
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, STILL_ACTIVE);
        EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
        SetEvent(go);
        EXPECT_EQ(Join(thread), c.code);
        EXPECT_FALSE(ranOn.load());
        EXPECT_EQ(unwound.load(), c.unwinds);
    }
}

// Follows the suspend count, with each call returning the count before its change. Creation gives
// 1, the suspend returns 1 and makes it 2, the first resume returns 2 and makes it 1, and the
// second returns 1 and starts the thread.
TEST_F(ThreadTest, ASuspendedThreadStartsWhenItsCountReachesZero) {
    std::atomic<bool> ran{false};
    DWORD id = 0;
    HANDLE thread = Start(
        [&] {
            ran = true;
            return DWORD{5};
        },
        CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(SuspendThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 2u);
    // Time passes while the thread is suspended, so a thread that has not started does not hold up
    // the clock.
    EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, STILL_ACTIVE);

    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    // With the count already at 0 a resume changes nothing and returns 0, even though the thread
    // has ended.
    EXPECT_EQ(ResumeThread(thread), 0u);
    SetLastError(0);
    // Suspending works just before the start. Afterwards the call returns the all-ones error
    // value, which callers must not take for a count.
    EXPECT_EQ(SuspendThread(thread), 0xFFFFFFFFu) << "a started thread cannot be suspended";
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Join(thread), 5u);
}

// The id reported at creation, the one the thread sees, and the one read through its pseudo-handle
// must agree. The pseudo-handle stands for whichever thread uses it, so the two threads get
// different ids from the same call.
TEST_F(ThreadTest, EachThreadHasItsOwnId) {
    DWORD created = 0;
    std::atomic<DWORD> inside{0};
    std::atomic<DWORD> viaPseudo{0};
    HANDLE thread = Start(
        [&] {
            inside = GetCurrentThreadId();
            viaPseudo = GetThreadId(GetCurrentThread());
            return DWORD{0};
        },
        0, &created);
    Join(thread);
    EXPECT_EQ(inside.load(), created);
    EXPECT_EQ(viaPseudo.load(), created);
    EXPECT_NE(GetCurrentThreadId(), created);
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    // Closing the pseudo-handle reports success but releases nothing; the next line shows that it
    // still works.
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
}

TEST_F(ThreadTest, ClosingTheHandleLeavesTheThreadRunning) {
    HANDLE done = NewEvent(TRUE);
    HANDLE thread = Start([&] {
        Sleep(100);
        SetEvent(done);
        return DWORD{0};
    });
    // The handle is just a reference: closing it ends access to the thread, not the thread. The
    // event set at 100 is the proof that it ran on.
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
}

TEST_F(ThreadTest, CreateThreadWithoutAStartRoutineFails) {
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// One priority is stored and read on two scales. The 256-step scale is the finer one: its last
// eight values, 248 to 255, match levels 0 to 7, and anything below 248 reads as level 0.
TEST_F(ThreadTest, PrioritiesAreRecordedOnBothScales) {
    // The thread returns its own priority as its exit code. It starts suspended so that the
    // priority can be changed many times before it is read.
    HANDLE thread = Start([] { return static_cast<DWORD>(CeGetThreadPriority(GetCurrentThread())); },
                          CREATE_SUSPENDED);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(CeGetThreadPriority(thread), 251);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);

    for (int level = THREAD_PRIORITY_TIME_CRITICAL; level <= THREAD_PRIORITY_IDLE; ++level) {
        EXPECT_TRUE(SetThreadPriority(thread, level));
        EXPECT_EQ(GetThreadPriority(thread), level);
        EXPECT_EQ(CeGetThreadPriority(thread), 248 + level);
    }
    struct Case {
        int priority;
        int level;
    };
    // 100 and 247 both read as level 0, yet the exact value is kept: reading on the fine scale
    // gives back 100, not 248.
    for (const Case c : {Case{0, 0}, Case{100, 0}, Case{247, 0}, Case{248, 0}, Case{251, 3}, Case{255, 7}}) {
        EXPECT_TRUE(CeSetThreadPriority(thread, c.priority));
        EXPECT_EQ(CeGetThreadPriority(thread), c.priority);
        EXPECT_EQ(GetThreadPriority(thread), c.level) << c.priority;
    }
    // A value that the coarse scale cannot express, so a refused call that overwrote the priority
    // would be noticed below.
    CeSetThreadPriority(thread, 130);
    // Holding the setter as a function pointer lets one loop try the values just outside both
    // ranges, 0 to 7 and 0 to 255.
    struct Bad {
        BOOL (*set)(HANDLE, int);
        int value;
    };
    for (const Bad b : {Bad{SetThreadPriority, -1}, Bad{SetThreadPriority, 8}, Bad{CeSetThreadPriority, -1},
                        Bad{CeSetThreadPriority, 256}}) {
        SetLastError(0);
        EXPECT_FALSE(b.set(thread, b.value)) << b.value;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(CeGetThreadPriority(thread), 130);

    ResumeThread(thread);
    EXPECT_EQ(Join(thread), 130u) << "the thread reads its own";

    // Join has closed the handle, so the remaining calls must fail. The getter has no BOOL result
    // and reports failure through a reserved value.
    SetLastError(0);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
}

// --- TLS -------------------------------------------------------------------------------------

using TlsTest = KernelTest;

TEST_F(TlsTest, ValuesArePerThreadAndStartNull) {
    const DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    // Null is a legal stored value, so a successful read must clear the last error; that is how a
    // caller tells an unset slot from a bad index.
    SetLastError(5);
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    int mine = 0;
    int theirs = 0;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    Join(Start([&] {
        EXPECT_EQ(TlsGetValue(slot), nullptr);
        EXPECT_TRUE(TlsSetValue(slot, &theirs));
        EXPECT_EQ(TlsGetValue(slot), &theirs);
        return DWORD{0};
    }));
    // A host thread that was not made by CreateThread gets its own empty value too, not the main
    // thread's.
    std::thread outsider([&] { EXPECT_EQ(TlsGetValue(slot), nullptr); });
    outsider.join();
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
}

TEST_F(TlsTest, AFreedSlotFailsAndComesBackNull) {
    const DWORD slot = TlsAlloc();
    int value = 0;
    TlsSetValue(slot, &value);
    EXPECT_TRUE(TlsFree(slot));
    // Three kinds of bad index: one that was just freed, one that has not been allocated, and the
    // value TlsAlloc returns on failure.
    for (DWORD bad : {slot, TLS_MINIMUM_AVAILABLE, TLS_OUT_OF_INDEXES}) {
        SCOPED_TRACE(bad);
        SetLastError(0);
        EXPECT_EQ(TlsGetValue(bad), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(TlsSetValue(bad, &value));
        EXPECT_FALSE(TlsFree(bad));
    }
    // The freed slot is handed out again. It must read null: the old pointer would otherwise pass
    // for the new owner's data.
    const DWORD again = TlsAlloc();
    EXPECT_EQ(again, slot);
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
}

TEST_F(TlsTest, SlotsRunOutAfterAtLeastSixtyFour) {
    std::vector<DWORD> slots;
    // Allocates until the call fails, so the test does not depend on the exact number of slots,
    // just on there being 64 or more. Freeing them must make allocation possible again.
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
    EXPECT_GE(slots.size(), 64u);
    for (DWORD slot : slots) EXPECT_TRUE(TlsFree(slot));
    EXPECT_NE(TlsAlloc(), TLS_OUT_OF_INDEXES);
}

// --- virtual memory --------------------------------------------------------------------------

class VirtualMemoryTest : public KernelTest {
protected:
    // Releases what a failed or simple test left reserved, then lets the base fixture close its
    // handles.
    void TearDown() override {
        for (void* base : reserved_) VirtualFree(base, 0, MEM_RELEASE);
        KernelTest::TearDown();
    }
    // Reserves (and commits, when asked) and remembers the reservation for the end.
    std::uint8_t* Reserve(DWORD size, DWORD type = MEM_RESERVE) {
        void* base = VirtualAlloc(nullptr, size, type, PAGE_READWRITE);
        EXPECT_NE(base, nullptr) << GetLastError();
        if (base) reserved_.push_back(base);
        return static_cast<std::uint8_t*>(base);
    }
    // Call this after a test has released a reservation itself; otherwise TearDown would release
    // the same address a second time. It frees nothing.
    void Forget(void* base) { std::erase(reserved_, base); }
    static MEMORYSTATUS Status() {
        MEMORYSTATUS status{};
        GlobalMemoryStatus(&status);
        return status;
    }
    // The physical figure, which moves with committed pages; reserved address space is read from
    // dwAvailVirtual instead.
    static DWORD Free() { return Status().dwAvailPhys; }

private:
    std::vector<void*> reserved_;
};

TEST_F(VirtualMemoryTest, TheSystemInfoHasThePhonesPagesAndGranularity) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwPageSize, 4096u);
    EXPECT_EQ(info.dwAllocationGranularity, 0x10000u);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM);
    EXPECT_EQ(info.dwNumberOfProcessors, 1u);
    EXPECT_LT(info.lpMinimumApplicationAddress, info.lpMaximumApplicationAddress);
}

TEST_F(VirtualMemoryTest, PagesAreReservedCommittedDecommittedAndReleased) {
    const DWORD start = Free();
    const DWORD virtualStart = Status().dwAvailVirtual;
    // 10 pages and 100 bytes round up to 11 pages, which is what the address space loses below.
    // The base lies on a granularity boundary, but the rest of the granule is not charged.
    std::uint8_t* base = Reserve(10 * kPageSize + 100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % kAllocationGranularity, 0u);
    EXPECT_EQ(Free(), start) << "reserving costs no memory";
    EXPECT_EQ(Status().dwAvailVirtual, virtualStart - 11 * kPageSize);

    // Every step on one reservation: the pages a range touches, and what the free figure shows.
    struct Step {
        const char* what;
        DWORD type;
        DWORD offset;
        DWORD size;
        std::uint8_t* result;  // VirtualAlloc's; null for VirtualFree
        DWORD committedPages;  // after the step
        bool fill;             // then writes 0xA5 over pages 2-4
    };
    // A range commits each page it touches. Starting 10 bytes into page 2 and running for two
    // pages, it ends 10 bytes into page 4, so three pages are committed and the result is the
    // start of page 2. Pages already committed are not charged again, and decommitting a free page
    // is allowed.
    const Step steps[] = {
        {"commit touches pages 2-4", MEM_COMMIT, 2 * kPageSize + 10, 2 * kPageSize, base + 2 * kPageSize, 3, true},
        {"pages 3-4 again cost nothing more, 5 is new", MEM_COMMIT, 3 * kPageSize, 3 * kPageSize,
         base + 3 * kPageSize, 4, false},
        {"the last page, past the 100 bytes", MEM_COMMIT, 10 * kPageSize + 99, 1, base + 10 * kPageSize, 5, false},
        {"decommit page 3", MEM_DECOMMIT, 3 * kPageSize, 1, nullptr, 4, false},
        {"decommitting it again is no fault", MEM_DECOMMIT, 3 * kPageSize, kPageSize, nullptr, 4, false},
        {"commit page 3 again", MEM_COMMIT, 3 * kPageSize, kPageSize, base + 3 * kPageSize, 5, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.type == MEM_COMMIT) {
            EXPECT_EQ(VirtualAlloc(base + step.offset, step.size, MEM_COMMIT, PAGE_READWRITE), step.result);
        } else {
            EXPECT_TRUE(VirtualFree(base + step.offset, step.size, step.type));
        }
        EXPECT_EQ(Free(), start - step.committedPages * kPageSize);
        // The fill happens once, after the first step. Later steps commit pages 3 and 4 again,
        // which must keep the bytes, and then decommit page 3, which must lose them.
        if (step.fill) std::memset(base + 2 * kPageSize, 0xA5, 3 * kPageSize);
    }
    // Kept across the second commit; zero again after the decommit.
    EXPECT_EQ(base[2 * kPageSize], 0xA5);
    // The last byte of page 4. Together with the first byte of page 2 it shows that the pages
    // around the decommitted one kept their contents.
    EXPECT_EQ(base[5 * kPageSize - 1], 0xA5);
    EXPECT_EQ(base[3 * kPageSize], 0);
    EXPECT_EQ(base[4 * kPageSize - 1], 0);

    // Size 0 at the base decommits all of it.
    EXPECT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
    EXPECT_EQ(Free(), start);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    Forget(base);
    EXPECT_EQ(Status().dwAvailVirtual, virtualStart);

    // Both at once: committed, zero and writable, and given back with the reservation.
    std::uint8_t* both = Reserve(3 * kPageSize, MEM_RESERVE | MEM_COMMIT);
    EXPECT_EQ(Free(), start - 3 * kPageSize);
    EXPECT_EQ(both[0], 0);
    both[3 * kPageSize - 1] = 7;
    EXPECT_EQ(both[3 * kPageSize - 1], 7);
    // MEM_COMMIT without an address reserves as well.
    std::uint8_t* alone = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kPageSize, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(alone, nullptr);
    // Three pages from the first allocation and one from this one are charged. Each is then given
    // back by its release, without a separate decommit.
    EXPECT_EQ(Free(), start - 4 * kPageSize);
    EXPECT_TRUE(VirtualFree(alone, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(both, 0, MEM_RELEASE));
    Forget(both);
    EXPECT_EQ(Free(), start);
}

TEST_F(VirtualMemoryTest, TheStatusShowsThePhonesMemoryAndTheFreeFigure) {
    struct Case {
        DWORD total;
        DWORD free;
        DWORD load;
    };
    // The load is the used share in percent: 25 of 100 pages free gives 75. The row with 4095 MB
    // makes sure the percentage is worked out in wide enough arithmetic, since that many bytes
    // times 100 does not fit in 32 bits.
    const Case cases[] = {
        {128u << 20, 64u << 20, 50},
        {64u << 20, 64u << 20, 0},
        {4095u << 20, 0, 100},
        {100 * kPageSize, 25 * kPageSize, 75},
    };
    for (const Case& c : cases) {
        device().kernel().SetPhysicalMemory(c.total, c.free);
        const MEMORYSTATUS status = Status();
        EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
        EXPECT_EQ(status.dwTotalPhys, c.total);
        EXPECT_EQ(status.dwAvailPhys, c.free);
        EXPECT_EQ(status.dwMemoryLoad, c.load) << c.total << " " << c.free;
        EXPECT_EQ(status.dwTotalPageFile, 0u);
        EXPECT_EQ(status.dwAvailPageFile, 0u);
        EXPECT_EQ(status.dwTotalVirtual, kProcessAddressSpace);
    }
    // Refused figures: more free than there is in total, and a total of zero, for which no
    // percentage could be worked out.
    EXPECT_THROW(device().kernel().SetPhysicalMemory(kPageSize, 2 * kPageSize), std::invalid_argument);
    EXPECT_THROW(device().kernel().SetPhysicalMemory(0, 0), std::invalid_argument);
    EXPECT_EQ(Status().dwAvailPhys, 25 * kPageSize) << "a refused figure changes nothing";
}

TEST_F(VirtualMemoryTest, ACommitBeyondTheFreeFigureFailsAndCommitsNothing) {
    // Three free pages, of which the first commit takes two. All the cases below then ask for two
    // new pages with one left.
    device().kernel().SetPhysicalMemory(16 * kPageSize, 3 * kPageSize);
    std::uint8_t* base = Reserve(8 * kPageSize);
    ASSERT_EQ(VirtualAlloc(base, 2 * kPageSize, MEM_COMMIT, PAGE_READWRITE), base);
    EXPECT_EQ(Free(), kPageSize);

    struct Case {
        const char* what;
        std::function<void*()> call;
    };
    // The first row spans pages 1 to 3; page 1 is committed already, so it needs two more. The
    // last asks for 5000 bytes, which round up to two pages.
    const Case cases[] = {
        {"two new pages with one free",
         [&] { return VirtualAlloc(base + kPageSize, 3 * kPageSize, MEM_COMMIT, PAGE_READWRITE); }},
        {"reserve and commit two pages",
         [&] { return VirtualAlloc(nullptr, 2 * kPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }},
        {"commit without an address", [&] { return VirtualAlloc(nullptr, 5000, MEM_COMMIT, PAGE_READWRITE); }},
    };
    const DWORD virtualBefore = Status().dwAvailVirtual;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(c.call(), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(Free(), kPageSize);
        // A combined reserve and commit is undone as a whole when the commit fails, so the address
        // space does not shrink with each attempt.
        EXPECT_EQ(Status().dwAvailVirtual, virtualBefore) << "no reservation is kept";
    }
    // The refused commit left page 2 as it was: committing it alone takes the last free page.
    EXPECT_EQ(VirtualAlloc(base + 2 * kPageSize, 1, MEM_COMMIT, PAGE_READWRITE), base + 2 * kPageSize);
    EXPECT_EQ(Free(), 0u);
    EXPECT_EQ(VirtualAlloc(base + 3 * kPageSize, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // Giving back raises it again, never above the phone's memory.
    EXPECT_TRUE(VirtualFree(base, 2 * kPageSize, MEM_DECOMMIT));
    EXPECT_EQ(Free(), 2 * kPageSize);
    // Page 2 is still committed while the free figure is raised to the full 16. Releasing it would
    // make 17, so the figure has to stop at the total.
    device().kernel().SetPhysicalMemory(16 * kPageSize, 16 * kPageSize);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    Forget(base);
    EXPECT_EQ(Free(), 16 * kPageSize);
}

TEST_F(VirtualMemoryTest, BadCallsFailWithInvalidParameterAndChangeNothing) {
    std::uint8_t* base = Reserve(4 * kPageSize);
    ASSERT_EQ(VirtualAlloc(base, kPageSize, MEM_COMMIT, PAGE_READWRITE), base);
    base[0] = 1;
    std::uint8_t* other = Reserve(kPageSize);
    const DWORD free = Free();
    // A stack address stands for memory that belongs to no reservation.
    int local = 0;

    struct Case {
        const char* what;
        std::function<bool()> call;  // true when it failed
    };
    // Both helpers return true when the call fails, so that rows for VirtualAlloc and VirtualFree
    // can share one check.
    const auto alloc = [](void* at, DWORD size, DWORD type, DWORD protect) {
        return VirtualAlloc(at, size, type, protect) == nullptr;
    };
    const auto free_ = [](void* at, DWORD size, DWORD type) { return !VirtualFree(at, size, type); };
    // The rules behind the rows: a release takes the exact base and size 0, a decommit may use
    // size 0 just at the base, and a range must lie within one reservation. A reservation's
    // address cannot be chosen by the caller.
    const Case cases[] = {
        {"size 0", [&] { return alloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE); }},
        {"no type", [&] { return alloc(nullptr, kPageSize, 0, PAGE_READWRITE); }},
        {"a type of VirtualFree", [&] { return alloc(nullptr, kPageSize, MEM_DECOMMIT, PAGE_READWRITE); }},
        {"an unknown flag", [&] { return alloc(nullptr, kPageSize, MEM_RESERVE | 0x00100000, PAGE_READWRITE); }},
        {"read-only", [&] { return alloc(nullptr, kPageSize, MEM_RESERVE, PAGE_READONLY); }},
        {"no protection", [&] { return alloc(nullptr, kPageSize, MEM_RESERVE, 0); }},
        {"reserve at an address", [&] { return alloc(base + 0x100000, kPageSize, MEM_RESERVE, PAGE_READWRITE); }},
        {"reserve over a reservation",
         [&] { return alloc(base, kPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }},
        {"commit outside every reservation", [&] { return alloc(&local, 4, MEM_COMMIT, PAGE_READWRITE); }},
        {"commit past the reservation's end", [&] { return alloc(base + 3 * kPageSize, kPageSize + 1, MEM_COMMIT, PAGE_READWRITE); }},
        {"commit size 0", [&] { return alloc(base, 0, MEM_COMMIT, PAGE_READWRITE); }},
        {"release with a size", [&] { return free_(base, 4 * kPageSize, MEM_RELEASE); }},
        {"release inside a reservation", [&] { return free_(base + kPageSize, 0, MEM_RELEASE); }},
        {"release what was never reserved", [&] { return free_(&local, 0, MEM_RELEASE); }},
        {"release null", [&] { return free_(nullptr, 0, MEM_RELEASE); }},
        {"decommit and release at once", [&] { return free_(base, 0, MEM_DECOMMIT | MEM_RELEASE); }},
        {"no free type", [&] { return free_(base, kPageSize, 0); }},
        {"decommit all from inside", [&] { return free_(base + kPageSize, 0, MEM_DECOMMIT); }},
        {"decommit past the end", [&] { return free_(base, 5 * kPageSize, MEM_DECOMMIT); }},
        {"decommit outside every reservation", [&] { return free_(&local, 4, MEM_DECOMMIT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Free(), free);
    }
    EXPECT_EQ(base[0], 1) << "the committed page is untouched";

    // A released reservation is gone: releasing it again fails too.
    EXPECT_TRUE(VirtualFree(other, 0, MEM_RELEASE));
    Forget(other);
    // The address is no longer known, so this fails like an address that was never reserved. It is
    // used as a value and not read through.
    EXPECT_FALSE(VirtualFree(other, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// --- the kernel as other platform parts use it -----------------------------------------------

// A waitable object of another part: open or shut, guarded by the kernel lock.
class Gate : public KernelObject {
public:
    // The kernel asks this to decide whether a wait can end. Changing open does not wake anyone by
    // itself; the code that changes it must hold the kernel lock and call Notify.
    bool IsSignalled(DWORD) const override { return open; }
    bool OnHandleClosed() override {
        // Runs without the kernel lock: taking it here must not deadlock.
        SetEvent(closedEvent);
        // Set after SetEvent, so that nothing in that call can replace it. Returning false makes
        // CloseHandle fail, and the caller then sees this error.
        SetLastError(ERROR_ACCESS_DENIED);
        return !failClose;
    }
    bool open = false;
    bool failClose = false;
    // Must hold a valid event before the object's handle is closed, as closing sets it.
    HANDLE closedEvent = nullptr;
};

using KernelInternalsTest = KernelTest;

TEST_F(KernelInternalsTest, AnotherPartsObjectIsWaitedOnAndClosedThroughHandles) {
    Kernel& kernel = device().kernel();
    auto gate = std::make_shared<Gate>();
    gate->closedEvent = NewEvent(TRUE);
    HANDLE handle;
    {
        // The lock is passed in to show that it is held. The block ends before any wait or
        // CloseHandle, which take the lock themselves.
        auto lock = kernel.Lock();
        handle = kernel.AddHandle(lock, gate);
    }
    HANDLE opener = Start([&] {
        Sleep(300);
        auto lock = kernel.Lock();
        gate->open = true;
        // Makes blocked waiters test their objects again. Without it the main thread would stay
        // asleep although the gate is open.
        kernel.Notify(lock);
        return DWORD{0};
    });
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 300u);
    Join(opener);

    gate->failClose = true;
    SetLastError(0);
    // The close callback may report a failure, but it cannot keep the handle: the event shows that
    // it ran, and the handle is invalid afterwards.
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WaitForSingleObject(gate->closedEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << "the handle is gone all the same";
}

TEST_F(KernelInternalsTest, WaitUntilAndAnExtraConditionFollowTheVirtualClock) {
    Kernel& kernel = device().kernel();
    int queued = 0;  // guarded by the kernel lock
    // The condition has a side effect: answering true takes one message. The kernel must therefore
    // treat a true answer as final and must not ask again for the same wait.
    const std::function<bool()> hasMessage = [&] {
        if (queued == 0) return false;
        --queued;
        return true;
    };
    HANDLE poster = Start([&] {
        Sleep(40);
        auto lock = kernel.Lock();
        ++queued;
        kernel.Notify(lock);
        return DWORD{0};
    });
    HANDLE set = NewEvent(TRUE, TRUE);
    HANDLE unset = NewEvent(FALSE);
    auto lock = kernel.Lock();
    const DWORD start = GetTickCount();
    // The main thread holds the lock on entry, yet the poster needs it to add a message, so
    // WaitUntil has to let go of it while it sleeps. The message arrives at 40; the next wait
    // finds none and runs its full 60, to 100.
    EXPECT_TRUE(kernel.WaitUntil(lock, hasMessage, device().clock().DeadlineAfter(1000)));
    EXPECT_EQ(GetTickCount() - start, 40u);
    EXPECT_FALSE(kernel.WaitUntil(lock, hasMessage, device().clock().DeadlineAfter(60)));
    EXPECT_EQ(GetTickCount() - start, 100u);

    // The objects come first; the extra condition counts as one more index.
    ++queued;
    // The event is set, so the wait ends with index 0 and must leave the message alone. The next
    // wait has no deadline and ends just because that message is still there.
    EXPECT_EQ(kernel.WaitForObjects(lock, {kernel.Resolve(lock, set)}, false, kNoDeadline, &hasMessage),
              WAIT_OBJECT_0);
    EXPECT_EQ(kernel.WaitForObjects(lock, {kernel.Resolve(lock, unset)}, false, kNoDeadline, &hasMessage),
              WAIT_OBJECT_0 + 1);
    EXPECT_EQ(queued, 0);
    // The lock must be released before Join, because the wait and the ending thread need it.
    lock.unlock();
    Join(poster);
}

// --- needing no phone ------------------------------------------------------------------------

TEST(InterlockedTest, ReturnsTheNewValueForStepsAndTheOldOneOtherwise) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    struct Case {
        const char* name;
        LONG initial;
        std::function<LONG(LONG*)> op;
        LONG result;
        LONG after;
    };
    // Increment and decrement return the new value, the exchange calls the value before. Going
    // past either end of the range wraps round, and a compare-exchange that does not match returns
    // the current value and stores nothing.
    const Case cases[] = {
        {"increment", 41, [](LONG* v) { return InterlockedIncrement(v); }, 42, 42},
        {"increment wraps", kMax, [](LONG* v) { return InterlockedIncrement(v); }, kMin, kMin},
        {"decrement to zero", 1, [](LONG* v) { return InterlockedDecrement(v); }, 0, 0},
        {"decrement wraps", kMin, [](LONG* v) { return InterlockedDecrement(v); }, kMax, kMax},
        {"exchange", 7, [](LONG* v) { return InterlockedExchange(v, -3); }, 7, -3},
        {"compare-exchange hit", 7, [](LONG* v) { return InterlockedCompareExchange(v, 9, 7); }, 7, 9},
        {"compare-exchange miss", 7, [](LONG* v) { return InterlockedCompareExchange(v, 9, 8); }, 7, 7},
        {"exchange-add", 10, [](LONG* v) { return InterlockedExchangeAdd(v, -15); }, 10, -5},
    };
    for (const Case& c : cases) {
        LONG value = c.initial;
        EXPECT_EQ(c.op(&value), c.result) << c.name;
        EXPECT_EQ(value, c.after) << c.name;
    }
}

// Each pass adds a net 1 to the counter and 2 to the sum, so 4 threads with 10000 passes give
// 40000 and 80000. A lost update would make a total wrong; the totals are read after all joins.
TEST(InterlockedTest, ConcurrentStepsAreNotLost) {
    LONG counter = 0;
    LONG sum = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedExchangeAdd(&sum, 2);
                InterlockedDecrement(&counter);
                InterlockedIncrement(&counter);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(sum, 80000);
}

// A new thread starts with ERROR_SUCCESS, not with its creator's error, and what it sets does not
// leak back. No device exists here, so the value does not depend on one.
TEST(LastErrorTest, IsKeptPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    std::thread other([] {
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    });
    other.join();
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// --- shutdown --------------------------------------------------------------------------------

TEST(KernelShutdownTest, ThreadsSleepingOnVirtualTimeFinishWhenThePhoneGoes) {
    // The counter is shared with the threads by copy of the pointer, so it stays valid for
    // whichever side is the last to use it.
    auto finished = std::make_shared<std::atomic<int>>(0);
    {
        // The device lives in this inner block, so its destructor runs at the closing brace, while
        // both threads are still in or before their sleeps.
        Device device(Device::Config{});
        for (DWORD ms : {DWORD{10000}, DWORD{20000}}) {
            HANDLE thread = Start([finished, ms] {
                Sleep(ms);
                ++*finished;
                return DWORD{0};
            });
            // With the handles closed nobody can join the threads. The count of 2 after the block
            // therefore shows that destroying the device ends the sleeps and waits for the threads
            // to finish.
            CloseHandle(thread);
        }
    }
    EXPECT_EQ(finished->load(), 2);
}

}  // namespace
