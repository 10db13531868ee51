/*
 * Exercises the wave-out, wave-in and PlaySound calls against an emulated device whose time is
 * virtual, so waits and tick counts can be compared exactly. A test opens a stream through the
 * fixture, prepares and queues headers, lets time pass with Sleep or a wait, and then looks at the
 * result. It looks from several sides: return codes and header flags, events or callbacks, and the
 * record of plays, messages and controls that the device's Sound object keeps. That same object
 * lets a test arm failures, add devices, choose what the input hears and attach a listener to the
 * output. A stream can close only once its queued buffers have come back, so tests wait or reset
 * before closing.
 */
#include "platform/sound.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/sound/sound_service.h"
#include "tests/support/device_fixture.h"

namespace {

using namespace ce;

// The tests' own waits never end at the very instant a buffer does: which of two threads woken
// at one instant of the virtual clock runs first is not fixed.

// 16000 bytes a second: 1600 bytes are 100 ms.
const WAVEFORMATEX kMono16 = PcmFormat(8000, 16, 1);
// 8000 bytes a second.
const WAVEFORMATEX kMono8 = PcmFormat(8000, 8, 1);

// Calls that take a header also take its size. Tests pass one byte less to see the call refused.
constexpr UINT kHeaderSize = sizeof(WAVEHDR);

// A buffer and its header, kept together.
struct Buffer {
    // The header points into the vector's own storage, so a copied Buffer would still point at the
    // original's bytes. A size of 0 gives a header of length 0, which the stream accepts and
    // finishes at once.
    explicit Buffer(std::size_t bytes, BYTE fill = 0x11, DWORD flags = 0, DWORD loops = 0) : data(bytes, fill) {
        header.lpData = reinterpret_cast<LPSTR>(data.data());
        header.dwBufferLength = static_cast<DWORD>(bytes);
        header.dwFlags = flags;
        header.dwLoops = loops;
    }
    std::vector<BYTE> data;
    // Zeroed before the constructor body runs, so dwBytesRecorded reads 0 until an input stream
    // fills it.
    WAVEHDR header{};

    // The flag comes on when the stream hands the header back, whether the buffer played out,
    // filled up or was returned by a reset. Queueing the header again clears it.
    bool done() const { return (header.dwFlags & WHDR_DONE) != 0; }
    // Sample i of a 16-bit buffer.
    WORD Sample16(std::size_t i) const { return static_cast<WORD>(data[2 * i] | data[2 * i + 1] << 8); }
};

// What a CALLBACK_FUNCTION was told, with where and when.
struct Notices {
    // For a done or data message, header holds the address of the WAVEHDR that came back, which
    // tests compare with their own buffers. The thread and tick are those of the callback itself.
    struct Entry {
        UINT message;
        DWORD_PTR header;
        DWORD thread;
        DWORD tick;
    };
    // Done messages arrive on a thread other than the test's, so both adding and reading entries
    // take this lock.
    std::mutex mutex;
    std::vector<Entry> entries;

    // Returns a copy and leaves the entries in place. A second call therefore sees the old notices
    // again, with new ones after them, and indexes keep counting from the open message.
    std::vector<Entry> Take() {
        std::lock_guard guard(mutex);
        return entries;
    }
    // The instance value given at open carries the Notices address, so that object has to live
    // until the stream is closed; closing still sends a message.
    static void OutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
        reinterpret_cast<Notices*>(instance)->Add(message, param1);
    }
    static void InProc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
        reinterpret_cast<Notices*>(instance)->Add(message, param1);
    }
    // Runs on whichever thread made the callback, so GetCurrentThreadId here tells where the
    // notice was delivered.
    void Add(UINT message, DWORD_PTR header) {
        std::lock_guard guard(mutex);
        entries.push_back(Entry{message, header, GetCurrentThreadId(), GetTickCount()});
    }
};

DWORD_PTR Ptr(const void* p) { return reinterpret_cast<DWORD_PTR>(p); }
// A function pointer does not convert to const void*, so callbacks need this overload beside the
// one for objects and handles.
template <class R, class... A>
DWORD_PTR Ptr(R (*function)(A...)) {
    return reinterpret_cast<DWORD_PTR>(function);
}

// Supplies the device and the shortcuts for opening and queueing. The aliases further down give
// each group of tests its own suite name over this one fixture.
class SoundTest : public test::DeviceTest {
protected:
    Sound& sound() { return device().sound(); }
    DWORD Now() { return GetTickCount(); }
    // What played records are stamped with: the clock's own timeline, not the tick count.
    TimePoint Timeline() { return device().clock().Now(); }

