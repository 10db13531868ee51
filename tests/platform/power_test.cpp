/*
 * Exercises message queues, the power notifications sent through them, and the power status,
 * requirements and idle timer of the emulated device. The queue tests open a read end and a write
 * end on one name and pass messages between them. The power tests hand a queue to the power
 * service, trigger events on the device and decode the broadcasts that arrive. Time comes from the
 * device's virtual clock, which is why waits and ticks are compared exactly. A request has to be
 * made before the event it should report, and a queue stays usable for its reader only while some
 * writer holds the other end.
 */
#include "platform/power.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/msgqueue.h"
#include "platform/power/power_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

// Builds the options for one end, `read` deciding which. The first member must hold the
// structure's own size, or the queue is refused.
ce::MSGQUEUEOPTIONS Options(bool read, ce::DWORD maxMessages = 0, ce::DWORD maxMessage = 64, ce::DWORD flags = 0) {
    return ce::MSGQUEUEOPTIONS{sizeof(ce::MSGQUEUEOPTIONS), flags, maxMessages, maxMessage,
                               read ? ce::TRUE : ce::FALSE};
}

// --- message queues ---

class MsgQueueTest : public DeviceTest {
protected:
    // The reader comes first, so its options make the queue: 2 messages of up to 64 bytes. The
    // writer's call with the same name joins that queue and leaves the limits alone. Both calls
    // return a handle, and only the last error tells a new queue from a joined one.
    void SetUp() override {
        DeviceTest::SetUp();
        auto readOptions = Options(true, 2);
        auto writeOptions = Options(false);
        reader = ce::CreateMsgQueue(u"TestQueue", &readOptions);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_SUCCESS);
        writer = ce::CreateMsgQueue(u"TestQueue", &writeOptions);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_ALREADY_EXISTS);
    }

    // Sends the characters without a terminator, so an empty text is a message of zero bytes. The
    // default time-out of 0 makes a full queue fail at once instead of blocking the test.
    bool Write(ce::HANDLE queue, const std::string& text, ce::DWORD timeout = 0, ce::DWORD flags = 0) {
        return ce::WriteMsgQueue(queue, text.data(), static_cast<ce::DWORD>(text.size()), timeout, flags) != ce::FALSE;
    }

    // The message, or "!<error>".
    std::string Read(ce::HANDLE queue, ce::DWORD timeout = 0, ce::DWORD size = 64, ce::DWORD* flags = nullptr) {
        // As large as the longest message the fixture's queue accepts. `size` is what the call is
        // told, so a test may pass less to provoke an error but must not pass more than 64.
        char buffer[64] = {};
        ce::DWORD read = 0;
        if (!ce::ReadMsgQueue(queue, buffer, size, &read, timeout, flags))
            return "!" + std::to_string(ce::GetLastError());
        return std::string(buffer, read);
    }

    // Gives the same text that Read returns on failure, so an expected error can be compared
    // directly with a message.
    static std::string Error(ce::DWORD error) { return "!" + std::to_string(error); }

    ce::HANDLE reader = nullptr;
    ce::HANDLE writer = nullptr;
};

// An empty message is a real one and is not confused with an empty queue, which gives a time-out.
// The alert flag comes back with its message, and here the alert does not overtake the message
// written before it.
TEST_F(MsgQueueTest, MessagesArriveWholeAndInOrder) {
    EXPECT_TRUE(Write(writer, "first"));
    EXPECT_TRUE(Write(writer, "", 0, ce::MSGQUEUE_MSGALERT));
    // Starts at a value no message here carries, so the 0 checked below must have been written by
    // the read.
    ce::DWORD flags = 99;
    EXPECT_EQ(Read(reader, 0, 64, &flags), "first");
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(Read(reader, 0, 64, &flags), "");
    EXPECT_EQ(flags, ce::MSGQUEUE_MSGALERT);
    EXPECT_EQ(Read(reader), Error(ce::ERROR_TIMEOUT));
}

