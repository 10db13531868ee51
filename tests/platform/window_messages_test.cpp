// Message queues: sends across threads, WM_COPYDATA, posting order, reading by window and range,
// WM_QUIT, thread messages, timers.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace ce;
using test::Behaviour;
using test::MakeWindow;
using test::WindowTest;
using test::WindowThread;

// --- SendMessage --------------------------------------------------------------------------------

using SendTest = WindowTest;

// The answer is built across two threads. 5 goes out with kAsk, the receiver sends it back as
// kAnswer, the first window returns 105, and the receiver doubles that to 210. If a blocked sender
// did not serve incoming sends, both threads would wait on each other for good.
TEST_F(SendTest, RunsOnTheReceiversThreadAndAWaitingSenderTakesSendsMeanwhile) {
    constexpr UINT kAsk = WM_USER + 1;
    constexpr UINT kAnswer = WM_USER + 2;
    Behaviour here([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kAnswer) return static_cast<LRESULT>(100 + wParam);
        return std::nullopt;
    });
    // Made before the second Behaviour, because that lambda copies the handle when it is built.
    HWND mine = MakeWindow(&here, 0);
    Behaviour there([mine](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        // Asks back while its sender is still waiting for it.
        if (message == kAsk) return SendMessage(mine, kAnswer, wParam, 0) * 2;
        return std::nullopt;
    });
    // Declared after its Behaviour, so it is destroyed first and the window thread's object goes
    // before the procedure state it uses.
    WindowThread other(&there, 0);

    EXPECT_EQ(SendMessage(other.hwnd(), kAsk, 5, 0), 210);
    ASSERT_EQ(there.Of(kAsk).size(), 1u);
    EXPECT_EQ(there.Of(kAsk)[0].thread, other.id()) << "the receiver's procedure runs on its own thread";
    ASSERT_EQ(here.Of(kAnswer).size(), 1u);
    EXPECT_EQ(here.Of(kAnswer)[0].thread, GetCurrentThreadId()) << "handled by the waiting sender";

    // Last error is cleared before a call that should fail, so a code left by an earlier call
    // cannot satisfy the check. The same pattern is used throughout these tests.
    SetLastError(0);
    EXPECT_EQ(SendMessage(reinterpret_cast<HWND>(0x5550), kAsk, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Two events fix the interleaving. "ready" publishes the window handle to this thread, and
// "posted" holds the reader back until the first post is queued. The expected order has the send
// ahead of a post that was made before it.
TEST_F(SendTest, SentMessagesComeBeforeThePostedOnes) {
    std::vector<UINT> order;
    Behaviour there([&order](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Creation and other system messages are below WM_USER and would upset the exact
        // comparison at the end.
        if (message >= WM_USER) order.push_back(message);
        return std::nullopt;
    });
    HANDLE posted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HWND target = nullptr;
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The lambda captures locals by reference, so the thread has to be joined before this function
    // returns.
    HANDLE thread = test::StartThread([&]() -> DWORD {
        target = MakeWindow(&there, 0);
        SetEvent(ready);
        // Reads only once both a post and a send are waiting.
        WaitForSingleObject(posted, INFINITE);
        // Gives the other thread time to go from SetEvent into SendMessage. Without the pause the
        // reader could take the post before the send has arrived.
        Sleep(10);
        MSG msg{};
        while (GetMessage(&msg, nullptr, 0, 0) == TRUE) DispatchMessage(&msg);
        return 0;
    });
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(PostMessage(target, WM_USER + 1, 0, 0));
    SetEvent(posted);
    // Returns only once the receiver has handled the message, so WM_USER + 3 is posted strictly
    // after WM_USER + 2 has run.
    SendMessage(target, WM_USER + 2, 0, 0);
    ASSERT_TRUE(PostMessage(target, WM_USER + 3, 0, 0));
    // Ends the reader's loop, since GetMessage returns FALSE for WM_QUIT. It is posted last, and
    // the posts queued before it are still delivered.
    ASSERT_TRUE(PostThreadMessage(GetWindowThreadProcessId(target, nullptr), WM_QUIT, 0, 0));
    // The join also makes "order" readable here, as the other thread is the one that writes it.
    test::JoinThread(thread);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2, WM_USER + 1, WM_USER + 3}));
    CloseHandle(posted);
    CloseHandle(ready);
}

