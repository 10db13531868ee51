// The sound service's shared state, for the sound source files only.
//
// Everything here is guarded by the kernel lock, so that the streams' threads can wait on it
// with the kernel's own waits (and count as blocked for the virtual clock).
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"

namespace ce::detail {

using SoundLock = std::unique_lock<std::mutex>;

constexpr ULONGLONG CeilDiv(ULONGLONG a, ULONGLONG b) { return (a + b - 1) / b; }

// A notice for the stream's callback, given on its thread.
struct SoundNotice {
    UINT message;
    WAVEHDR* header;
};

// One open wave-out or wave-in handle.
struct Stream {
    bool input = false;
    std::uintptr_t handle = 0;
    UINT device = 0;
    WAVEFORMATEX format{};
    DWORD callbackKind = CALLBACK_NULL;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    DWORD volume = 0xFFFFFFFF;  // the stream's own (output)

    struct Queued {
        WAVEHDR* header;
        std::shared_ptr<PlayedSound> record;  // output: made when its first pass begins
        std::optional<InputBufferFault> fault{};  // input: what a test made of this buffer
        DWORD delayMs = 0;                        // of InputBufferFault::Late
    };
    std::deque<Queued> queue;
    // Input: full buffers of InputBufferFault::Late, by the time they are done.
    std::multimap<TimePoint, WAVEHDR*> late;

    // The position in bytes. While running it moves on from anchorPos at anchorTime at the
    // format's rate; otherwise anchorPos holds it.
    TimePoint anchorTime = 0;
    ULONGLONG anchorPos = 0;
    bool running = false;  // output: a pass plays and is not paused; input: started

    // Output: the pass of queue[current] under way (current > 0 only inside a loop, whose
    // headers stay at the front until its last pass).
    bool paused = false;
    bool active = false;
    std::size_t current = 0;
    ULONGLONG passStart = 0;
    bool looping = false;
    DWORD loopsLeft = 0;
    DWORD loopsTotal = 0;
    ULONGLONG loopStartPos = 0;
    // The header of the next pass, when the output has been given it already.
    const WAVEHDR* fedAhead = nullptr;

    // Input: bytes sampled since the open (put in buffers or lost), and what they come from.
    ULONGLONG captured = 0;
    bool counterSource = true;
    std::vector<BYTE> sourceBytes;

    // The stream's thread.
    DWORD threadId = 0;
    std::vector<SoundNotice> outbox;
    bool delivering = false;
    bool wake = false;
    bool closing = false;
    bool silent = false;  // shutting down: no more notices
    bool closed = false;  // the handle is gone
    bool ended = false;   // the thread is done with the stream

    // PlaySound: the stream owns its sound and closes itself once it has played.
    bool autoClose = false;
    std::vector<BYTE> ownedData;
    std::unique_ptr<WAVEHDR> ownedHeader;
};

class SoundCore : public std::enable_shared_from_this<SoundCore> {
public:
    explicit SoundCore(Kernel& kernel);

    Kernel& kernel;

    struct OutputDevice {
        std::u16string name;
        DWORD volume = 0xFFFFFFFF;
    };
    struct InputDevice {
        std::u16string name;
        SoundSource source;
    };

    // --- all below with the kernel lock held ---
    std::vector<OutputDevice> outputs;
    std::vector<InputDevice> inputs;
    UINT preferred = 0;
    std::shared_ptr<SoundOutput> sink;
    std::map<SoundCall, std::pair<MMRESULT, DWORD>> faults;
    struct InputFaults {
        InputBufferFault fault = InputBufferFault::Short;
        DWORD count = 0;
        DWORD delayMs = 0;
    } inputFaults;
    std::map<UINT, MMRESULT> messageResults;
    std::vector<std::shared_ptr<PlayedSound>> played;
    std::vector<WaveOutMessageRecord> messages;
    std::map<std::uintptr_t, std::shared_ptr<Stream>> streams;
    std::uintptr_t nextHandle = 0xA0000;
    bool shutDown = false;
    std::weak_ptr<Stream> playSound;  // PlaySound's stream
    std::vector<AudioControlRecord> audioControls;
    DWORD audioControlError = 0;

    TimePoint Now() const { return kernel.clock().Now(); }
    // A fault armed for the call, used up by this.
    std::optional<MMRESULT> TakeFault(SoundCall call);
    std::shared_ptr<Stream> Find(std::uintptr_t handle, bool input) const;

    // Brings the stream's buffers up to `now`; finished ones go to its outbox.
    void Advance(Stream& stream, TimePoint now);
    // When the stream next needs its thread, kNoDeadline for never.
    TimePoint NextDue(const Stream& stream) const;
    // Lets the stream's thread see a change (deadline, notices, closing).
    void Wake(SoundLock& lock, Stream& stream);
    // Marks the header done and queues its notice.
    void Complete(Stream& stream, WAVEHDR* header);
    // Wakes the stream's thread, then waits until it has given every queued notice (unless
    // this is that thread).
    void Drain(SoundLock& lock, Stream& stream);

    // Opens a stream (its thread started) and returns it; the result code otherwise. The lock
    // is let go while the thread starts.
    MMRESULT Open(SoundLock& lock, bool input, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                  DWORD_PTR instance, DWORD flags, std::shared_ptr<Stream>& opened);
    // Closes a stream whose queue is empty: the handle goes, its thread ends (waited for unless
    // this is that thread). The close notice is the caller's to give.
    void Close(SoundLock& lock, const std::shared_ptr<Stream>& stream);
    // The close of either direction once its buffers are done (WAVERR_STILLPLAYING before,
    // MMSYSERR_INVALHANDLE when a close won the race); the close notice is the caller's.
    MMRESULT CloseWhenDone(SoundLock& lock, const std::shared_ptr<Stream>& stream);
    // The unprepare of either direction.
    MMRESULT Unprepare(Stream& stream, WAVEHDR* header, UINT size);
    // waveOutWrite of a checked header.
    MMRESULT Write(SoundLock& lock, Stream& stream, WAVEHDR* header);
    // waveOutReset / waveInReset without the drain.
    void Reset(Stream& stream, TimePoint now);
    // Stops PlaySound's stream, if any.
    void StopPlaySound(SoundLock& lock);