TEST_F(MsgQueueTest, SizesAndEndsAreChecked) {
    // One byte over the limit is refused, while exactly 64 are accepted by the next write.
    EXPECT_FALSE(Write(writer, std::string(65, 'x')));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(Write(writer, std::string(64, 'x')));
    // A short buffer leaves the message where it is.
    EXPECT_EQ(Read(reader, 0, 10), Error(ce::ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Read(reader), std::string(64, 'x'));

    // Each handle works in one direction only. Using the wrong end is denied, which is a different
    // error from passing a handle that is no queue at all, as the event below shows.
    EXPECT_EQ(Read(writer), Error(ce::ERROR_ACCESS_DENIED));
    EXPECT_FALSE(Write(reader, "x"));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_ACCESS_DENIED);

    ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    EXPECT_EQ(Read(event), Error(ce::ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ce::CloseMsgQueue(event));
    ce::CloseHandle(event);

    struct Bad {
        const char* what;
        ce::MSGQUEUEOPTIONS options;
    };
    const Bad bad[] = {
        {"size", {12, 0, 0, 64, ce::TRUE}},
        {"no message size", {sizeof(ce::MSGQUEUEOPTIONS), 0, 0, 0, ce::TRUE}},
    };
    // Rows are copied so that the call gets a pointer to options that are not const, as the
    // table's own are.
    for (Bad b : bad) {
        EXPECT_EQ(ce::CreateMsgQueue(nullptr, &b.options), nullptr) << b.what;
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER) << b.what;
    }
    EXPECT_EQ(ce::CreateMsgQueue(nullptr, nullptr), nullptr);
}

// The tick moves by exactly the time waited: 5000 for the empty queue, then 300 more for the full
// one, 5300 in total. A wait that ended early, or that also spent time on the writes that succeed,
// would break the sums.
TEST_F(MsgQueueTest, WaitsRunOnTheVirtualClock) {
    const ce::DWORD start = ce::GetTickCount();
    EXPECT_EQ(Read(reader, 5000), Error(ce::ERROR_TIMEOUT));
    EXPECT_EQ(ce::GetTickCount() - start, 5000u);

    // A full queue holds the writer until the time-out.
    EXPECT_TRUE(Write(writer, "1"));
    EXPECT_TRUE(Write(writer, "2"));
    EXPECT_FALSE(Write(writer, "3", 300));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_TIMEOUT);
    EXPECT_EQ(ce::GetTickCount() - start, 5300u);

    ce::MSGQUEUEINFO info{};
    // The caller states the structure's size before the call, as with the queue options.
    info.dwSize = sizeof(info);
    ASSERT_TRUE(ce::GetMsgQueueInfo(reader, &info));
    EXPECT_EQ(info.dwCurrentMessages, 2u);
    // The limits are those the reader gave when it made the queue, although the writer passed 0
    // messages when it joined.
    EXPECT_EQ(info.dwMaxMessages, 2u);
    EXPECT_EQ(info.cbMaxMessage, 64u);
    EXPECT_EQ(info.wNumReaders, 1);
    EXPECT_EQ(info.wNumWriters, 1);
}

TEST_F(MsgQueueTest, AWaitingReaderWakesForAWriteFromAnotherThread) {
    // The thread function is a lambda without captures, since only such a one converts to a plain
    // function pointer. A static can be used in it without being captured.
    static ce::HANDLE s_writer;
    s_writer = writer;
    ce::HANDLE thread = ce::CreateThread(
        nullptr, 0,
        [](void*) -> ce::DWORD {
            ce::Sleep(250);
            const char text[] = "late";
            // Sends 4 bytes and so leaves out the array's terminator, which would otherwise arrive
            // as a fifth character.
            return ce::WriteMsgQueue(s_writer, text, 4, ce::INFINITE, 0) ? 0 : 1;
        },
        nullptr, 0, nullptr);
    const ce::DWORD start = ce::GetTickCount();
    // Waitable like any kernel object.
    EXPECT_EQ(ce::WaitForSingleObject(reader, ce::INFINITE), ce::WAIT_OBJECT_0);
    EXPECT_EQ(ce::GetTickCount() - start, 250u);
    EXPECT_EQ(Read(reader, ce::INFINITE), "late");
    EXPECT_EQ(ce::WaitForSingleObject(thread, ce::INFINITE), ce::WAIT_OBJECT_0);
    ce::CloseHandle(thread);
    // A write end is signalled while there is room.
    EXPECT_EQ(ce::WaitForSingleObject(writer, 0), ce::WAIT_OBJECT_0);
    // These two writes reach the queue's limit of 2, so the write end is no longer signalled and a
    // wait on it times out.
    Write(writer, "a");
    Write(writer, "b");
    EXPECT_EQ(ce::WaitForSingleObject(writer, 0), ce::WAIT_TIMEOUT);
}

