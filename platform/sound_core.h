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
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/sound.h"

namespace ce::detail {

using SoundLock = std::unique_lock<std::mutex>;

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
    };
    std::deque<Queued> queue;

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
    std::map<UINT, MMRESULT> messageResults;
    std::vector<std::shared_ptr<PlayedSound>> played;
    std::vector<WaveOutMessageRecord> messages;
    std::map<std::uintptr_t, std::shared_ptr<Stream>> streams;
    std::uintptr_t nextHandle = 0xA0000;
    bool shutDown = false;
    std::weak_ptr<Stream> playSound;  // PlaySound's stream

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
};

// The booted phone's sound.
SoundCore& SoundOf();

// The whole of a device file; nullopt when it cannot be read.
std::optional<std::vector<BYTE>> ReadDeviceFile(const std::u16string& path);

inline bool BadHeader(const WAVEHDR* header, UINT size) { return !header || size < sizeof(WAVEHDR); }

// Whether the format is one the devices take.
bool IsPlayableFormat(const WAVEFORMATEX& format);

}  // namespace ce::detail