// The window's thread returns without destroying its window, so nobody is left to read the send.
// Reporting the thread's end to the window service must both wake the sender with 0 and remove the
// window.
TEST_F(SendTest, ASenderWaitingOnAnEndedThreadIsReleased) {
    HWND orphan = nullptr;
    DWORD orphanThread = 0;
    test::JoinThread(test::StartThread(
        [&]() -> DWORD {
            orphan = MakeWindow(nullptr, 0);
            return 0;
        },
        &orphanThread));
    HANDLE cleaner = test::StartThread([&]() -> DWORD {
        // The delay lets the main thread block in SendMessage first, so that the release of a
        // sender already waiting is what gets tested.
        Sleep(100);
        device().windows().ThreadEnded(orphanThread);
        return 0;
    });
    EXPECT_EQ(SendMessage(orphan, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(orphan));
    test::JoinThread(cleaner);
}

// --- WM_COPYDATA --------------------------------------------------------------------------------

using CopyDataTest = WindowTest;

// The same handler serves a window on this thread and one on another, so both delivery paths must
// give the same results: a private copy of the bytes, a null pointer for zero bytes, and failure
// for a null record.
TEST_F(CopyDataTest, TheReceiverGetsItsOwnCopyOnEitherThread) {
    struct Seen {
        ULONG_PTR data;
        DWORD size;
        // Kept only to compare addresses. It is not read through after the handler returns, since
        // the receiver's copy is only used during the message.
        const void* pointer;
        std::u16string text;
    };
    std::vector<Seen> seen;
    // On the second pass this runs on the other thread and writes "seen" without a lock. That
    // works because the sending thread is blocked in SendMessage until the handler has returned.
    const auto handler = [&seen](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA) return std::nullopt;
        auto* record = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        Seen entry{record->dwData, record->cbData, record->lpData, {}};
        if (record->lpData) {
            // Reading the text up to its terminator relies on the sender counting the terminator
            // in cbData. The text is saved before the first character is overwritten, so the
            // record shows what arrived.
            auto* text = static_cast<WCHAR*>(record->lpData);
            entry.text = text;
            text[0] = u'X';  // the receiver's copy only
        }
        seen.push_back(entry);
        return 1;
    };
    Behaviour local(handler);
    Behaviour remote(handler);
    HWND same = MakeWindow(&local, 0);
    WindowThread other(&remote, 0);

    for (HWND target : {same, other.hwnd()}) {
        SCOPED_TRACE(target == same ? "same thread" : "other thread");
        seen.clear();
        WCHAR command[] = u"/c -orlixipc";
        // The size is in bytes and includes the terminator: 12 characters and the zero make 13
        // units, or 26 bytes.
        COPYDATASTRUCT record{255, sizeof command, command};
        EXPECT_EQ(SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].data, 255u);
        EXPECT_EQ(seen[0].size, sizeof command);
        EXPECT_NE(seen[0].pointer, static_cast<const void*>(command));
        EXPECT_EQ(seen[0].text, u"/c -orlixipc");
        EXPECT_EQ(std::u16string(command), u"/c -orlixipc") << "the sender's data are untouched";

        // The pointer is valid but the size is 0. The size decides, so the receiver sees a null
        // lpData and the handler's null check skips the text.
        COPYDATASTRUCT empty{205, 0, command};
        EXPECT_EQ(SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].pointer, nullptr) << "no bytes, no pointer";

        SetLastError(0);
        // A post returns before the message is read, so the sender's buffer could be gone by then.
        // The call is therefore refused and nothing is queued.
        EXPECT_FALSE(PostMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)));
        EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
        SetLastError(0);
        // A null record fails before the procedure is called, which is why "seen" still has two
        // entries afterwards.
        EXPECT_EQ(SendMessage(target, WM_COPYDATA, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(seen.size(), 2u);
    }
}

// --- posting and reading ------------------------------------------------------------------------

using QueueTest = WindowTest;

// Each message carries its sender in lParam and its sequence number in wParam. Messages of
// different senders may interleave freely; only the order within one sender is checked, after
// sorting them into one list per sender.
TEST_F(QueueTest, PostsFromSeveralThreadsKeepEachSendersOrder) {
    HWND target = MakeWindow(nullptr, 0);
    constexpr int kSenders = 3;
    constexpr int kEach = 50;
    std::vector<HANDLE> threads;
    for (int sender = 0; sender < kSenders; ++sender) {
        // The loop variable is captured by value, because it changes while the threads run.
        threads.push_back(test::StartThread([target, sender]() -> DWORD {
            for (int seq = 0; seq < kEach; ++seq) {
                if (!PostMessage(target, WM_USER, static_cast<WPARAM>(seq), sender)) return 1;
            }
            return 0;
        }));
    }
    // With all senders finished, all 150 messages are queued, so the PeekMessage loop below can
    // stop at the first FALSE without missing late ones. An exit code of 1 would report a refused
    // post.
    for (HANDLE thread : threads) EXPECT_EQ(test::JoinThread(thread), 0u);
    std::map<LPARAM, std::vector<WPARAM>> bySender;
    MSG msg{};
    while (PeekMessage(&msg, target, WM_USER, WM_USER, PM_REMOVE)) bySender[msg.lParam].push_back(msg.wParam);
    ASSERT_EQ(bySender.size(), static_cast<std::size_t>(kSenders));
    std::vector<WPARAM> expected(kEach);
    for (int i = 0; i < kEach; ++i) expected[static_cast<std::size_t>(i)] = static_cast<WPARAM>(i);
    for (const auto& [sender, seqs] : bySender) EXPECT_EQ(seqs, expected) << "sender " << sender;
}

