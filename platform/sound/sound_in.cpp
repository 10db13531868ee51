// Wave input: buffers filled on the clock from the input device's source.
#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/sound.h"
#include "platform/sound/sound_core.h"
#include "platform/sound/sound_service.h"

namespace ce {

namespace detail {

// Fills queued buffers with the bytes that the clock says have been sampled, and completes them as
// they fill. waveInStart anchors time and position, waveInAddBuffer queues prepared headers, and
// AdvanceInput turns elapsed time into a byte target and copies up to it through ReadSource. The
// data is either a frame counter or stored bytes followed by silence. The captured count also
// covers lost bytes, so the source moves on while no buffer is queued.
void SoundCore::ReadSource(const Stream& stream, ULONGLONG offset, BYTE* out, std::size_t count) const {
    const DWORD block = stream.format.nBlockAlign;
    const DWORD sampleBytes = stream.format.wBitsPerSample / 8;
    if (stream.counterSource) {
        for (std::size_t i = 0; i < count; ++i) {
            const ULONGLONG at = offset + i;
            const ULONGLONG frame = at / block;
            // Every channel carries its frame number, low byte first. With 16-bit stereo (block
            // 4), offset 1027 is frame 256, and 1027 % 4 % 2 = 1 picks its high byte, 1.
            const DWORD byteOfSample = static_cast<DWORD>(at % block % sampleBytes);
            out[i] = static_cast<BYTE>(frame >> (8 * byteOfSample));
        }
        return;
    }
    const std::vector<BYTE>& bytes = stream.sourceBytes;
    std::size_t copied = 0;
    if (offset < bytes.size()) {
        copied = static_cast<std::size_t>(std::min<ULONGLONG>(count, bytes.size() - offset));
        std::memcpy(out, bytes.data() + offset, copied);
    }
    // Silence after the end: 8-bit samples are unsigned.
    std::memset(out + copied, sampleBytes == 1 ? 0x80 : 0x00, count - copied);
}

// Only whole blocks are filled: with block 4, a 4098-byte buffer takes 4096 bytes, or 2048 when
// Short. The minimum of one block keeps a one-block Short buffer from having no room.
ULONGLONG SoundCore::InputRoom(const Stream& stream, const Stream::Queued& queued) {
    const DWORD block = stream.format.nBlockAlign;
    ULONGLONG blocks = queued.header->dwBufferLength / block;
    if (queued.fault == InputBufferFault::Short) blocks = std::max<ULONGLONG>(1, blocks / 2);
    return blocks * block - queued.header->dwBytesRecorded;
}

void SoundCore::AdvanceInput(Stream& stream, TimePoint now) {
    // Late buffers come back on their own time, started or not.
    while (!stream.late.empty() && stream.late.begin()->first <= now) {
        Complete(stream, stream.late.begin()->second);
        stream.late.erase(stream.late.begin());
    }
    const DWORD block = stream.format.nBlockAlign;
    if (!stream.running) return;
    // Counted from the anchor, not from the last call, so rounding down does not add up. At 11025
    // Hz, 10 ms gives 110 frames, yet 40 ms gives 441, not 440.
    const ULONGLONG frames = (now - stream.anchorTime) * stream.format.nSamplesPerSec / 1000;
    const ULONGLONG target = stream.anchorPos + frames * block;
    for (;;) {
        // Checked before the target, so an Empty buffer at the front comes back without waiting
        // for any samples.
        if (!stream.queue.empty() && stream.queue.front().fault == InputBufferFault::Empty) {
            Complete(stream, stream.queue.front().header);
            stream.queue.pop_front();
            continue;
        }
        if (stream.captured >= target) break;
        // A Missing buffer is not popped here, so it also holds up the buffers behind it.
        if (stream.queue.empty() || stream.queue.front().fault == InputBufferFault::Missing) {
            // Nowhere to put it: lost.
            stream.captured = target;
            break;
        }
        const Stream::Queued& queued = stream.queue.front();
        WAVEHDR* head = queued.header;
        const ULONGLONG room = InputRoom(stream, queued);
        const std::size_t count = static_cast<std::size_t>(std::min(room, target - stream.captured));
        ReadSource(stream, stream.captured, reinterpret_cast<BYTE*>(head->lpData) + head->dwBytesRecorded, count);
        head->dwBytesRecorded += static_cast<DWORD>(count);
        stream.captured += count;
        if (count == room) {
            if (queued.fault == InputBufferFault::Late) {
                const ULONGLONG filledFrames = (stream.captured - stream.anchorPos) / block;
                const TimePoint filled =
                    stream.anchorTime + CeilDiv(filledFrames * 1000, stream.format.nSamplesPerSec);
                stream.late.emplace(filled + queued.delayMs, head);
            } else {
                Complete(stream, head);
            }
            // Popped last, since `queued` refers into the queue.
            stream.queue.pop_front();
        }
    }
}

}  // namespace detail

using detail::SoundCore;
using detail::SoundLock;
using detail::Stream;

using detail::BadHeader;

UINT waveInGetNumDevs() {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    return static_cast<UINT>(core.inputs.size());
}

MMRESULT waveInGetDevCaps(UINT_PTR device, WAVEINCAPS* caps, UINT size) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    if (!caps || size < sizeof(WAVEINCAPS)) return MMSYSERR_INVALPARAM;
    std::size_t id = device;
    // Where pointers are 64 bits wide, an all-ones UINT_PTR differs from the 32-bit WAVE_MAPPER,
    // so both are accepted.
    if (device == WAVE_MAPPER || device == UINTPTR_MAX) {
        id = 0;
    } else if (device >= core.inputs.size()) {
        auto stream = core.Find(device, true);
        // Handles are numbered from 0xA0000, so a value below 0x10000 can only have been meant as
        // a device id.
        if (!stream) return device < 0x10000 ? MMSYSERR_BADDEVICEID : MMSYSERR_INVALHANDLE;
        id = stream->device;
    }
    *caps = WAVEINCAPS{};
    caps->vDriverVersion = 0x0100;
    const std::u16string& name = core.inputs[id].name;
    // Leaves at least one zero from the cleared struct as the terminator.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), MAXPNAMELEN - 1), caps->szPname);
    caps->dwFormats = kAllPcmFormats;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
    return detail::OpenStream(device, deviceId, format, callback, instance, flags);
}