    // Output.
    void BeginPass(Stream& stream, ULONGLONG position);
    // Gives the output the pass after the current one, once it is known.
    void FeedAhead(Stream& stream);
    DWORD EffectiveVolume(const Stream& stream) const;

    // Without the lock: gives the notices to the stream's callback.
    static void Deliver(const Stream& stream, const std::vector<SoundNotice>& notices);

private:
    static DWORD ThreadMain(void* arg);
    void AdvanceOutput(Stream& stream, TimePoint now);
    void AdvanceInput(Stream& stream, TimePoint now);
    void EndPass(Stream& stream, ULONGLONG end);
    void ReadSource(const Stream& stream, ULONGLONG offset, BYTE* out, std::size_t count) const;
    // Bytes the queued input buffer still takes before it is done.
    static ULONGLONG InputRoom(const Stream& stream, const Stream::Queued& queued);
};

// The booted phone's sound.
SoundCore& SoundOf();

// The whole of a device file; nullopt when it cannot be read.
std::optional<std::vector<BYTE>> ReadDeviceFile(const std::u16string& path);

inline bool BadHeader(const WAVEHDR* header, UINT size) { return !header || size < sizeof(WAVEHDR); }

// Whether the format is one the devices take.
bool IsPlayableFormat(const WAVEFORMATEX& format);

// --- the entry points that wave-out and wave-in share, by handle type ---

template <typename Handle>
inline constexpr bool kIsInput = std::is_same_v<Handle, HWAVEIN>;

// The open stream of the handle, or null with the result to give in `result`.
template <typename Handle>
std::shared_ptr<Stream> StreamOf(SoundCore& core, Handle handle, MMRESULT& result) {
    auto stream = core.Find(reinterpret_cast<std::uintptr_t>(handle), kIsInput<Handle>);
    result = stream ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    return stream;
}

// An open or close notice to the stream's callback function, if it has one; without the lock.
template <typename Handle>
void NotifyFunction(const Stream& stream, Handle handle, UINT message) {
    using Proc = std::conditional_t<kIsInput<Handle>, WAVEINPROC, WAVEOUTPROC>;
    if (stream.callbackKind == CALLBACK_FUNCTION) {
        reinterpret_cast<Proc>(stream.callback)(handle, message, stream.instance, 0, 0);
    }
}

// body(core, lock, stream) under the lock for the handle's open stream; MMSYSERR_INVALHANDLE when
// there is none.
template <typename Handle, typename Body>
MMRESULT WithStream(Handle device, Body&& body) {
    SoundCore& core = SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = StreamOf(core, device, result);
    if (!stream) return result;
    return body(core, lock, stream);
}

template <typename Handle>
MMRESULT OpenStream(Handle* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
    SoundCore& core = SoundOf();
    SoundLock lock = core.kernel.Lock();
    if (!device && !(flags & WAVE_FORMAT_QUERY)) return MMSYSERR_INVALPARAM;
    std::shared_ptr<Stream> stream;
    const MMRESULT result = core.Open(lock, kIsInput<Handle>, deviceId, format, callback, instance, flags, stream);
    if (result != MMSYSERR_NOERROR || !stream) return result;
    *device = reinterpret_cast<Handle>(stream->handle);
    lock.unlock();
    NotifyFunction(*stream, *device, kIsInput<Handle> ? WIM_OPEN : WOM_OPEN);
    return MMSYSERR_NOERROR;
}

template <typename Handle>
MMRESULT CloseStream(Handle device) {
    return WithStream(device, [device](SoundCore& core, SoundLock& lock, const std::shared_ptr<Stream>& stream) {
        const MMRESULT result = core.CloseWhenDone(lock, stream);
        if (result != MMSYSERR_NOERROR) return result;
        lock.unlock();
        NotifyFunction(*stream, device, kIsInput<Handle> ? WIM_CLOSE : WOM_CLOSE);
        return MMSYSERR_NOERROR;
    });
}

template <typename Handle>
MMRESULT PrepareStream(Handle device, WAVEHDR* header, UINT size) {
    return WithStream(device, [header, size](SoundCore& core, SoundLock&, const std::shared_ptr<Stream>&) {
        constexpr bool input = kIsInput<Handle>;
        if (BadHeader(header, size)) return MMSYSERR_INVALPARAM;
        // An output buffer may be empty; an input one needs somewhere to record to.
        if (!header->lpData && (input || header->dwBufferLength > 0)) return MMSYSERR_INVALPARAM;
        if (auto fault = core.TakeFault(input ? SoundCall::InPrepare : SoundCall::OutPrepare)) return *fault;
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    });
}

template <typename Handle>
MMRESULT UnprepareStream(Handle device, WAVEHDR* header, UINT size) {
    return WithStream(device, [header, size](SoundCore& core, SoundLock&, const std::shared_ptr<Stream>& stream) {
        return core.Unprepare(*stream, header, size);
    });
}

template <typename Handle>
MMRESULT ResetStream(Handle device) {
    return WithStream(device, [](SoundCore& core, SoundLock& lock, const std::shared_ptr<Stream>& stream) {
        core.Reset(*stream, core.Now());
        core.Drain(lock, *stream);
        return MMSYSERR_NOERROR;
    });
}

}  // namespace ce::detail