// Each case refills the queue with the same seven posts, takes what its filter matches, and then
// drains the rest. Both lists are compared in order, so a filtered read must neither skip a match
// nor disturb what it leaves.
TEST_F(QueueTest, PeekMessageTakesByWindowAndRange) {
    HWND w1 = MakeWindow(nullptr, 0);
    HWND w2 = MakeWindow(nullptr, 0);
    HWND child = MakeWindow(nullptr, WS_CHILD, {0, 0, 1, 1}, w1);
    // The message values are all different, because the expected remainder is worked out by
    // message value alone. A repeated value would be dropped from it wrongly.
    const struct Post {
        HWND hwnd;
        UINT message;
    } posts[] = {{w1, WM_USER + 1}, {w2, WM_USER + 2}, {child, WM_KEYDOWN}, {nullptr, WM_USER + 3},
                 {w1, WM_KEYUP},    {w2, WM_MOUSEMOVE}, {w1, WM_USER + 4}};
    // A null window means any message of the thread, including those without a window. A range of
    // 0 to 0 means no range. A window filter covers its children as well, so w1 also takes the
    // child's WM_KEYDOWN.
    const struct {
        const char* what;
        HWND window;
        UINT minimum;
        UINT maximum;
        std::vector<UINT> taken;
    } cases[] = {
        {"a window and its children", w1, 0, 0, {WM_USER + 1, WM_KEYDOWN, WM_KEYUP, WM_USER + 4}},
        {"a child alone", child, 0, 0, {WM_KEYDOWN}},
        {"keys of any window", nullptr, WM_KEYFIRST, WM_KEYLAST, {WM_KEYDOWN, WM_KEYUP}},
        {"stylus of one window", w2, WM_MOUSEFIRST, WM_MOUSELAST, {WM_MOUSEMOVE}},
        {"a range with a thread message", nullptr, WM_USER + 2, WM_USER + 3, {WM_USER + 2, WM_USER + 3}},
        {"one message late in the queue", w1, WM_USER + 4, WM_USER + 4, {WM_USER + 4}},
        {"nothing", w2, WM_KEYFIRST, WM_KEYLAST, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        for (const Post& post : posts) {
            // A null handle in the table stands for a message posted to the thread itself.
            ASSERT_TRUE(post.hwnd ? PostMessage(post.hwnd, post.message, 0, 0)
                                  : PostThreadMessage(GetCurrentThreadId(), post.message, 0, 0));
        }
        MSG msg{};
        // This look must leave the message in place, or the removing loop below would come up one
        // short.
        ASSERT_EQ(PeekMessage(&msg, entry.window, entry.minimum, entry.maximum, PM_NOREMOVE) != FALSE,
                  !entry.taken.empty());
        std::vector<UINT> taken;
        while (PeekMessage(&msg, entry.window, entry.minimum, entry.maximum, PM_REMOVE)) taken.push_back(msg.message);
        EXPECT_EQ(taken, entry.taken);
        // What stays keeps its order.
        std::vector<UINT> expectedRest;
        // For the child alone, WM_KEYDOWN is taken and the other six posts must remain in their
        // posting order.
        for (const Post& post : posts) {
            if (std::find(entry.taken.begin(), entry.taken.end(), post.message) == entry.taken.end()) {
                expectedRest.push_back(post.message);
            }
        }
        // Also empties the queue, so the next case starts from nothing.
        std::vector<UINT> rest;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) rest.push_back(msg.message);
        EXPECT_EQ(rest, expectedRest);
    }
}