// When the last writer goes, messages already queued can still be read, and only then does the
// read fail. The same holds the other way for a writer without a reader, except that its write
// fails directly.
TEST_F(MsgQueueTest, AQueueWithoutItsOtherSideIsBroken) {
    EXPECT_TRUE(Write(writer, "last"));
    ASSERT_TRUE(ce::CloseMsgQueue(writer));
    // What was written is still read; then the reader learns, and its handle says so.
    EXPECT_EQ(Read(reader), "last");
    // Nothing is queued any more, yet the handle is signalled. Otherwise a thread waiting on the
    // queue would never wake to learn that the other side has gone.
    EXPECT_EQ(ce::WaitForSingleObject(reader, 0), ce::WAIT_OBJECT_0);
    EXPECT_EQ(Read(reader, ce::INFINITE), Error(ce::ERROR_PIPE_NOT_CONNECTED));

    auto writeOptions = Options(false);
    // Opening through an existing handle adds the missing end to that same queue, so it needs no
    // name and the queue is whole again.
    writer = ce::OpenMsgQueue(nullptr, reader, &writeOptions);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(ce::CloseMsgQueue(reader));
    // With an endless time-out the call must still return at once, because no reader is left who
    // could ever take the message.
    EXPECT_FALSE(Write(writer, "nobody", ce::INFINITE));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_PIPE_NOT_CONNECTED);
    ASSERT_TRUE(ce::CloseMsgQueue(writer));

    // Unless it may be.
    auto lenient = Options(true, 0, 64, ce::MSGQUEUE_ALLOW_BROKEN);
    ce::HANDLE read = ce::CreateMsgQueue(nullptr, &lenient);
    auto lenientWrite = Options(false, 0, 64, ce::MSGQUEUE_ALLOW_BROKEN);
    ce::HANDLE write = ce::OpenMsgQueue(nullptr, read, &lenientWrite);
    ASSERT_TRUE(ce::CloseMsgQueue(write));
    // With MSGQUEUE_ALLOW_BROKEN a queue without a writer is just an empty one: the read waits its
    // 100 ticks and times out instead of reporting a lost connection.
    EXPECT_EQ(Read(read, 100), Error(ce::ERROR_TIMEOUT));
    ASSERT_TRUE(ce::CloseMsgQueue(read));
}

TEST_F(MsgQueueTest, AWaitOnAClosedQueueFails) {
    ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    ASSERT_TRUE(ce::CloseMsgQueue(reader));
    const ce::HANDLE handles[] = {event, reader};
    // One closed handle among several fails the whole wait before it starts. The event is never
    // set, so a wait that skipped the bad handle would never end.
    EXPECT_EQ(ce::WaitForMultipleObjects(2, handles, ce::FALSE, ce::INFINITE), ce::WAIT_FAILED);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ce::CloseMsgQueue(reader));
    ce::CloseHandle(event);
    ce::CloseMsgQueue(writer);
    // The name goes with the last end.
    auto options = Options(true);
    // Success instead of ERROR_ALREADY_EXISTS shows that this call made a new queue and did not
    // join the old one.
    ce::HANDLE fresh = ce::CreateMsgQueue(u"TestQueue", &options);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_SUCCESS);
    ce::CloseMsgQueue(fresh);
}

// --- power notifications ---

struct Broadcast {
    // One notification taken apart: the kind of event, the state flags, and the bytes after the
    // fixed head, whose meaning depends on the kind.
    ce::DWORD message;
    ce::DWORD flags;
    std::vector<ce::BYTE> payload;

    // Reads the payload as UTF-16 with the low byte first, up to the terminator: 0x73 0x00 gives
    // 's'. The loop condition ignores a single byte left at the end. Only transition messages are
    // read this way here.
    std::u16string Name() const {
        std::u16string name;
        for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
            const char16_t ch = static_cast<char16_t>(payload[i] | payload[i + 1] << 8);
            if (ch == 0) break;
            name.push_back(ch);
        }
        return name;
    }
};

