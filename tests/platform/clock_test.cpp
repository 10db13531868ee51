/*
 * Checks how the emulated tick count moves and how sleeps and timed waits end, through the
 * Win32-style calls and through the device's clock object. Thread bodies go through Start, which
 * hands a callable to a new thread, and Join, which waits for the thread and gives up its handle.
 * The fixture tests compare exact tick values, so they depend on time moving by just the amounts
 * slept or advanced. Tests that build their own Device cover the uptime at boot and the real
 * clock, where a margin below one second is allowed.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "tests/support/device_fixture.h"

namespace {

using namespace ce;

// CreateThread passes a single pointer, so the callable is moved to the heap and the new thread
// takes ownership of it through the unique_ptr. Bodies that capture locals by reference need the
// caller to Join before those locals go away.
HANDLE Start(std::function<DWORD()> body) {
    auto* heap = new std::function<DWORD()>(std::move(body));
    return CreateThread(
        nullptr, 0,
        [](void* arg) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> run(static_cast<std::function<DWORD()>*>(arg));
            return (*run)();
        },
        heap, 0, nullptr);
}

// Ends the handle's life as well: it must not be used after this.
void Join(HANDLE thread) {
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
}

using ClockTest = test::DeviceTest;

// The sum is kept modulo 2^32: 0xFFFFFFF0 + 32 is 0x100000010, of which 0x10 remains. The
// 0x7FFFFFFF case crosses the sign bit, where signed arithmetic would go wrong.
TEST_F(ClockTest, TheTickCountWrapsAtTwoToThe32) {
    struct Case {
        DWORD start;
        DWORD sleep;
        DWORD end;
    };
    const Case cases[] = {
        {0xFFFFFFF0, 32, 0x10},
        {0xFFFFFFFF, 1, 0},
        {0x7FFFFFFF, 2, 0x80000001},
        {0, 60000, 60000},
        {1000, 0, 1000},
    };
    for (const Case& c : cases) {
        device().clock().SetTick(c.start);
        EXPECT_EQ(GetTickCount(), c.start);
        Sleep(c.sleep);
        EXPECT_EQ(GetTickCount(), c.end) << std::hex << c.start << " + " << c.sleep;
    }
}

// The deadline, 0xFFFFFFF0 + 32, reads as 0x10 and so is numerically below the start. Comparing
// the plain 32-bit values would end the wait at once.
TEST_F(ClockTest, ATimeOutAcrossTheWrapLastsItsFullLength) {
    device().clock().SetTick(0xFFFFFFF0);
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 32), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 0x10u);
    CloseHandle(event);
}

// The sleepers start in an order unlike that of their deadlines, so the result shows which of the
// two decides. The exact values also need the tick to stay at start until all five are asleep.
TEST_F(ClockTest, SleepersWakeInDeadlineOrderAtTheirDeadlines) {
    std::mutex mutex;
    std::vector<std::pair<DWORD, DWORD>> woke;  // (sleep, tick at waking) in waking order
    const DWORD start = GetTickCount();
    const DWORD sleeps[] = {300, 100, 250, 50, 1000};
    std::vector<HANDLE> threads;
    for (DWORD ms : sleeps) {
        threads.push_back(Start([&, ms] {
            Sleep(ms);
            std::lock_guard lock(mutex);
            woke.emplace_back(ms, GetTickCount() - start);
            return DWORD{0};
        }));
    }
    for (HANDLE thread : threads) Join(thread);
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {50, 50}, {100, 100}, {250, 250}, {300, 300}, {1000, 1000}};
    EXPECT_EQ(woke, expected);
    EXPECT_EQ(GetTickCount() - start, 1000u);
}

TEST_F(ClockTest, SleepZeroYieldsWithoutMovingTime) {
    const DWORD start = GetTickCount();
    HANDLE sleeper = Start([] {
        Sleep(100);
        return DWORD{0};
    });
    // The sleeper's deadline lies 100 ms ahead; yielding must not jump to it.
    Sleep(0);
    EXPECT_EQ(GetTickCount(), start);
    Join(sleeper);
    EXPECT_EQ(GetTickCount() - start, 100u);
}

TEST_F(ClockTest, AdvanceWakesTheWaitersThatFallDueAndNoOthers) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const DWORD start = GetTickCount();
    std::atomic<DWORD> result{0};
    std::atomic<DWORD> woke{0};
    HANDLE waiter = Start([&] {
        result = WaitForSingleObject(event, 500);
        woke = GetTickCount() - start;
        return DWORD{0};
    });
    // Returns only once the waiter is parked with its deadline at start + 500.
    Sleep(1);
    ASSERT_EQ(device().kernel().BlockedWaiterCount(), 1u);
    // Sleep(1) left the count at start + 1, so 498 more stops at 499, one tick short of the
    // deadline.
    device().clock().Advance(498);
    EXPECT_EQ(GetTickCount() - start, 499u);
    EXPECT_EQ(device().kernel().BlockedWaiterCount(), 1u);
    device().clock().Advance(1);
    EXPECT_EQ(device().kernel().BlockedWaiterCount(), 0u) << "woken by the advance itself";
    Join(waiter);
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    EXPECT_EQ(woke.load(), 500u);
    CloseHandle(event);
}

TEST_F(ClockTest, SetTickMovesTheCountButNotPendingDeadlines) {
    std::atomic<DWORD> woke{0};
    HANDLE sleeper = Start([&] {
        Sleep(100);
        woke = GetTickCount();
        return DWORD{0};
    });
    Sleep(1);
    device().clock().SetTick(0xFFFFFFF0);
    Join(sleeper);
    // One of the 100 ms had passed before SetTick, so 99 remain, counted from the new value: the
    // sum wraps to 0x53.
    EXPECT_EQ(woke.load(), 0xFFFFFFF0u + 99);
}

// The tick count starts at the phone's uptime on either clock; a phone booted at 0 meets a
// program that counts the time since boot at its earliest.
TEST(UptimeTest, TheTickCountStartsAtTheUptimeTheDeviceBootsWith) {
    struct Case {
        std::optional<DWORD> uptime;  // nullopt: the default
        DWORD tick;
    };
    const Case cases[] = {{std::nullopt, 60000}, {0, 0}, {3600000, 3600000}, {0xFFFFFFF0, 0xFFFFFFF0}};
    for (const ClockKind kind : {ClockKind::Virtual, ClockKind::Real}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (kind == ClockKind::Real ? "real " : "virtual ") << c.tick);
            Device::Config config{kind, {}};
            if (c.uptime) config.uptimeMs = *c.uptime;
            Device device(config);
            // Unsigned subtraction gives the time since boot even where the count has wrapped.
            const DWORD booted = GetTickCount() - c.tick;
            if (kind == ClockKind::Virtual) {
                EXPECT_EQ(booted, 0u);
                Sleep(1000);
                EXPECT_EQ(GetTickCount(), c.tick + 1000) << "and runs on from there, wrapping at 2^32";
            } else {
                EXPECT_LT(booted, 1000u);
            }
        }
    }
}

// The real clock is only checked where it needs no waiting.
TEST(RealClockTest, FollowsSteadyTimeAndWakesWaitersWithoutDelay) {
    Device device(Device::Config{ClockKind::Real, {}});
    Clock& clock = device.clock();
    EXPECT_EQ(clock.kind(), ClockKind::Real);

    clock.SetTick(0xFFFFFFF0);
    const DWORD start = GetTickCount();
    EXPECT_LT(start - 0xFFFFFFF0u, 1000u);
    clock.Advance(5000);
    EXPECT_GE(GetTickCount() - start, 5000u);
    EXPECT_LT(GetTickCount() - start, 6000u);

    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    HANDLE setter = Start([&] {
        SetEvent(event);
        return DWORD{0};
    });
    // The event resets itself when this wait takes the signal, so the next waiter finds it unset.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    Join(setter);

    // A long time-out is cut short by Advance.
    std::atomic<DWORD> result{0};
    HANDLE waiter = Start([&] {
        result = WaitForSingleObject(event, 60000);
        return DWORD{0};
    });
    while (device.kernel().BlockedWaiterCount() == 0) std::this_thread::yield();
    // Advancing before the waiter is blocked would leave its 60000 ms to run in real time.
    clock.Advance(60000);
    Join(waiter);
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    CloseHandle(event);
}

}  // namespace