// The four sources are made ready in nearly the reverse of the order they must be read in, so the
// result shows their priority and not their age.
TEST_F(QueueTest, PostedThenQuitThenPaintThenTimer) {
    Behaviour behaviour;
    HWND hwnd = MakeWindow(&behaviour, WS_VISIBLE);
    // Clears what creating a visible window produced, so that only the messages made below are
    // counted.
    test::PumpAll();
    ASSERT_NE(SetTimer(hwnd, 9, 50, nullptr), 0u);
    // Moves the clock past the 50 ms period, so the timer is already due when reading starts.
    device().clock().Advance(60);
    InvalidateRect(hwnd, nullptr, FALSE);
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));

    std::vector<UINT> order;
    MSG msg{};
    // PeekMessage returns TRUE for WM_QUIT too, so the loop goes on past it to the paint and the
    // timer.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 3u);
        }
        // The timer is periodic; killing it at its first tick keeps a second WM_TIMER out of the
        // list.
        if (msg.message == WM_TIMER) KillTimer(hwnd, 9);
        // Dispatching matters for WM_PAINT: it keeps coming until the window's update area has
        // been validated.
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_PAINT, WM_TIMER}));

    PostQuitMessage(4);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 4u);
}

// GetMessage reports failure as -1, while PeekMessage returns the same FALSE as for an empty
// queue, so there only the last error tells the two apart.
TEST_F(QueueTest, GetMessageFailsForAForeignFilterWindowOrNoRecord) {
    WindowThread other(nullptr, 0);
    MSG msg{};
    const struct {
        const char* what;
        MSG* msg;
        HWND window;
        DWORD error;
    } cases[] = {{"another thread's window", &msg, other.hwnd(), ERROR_INVALID_WINDOW_HANDLE},
                 {"not a window", &msg, reinterpret_cast<HWND>(0x7770), ERROR_INVALID_WINDOW_HANDLE},
                 {"no record", nullptr, nullptr, ERROR_INVALID_PARAMETER}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        SetLastError(0);
        EXPECT_EQ(GetMessage(entry.msg, entry.window, 0, 0), -1);
        EXPECT_EQ(GetLastError(), entry.error);
        SetLastError(0);
        EXPECT_FALSE(PeekMessage(entry.msg, entry.window, 0, 0, PM_REMOVE));
        EXPECT_EQ(GetLastError(), entry.error);
    }
}

// The reader is created suspended and gets four messages before it has run at all, so its queue
// must exist without a first read. The numbers are posted out of numeric order to show that
// posting order is kept.
TEST_F(QueueTest, ThreadMessagesReachAThreadPostedBeforeItFirstReads) {
    struct Batch {
        UINT message;
        WPARAM wParam;
    };
    std::vector<Batch> got;
    DWORD id = 0;
    HANDLE writer = CreateThread(
        nullptr, 0,
        [](void* arg) -> DWORD {
            // A thread procedure is a plain function pointer, so the lambda captures nothing and
            // the result list comes in through the argument.
            auto* out = static_cast<std::vector<Batch>*>(arg);
            MSG msg{};
            // Compared with TRUE because a failing GetMessage returns -1, which would count as
            // true and keep the loop running.
            while (GetMessage(&msg, nullptr, 0, 0) == TRUE) {
                if (msg.hwnd == nullptr) out->push_back({msg.message, msg.wParam});
            }
            // After WM_QUIT the record still holds its wParam, so the 7 posted below becomes the
            // thread's exit code.
            return static_cast<DWORD>(msg.wParam);
        },
        &got, CREATE_SUSPENDED, &id);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(PostThreadMessage(id, 1025, 0xA, 0));
    ASSERT_TRUE(PostThreadMessage(id, 1027, 0xB, 0));
    ASSERT_TRUE(PostThreadMessage(id, 1026, 0xC, 0));
    ASSERT_TRUE(PostThreadMessage(id, WM_QUIT, 7, 0));
    ResumeThread(writer);
    EXPECT_EQ(test::JoinThread(writer), 7u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, 1025u);
    EXPECT_EQ(got[1].message, 1027u);
    EXPECT_EQ(got[2].wParam, 0xCu);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// WM_USER is already queued when the key is translated, yet WM_CHAR must be read before it.
// Without Shift, the key 'A' gives a lower-case 'a'.
TEST_F(QueueTest, TranslateMessagePutsTheCharacterNext) {
    HWND hwnd = MakeWindow(nullptr, 0);
    ASSERT_TRUE(PostMessage(hwnd, WM_KEYDOWN, 'A', 1));
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_CHAR);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(u'a'));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    // The record now holds WM_USER, which is no key message, so there is nothing to translate.
    EXPECT_FALSE(TranslateMessage(&msg));
}

// --- timers -------------------------------------------------------------------------------------