class PowerTest : public DeviceTest {
protected:
    // The queue as the camera makes it.
    void SetUp() override {
        DeviceTest::SetUp();
        // 20 is the structure's size in bytes. The limit of 10 messages is what the full-queue
        // test counts against.
        ce::MSGQUEUEOPTIONS options{20, ce::MSGQUEUE_NOPRECOMMIT, 10, 216, ce::TRUE};
        queue = ce::CreateMsgQueue(u"PowerMsgQueue", &options);
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        // Closed before the base class takes the device down. A test that gives the queue to
        // someone else has to set the member to null, or it would be closed a second time here.
        if (queue) ce::CloseMsgQueue(queue);
        DeviceTest::TearDown();
    }

    // Reads without waiting until a read fails, so it returns what is queued at this moment and
    // leaves the queue empty. A read that fails for another reason than an empty queue also ends
    // the loop.
    std::vector<Broadcast> Drain() {
        std::vector<Broadcast> out;
        for (;;) {
            ce::BYTE buffer[4096];
            ce::DWORD read = 0;
            ce::DWORD flags = 0;
            if (!ce::ReadMsgQueue(queue, buffer, sizeof(buffer), &read, 0, &flags)) break;
            EXPECT_GE(read, ce::kPowerBroadcastHead);
            ce::POWER_BROADCAST head{};
            // Copies only the fixed head out of the byte buffer. The variable part follows it
            // directly, and its length in the head must account for the rest of what was read.
            std::memcpy(&head, buffer, ce::kPowerBroadcastHead);
            EXPECT_EQ(read, ce::kPowerBroadcastHead + head.Length);
            out.push_back(
                {head.Message, head.Flags, std::vector<ce::BYTE>(buffer + ce::kPowerBroadcastHead, buffer + read)});
        }
        return out;
    }

    ce::HANDLE queue = nullptr;
};

// Suspending sends one message and resuming two, first PBT_RESUME with no payload and then the
// transition to "on". The repeated Suspend and Resume return false and send nothing, or there
// would be more than 3 messages.
TEST_F(PowerTest, SuspendAndResumeAreReadFromTheQueue) {
    ce::HANDLE notify = ce::RequestPowerNotifications(queue, 0xF);
    ASSERT_NE(notify, nullptr);
    ASSERT_TRUE(device().power().Suspend());
    EXPECT_FALSE(device().power().Suspend());
    ASSERT_TRUE(device().power().Resume());
    EXPECT_FALSE(device().power().Resume());

    const auto seen = Drain();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, ce::PBT_TRANSITION);
    EXPECT_EQ(seen[0].flags, ce::POWER_STATE_SUSPEND);
    EXPECT_EQ(seen[0].Name(), u"suspend");
    // "suspend" has 7 characters, so with the terminator it takes 8 times 2 bytes.
    EXPECT_EQ(seen[0].payload.size(), 16u);
    EXPECT_EQ(seen[1].message, ce::PBT_RESUME);
    EXPECT_TRUE(seen[1].payload.empty());
    EXPECT_EQ(seen[2].message, ce::PBT_TRANSITION);
    EXPECT_EQ(seen[2].flags, ce::POWER_STATE_ON);
    EXPECT_EQ(seen[2].Name(), u"on");
    EXPECT_EQ(ce::StopPowerNotifications(notify), ce::ERROR_SUCCESS);
}