MMRESULT waveInClose(HWAVEIN device) { return detail::CloseStream(device); }

MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) {
    return detail::PrepareStream(device, header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) {
    return detail::UnprepareStream(device, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = detail::StreamOf(core, device, result);
    if (!stream) return result;
    // InputRoom relies on at least one whole block: with less, a Short buffer would be written
    // past its end.
    if (BadHeader(header, size) || header->dwBufferLength < stream->format.nBlockAlign) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    // Settles the time up to now first, so that sound from before this call is lost or goes to
    // earlier buffers, not into this one.
    core.Advance(*stream, core.Now());
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (auto fault = core.TakeFault(SoundCall::InAddBuffer)) return *fault;
    header->dwBytesRecorded = 0;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    Stream::Queued queued{header, nullptr};
    // Reached only by accepted buffers, so rejected calls do not use up the count.
    if (core.inputFaults.count > 0) {
        --core.inputFaults.count;
        queued.fault = core.inputFaults.fault;
        queued.delayMs = core.inputFaults.delayMs;
    }
    stream->queue.push_back(queued);
    core.Wake(lock, *stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN device) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = detail::StreamOf(core, device, result);
    if (!stream) return result;
    if (auto fault = core.TakeFault(SoundCall::InStart)) return *fault;
    // Starting again must not move the anchor, or the time since the last advance would drop out
    // of the count.
    if (stream->running) return MMSYSERR_NOERROR;
    stream->running = true;
    stream->anchorTime = core.Now();
    // Resumes from the bytes already captured, so time spent stopped is not counted.
    stream->anchorPos = stream->captured;
    core.Wake(lock, *stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN device) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = detail::StreamOf(core, device, result);
    if (!stream) return result;
    core.Advance(*stream, core.Now());
    // Cleared only after the advance, which samples nothing for a stream that is not running.
    stream->running = false;
    // A partly filled front buffer goes back with what it has; untouched ones stay queued for the
    // next start.
    if (!stream->queue.empty() && stream->queue.front().header->dwBytesRecorded > 0) {
        core.Complete(*stream, stream->queue.front().header);
        stream->queue.pop_front();
    }
    // The notice for that buffer is given before this returns, unless the caller is the stream's
    // own thread.
    core.Drain(lock, *stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN device) { return detail::ResetStream(device); }

}  // namespace ce