using TimerTest = WindowTest;

// The ticks of the next `count` WM_TIMER of the calling thread, read by GetMessage on the
// virtual clock.
std::vector<DWORD> NextTicks(int count, UINT_PTR* id = nullptr) {
    std::vector<DWORD> out;
    MSG msg{};
    // Ends early if GetMessage returns FALSE or fails, so a caller may get fewer than "count"
    // ticks and its comparison then fails. Other messages are dropped without being dispatched.
    while (static_cast<int>(out.size()) < count && GetMessage(&msg, nullptr, 0, 0) == TRUE) {
        if (msg.message != WM_TIMER) continue;
        out.push_back(msg.time);
        // Holds the id of the latest tick read, so with several timers it names only the last one.
        if (id) *id = msg.wParam;
    }
    return out;
}

// All times are offsets from "start". Setting a timer again counts its period from that moment,
// not from the old schedule.
TEST_F(TimerTest, ReArmingAnIdRestartsIt) {
    HWND hwnd = MakeWindow(nullptr, 0);
    const DWORD start = GetTickCount();
    ASSERT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
    EXPECT_EQ(NextTicks(1), std::vector<DWORD>{start + 100});
    // The clock stands at 100 after the first tick and now moves to 150. Without a restart the
    // next tick would come at 200; re-armed here it comes at 250 and then at 350.
    device().clock().Advance(50);
    ASSERT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u) << "re-armed at 150";
    EXPECT_EQ(NextTicks(2), (std::vector<DWORD>{start + 250, start + 350}));
    // Re-armed at 350 with a period of 30, which gives ticks at 380 and 410.
    ASSERT_EQ(SetTimer(hwnd, 1, 30, nullptr), 1u) << "a new period";
    EXPECT_EQ(NextTicks(2), (std::vector<DWORD>{start + 380, start + 410}));
    // A period of 0 is raised to USER_TIMER_MINIMUM. Timer 1, next due at 440, is killed so that
    // only timer 2 can supply the tick.
    ASSERT_EQ(SetTimer(hwnd, 2, 0, nullptr), 2u);
    ASSERT_TRUE(KillTimer(hwnd, 1));
    UINT_PTR id = 0;
    EXPECT_EQ(NextTicks(1, &id), std::vector<DWORD>{start + 410 + USER_TIMER_MINIMUM});
    EXPECT_EQ(id, 2u);
}

TEST_F(TimerTest, SetAndKilledFromAnotherThreadTicksOnTheWindowsThread) {
    Behaviour behaviour;
    WindowThread owner(&behaviour, 0);
    ASSERT_EQ(SetTimer(owner.hwnd(), 137, 100, nullptr), 137u);
    // A 100 ms period ticks at 100, 200 and 300 within 350 ms, hence three. The long sleep after
    // the kill would show any tick that still came.
    Sleep(350);
    ASSERT_TRUE(KillTimer(owner.hwnd(), 137));
    Sleep(1000);
    const auto ticks = behaviour.Of(WM_TIMER);
    ASSERT_EQ(ticks.size(), 3u);
    for (const auto& tick : ticks) {
        EXPECT_EQ(tick.thread, owner.id());
        EXPECT_EQ(tick.wParam, 137u);
    }
    SetLastError(0);
    EXPECT_FALSE(KillTimer(owner.hwnd(), 137));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The timer's id is the address of an int, so the procedure can count without a global. The int
// must outlive the timer.
void CountTick(HWND, UINT, UINT_PTR id, DWORD) { *reinterpret_cast<int*>(id) += 1; }

TEST_F(TimerTest, TimerProceduresAndThreadTimers) {
    Behaviour behaviour;
    HWND hwnd = MakeWindow(&behaviour, 0);
    int procCalls = 0;
    const auto id = reinterpret_cast<UINT_PTR>(&procCalls);
    ASSERT_EQ(SetTimer(hwnd, id, 20, CountTick), id);
    MSG msg{};
    do {
        // Messages ahead of the first WM_TIMER are read and dropped.
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    } while (msg.message != WM_TIMER);
    DispatchMessage(&msg);
    EXPECT_EQ(procCalls, 1);
    EXPECT_TRUE(behaviour.Of(WM_TIMER).empty()) << "the procedure takes it, not the window";
    // Killed so that the thread timer below is the only one that can produce the next message.
    KillTimer(hwnd, id);

    // Without a window the requested id is not used as such; the call returns the id to compare
    // with and to kill.
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 40, nullptr);
    ASSERT_NE(threadTimer, 0u);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, threadTimer);
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));

    SetLastError(0);
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x6660), 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