// Two requests with different masks watch the same events through queues of their own. Suspend,
// resume and external power make 1, 2 and 2 messages for the one that asked for everything, and
// exactly 1 for the one that asked for resumes.
TEST_F(PowerTest, EachRequestGetsOnlyTheKindsItAskedFor) {
    ce::MSGQUEUEOPTIONS options{20, 0, 10, 216, ce::TRUE};
    ce::HANDLE resumes = ce::CreateMsgQueue(nullptr, &options);
    ce::HANDLE onlyResume = ce::RequestPowerNotifications(resumes, ce::PBT_RESUME);
    ce::HANDLE everything = ce::RequestPowerNotifications(queue, ce::POWER_NOTIFY_ALL);
    device().power().Suspend();
    device().power().Resume();
    device().power().SetExternalPower(true);

    const auto all = Drain();
    std::vector<ce::DWORD> messages;
    for (const auto& b : all) messages.push_back(b.message);
    EXPECT_EQ(messages, (std::vector<ce::DWORD>{ce::PBT_TRANSITION, ce::PBT_RESUME, ce::PBT_TRANSITION,
                                                ce::PBT_POWERSTATUSCHANGE, ce::PBT_POWERINFOCHANGE}));
    ASSERT_EQ(all.back().payload.size(), sizeof(ce::POWER_BROADCAST_POWER_INFO));
    ce::POWER_BROADCAST_POWER_INFO info{};
    // Copied into a real structure because the payload is a plain byte vector and is not meant to
    // be read in place as another type.
    std::memcpy(&info, all.back().payload.data(), sizeof(info));
    EXPECT_EQ(info.bACLineStatus, ce::AC_LINE_ONLINE);
    EXPECT_EQ(info.bBatteryLifePercent, 90);

    ce::BYTE buffer[4096];
    ce::DWORD read = 0;
    ce::DWORD flags = 0;
    ASSERT_TRUE(ce::ReadMsgQueue(resumes, buffer, sizeof(buffer), &read, 0, &flags));
    // Looks only at the first byte, which is the low byte of the message number and enough for
    // this small value.
    EXPECT_EQ(buffer[0], ce::PBT_RESUME);
    EXPECT_FALSE(ce::ReadMsgQueue(resumes, buffer, sizeof(buffer), &read, 0, &flags));
    EXPECT_EQ(device().power().NotificationRequests(), 2u);

    EXPECT_EQ(ce::StopPowerNotifications(onlyResume), ce::ERROR_SUCCESS);
    EXPECT_EQ(ce::StopPowerNotifications(everything), ce::ERROR_SUCCESS);
    // A request ends with its first stop, and its handle is invalid from then on. The count of
    // requests falls to 0 accordingly.
    EXPECT_EQ(ce::StopPowerNotifications(everything), ce::ERROR_INVALID_HANDLE);
    EXPECT_EQ(device().power().NotificationRequests(), 0u);
    ce::CloseMsgQueue(resumes);

    EXPECT_EQ(ce::RequestPowerNotifications(queue, 0), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    EXPECT_EQ(ce::RequestPowerNotifications(event, 0xF), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    ce::CloseHandle(event);
}

// Six rounds give 12 transitions, and the resume messages are filtered out by the mask. The queue
// holds 10, so 2 are counted as missed: the power service does not wait for room and does not fail
// the suspend.
TEST_F(PowerTest, AFullQueueMissesNotifications) {
    ce::HANDLE notify = ce::RequestPowerNotifications(queue, ce::PBT_TRANSITION);
    for (int i = 0; i < 6; ++i) {
        device().power().Suspend();
        device().power().Resume();
    }
    EXPECT_EQ(Drain().size(), 10u);
    EXPECT_EQ(device().power().MissedNotifications(), 2u);
    ce::StopPowerNotifications(notify);
}

// The power thread of a program: waits on its exit event and the queue, reads each message,
// and ends when a read fails or the exit event comes.
struct PowerThread {
    ce::HANDLE exit = nullptr;
    ce::HANDLE queue = nullptr;
    ce::HANDLE notify = nullptr;
    // Written by the thread alone while it runs. The test reads it after waiting for the thread to
    // end, so it needs no lock.
    std::vector<std::string> log;

    // Gets the structure through the thread's void pointer, so the caller must keep it alive until
    // the thread has ended. Returns 0 after the exit event and 1 when a wait fails.
    static ce::DWORD Run(void* self) {
        auto& me = *static_cast<PowerThread*>(self);
        for (;;) {
            // The exit event stands first because the lowest signalled index is the one reported.
            // If both are signalled, the thread ends without reading further messages.
            const ce::HANDLE handles[] = {me.exit, me.queue};
            const ce::DWORD wait = ce::WaitForMultipleObjects(2, handles, ce::FALSE, ce::INFINITE);
            if (wait == ce::WAIT_OBJECT_0) {
                me.log.push_back("exit");
                return 0;
            }
            if (wait != ce::WAIT_OBJECT_0 + 1) {
                me.log.push_back("wait fail");
                return 1;
            }
            ce::BYTE buffer[4096];
            ce::DWORD read = 0;
            ce::DWORD flags = 0;
            if (!ce::ReadMsgQueue(me.queue, buffer, sizeof(buffer), &read, 0, &flags)) {
                me.log.push_back("read fail " + std::to_string(ce::GetLastError()));
                ce::StopPowerNotifications(me.notify);
                ce::CloseMsgQueue(me.queue);
                // Does not return here. The queue is closed now, so the next wait fails on its
                // handle and the loop ends through the "wait fail" branch with code 1.
                continue;
            }
            ce::POWER_BROADCAST head{};
            std::memcpy(&head, buffer, ce::kPowerBroadcastHead);
            me.log.push_back(std::to_string(head.Message) + " " + std::to_string(head.Flags));
        }
    }
};

TEST_F(PowerTest, APowerThreadReadsEachMessageAndEndsWhenItsQueueFails) {
    PowerThread power;
    power.exit = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"ExitPowerHandlingThreadEvent");
    power.queue = queue;
    power.notify = ce::RequestPowerNotifications(queue, 0xF);
    queue = nullptr;  // the thread closes it
    ce::HANDLE thread = ce::CreateThread(nullptr, 0, &PowerThread::Run, &power, 0, nullptr);

    device().power().Suspend();
    // Sleeping lets the other thread run, wake for the broadcast and go back to its wait before
    // the next event comes.
    ce::Sleep(100);
    device().power().Resume();
    ce::Sleep(100);
    // Without the power manager's writer the queue breaks: the read fails, the thread closes
    // the queue, its next wait fails and it ends.
    EXPECT_EQ(ce::StopPowerNotifications(power.notify), ce::ERROR_SUCCESS);
    // Bounded, so that a thread that never ends shows up as a failed check instead of a wait
    // without end.
    EXPECT_EQ(ce::WaitForSingleObject(thread, 10000), ce::WAIT_OBJECT_0);
    ce::DWORD code = 0;
    ce::GetExitCodeThread(thread, &code);
    // 1 shows that the thread left by the failed wait. The exit event is never set in this test.
    EXPECT_EQ(code, 1u);
    const std::vector<std::string> expected = {
        "1 " + std::to_string(ce::POWER_STATE_SUSPEND), "2 0", "1 " + std::to_string(ce::POWER_STATE_ON),
        "read fail " + std::to_string(ce::ERROR_PIPE_NOT_CONNECTED), "wait fail"};
    EXPECT_EQ(power.log, expected);
    ce::CloseHandle(thread);
    ce::CloseHandle(power.exit);
}

// The return value is the number of bytes filled in, 56 for the full structure and 0 on failure.
// The same structure is used again after external power is switched on, so the second round checks
// changed values and not a fresh record.
TEST_F(PowerTest, ThePowerStatusIsBatteryOrExternalPower) {
    ce::SYSTEM_POWER_STATUS_EX2 status{};
    ASSERT_EQ(ce::GetSystemPowerStatusEx2(&status, sizeof(status), ce::TRUE), 56u);
    EXPECT_EQ(status.ACLineStatus, ce::AC_LINE_OFFLINE);
    EXPECT_EQ(status.BatteryFlag, ce::BATTERY_FLAG_HIGH);
    EXPECT_EQ(status.BatteryLifePercent, 90);
    EXPECT_EQ(status.BatteryChemistry, ce::BATTERY_CHEMISTRY_LION);

    device().power().SetExternalPower(true);
    ASSERT_EQ(ce::GetSystemPowerStatusEx2(&status, sizeof(status), ce::FALSE), 56u);
    EXPECT_EQ(status.ACLineStatus, ce::AC_LINE_ONLINE);
    // Tests the one bit, since charging may be reported together with a level flag.
    EXPECT_NE(status.BatteryFlag & ce::BATTERY_FLAG_CHARGING, 0);

    // A short record takes what fits.
    ce::BYTE head[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Two bytes are asked for and two are written. Byte 2 keeps its 0xAA, which shows that a short
    // buffer is not overrun.
    EXPECT_EQ(ce::GetSystemPowerStatusEx2(reinterpret_cast<ce::SYSTEM_POWER_STATUS_EX2*>(head), 2, ce::TRUE), 2u);
    EXPECT_EQ(head[0], ce::AC_LINE_ONLINE);
    EXPECT_EQ(head[2], 0xAA);

    device().power().FailStatusQueries(true);
    EXPECT_EQ(ce::GetSystemPowerStatusEx2(&status, sizeof(status), ce::TRUE), 0u);
    device().power().FailStatusQueries(false);
    // Queries work again at this point, so the 0 comes from the null pointer and not from the
    // injected failure.
    EXPECT_EQ(ce::GetSystemPowerStatusEx2(nullptr, sizeof(status), ce::TRUE), 0u);
}

// Several requirements can hold one device, and the one for the most power decides: D0 beats D2
// whatever the order. Releasing the first leaves D2 in force, and with none left there is no
// required state at all. Device names match without case.
TEST_F(PowerTest, TheBacklightIsHeldWhileARequirementIs) {
    auto& power = device().power();
    EXPECT_EQ(power.RequiredState(u"BKL1:"), std::nullopt);
    // An array and not a literal, because the call takes the device as a pointer to non-const
    // void.
    char16_t backlight[] = u"BKL1:";
    ce::HANDLE first = ce::SetPowerRequirement(backlight, ce::D0, ce::POWER_NAME, nullptr, 0);
    ASSERT_NE(first, nullptr);
    ce::HANDLE second = ce::SetPowerRequirement(backlight, ce::D2, ce::POWER_NAME, nullptr, 0);
    EXPECT_EQ(power.RequiredState(u"bkl1:"), ce::D0);
    EXPECT_EQ(power.Requirements().size(), 2u);
    EXPECT_EQ(ce::ReleasePowerRequirement(first), ce::ERROR_SUCCESS);
    EXPECT_EQ(power.RequiredState(u"BKL1:"), ce::D2);
    EXPECT_EQ(ce::ReleasePowerRequirement(first), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::ReleasePowerRequirement(second), ce::ERROR_SUCCESS);
    EXPECT_EQ(power.RequiredState(u"BKL1:"), std::nullopt);

    struct Bad {
        const char* what;
        void* device;
        ce::CEDEVICE_POWER_STATE state;
        ce::ULONG flags;
        void* systemState;
    };
    char16_t on[] = u"on";
    // Each row departs from an accepted call in one argument, so the refusal can be put down to
    // that argument alone.
    const Bad bad[] = {
        {"no device", nullptr, ce::D0, ce::POWER_NAME, nullptr},
        {"not by name", backlight, ce::D0, 0, nullptr},
        {"no such state", backlight, ce::PwrDeviceMaximum, ce::POWER_NAME, nullptr},
        {"unspecified", backlight, ce::PwrDeviceUnspecified, ce::POWER_NAME, nullptr},
        {"a system state", backlight, ce::D0, ce::POWER_NAME, on},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(ce::SetPowerRequirement(b.device, b.state, b.flags, b.systemState, 0), nullptr) << b.what;
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER) << b.what;
    }

    // The code given here becomes the last error of calls that are otherwise valid, and 0 switches
    // the refusal off. The same call then succeeds, so nothing is left behind by the refused one.
    power.RefuseRequirements(ce::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ce::SetPowerRequirement(backlight, ce::D0, ce::POWER_NAME, nullptr, 0), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_ENOUGH_MEMORY);
    power.RefuseRequirements(0);
    ce::HANDLE again = ce::SetPowerRequirement(backlight, ce::D0, ce::POWER_NAME, nullptr, 0);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(ce::ReleasePowerRequirement(again), ce::ERROR_SUCCESS);
}

TEST_F(PowerTest, IdleTimerResetsAreCountedWithTheirTick) {
    EXPECT_EQ(device().power().IdleTimerResets(), 0u);
    // Moves the clock before the resets, so the tick recorded is that of the reset and not of the
    // start. Both resets and the final comparison happen at the same virtual tick, which is why
    // equality can be expected.
    ce::Sleep(1500);
    ce::SystemIdleTimerReset();
    ce::SystemIdleTimerReset();
    EXPECT_EQ(device().power().IdleTimerResets(), 2u);
    EXPECT_EQ(device().power().LastIdleTimerReset(), ce::GetTickCount());
}

}  // namespace