    // Uses EXPECT rather than ASSERT because an ASSERT can only return from a void function. The
    // defaults open the mapper with no callback.
    HWAVEOUT OpenOut(const WAVEFORMATEX& format = kMono16, DWORD_PTR callback = 0, DWORD_PTR instance = 0,
                     DWORD flags = CALLBACK_NULL, UINT deviceId = WAVE_MAPPER) {
        HWAVEOUT out = nullptr;
        EXPECT_EQ(waveOutOpen(&out, deviceId, &format, callback, instance, flags), MMSYSERR_NOERROR);
        return out;
    }
    // Opens input device 0 directly, unlike OpenOut, which goes through the mapper unless told
    // otherwise.
    HWAVEIN OpenIn(const WAVEFORMATEX& format = kMono16, DWORD_PTR callback = 0, DWORD_PTR instance = 0,
                   DWORD flags = CALLBACK_NULL) {
        HWAVEIN in = nullptr;
        EXPECT_EQ(waveInOpen(&in, 0, &format, callback, instance, flags), MMSYSERR_NOERROR);
        return in;
    }
    // Prepares, then writes; an unprepared header would be refused. The stream works on the
    // caller's header, so the buffer must stay alive and in place until it is done. A failed
    // ASSERT here leaves this helper but not the test that called it.
    void Play(HWAVEOUT out, Buffer& buffer) {
        ASSERT_EQ(waveOutPrepareHeader(out, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    }
    // The input side of Play, with the same demands on the buffer's lifetime. A header that is
    // still prepared from an earlier use may go through here again: preparing it twice succeeds.
    void Queue(HWAVEIN in, Buffer& buffer) {
        ASSERT_EQ(waveInPrepareHeader(in, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    }
    // Writes through the device's own file calls, so sounds and sources can find the file by its
    // device path. CREATE_ALWAYS replaces an earlier file of that name.
    void WriteDeviceFile(const WCHAR* path, const std::vector<BYTE>& bytes) {
        HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_TRUE(CloseHandle(file));
    }
};

// --- opening ---------------------------------------------------------------------------------

using SoundOpenTest = SoundTest;

// Each format is asked of both output and input, which must agree. The derived fields are checked
// against the others, not just for being non-zero.
TEST_F(SoundOpenTest, OnlyConsistentEightAndSixteenBitPcmIsTaken) {
    // Takes the format by value, so a change made for one row leaves the shared constants as they
    // were.
    auto with = [](WAVEFORMATEX format, auto change) {
        change(format);
        return format;
    };
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        MMRESULT result;
    };
    // 16-bit mono has 2 bytes to a frame and, at 8000 Hz, 16000 bytes a second. A block align of 4
    // or a byte rate of 8000 therefore contradicts the remaining fields.
    const Case cases[] = {
        {"8-bit mono", kMono8, MMSYSERR_NOERROR},
        {"16-bit stereo 44.1k", PcmFormat(44100, 16, 2), MMSYSERR_NOERROR},
        {"8-bit stereo 22k", PcmFormat(22050, 8, 2), MMSYSERR_NOERROR},
        {"not PCM", with(kMono16, [](auto& f) { f.wFormatTag = 2; }), WAVERR_BADFORMAT},
        {"no channels", PcmFormat(8000, 16, 0), WAVERR_BADFORMAT},
        {"three channels", PcmFormat(8000, 16, 3), WAVERR_BADFORMAT},
        {"24-bit", PcmFormat(8000, 24, 1), WAVERR_BADFORMAT},
        {"no rate", PcmFormat(0, 16, 1), WAVERR_BADFORMAT},
        {"block align off", with(kMono16, [](auto& f) { f.nBlockAlign = 4; }), WAVERR_BADFORMAT},
        {"byte rate off", with(kMono16, [](auto& f) { f.nAvgBytesPerSec = 8000; }), WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        // A query hands back no handle, so the null handle pointer is accepted here; a real open
        // with one is refused.
        EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.result) << c.what;
        EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.result) << c.what;
    }
    // A query opens nothing.
    EXPECT_EQ(sound().OpenStreams(), 0u);
}

// Each row spoils one argument of an otherwise good open, so the result code belongs to that
// argument.
TEST_F(SoundOpenTest, BadArgumentsAreRefused) {
    HWAVEOUT out = nullptr;
    struct Case {
        const char* what;
        HWAVEOUT* handle;
        UINT device;
        const WAVEFORMATEX* format;
        DWORD_PTR callback;
        DWORD flags;
        MMRESULT result;
    };
    // A fresh device has one output, number 0, so 1 does not exist. The window and thread rows
    // pass a non-zero callback, which makes the callback kind itself the reason for the refusal.
    const Case cases[] = {
        {"no such device", &out, 1, &kMono16, 0, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {"no format", &out, 0, nullptr, 0, CALLBACK_NULL, MMSYSERR_INVALPARAM},
        {"nowhere to put the handle", nullptr, 0, &kMono16, 0, CALLBACK_NULL, MMSYSERR_INVALPARAM},
        {"event that is no handle", &out, 0, &kMono16, 0x777, CALLBACK_EVENT, MMSYSERR_INVALPARAM},
        {"no function", &out, 0, &kMono16, 0, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},
        {"window callbacks", &out, 0, &kMono16, 1, CALLBACK_WINDOW, MMSYSERR_NOTSUPPORTED},
        {"thread callbacks", &out, 0, &kMono16, 1, CALLBACK_THREAD, MMSYSERR_NOTSUPPORTED},
        {"unknown callback kind", &out, 0, &kMono16, 1, 0x00070000, MMSYSERR_INVALFLAG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(waveOutOpen(c.handle, c.device, c.format, c.callback, 0, c.flags), c.result) << c.what;
    }
    // A refused open leaves the caller's handle untouched and no stream behind.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sound().OpenStreams(), 0u);
}

// Tries three kinds of bad handle: one already closed, one made up, and one belonging to a live
// stream of the other direction.
TEST_F(SoundOpenTest, CallsOnHandlesThatAreNotOpenFail) {
    HWAVEOUT out = OpenOut();
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    HWAVEIN in = OpenIn();
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    // Never prepared, yet the calls below report a bad handle and not WAVERR_UNPREPARED: the
    // handle is checked before the header.
    Buffer buffer(16);
    // A wave-in handle is no wave-out handle and the other way round.
    HWAVEIN liveIn = OpenIn();
    // The live streams are opened after the first pair was closed. If a new stream took over a
    // closed handle's value, the stale handles in the lists below would work again.
    HWAVEOUT liveOut = OpenOut();
    const HWAVEOUT badOut[] = {out, reinterpret_cast<HWAVEOUT>(0x4321000), reinterpret_cast<HWAVEOUT>(liveIn)};
    for (HWAVEOUT bad : badOut) {
        EXPECT_EQ(waveOutPrepareHeader(bad, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutWrite(bad, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutUnprepareHeader(bad, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutPause(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutRestart(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutClose(bad), MMSYSERR_INVALHANDLE);
        DWORD volume = 0;
        EXPECT_EQ(waveOutGetVolume(bad, &volume), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutMessage(bad, 0x402, 3, 0), MMSYSERR_INVALHANDLE);
    }
    const HWAVEIN badIn[] = {in, reinterpret_cast<HWAVEIN>(liveOut)};
    for (HWAVEIN bad : badIn) {
        EXPECT_EQ(waveInPrepareHeader(bad, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInAddBuffer(bad, &buffer.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInStart(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInStop(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInClose(bad), MMSYSERR_INVALHANDLE);
    }
    // The live streams still close normally, so the calls made with their handles in the wrong
    // direction did them no harm.
    EXPECT_EQ(waveInClose(liveIn), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(liveOut), MMSYSERR_NOERROR);
}

// Each armed call fails twice and then works. The later steps of a round run only when the earlier
// ones succeeded, so every round ends with the result of the step under test or with success.
TEST_F(SoundOpenTest, ArmedFaultsFailTheNextCallsOnly) {
    struct Case {
        SoundCall call;
        MMRESULT result;
    };
    for (const Case& c : {Case{SoundCall::OutOpen, MMSYSERR_ALLOCATED}, Case{SoundCall::OutPrepare, MMSYSERR_NOMEM},
                          Case{SoundCall::OutWrite, MMSYSERR_ERROR}}) {
        SCOPED_TRACE(static_cast<int>(c.call));
        // The last argument is how many calls in a row fail; tests that leave it out get a single
        // failure.
        sound().FailNext(c.call, c.result, 2);
        Buffer buffer(1600);
        MMRESULT results[3];
        HWAVEOUT out = nullptr;
        for (MMRESULT& result : results) {
            result = waveOutOpen(&out, WAVE_MAPPER, &kMono16, 0, 0, CALLBACK_NULL);
            // A failed open gave no stream, so there is nothing to clean up in this round.
            if (result != MMSYSERR_NOERROR) continue;
            result = waveOutPrepareHeader(out, &buffer.header, kHeaderSize);
            if (result == MMSYSERR_NOERROR) result = waveOutWrite(out, &buffer.header, kHeaderSize);
            // Without the reset a written buffer would still be queued and the close would be
            // refused. The buffer counts as played even though it is cut at once, because it had
            // begun: three cases with one good round each give the 3 records checked at the end.
            waveOutReset(out);
            waveOutUnprepareHeader(out, &buffer.header, kHeaderSize);
            EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(results[0], c.result);
        EXPECT_EQ(results[1], c.result);
        EXPECT_EQ(results[2], MMSYSERR_NOERROR);
    }
    // One failed write played nothing.
    EXPECT_EQ(sound().Played().size(), 3u);
}

// An armed reset fails and leaves the sound playing; the next reset stops it.
TEST_F(SoundOpenTest, AFailedResetLeavesTheSoundPlaying) {
    HWAVEOUT out = OpenOut();
    Buffer buffer(1600);
    Play(out, buffer);
    sound().FailNext(SoundCall::OutReset, MMSYSERR_ERROR);
    EXPECT_EQ(waveOutReset(out), MMSYSERR_ERROR);
    // Masking both flags shows that exactly one is set: in the queue while playing, done after the
    // reset that works.
    EXPECT_EQ(buffer.header.dwFlags & (WHDR_INQUEUE | WHDR_DONE), WHDR_INQUEUE);
    EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.header.dwFlags & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
    waveOutUnprepareHeader(out, &buffer.header, kHeaderSize);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// The audio driver is the stream device "WAV1:": its controls are recorded and answered, or
// refused as a test chose; other handles take no controls.
TEST_F(SoundOpenTest, TheAudioDriverTakesControlsAsAStreamDevice) {
    // The device name is matched without regard to case: lower case here, upper case further down.
    const HANDLE driver = CreateFile(u"wav1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(driver, INVALID_HANDLE_VALUE);
    DWORD input[5] = {0, 142, 0, 12, 0};
    // Starts as all ones so that the 0 expected afterwards must have been written by the driver.
    DWORD output = 0xFFFFFFFF;
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(driver, 0x1D000C, input, sizeof input, &output, sizeof output, &returned, nullptr));
    EXPECT_EQ(output, 0u);
    EXPECT_EQ(returned, 4u);
    // From here each control fails with this error, until 0 restores the normal answer.
    sound().FailAudioControls(ERROR_WRITE_FAULT);
    // Cleared first, so the error read after the call can only come from that call.
    SetLastError(0);
    EXPECT_FALSE(DeviceIoControl(driver, 0x1D000C, input, sizeof input, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    sound().FailAudioControls(0);
    // The refused control is recorded as well, hence two entries. Each holds a copy of the input
    // bytes, 20 for the five DWORDs.
    const auto controls = sound().AudioControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].code, 0x1D000Cu);
    EXPECT_EQ(controls[0].input, std::vector<BYTE>(reinterpret_cast<const BYTE*>(input),
                                                   reinterpret_cast<const BYTE*>(input) + sizeof input));
    EXPECT_EQ(controls[0].outSize, 4u);
    EXPECT_TRUE(CloseHandle(driver));

    SetLastError(0);
    // The driver can be opened but not created, so CREATE_ALWAYS is refused with an access error.
    EXPECT_EQ(CreateFile(u"WAV1:", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    WriteDeviceFile(u"\\plain.txt", {1, 2, 3});
    const HANDLE file = CreateFile(u"\\plain.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetLastError(0);
    // An ordinary file handle is valid, yet it takes no controls. The call must fail without
    // reaching the sound record, whose count stays at 2 below.
    EXPECT_FALSE(DeviceIoControl(file, 0x1D000C, input, sizeof input, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);
    EXPECT_EQ(sound().AudioControls().size(), 2u);
}

// --- playing ---------------------------------------------------------------------------------

using WaveOutTest = SoundTest;

TEST_F(WaveOutTest, TheEventIsSetWhenTheBufferHasPlayedAndNotBefore) {
    // Auto-reset and initially unset: a wait that succeeds also clears it, so the last check of
    // this test sees only what closing might have set.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, u"WAVE_DONE_EVENT");
    // With CALLBACK_EVENT the callback argument is the event handle itself.
    HWAVEOUT out = OpenOut(kMono16, Ptr(event), 0, CALLBACK_EVENT);
    // Opening does not set it: a player waiting for it would stop the sound at once.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    Buffer buffer(1600);
    const DWORD start = Now();
    const TimePoint startedAt = Timeline();
    Play(out, buffer);
    EXPECT_EQ(buffer.header.dwFlags & (WHDR_INQUEUE | WHDR_DONE | WHDR_PREPARED), WHDR_INQUEUE | WHDR_PREPARED);
    // 1600 bytes at 16000 bytes a second end at 100 ms. The wait stops at 99, one short of the
    // end, and the unlimited wait after it must then return at exactly 100.
    EXPECT_EQ(WaitForSingleObject(event, 99), WAIT_TIMEOUT);
    EXPECT_FALSE(buffer.done());
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Now() - start, 100u);
    EXPECT_EQ(buffer.header.dwFlags & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
    // Succeeds only because the buffer has come back; during play the same call reports that it is
    // still playing.
    EXPECT_EQ(waveOutUnprepareHeader(out, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.header.dwFlags & WHDR_PREPARED, 0u);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    // Nor does closing.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // The record holds the format, the bytes and the start time on the clock's timeline. A header
    // without loop flags counts as one pass even though its dwLoops is 0.
    const auto played = sound().Played(out);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].format.nSamplesPerSec, 8000u);
    EXPECT_EQ(played[0].format.wBitsPerSample, 16u);
    EXPECT_EQ(played[0].data, buffer.data);
    EXPECT_EQ(played[0].loops, 1u);
    EXPECT_EQ(played[0].started, startedAt);
    EXPECT_EQ(played[0].playedBytes, 1600u);
    EXPECT_TRUE(played[0].complete);
    CloseHandle(event);
}

// Checks the order, thread and time of each notice over three buffers, the last of them empty.
TEST_F(WaveOutTest, FunctionCallbacksComeInOrderAndBuffersPlayBackToBackWithoutDrift) {
    Notices notices;
    HWAVEOUT out = OpenOut(kMono8, Ptr(Notices::OutProc), Ptr(&notices), CALLBACK_FUNCTION);
    const DWORD me = GetCurrentThreadId();
    const DWORD start = Now();
    // 801 bytes take 100.125 ms; with the next 799 the two end at exactly 200 ms.
    Buffer first(801), second(799), third(0);
    Play(out, first);
    Play(out, second);
    Play(out, third);
    // Long enough for all three buffers to come back; otherwise the close would be refused.
    Sleep(500);
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    // One open message, three done messages and one close message.
    const auto entries = notices.Take();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].message, WOM_OPEN);
    EXPECT_EQ(entries[0].thread, me);
    EXPECT_EQ(entries[0].tick, start);
    // The first ends at 100.125 ms and is reported on the next whole tick, 101. Rounding each
    // buffer up on its own would put the second at 101 + 100 = 201, so 200 shows that exact
    // lengths are added before rounding. The empty third ends together with the second.
    const struct {
        const Buffer& buffer;
        DWORD at;
    } done[] = {{first, 101}, {second, 200}, {third, 200}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[1 + i].message, WOM_DONE) << i;
        EXPECT_EQ(entries[1 + i].header, Ptr(&done[i].buffer.header)) << i;
        EXPECT_EQ(entries[1 + i].tick - start, done[i].at) << i;
        // Buffers are reported from a thread of the stream's own, while the open and close
        // messages come on the thread that makes the call.
        EXPECT_NE(entries[1 + i].thread, me) << i;
    }
    EXPECT_EQ(entries[4].message, WOM_CLOSE);
    EXPECT_EQ(entries[4].thread, me);
}

// The callback writes the very buffer it was just told about, which works only if that header has
// left the queue before the callback runs.
TEST_F(WaveOutTest, ACallbackMayQueueTheNextBuffer) {
    struct Streamer {
        Buffer buffer{1600};
        // Counts done messages, not writes. Play starts the first pass, the messages that bring
        // this to 2 and 1 write again, and the one that brings it to 0 does not: three plays in
        // all.
        int left = 3;
        static void Proc(HWAVEOUT out, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
            auto& self = *reinterpret_cast<Streamer*>(instance);
            // The message is tested first, so the open and close messages do not use up the count.
            // The header is still prepared from Play and can be written directly.
            if (message == WOM_DONE && --self.left > 0) waveOutWrite(out, &self.buffer.header, kHeaderSize);
        }
    } streamer;
    HWAVEOUT out = OpenOut(kMono16, Ptr(Streamer::Proc), Ptr(&streamer), CALLBACK_FUNCTION);
    const TimePoint start = Timeline();
    Play(out, streamer.buffer);
    Sleep(1000);
    EXPECT_EQ(streamer.left, 0);
    const auto played = sound().Played(out);
    ASSERT_EQ(played.size(), 3u);
    // Starts at 0, 100 and 200 ms: although the queue runs empty each time, a write made from the
    // callback leaves no gap.
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].started - start, 100 * i) << i;
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// Checks that a loop repeats the whole run of headers from its begin flag to its end flag, and
// that headers inside it are returned only after the last pass.
TEST_F(WaveOutTest, LoopsPlayTheirRunDwLoopsTimes) {
    struct Part {
        std::size_t bytes;
        DWORD flags;
        DWORD loops;
        DWORD doneAt;          // ms after the start
        DWORD recordedLoops;
    };
    struct Case {
        const char* what;
        std::vector<Part> parts;
    };
    // The two-header loop lasts (100 + 50) ms * 2 = 300, and both headers come back then; the 50
    // ms buffer after it ends at 350. The count is taken from the header that begins the loop, so
    // the 9 on the ending header and the 5 on a header with no beginning are ignored.
    const Case cases[] = {
        {"one header, four passes", {{1600, WHDR_BEGINLOOP | WHDR_ENDLOOP, 4, 400, 4}}},
        {"a count of 0 plays once", {{1600, WHDR_BEGINLOOP | WHDR_ENDLOOP, 0, 100, 1}}},
        {"loop flags mean nothing alone", {{1600, WHDR_ENDLOOP, 5, 100, 1}, {800, 0, 0, 150, 1}}},
        {"a loop of two headers, then one more",
         {{1600, WHDR_BEGINLOOP, 2, 300, 2}, {800, WHDR_ENDLOOP, 9, 300, 2}, {800, 0, 0, 350, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Played() without a handle covers all streams, so the plays of the previous case have to
        // go first.
        sound().ClearRecord();
        Notices notices;
        HWAVEOUT out = OpenOut(kMono16, Ptr(Notices::OutProc), Ptr(&notices), CALLBACK_FUNCTION);
        // The stream holds header addresses while the vector grows, so each Buffer gets its own
        // allocation and never moves.
        std::vector<std::unique_ptr<Buffer>> buffers;
        const DWORD start = Now();
        for (const Part& part : c.parts) {
            buffers.push_back(std::make_unique<Buffer>(part.bytes, 0x22, part.flags, part.loops));
            Play(out, *buffers.back());
        }
        Sleep(1000);
        const auto entries = notices.Take();
        // The extra entry is the open message, which is also why the indexes below start at 1.
        ASSERT_EQ(entries.size(), 1 + c.parts.size());
        const auto played = sound().Played();
        ASSERT_EQ(played.size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(entries[1 + i].header, Ptr(&buffers[i]->header)) << i;
            EXPECT_EQ(entries[1 + i].tick - start, c.parts[i].doneAt) << i;
            EXPECT_EQ(played[i].loops, c.parts[i].recordedLoops) << i;
            // Bytes are counted over all passes: 1600 bytes played 4 times are recorded as 6400.
            EXPECT_EQ(played[i].playedBytes, c.parts[i].bytes * c.parts[i].recordedLoops) << i;
            EXPECT_TRUE(played[i].complete) << i;
        }
        EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    }
}

// Pauses in the middle of a buffer and again before one begins, since time may count in neither
// case.
TEST_F(WaveOutTest, PausedTimeDoesNotCount) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT out = OpenOut(kMono16, Ptr(event), 0, CALLBACK_EVENT);
    Buffer buffer(1600);
    const DWORD start = Now();
    Play(out, buffer);
    Sleep(30);
    EXPECT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
    // Pausing a paused stream succeeds and changes nothing; the single restart below is enough.
    EXPECT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_TIMEOUT);
    EXPECT_FALSE(buffer.done());
    EXPECT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
    const DWORD restarted = Now();
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    // 30 of the 100 ms had played before the pause, which leaves 70 however long the pause lasted.
    EXPECT_EQ(Now() - restarted, 70u);

    // A paused stream holds what is written until it restarts.
    EXPECT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
    // The header is still prepared and can be written again. The write clears its done flag, which
    // the check after the sleep relies on.
    ASSERT_EQ(waveOutWrite(out, &buffer.header, kHeaderSize), MMSYSERR_NOERROR);
    Sleep(300);
    EXPECT_FALSE(buffer.done());
    // A play is recorded when it begins, so the buffer held by the pause is not there yet.
    EXPECT_EQ(sound().Played().size(), 1u);
    EXPECT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
    const DWORD second = Now();
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Now() - second, 100u);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_GT(second, start);
    CloseHandle(event);
}

// Covers a reset in the middle of the first of two buffers and then a normal play on the same
// stream.
TEST_F(WaveOutTest, ResetReturnsEveryQueuedBufferBeforeItReturns) {
    Notices notices;
    HWAVEOUT out = OpenOut(kMono16, Ptr(Notices::OutProc), Ptr(&notices), CALLBACK_FUNCTION);
    Buffer first(1600), second(1600);
    Play(out, first);
    Play(out, second);
    Sleep(30);
    // Still playing: neither the header nor the device can go yet.
    EXPECT_EQ(waveOutUnprepareHeader(out, &first.header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    // Read straight after the reset with no sleep between: the open message and both done messages
    // must already be in, in the order the buffers were queued.
    auto entries = notices.Take();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].header, Ptr(&first.header));
    EXPECT_EQ(entries[2].header, Ptr(&second.header));
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(second.done());
    EXPECT_EQ(first.header.dwFlags & WHDR_INQUEUE, 0u);

    // The first was cut after 30 ms; the second never began.
    auto played = sound().Played(out);
    ASSERT_EQ(played.size(), 1u);
    // 30 ms at 16 bytes a millisecond.
    EXPECT_EQ(played[0].playedBytes, 480u);
    EXPECT_FALSE(played[0].complete);

    // The device plays on from a fresh start.
    const DWORD start = Now();
    // Both headers stay prepared through the reset, so this one can be written again at once.
    ASSERT_EQ(waveOutWrite(out, &first.header, kHeaderSize), MMSYSERR_NOERROR);
    Sleep(150);
    entries = notices.Take();
    // The list still holds the first three notices, so the new one is the fourth. It comes a full
    // 100 ms after the write, not the 70 ms that were left when the reset cut this buffer.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].tick - start, 100u);
    EXPECT_EQ(waveOutUnprepareHeader(out, &first.header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// Goes through the refusals for one header in turn; none of them may queue or play anything.
TEST_F(WaveOutTest, HeadersMustBePreparedAndQueuedOnce) {
    HWAVEOUT out = OpenOut();
    Buffer buffer(1600);
    EXPECT_EQ(waveOutWrite(out, &buffer.header, kHeaderSize), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutPrepareHeader(out, &buffer.header, kHeaderSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(out, nullptr, kHeaderSize), MMSYSERR_INVALPARAM);
    // A null data pointer is refused when the length says there are bytes to play.
    Buffer noData(0);
    noData.header.lpData = nullptr;
    noData.header.dwBufferLength = 16;
    EXPECT_EQ(waveOutPrepareHeader(out, &noData.header, kHeaderSize), MMSYSERR_INVALPARAM);
    Play(out, buffer);
    EXPECT_EQ(waveOutWrite(out, &buffer.header, kHeaderSize), WAVERR_STILLPLAYING);
    // The header is also still queued here, but the size is checked first and decides the result.
    EXPECT_EQ(waveOutWrite(out, &buffer.header, kHeaderSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(sound().Played().size(), 1u);
    // One millisecond past the buffer's end, so the outcome does not depend on which thread wakes
    // first.
    Sleep(101);
    EXPECT_TRUE(buffer.done());
    // Closing needs the buffers back but does not need them unprepared.
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// --- volumes, devices, the mapper ---------------------------------------------------------

using WaveOutDeviceTest = SoundTest;

// A null handle or the mapper's value addresses the device's volume, and an open handle the
// stream's own. Setting one leaves the other alone.
TEST_F(WaveOutDeviceTest, DeviceAndStreamVolumesAreKeptApartAndRecorded) {
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutSetVolume(nullptr, 0x99999999), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(static_cast<std::uintptr_t>(WAVE_MAPPER)), &volume),
              MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x99999999u);
    // This value is neither null, the mapper nor an open stream, so it is refused.
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(1), 0), MMSYSERR_INVALHANDLE);

    // Listens at the point where samples leave for the output and keeps only the volume passed
    // with them.
    struct Sink : SoundOutput {
        std::vector<DWORD> volumes;
        void Open(std::uintptr_t, const WAVEFORMATEX&) override {}
        void Play(std::uintptr_t, std::span<const BYTE>, DWORD volume) override { volumes.push_back(volume); }
        void Pause(std::uintptr_t, bool) override {}
        void Flush(std::uintptr_t) override {}
        void Close(std::uintptr_t) override {}
    };
    auto sink = std::make_shared<Sink>();
    // Attached before the stream opens and plays, so it receives the whole of it.
    sound().SetOutput(sink);

    HWAVEOUT out = OpenOut();
    EXPECT_EQ(waveOutGetVolume(out, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    // The low word is the left channel and the high word the right: 0x4000 left and 0x8000 right.
    EXPECT_EQ(waveOutSetVolume(out, 0x80004000), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x99999999u);
    Buffer buffer(1600);
    Play(out, buffer);
    Sleep(101);
    const auto played = sound().Played(out);
    ASSERT_EQ(played.size(), 1u);
    // The record keeps the two volumes apart; the sink gets them multiplied into one, with each
    // channel rounded down.
    EXPECT_EQ(played[0].volume, 0x99999999u);
    EXPECT_EQ(played[0].streamVolume, 0x80004000u);
    // What is heard: 0x9999 * 0x4000 / 0xFFFF left, 0x9999 * 0x8000 / 0xFFFF right.
    EXPECT_EQ(sink->volumes, std::vector<DWORD>{0x4CCC2666});
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    sound().SetOutput(nullptr);
}

// Adds a second output and makes it the preferred one, then checks that a mapper open goes there
// while an open by number does not.
TEST_F(WaveOutDeviceTest, TheMapperOpensThePreferredDevice) {
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    // Returns the new device's number, the next after the built-in output 0.
    const UINT headset = sound().AddOutputDevice(u"Bluetooth Advanced Audio Output");
    EXPECT_EQ(headset, 1u);
    ASSERT_EQ(waveOutGetNumDevs(), 2u);
    WAVEOUTCAPS caps{};
    ASSERT_EQ(waveOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.szPname), u"Bluetooth Advanced Audio Output");
    EXPECT_NE(caps.dwSupport & WAVECAPS_VOLUME, 0u);
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.szPname), u"Audio Output");
    EXPECT_EQ(waveOutGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    // A structure one byte too small is refused, as with wave headers.
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);

    const auto mapper = reinterpret_cast<HWAVEOUT>(static_cast<std::uintptr_t>(WAVE_MAPPER));
    EXPECT_EQ(waveOutMessage(mapper, DRVM_MAPPER_PREFERRED_SET, 5, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutMessage(mapper, DRVM_MAPPER_PREFERRED_SET, headset, 0), MMSYSERR_NOERROR);
    // Starts at a value that is no device number, so the number read back must have been written
    // through the address in the message.
    UINT preferred = 99;
    DWORD flags = 99;
    EXPECT_EQ(waveOutMessage(mapper, DRVM_MAPPER_PREFERRED_GET, Ptr(&preferred), Ptr(&flags)), MMSYSERR_NOERROR);
    EXPECT_EQ(preferred, headset);

    HWAVEOUT viaMapper = OpenOut();
    // Asks for device 0 by number, which bypasses the preference.
    HWAVEOUT speaker = OpenOut(kMono16, 0, 0, CALLBACK_NULL, 0);
    // An open stream's handle works in place of a device number and leads to the device the mapper
    // chose.
    ASSERT_EQ(waveOutGetDevCaps(reinterpret_cast<UINT_PTR>(viaMapper), &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.szPname), u"Bluetooth Advanced Audio Output");
    Buffer a(160), b(160);
    Play(viaMapper, a);
    Play(speaker, b);
    // 160 bytes last 10 ms.
    Sleep(11);
    ASSERT_EQ(sound().Played(viaMapper).size(), 1u);
    EXPECT_EQ(sound().Played(viaMapper)[0].device, headset);
    EXPECT_EQ(sound().Played(speaker)[0].device, 0u);

    // Driver messages are recorded, answered as a test chose.
    EXPECT_EQ(waveOutMessage(speaker, 0x402, 3, 0), MMSYSERR_NOTSUPPORTED);
    // Answers are kept by message number: this one now succeeds, while the message sent just
    // before was not supported.
    sound().SetMessageResult(0x400, MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutMessage(speaker, 0x400, 5, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutMessage(mapper, DRVM_MAPPER_PREFERRED_SET, 0, 0xFFFFFFFF), MMSYSERR_NOERROR);
    EXPECT_EQ(sound().PreferredOutput(), 0u);
    const auto messages = sound().Messages();
    // Three preference messages, two driver messages and the final preference change make six. The
    // refused ones are counted too, which puts the first driver message at index 3.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[3].target, reinterpret_cast<std::uintptr_t>(speaker));
    EXPECT_EQ(messages[3].message, 0x402u);
    EXPECT_EQ(messages[3].param1, 3u);
    EXPECT_EQ(messages[5].target, WAVE_MAPPER);
    EXPECT_EQ(messages[5].param2, 0xFFFFFFFFu);
    EXPECT_EQ(waveOutClose(viaMapper), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(speaker), MMSYSERR_NOERROR);
}

// The camera's player: one RIFF image, the mapper, an auto-reset event, a bounded wait, and a
// reset when the sound outlasts the wait.
struct PlayerRun {
    // waited is in milliseconds. unprepare is the result of the first try, and reset tells whether
    // that result made a reset necessary.
    DWORD waitResult;
    DWORD waited;
    MMRESULT unprepare;
    bool reset;
};

// Plays one sound from start to cleanup and reports how it went. The order matters: unprepare
// first to learn whether the sound is over, reset only if it is not, and close last.
PlayerRun PlayLikeTheCamera(const std::vector<BYTE>& wave, DWORD loops) {
    PlayerRun run{};
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, u"WAVE_DONE_EVENT");
    // Reads the format at fixed offsets and takes the samples from byte 44. That suits the images
    // MakeWave builds, which have a 44-byte header; an image with further chunks would be misread.
    const BYTE* h = wave.data();
    auto word = [h](int at) { return static_cast<WORD>(h[at] | h[at + 1] << 8); };
    auto dword = [h](int at) { return static_cast<DWORD>(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | h[at + 3] << 24); };
    WAVEFORMATEX format{word(20), word(22), dword(24), dword(28), word(32), word(34), 0};
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, Ptr(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
    // A local copy that the header points into. It lives to the end of the function, past the
    // reset and close that end the stream's use of it.
    std::vector<BYTE> samples(wave.begin() + 44, wave.end());
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size());
    // Both flags on one header make it a loop by itself. A count of 0 leaves a plain header that
    // plays once.
    if (loops > 0) {
        header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.dwLoops = loops;
    }
    EXPECT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    const DWORD start = GetTickCount();
    run.waitResult = WaitForSingleObject(event, 5000);
    run.waited = GetTickCount() - start;
    run.unprepare = waveOutUnprepareHeader(out, &header, sizeof header);
    // The result of unprepare doubles as the test for a sound that outlasted the wait. The reset
    // returns the header, so the second try succeeds.
    if (run.unprepare == WAVERR_STILLPLAYING) {
        run.reset = true;
        EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(event);
    return run;
}

TEST_F(WaveOutDeviceTest, TheCamerasPlayerHearsItsSoundToTheEndOrResetsAfterFiveSeconds) {
    struct Case {
        const char* what;
        DWORD ms;
        DWORD loops;
        PlayerRun expected;
        ULONGLONG playedBytes;
    };
    // kMono16 takes 16 bytes a millisecond. Twelve passes of 250 ms last 3000 ms and fit the wait.
    // The 6000 ms sound is cut at 5000 ms, after 80000 of its 96000 bytes.
    const Case cases[] = {
        {"a shutter", 300, 0, {WAIT_OBJECT_0, 300, MMSYSERR_NOERROR, false}, 300 * 16},
        {"fast beeps, 4 a second for 3 s", 250, 12, {WAIT_OBJECT_0, 3000, MMSYSERR_NOERROR, false}, 3000 * 16},
        {"longer than the wait", 6000, 0, {WAIT_TIMEOUT, 5000, WAVERR_STILLPLAYING, true}, 5000 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound().ClearRecord();
        const std::vector<BYTE> samples(c.ms * 16, 0x33);
        const PlayerRun run = PlayLikeTheCamera(MakeWave(kMono16, samples), c.loops);
        EXPECT_EQ(run.waitResult, c.expected.waitResult);
        EXPECT_EQ(run.waited, c.expected.waited);
        EXPECT_EQ(run.unprepare, c.expected.unprepare);
        EXPECT_EQ(run.reset, c.expected.reset);
        const auto played = sound().Played();
        ASSERT_EQ(played.size(), 1u);
        // A sound without a loop is recorded as one pass, so 0 is raised to 1 before comparing.
        EXPECT_EQ(played[0].loops, std::max<DWORD>(c.loops, 1));
        EXPECT_EQ(played[0].playedBytes, c.playedBytes);
        EXPECT_EQ(played[0].complete, !c.expected.reset);
    }
    EXPECT_EQ(sound().OpenStreams(), 0u);
}

// Compares the full sequence of calls a listener gets, including those for a stream that was open
// before it was attached.
TEST_F(WaveOutDeviceTest, TheOutputHearsWhatPlaysInOrder) {
    struct Sink : SoundOutput {
        std::vector<std::string> log;
        void Open(std::uintptr_t, const WAVEFORMATEX& format) override {
            log.push_back("open " + std::to_string(format.nSamplesPerSec));
        }
        void Play(std::uintptr_t, std::span<const BYTE> samples, DWORD) override {
            log.push_back("play " + std::to_string(samples.size()));
        }
        void Pause(std::uintptr_t, bool paused) override { log.push_back(paused ? "pause" : "resume"); }
        void Flush(std::uintptr_t) override { log.push_back("flush"); }
        void Close(std::uintptr_t) override { log.push_back("close"); }
    };
    auto sink = std::make_shared<Sink>();
    // Opened before the sink is set, so the sink must be told of it on attachment. That accounts
    // for the first of the two "open 8000" entries and the second "close".
    HWAVEOUT before = OpenOut(kMono8);
    sound().SetOutput(sink);
    HWAVEOUT out = OpenOut();
    Buffer looped(160, 0, WHDR_BEGINLOOP | WHDR_ENDLOOP, 2), plain(320);
    Play(out, looped);
    Play(out, plain);
    Sleep(15);
    waveOutPause(out);
    waveOutRestart(out);
    // The plain buffer runs from 20 to 40 ms, so the reset at 30 ms cuts it halfway and reaches
    // the sink as a flush.
    Sleep(15);
    waveOutReset(out);
    waveOutClose(out);
    waveOutClose(before);
    sound().SetOutput(nullptr);
    // Passes begin at 0, 10 and 20 ms, each given as the one before begins; the pause came at 15.
    const std::vector<std::string> expected = {"open 8000", "open 8000", "play 160", "play 160", "play 320",
                                               "pause",     "resume",    "flush",    "close",    "close"};
    EXPECT_EQ(sink->log, expected);
}

// --- wave input ------------------------------------------------------------------------------

using WaveInTest = SoundTest;

// 200 ms of 8 kHz 16-bit mono.
constexpr std::size_t kChunk = 3200;

// Eight buffers of 200 ms are queued before the start. The default source delivers a running frame
// number as its samples, so a lost or repeated frame would show.
TEST_F(WaveInTest, BuffersFillInOrderWithTheCounterAndAreDoneWhenFull) {
    HWAVEIN in = OpenIn();
    std::vector<std::unique_ptr<Buffer>> ring;
    for (int i = 0; i < 8; ++i) {
        // The fill differs from what the counter writes at the start of a buffer, so a buffer left
        // unfilled would be noticed. The separate allocation keeps the header's address fixed
        // while the vector grows.
        ring.push_back(std::make_unique<Buffer>(kChunk, 0xEE));
        Queue(in, *ring.back());
    }
    Sleep(50);
    // Nothing is sampled before the start.
    EXPECT_EQ(ring[0]->header.dwBytesRecorded, 0u);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // Checked at 199 and again at 201 ms, on either side of the 200 ms at which the first buffer
    // is full.
    Sleep(199);
    EXPECT_FALSE(ring[0]->done());
    Sleep(2);
    EXPECT_TRUE(ring[0]->done());
    EXPECT_FALSE(ring[1]->done());
    // Brings the total to 1601 ms, just past the end of the eighth buffer.
    Sleep(1400);
    for (std::size_t b = 0; b < ring.size(); ++b) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(ring[b]->done());
        ASSERT_EQ(ring[b]->header.dwBytesRecorded, kChunk);
        for (std::size_t i = 0; i < kChunk / 2; ++i) {
            // Each buffer holds 1600 frames, so the second starts at 1600 and the last ends at
            // 12799. The mask allows for the wrap of a 16-bit counter, which this run does not
            // reach.
            ASSERT_EQ(ring[b]->Sample16(i), (b * kChunk / 2 + i) & 0xFFFF) << i;
        }
    }
    for (auto& buffer : ring) EXPECT_EQ(waveInUnprepareHeader(in, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// Stop returns just the buffer being filled, while reset returns all that are queued. Frame
// numbers show where sampling resumed.
TEST_F(WaveInTest, StopReturnsThePartBufferAndResetReturnsTheRestEmpty) {
    HWAVEIN in = OpenIn();
    Buffer a(kChunk), b(kChunk), c(kChunk);
    Queue(in, a);
    Queue(in, b);
    Queue(in, c);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    Sleep(100);
    ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(a.done());
    // 100 ms is 800 frames of 2 bytes.
    EXPECT_EQ(a.header.dwBytesRecorded, 1600u);
    EXPECT_FALSE(b.done());
    // A stop with nothing in the buffer keeps it queued.
    ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(b.done());
    Sleep(500);
    EXPECT_EQ(b.header.dwBytesRecorded, 0u);

    // Sampling goes on from where it stopped.
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // The first 200 ms fill b with frames 800 to 2399, and the remaining 50 ms put 400 frames into
    // c. The 500 ms spent stopped do not advance the counter.
    Sleep(250);
    EXPECT_TRUE(b.done());
    EXPECT_EQ(b.Sample16(0), 800u);
    EXPECT_EQ(b.Sample16(1599), 2399u);
    EXPECT_EQ(waveInUnprepareHeader(in, &c.header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(c.done());
    // 50 ms at 16 bytes a millisecond, kept when the reset hands back a partly filled buffer.
    EXPECT_EQ(c.header.dwBytesRecorded, 800u);
    EXPECT_EQ(c.Sample16(0), 2400u);
    EXPECT_EQ(waveInUnprepareHeader(in, &c.header, kHeaderSize), MMSYSERR_NOERROR);
    // After a reset the input is stopped and a queued buffer waits.
    Queue(in, a);
    Sleep(300);
    // This buffer came back earlier with 1600 bytes, so the 0 shows that queueing it again cleared
    // the count.
    EXPECT_EQ(a.header.dwBytesRecorded, 0u);
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(a.done());
    EXPECT_EQ(a.header.dwBytesRecorded, 0u);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, SoundWithNoBufferQueuedIsLostAndTheCounterShowsTheGap) {
    HWAVEIN in = OpenIn();
    Buffer first(kChunk), later(kChunk);
    Queue(in, first);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // The first buffer is full at 200 ms. The stream runs on with nowhere to put frames 1600 to
    // 4039, and at 8 frames a millisecond it has reached 4040 when the next buffer is queued.
    Sleep(505);
    EXPECT_TRUE(first.done());
    EXPECT_EQ(first.Sample16(1599), 1599u);
    Queue(in, later);
    Sleep(300);
    ASSERT_TRUE(later.done());
    // Queued at 505 ms: the first frame it gets is frame 4040.
    EXPECT_EQ(later.Sample16(0), 4040u);
    // The stream was never stopped. With no buffer left in its queue it can be closed all the
    // same.
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// Covers headers that are refused and calls that are made to fail; neither may leave a header
// marked as queued.
TEST_F(WaveInTest, BuffersAreCheckedBeforeTheyAreQueued) {
    HWAVEIN in = OpenIn();
    Buffer buffer(kChunk), tiny(1);
    EXPECT_EQ(waveInAddBuffer(in, &buffer.header, kHeaderSize), WAVERR_UNPREPARED);
    ASSERT_EQ(waveInPrepareHeader(in, &tiny.header, kHeaderSize), MMSYSERR_NOERROR);
    // One byte cannot hold a 2-byte frame, so preparing succeeds but queueing does not.
    EXPECT_EQ(waveInAddBuffer(in, &tiny.header, kHeaderSize), MMSYSERR_INVALPARAM);
    Queue(in, buffer);
    EXPECT_EQ(waveInAddBuffer(in, &buffer.header, kHeaderSize), WAVERR_STILLPLAYING);
    sound().FailNext(SoundCall::InAddBuffer, MMSYSERR_NOMEM);
    Buffer other(kChunk);
    ASSERT_EQ(waveInPrepareHeader(in, &other.header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(in, &other.header, kHeaderSize), MMSYSERR_NOMEM);
    EXPECT_EQ(other.header.dwFlags & WHDR_INQUEUE, 0u);
    sound().FailNext(SoundCall::InStart, MMSYSERR_ERROR);
    EXPECT_EQ(waveInStart(in), MMSYSERR_ERROR);
    Sleep(300);
    // The failed start left the input stopped: 300 ms would have filled this 200 ms buffer.
    EXPECT_FALSE(buffer.done());
    // Hands back the buffer that is still queued, without which the close would be refused.
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    sound().FailNext(SoundCall::InOpen, MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveInOpen(&in, 0, &kMono16, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
}

// Runs each source through an open of an 8-bit input and compares the recorded bytes with the
// pattern.
TEST_F(WaveInTest, FileAndSampleSourcesPlayTheirBytesOnceThenSilence) {
    std::vector<BYTE> pattern(300);
    // The cast keeps the low byte, so the values wrap: index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<BYTE>(i * 7);
    WriteDeviceFile(u"\\mic.wav", MakeWave(kMono8, pattern));
    WriteDeviceFile(u"\\noise.bin", pattern);
    struct Case {
        const char* what;
        SoundSource source;
        MMRESULT open;
    };
    // The path differs in case from the file that was written, since device paths ignore case. A
    // source has to match the format asked for at open; it is not converted.
    const Case cases[] = {
        {"a WAV file", SoundSource::WaveFile(u"\\MIC.WAV"), MMSYSERR_NOERROR},
        {"samples", SoundSource::Samples(kMono8, pattern), MMSYSERR_NOERROR},
        {"a missing file", SoundSource::WaveFile(u"\\none.wav"), MMSYSERR_ERROR},
        {"a file that is no WAV", SoundSource::WaveFile(u"\\noise.bin"), MMSYSERR_ERROR},
        {"samples of another format", SoundSource::Samples(kMono16, pattern), WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting a source succeeds even for a missing or unreadable file. The trouble shows when
        // the input is opened.
        ASSERT_TRUE(sound().SetSource(0, c.source));
        HWAVEIN in = nullptr;
        ASSERT_EQ(waveInOpen(&in, 0, &kMono8, 0, 0, CALLBACK_NULL), c.open);
        if (c.open != MMSYSERR_NOERROR) continue;
        // 400 bytes last 50 ms at 8000 bytes a second: 300 from the source and 100 of what follows
        // it.
        Buffer buffer(400);
        Queue(in, buffer);
        ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
        Sleep(60);
        ASSERT_TRUE(buffer.done());
        EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), buffer.data.begin()));
        // The source does not start over. The rest is 0x80, the midpoint of unsigned 8-bit samples
        // and so their silence.
        EXPECT_EQ(std::count(buffer.data.begin() + 300, buffer.data.end(), 0x80), 100);
        EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    }
    // There is one input, number 0, so a source for number 1 is refused.
    EXPECT_FALSE(sound().SetSource(1, SoundSource::Counter()));
}

// Records once with a function callback and once with an event, using the same buffer for both.
TEST_F(WaveInTest, EventAndFunctionFormsAreNotifiedPerBuffer) {
    Notices notices;
    HWAVEIN in = OpenIn(kMono16, Ptr(Notices::InProc), Ptr(&notices), CALLBACK_FUNCTION);
    Buffer a(kChunk), b(kChunk);
    Queue(in, a);
    Queue(in, b);
    const DWORD start = Now();
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    Sleep(250);
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    const auto entries = notices.Take();
    // The open message, one data message for each buffer, and the close message.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, WIM_OPEN);
    EXPECT_EQ(entries[1].message, WIM_DATA);
    EXPECT_EQ(entries[1].header, Ptr(&a.header));
    EXPECT_EQ(entries[1].tick - start, 200u);
    EXPECT_NE(entries[1].thread, GetCurrentThreadId());
    EXPECT_EQ(entries[2].header, Ptr(&b.header));
    // The second buffer was only 50 ms full. The reset at 250 ms returned it, and that is reported
    // like a full one.
    EXPECT_EQ(entries[2].tick - start, 250u);
    EXPECT_EQ(entries[3].message, WIM_CLOSE);

    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    in = OpenIn(kMono16, Ptr(event), 0, CALLBACK_EVENT);
    // This header was last prepared on the stream that is now closed, and the new stream accepts
    // it.
    Queue(in, a);
    const DWORD second = Now();
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Now() - second, 200u);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    CloseHandle(event);
}

// --- PlaySound -------------------------------------------------------------------------------

using PlaySoundTest = SoundTest;

// 16 bytes a millisecond in kMono16, so ms is the exact playing time. The value lets a test tell
// sounds apart by their bytes.
std::vector<BYTE> Tone(DWORD ms, BYTE value = 0x44) { return MakeWave(kMono16, std::vector<BYTE>(ms * 16, value)); }

// Plays the same image from memory, a module resource and a file, so one set of checks fits all
// rows.
TEST_F(PlaySoundTest, EachSourceOfASoundPlays) {
    const std::vector<BYTE> wave = Tone(100, 0x51);
    ModuleImage image;
    image.name = u"Sounds.dll";
    image.Resource(u"WAVE", 1022, wave);
    HMODULE module = device().modules().Register(std::move(image));
    WriteDeviceFile(u"\\shutter.wav", wave);
    struct Case {
        const char* what;
        std::function<BOOL()> play;
    };
    // With no source flag the name is taken as a file, as the last two rows do. Each lambda holds
    // the locals by reference and runs while they are alive.
    const Case cases[] = {
        {"memory", [&] { return PlaySound(reinterpret_cast<const WCHAR*>(wave.data()), nullptr, SND_MEMORY); }},
        {"resource", [&] { return PlaySound(MAKEINTRESOURCE(1022), module, SND_RESOURCE | SND_NODEFAULT); }},
        {"file", [&] { return PlaySound(u"\\shutter.wav", nullptr, SND_FILENAME); }},
        {"bare file name", [&] { return PlaySound(u"\\SHUTTER.wav", nullptr, SND_SYNC); }},
        {"sndPlaySound", [&] { return sndPlaySound(u"\\shutter.wav", SND_SYNC); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound().ClearRecord();
        const DWORD start = Now();
        EXPECT_TRUE(c.play());
        // Synchronous: it has played when the call returns.
        EXPECT_EQ(Now() - start, 100u);
        const auto played = sound().Played();
        ASSERT_EQ(played.size(), 1u);
        // The record holds the samples alone, without the 44 bytes of header.
        EXPECT_EQ(played[0].data, std::vector<BYTE>(wave.begin() + 44, wave.end()));
        EXPECT_TRUE(played[0].complete);
        // The stream that the call opened for itself is closed again before it returns.
        EXPECT_EQ(sound().OpenStreams(), 0u);
    }
}

// The call returns FALSE in every row, even in the one where the default sound is heard instead.
TEST_F(PlaySoundTest, AMissingSoundFailsAndPlaysTheDefaultUnlessToldNotTo) {
    // A module with a name and no resources, so the lookup of 999 fails inside a valid module.
    HMODULE module = device().modules().Register(ModuleImage{u"Sounds.dll"});
    struct Case {
        const char* what;
        const WCHAR* sound;
        DWORD flags;
        bool defaultPlays;
    };
    // Only the first row leaves out SND_NODEFAULT. The last is a UTF-16 literal, so its bytes read
    // R, 0, I, 0 and do not begin with the four letters of a RIFF tag.
    const Case cases[] = {
        {"resource", MAKEINTRESOURCE(999), SND_RESOURCE, true},
        {"resource, no default", MAKEINTRESOURCE(999), SND_RESOURCE | SND_NODEFAULT, false},
        {"file", u"\\none.wav", SND_FILENAME | SND_NODEFAULT, false},
        {"alias", u"SystemDefault", SND_ALIAS | SND_NODEFAULT, false},
        {"not a WAV image", u"RIFF\x04\x00WAVE", SND_MEMORY | SND_NODEFAULT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound().ClearRecord();
        SetLastError(0);
        EXPECT_FALSE(PlaySound(c.sound, module, c.flags));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        const auto played = sound().Played();
        ASSERT_EQ(played.size(), c.defaultPlays ? 1u : 0u);
        // The default sound is recognised by its 8-bit samples; the tones in these tests have 16.
        if (c.defaultPlays) {
            EXPECT_EQ(played[0].format.wBitsPerSample, 8u);
        }
    }
}

// A new sound replaces the one playing unless it asks not to, and an asynchronous one lets the
// caller go on at once.
TEST_F(PlaySoundTest, OneSoundAtATime) {
    const std::vector<BYTE> first = Tone(1000, 1), second = Tone(100, 2);
    const auto* a = reinterpret_cast<const WCHAR*>(first.data());
    const auto* b = reinterpret_cast<const WCHAR*>(second.data());
    const TimePoint start = Timeline();
    ASSERT_TRUE(PlaySound(a, nullptr, SND_MEMORY | SND_ASYNC));
    // No time passes in an asynchronous call, while a synchronous one lasts as long as its sound.
    EXPECT_EQ(Timeline(), start);
    Sleep(40);
    // SND_NOSTOP makes the new sound give way. The call fails and the first sound plays on until
    // the next call cuts it, still at 40 ms.
    EXPECT_FALSE(PlaySound(b, nullptr, SND_MEMORY | SND_ASYNC | SND_NOSTOP));
    ASSERT_TRUE(PlaySound(b, nullptr, SND_MEMORY | SND_ASYNC));
    Sleep(500);
    auto played = sound().Played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_FALSE(played[0].complete);
    // 40 ms at 16 bytes a millisecond; the second sound starts at that same moment.
    EXPECT_EQ(played[0].playedBytes, 40u * 16);
    EXPECT_TRUE(played[1].complete);
    EXPECT_EQ(played[1].started - start, 40u);
    EXPECT_EQ(sound().OpenStreams(), 0u);

    // A loop plays until it is stopped.
    sound().ClearRecord();
    SetLastError(0);
    // A loop has no end to wait for, so asking for one without SND_ASYNC is refused.
    EXPECT_FALSE(PlaySound(b, nullptr, SND_MEMORY | SND_LOOP));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(PlaySound(b, nullptr, SND_MEMORY | SND_LOOP | SND_ASYNC));
    Sleep(350);
    // A null sound starts nothing and stops the one that is playing.
    ASSERT_TRUE(PlaySound(nullptr, nullptr, 0));
    played = sound().Played();
    ASSERT_EQ(played.size(), 1u);
    // An endless loop is recorded with the largest count. Its bytes add up over the passes: 350 ms
    // is three and a half rounds of the 100 ms tone.
    EXPECT_EQ(played[0].loops, 0xFFFFFFFFu);
    EXPECT_EQ(played[0].playedBytes, 350u * 16);
    EXPECT_EQ(sound().OpenStreams(), 0u);
}

// --- WAV images and the phone's end ----------------------------------------------------------

TEST(WaveImageTest, ChunksAreFoundWhereverTheyAre) {
    // Six bytes make three 16-bit frames, small enough to lay out the chunks by hand below.
    const std::vector<BYTE> samples = {1, 2, 3, 4, 5, 6};
    const std::vector<BYTE> canonical = MakeWave(kMono16, samples);
    ASSERT_EQ(canonical.size(), 44u + samples.size());
    auto image = ParseWave(canonical);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(std::vector<BYTE>(image->samples.begin(), image->samples.end()), samples);
    EXPECT_FALSE(image->cut);

    // An odd-sized chunk before "fmt " is padded; the data chunk claims more than is there.
    std::vector<BYTE> odd(canonical.begin(), canonical.begin() + 12);
    // The chunk says 3 bytes but takes 4, since odd sizes are padded to even. With its 8-byte head
    // it adds 12 bytes; a parser that skipped just 3 would miss the format chunk after it.
    const BYTE list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    odd.insert(odd.end(), std::begin(list), std::end(list));
    odd.insert(odd.end(), canonical.begin() + 12, canonical.end());
    // 12 bytes of RIFF header, 12 of the inserted chunk, 24 of the format chunk and 4 of the
    // "data" tag lead to the low byte of the size. It now claims 100 bytes where 6 exist.
    odd[12 + 12 + 24 + 4] = 100;  // the data chunk's size
    image = ParseWave(odd);
    ASSERT_TRUE(image);
    // The samples end where the image ends, whatever size the chunk claims.
    EXPECT_EQ(image->samples.size(), samples.size());
    EXPECT_EQ(image->samples[0], 1);
    EXPECT_TRUE(image->cut) << "the caller can tell a cut image";

    // The first 36 bytes are the RIFF header and the format chunk, so no data chunk is left.
    std::vector<BYTE> noData(canonical.begin(), canonical.begin() + 36);
    std::vector<BYTE> shortFmt = canonical;
    // Offset 16 is the low byte of the format chunk's size. 8 bytes are too few to hold the format
    // fields.
    shortFmt[16] = 8;
    std::vector<BYTE> notWave = canonical;
    // Offset 8 is where the "WAVE" tag starts.
    notWave[8] = 'X';
    // An empty image must be refused as well, without reading past its end.
    for (const auto& bad : {noData, shortFmt, notWave, std::vector<BYTE>{}}) EXPECT_FALSE(ParseWave(bad));
}

// Shuts the sound down while a player, a recorder and a PlaySound are all busy, with none of their
// buffers returned first.
TEST_F(SoundTest, ThePhoneEndsWithStreamsStillOpen) {
    HWAVEOUT out = OpenOut();
    HWAVEIN in = OpenIn();
    // A full second of sound and 200 ms of recording, so neither is finished when the shutdown
    // comes.
    Buffer playing(16000), recording(kChunk);
    Play(out, playing);
    Queue(in, recording);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    ASSERT_TRUE(PlaySound(reinterpret_cast<const WCHAR*>(Tone(1000).data()), nullptr, SND_MEMORY | SND_ASYNC));
    // The two streams opened here and the one PlaySound opened for itself.
    EXPECT_EQ(sound().OpenStreams(), 3u);
    sound().Shutdown();
    EXPECT_EQ(sound().OpenStreams(), 0u);
    // After the shutdown old handles are invalid and new opens find no driver, so late calls get
    // an error code instead of a stream.
    EXPECT_EQ(waveOutWrite(out, &playing.header, kHeaderSize), MMSYSERR_INVALHANDLE);
    HWAVEOUT again = nullptr;
    EXPECT_EQ(waveOutOpen(&again, WAVE_MAPPER, &kMono16, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

}  // namespace
