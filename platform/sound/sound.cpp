// The sound service, the streams' threads and their timeline, and wave output.
#include "platform/sound.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/sound/sound_core.h"
#include "platform/sound/sound_service.h"

namespace ce {

namespace detail {

namespace {

struct ThreadArgs {
    std::shared_ptr<SoundCore> core;
    std::shared_ptr<Stream> stream;
};


bool IsMapper(std::uintptr_t value) {
    return value == WAVE_MAPPER || value == UINTPTR_MAX;
}

}  // namespace

SoundCore::SoundCore(Kernel& kernel) : kernel(kernel) {
    outputs.push_back(OutputDevice{u"Audio Output"});
    inputs.push_back(InputDevice{u"Audio Input", SoundSource::Counter()});
}

SoundCore& SoundOf() { return Device::Current().sound().core(); }

bool IsPlayableFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format.nChannels < 1 || format.nChannels > 2) return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
    if (format.nSamplesPerSec == 0 || format.nSamplesPerSec > 192000) return false;
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

std::optional<MMRESULT> SoundCore::TakeFault(SoundCall call) {
    auto it = faults.find(call);
    if (it == faults.end() || it->second.second == 0) return std::nullopt;
    const MMRESULT result = it->second.first;
    if (--it->second.second == 0) faults.erase(it);
    return result;
}

std::shared_ptr<Stream> SoundCore::Find(std::uintptr_t handle, bool input) const {
    auto it = streams.find(handle);
    if (it == streams.end() || it->second->input != input) return nullptr;
    return it->second;
}

void SoundCore::Wake(SoundLock& lock, Stream& stream) {
    stream.wake = true;
    kernel.Notify(lock);
}

void SoundCore::Complete(Stream& stream, WAVEHDR* header) {
    header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    if (!stream.silent && stream.callbackKind != CALLBACK_NULL) {
        stream.outbox.push_back(SoundNotice{stream.input ? WIM_DATA : WOM_DONE, header});
    }
}

void SoundCore::Drain(SoundLock& lock, Stream& stream) {
    // Also lets the thread take the new deadline, so that no stale one moves virtual time.
    Wake(lock, stream);
    if (stream.outbox.empty() && !stream.delivering) return;
    if (GetCurrentThreadId() == stream.threadId) return;
    const std::function<bool()> drained = [&stream] {
        return (stream.outbox.empty() && !stream.delivering) || stream.ended;
    };
    kernel.WaitUntil(lock, drained, kNoDeadline);
}

void SoundCore::Advance(Stream& stream, TimePoint now) {
    if (stream.input) {
        AdvanceInput(stream, now);
    } else {
        AdvanceOutput(stream, now);
    }
}

TimePoint SoundCore::NextDue(const Stream& stream) const {
    if (stream.input) {
        const TimePoint late = stream.late.empty() ? kNoDeadline : stream.late.begin()->first;
        if (!stream.running || stream.queue.empty()) return late;
        // An empty buffer at the head is done by the Advance that brought it there; a missing
        // one never.
        const auto fault = stream.queue.front().fault;
        if (fault == InputBufferFault::Empty || fault == InputBufferFault::Missing) return late;
        const DWORD block = stream.format.nBlockAlign;
        const ULONGLONG room = InputRoom(stream, stream.queue.front());
        const ULONGLONG frames = (stream.captured + room - stream.anchorPos) / block;
        return std::min(late, stream.anchorTime + CeilDiv(frames * 1000, stream.format.nSamplesPerSec));
    }
    if (!stream.running) return kNoDeadline;
    if (!stream.active) return kNoDeadline;
    const ULONGLONG end = stream.passStart + stream.queue[stream.current].header->dwBufferLength;
    return stream.anchorTime + CeilDiv((end - stream.anchorPos) * 1000, stream.format.nAvgBytesPerSec);
}

// --- output timeline ---

DWORD SoundCore::EffectiveVolume(const Stream& stream) const {
    const DWORD device = outputs[stream.device].volume;
    const auto scale = [](DWORD a, DWORD b) { return (a & 0xFFFF) * (b & 0xFFFF) / 0xFFFF; };
    return scale(device, stream.volume) | scale(device >> 16, stream.volume >> 16) << 16;
}

void SoundCore::BeginPass(Stream& stream, ULONGLONG position) {
    Stream::Queued& queued = stream.queue[stream.current];
    WAVEHDR* header = queued.header;
    stream.passStart = position;
    stream.active = true;
    if (!stream.looping && (header->dwFlags & WHDR_BEGINLOOP)) {
        stream.looping = true;
        stream.loopsTotal = std::max<DWORD>(header->dwLoops, 1);
        stream.loopsLeft = stream.loopsTotal;
        stream.loopStartPos = position;
    }
    if (!queued.record) {
        auto record = std::make_shared<PlayedSound>();
        record->stream = stream.handle;
        record->device = stream.device;
        record->format = stream.format;
        record->data.assign(header->lpData, header->lpData + header->dwBufferLength);
        record->loops = stream.looping ? stream.loopsTotal : 1;
        record->volume = outputs[stream.device].volume;
        record->streamVolume = stream.volume;
        // When the position was reached, even if the stream is brought up to date later.
        record->started =
            stream.anchorTime + CeilDiv((position - stream.anchorPos) * 1000, stream.format.nAvgBytesPerSec);
        queued.record = record;
        played.push_back(std::move(record));
    }
    if (stream.fedAhead == header) {
        stream.fedAhead = nullptr;
    } else if (sink) {
        sink->Play(stream.handle,
                   std::span<const BYTE>(reinterpret_cast<const BYTE*>(header->lpData), header->dwBufferLength),
                   EffectiveVolume(stream));
    }
    FeedAhead(stream);
}

void SoundCore::FeedAhead(Stream& stream) {
    if (!sink || stream.fedAhead || !stream.active) return;
    const WAVEHDR* header = stream.queue[stream.current].header;
    std::size_t next = stream.current + 1;
    if (stream.looping && (header->dwFlags & WHDR_ENDLOOP) && stream.loopsLeft > 1) next = 0;
    if (next >= stream.queue.size()) return;
    const WAVEHDR* ahead = stream.queue[next].header;
    sink->Play(stream.handle,
               std::span<const BYTE>(reinterpret_cast<const BYTE*>(ahead->lpData), ahead->dwBufferLength),
               EffectiveVolume(stream));
    stream.fedAhead = ahead;
}

void SoundCore::EndPass(Stream& stream, ULONGLONG end) {
    Stream::Queued& queued = stream.queue[stream.current];
    queued.record->playedBytes += queued.header->dwBufferLength;
    const bool endsLoop = stream.looping && (queued.header->dwFlags & WHDR_ENDLOOP);
    // A loop of no bytes would never let time move on: it plays once.
    if (endsLoop && end == stream.loopStartPos) stream.loopsLeft = 1;
    if (endsLoop && --stream.loopsLeft > 0) {
        stream.current = 0;
        BeginPass(stream, end);
        return;
    }
    if (stream.looping && !endsLoop) {
        ++stream.current;
    } else {
        // Outside a loop, or its last pass: the headers played so far are done.
        const std::size_t done = stream.current + 1;
        stream.looping = false;
        stream.current = 0;
        for (std::size_t i = 0; i < done; ++i) {
            stream.queue.front().record->complete = true;
            Complete(stream, stream.queue.front().header);
            stream.queue.pop_front();
        }
    }
    if (stream.current < stream.queue.size()) {
        BeginPass(stream, end);
    } else {
        stream.active = false;
        stream.running = false;
        stream.anchorPos = end;
    }
}

void SoundCore::AdvanceOutput(Stream& stream, TimePoint now) {
    while (stream.running && stream.active) {
        const TimePoint due = NextDue(stream);
        if (due > now) return;
        EndPass(stream, stream.passStart + stream.queue[stream.current].header->dwBufferLength);
    }
}

void SoundCore::Reset(Stream& stream, TimePoint now) {
    Advance(stream, now);
    if (stream.input) {
        stream.running = false;
    } else {
        if (stream.active) {
            ULONGLONG position = stream.anchorPos;
            if (stream.running) {
                position += (now - stream.anchorTime) * stream.format.nAvgBytesPerSec / 1000;
            }
            stream.queue[stream.current].record->playedBytes += position - stream.passStart;
        }
        stream.active = false;
        stream.running = false;
        stream.looping = false;
        stream.current = 0;
        stream.anchorPos = 0;
        stream.fedAhead = nullptr;
        if (sink) sink->Flush(stream.handle);
    }
    for (const auto& [due, header] : stream.late) Complete(stream, header);
    stream.late.clear();
    while (!stream.queue.empty()) {
        Complete(stream, stream.queue.front().header);
        stream.queue.pop_front();
    }
}

MMRESULT SoundCore::CloseWhenDone(SoundLock& lock, const std::shared_ptr<Stream>& stream) {
    Advance(*stream, Now());
    if (!stream->queue.empty()) return WAVERR_STILLPLAYING;
    // Notices of buffers that finished just now go first.
    Drain(lock, *stream);
    if (stream->closed) return MMSYSERR_INVALHANDLE;
    if (!stream->queue.empty()) return WAVERR_STILLPLAYING;
    Close(lock, stream);
    return MMSYSERR_NOERROR;
}

MMRESULT SoundCore::Unprepare(Stream& stream, WAVEHDR* header, UINT size) {
    if (BadHeader(header, size)) return MMSYSERR_INVALPARAM;
    Advance(stream, Now());
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT SoundCore::Write(SoundLock& lock, Stream& stream, WAVEHDR* header) {
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    const TimePoint now = Now();
    Advance(stream, now);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (auto fault = TakeFault(SoundCall::OutWrite)) return *fault;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    stream.queue.push_back(Stream::Queued{header, nullptr});
    if (!stream.active && !stream.paused) {
        stream.anchorTime = now;
        stream.running = true;
        BeginPass(stream, stream.anchorPos);
        // A buffer of no bytes is done at once.
        Advance(stream, now);
    } else {
        FeedAhead(stream);
    }
    Wake(lock, stream);
    return MMSYSERR_NOERROR;
}

// --- streams and their threads ---

MMRESULT SoundCore::Open(SoundLock& lock, bool input, UINT deviceId, const WAVEFORMATEX* format,
                         DWORD_PTR callback, DWORD_PTR instance, DWORD flags, std::shared_ptr<Stream>& opened) {
    if (auto fault = TakeFault(input ? SoundCall::InOpen : SoundCall::OutOpen)) return *fault;
    if (shutDown) return MMSYSERR_NODRIVER;
    const std::size_t count = input ? inputs.size() : outputs.size();
    UINT device = deviceId;
    if (deviceId == WAVE_MAPPER) {
        device = input ? 0 : preferred;
    } else if (deviceId >= count) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!format) return MMSYSERR_INVALPARAM;
    if (!IsPlayableFormat(*format)) return WAVERR_BADFORMAT;

    auto stream = std::make_shared<Stream>();
    if (input) {
        const SoundSource& source = inputs[device].source;
        if (source.kind != SoundSource::Kind::Counter) {
            WAVEFORMATEX sourceFormat = source.format;
            std::vector<BYTE> bytes = source.samples;
            if (source.kind == SoundSource::Kind::WaveFile) {
                // Files are read through the device's file system, without the kernel lock.
                lock.unlock();
                std::optional<std::vector<BYTE>> file = ReadDeviceFile(source.path);
                lock.lock();
                std::optional<WaveImage> image;
                if (file) image = ParseWave(*file);
                if (!image || !IsPlayableFormat(image->format)) return MMSYSERR_ERROR;
                sourceFormat = image->format;
                bytes.assign(image->samples.begin(), image->samples.end());
            }
            if (sourceFormat.nChannels != format->nChannels || sourceFormat.nSamplesPerSec != format->nSamplesPerSec ||
                sourceFormat.wBitsPerSample != format->wBitsPerSample) {
                return WAVERR_BADFORMAT;
            }
            stream->counterSource = false;
            stream->sourceBytes = std::move(bytes);
        }
    }
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;

    const DWORD kind = flags & CALLBACK_TYPEMASK;
    switch (kind) {
    case CALLBACK_NULL:
        break;
    case CALLBACK_EVENT: {
        auto object = kernel.Resolve(lock, reinterpret_cast<HANDLE>(callback));
        if (!object || !object->Waitable()) return MMSYSERR_INVALPARAM;
        break;
    }
    case CALLBACK_FUNCTION:
        if (callback == 0) return MMSYSERR_INVALPARAM;
        break;
    case CALLBACK_WINDOW:
    case CALLBACK_THREAD:
        return MMSYSERR_NOTSUPPORTED;
    default:
        return MMSYSERR_INVALFLAG;
    }

    stream->input = input;
    stream->handle = nextHandle;
    nextHandle += 4;
    stream->device = device;
    stream->format = *format;
    stream->format.cbSize = 0;
    stream->callbackKind = kind;
    stream->callback = callback;
    stream->instance = instance;

    // The thread takes the kernel lock to start.
    lock.unlock();
    auto* args = new ThreadArgs{shared_from_this(), stream};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, &SoundCore::ThreadMain, args, CREATE_SUSPENDED, &threadId);
    if (!thread) {
        delete args;
        lock.lock();
        return MMSYSERR_NOMEM;
    }
    lock.lock();
    stream->threadId = threadId;
    if (shutDown) {
        stream->closing = true;
        stream->silent = true;
    } else {
        streams.emplace(stream->handle, stream);
        if (sink && !input) sink->Open(stream->handle, stream->format);
    }
    lock.unlock();
    ResumeThread(thread);
    CloseHandle(thread);
    lock.lock();
    if (stream->closing) return MMSYSERR_NODRIVER;
    opened = std::move(stream);
    return MMSYSERR_NOERROR;
}

void SoundCore::Close(SoundLock& lock, const std::shared_ptr<Stream>& stream) {
    streams.erase(stream->handle);
    stream->closed = true;
    if (sink && !stream->input) sink->Close(stream->handle);
    stream->closing = true;
    Wake(lock, *stream);
    if (GetCurrentThreadId() == stream->threadId) return;
    const std::function<bool()> ended = [&stream] { return stream->ended; };
    kernel.WaitUntil(lock, ended, kNoDeadline);
}

DWORD SoundCore::ThreadMain(void* arg) {
    std::unique_ptr<ThreadArgs> args(static_cast<ThreadArgs*>(arg));
    SoundCore& core = *args->core;
    Stream& stream = *args->stream;
    SoundLock lock = core.kernel.Lock();
    const std::function<bool()> ready = [&stream] { return stream.wake || stream.closing; };
    for (;;) {
        if (!stream.silent) core.Advance(stream, core.Now());
        if (stream.silent) stream.outbox.clear();
        if (!stream.outbox.empty()) {
            std::vector<SoundNotice> notices = std::move(stream.outbox);
            stream.outbox.clear();
            stream.delivering = true;
            lock.unlock();
            Deliver(stream, notices);
            lock.lock();
            stream.delivering = false;
            core.kernel.Notify(lock);
            continue;
        }
        if (stream.closing) break;
        if (stream.autoClose && stream.queue.empty()) {
            // PlaySound's sound has played: the stream goes by itself.
            stream.ownedHeader->dwFlags &= ~WHDR_PREPARED;
            core.streams.erase(stream.handle);
            stream.closed = true;
            if (core.sink) core.sink->Close(stream.handle);
            break;
        }
        stream.wake = false;
        core.kernel.WaitUntil(lock, ready, core.NextDue(stream));
    }
    stream.ended = true;
    core.kernel.Notify(lock);
    return 0;
}

void SoundCore::Deliver(const Stream& stream, const std::vector<SoundNotice>& notices) {
    for (const SoundNotice& notice : notices) {
        if (stream.callbackKind == CALLBACK_EVENT) {
            SetEvent(reinterpret_cast<HANDLE>(stream.callback));
        } else if (stream.callbackKind == CALLBACK_FUNCTION) {
            const auto param = reinterpret_cast<DWORD_PTR>(notice.header);
            if (stream.input) {
                reinterpret_cast<WAVEINPROC>(stream.callback)(reinterpret_cast<HWAVEIN>(stream.handle), notice.message,
                                                              stream.instance, param, 0);
            } else {
                reinterpret_cast<WAVEOUTPROC>(stream.callback)(reinterpret_cast<HWAVEOUT>(stream.handle),
                                                               notice.message, stream.instance, param, 0);
            }
        }
    }
}

void SoundCore::StopPlaySound(SoundLock& lock) {
    std::shared_ptr<Stream> stream = playSound.lock();
    playSound.reset();
    if (!stream || stream->closed) return;
    Reset(*stream, Now());
    Close(lock, stream);
}

}  // namespace detail

// --- the service ---

using detail::SoundCore;
using detail::SoundLock;
using detail::Stream;

SoundSource SoundSource::Samples(const WAVEFORMATEX& format, std::vector<BYTE> bytes) {
    SoundSource source;
    source.kind = Kind::Samples;
    source.format = format;
    source.samples = std::move(bytes);
    return source;
}

SoundSource SoundSource::WaveFile(std::u16string devicePath) {
    SoundSource source;
    source.kind = Kind::WaveFile;
    source.path = std::move(devicePath);
    return source;
}

Sound::Sound(Kernel& kernel) : core_(std::make_shared<SoundCore>(kernel)) {}

Sound::~Sound() { Shutdown(); }

UINT Sound::AddOutputDevice(std::u16string name) {
    SoundLock lock = core_->kernel.Lock();
    core_->outputs.push_back(SoundCore::OutputDevice{std::move(name)});
    return static_cast<UINT>(core_->outputs.size() - 1);
}

UINT Sound::AddInputDevice(std::u16string name) {
    SoundLock lock = core_->kernel.Lock();
    core_->inputs.push_back(SoundCore::InputDevice{std::move(name), SoundSource::Counter()});
    return static_cast<UINT>(core_->inputs.size() - 1);
}

bool Sound::SetSource(UINT inputDevice, SoundSource source) {
    SoundLock lock = core_->kernel.Lock();
    if (inputDevice >= core_->inputs.size()) return false;
    core_->inputs[inputDevice].source = std::move(source);
    return true;
}

UINT Sound::PreferredOutput() const {
    SoundLock lock = core_->kernel.Lock();
    return core_->preferred;
}

void Sound::SetOutput(std::shared_ptr<SoundOutput> output) {
    SoundLock lock = core_->kernel.Lock();
    for (const auto& [handle, stream] : core_->streams) {
        if (stream->input) continue;
        if (core_->sink) core_->sink->Close(handle);
        if (output) output->Open(handle, stream->format);
    }
    core_->sink = std::move(output);
}

void Sound::FailNext(SoundCall call, MMRESULT result, DWORD count) {
    SoundLock lock = core_->kernel.Lock();
    if (count == 0) {
        core_->faults.erase(call);
    } else {
        core_->faults[call] = {result, count};
    }
}

void Sound::FaultNextInputBuffers(InputBufferFault fault, DWORD count, DWORD delayMs) {
    SoundLock lock = core_->kernel.Lock();
    core_->inputFaults = {fault, count, delayMs};
}

void Sound::SetMessageResult(UINT message, MMRESULT result) {
    SoundLock lock = core_->kernel.Lock();
    core_->messageResults[message] = result;
}

std::vector<PlayedSound> Sound::Played() const {
    SoundLock lock = core_->kernel.Lock();
    std::vector<PlayedSound> out;
    for (const auto& record : core_->played) out.push_back(*record);
    return out;
}

std::vector<PlayedSound> Sound::Played(HWAVEOUT stream) const {
    std::vector<PlayedSound> out = Played();
    std::erase_if(out, [stream](const PlayedSound& sound) {
        return sound.stream != reinterpret_cast<std::uintptr_t>(stream);
    });
    return out;
}

std::vector<WaveOutMessageRecord> Sound::Messages() const {
    SoundLock lock = core_->kernel.Lock();
    return core_->messages;
}

void Sound::ClearRecord() {
    SoundLock lock = core_->kernel.Lock();
    core_->played.clear();
    core_->messages.clear();
}

std::size_t Sound::OpenStreams() const {
    SoundLock lock = core_->kernel.Lock();
    return core_->streams.size();
}

void Sound::Shutdown() {
    SoundLock lock = core_->kernel.Lock();
    if (core_->shutDown) return;
    core_->shutDown = true;
    std::vector<std::shared_ptr<Stream>> streams;
    for (auto& [handle, stream] : core_->streams) {
        stream->closing = true;
        stream->silent = true;
        stream->closed = true;
        stream->wake = true;
        if (core_->sink && !stream->input) core_->sink->Close(handle);
        streams.push_back(stream);
    }
    core_->streams.clear();
    core_->kernel.Notify(lock);
    const std::function<bool()> ended = [&streams] {
        return std::all_of(streams.begin(), streams.end(), [](const auto& stream) { return stream->ended; });
    };
    // Bounded: a callback that never returns must not hold the phone's shutdown for ever.
    core_->kernel.WaitUntil(lock, ended, core_->kernel.clock().DeadlineAfter(10000));
}

WAVEFORMATEX PcmFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
    const WORD block = static_cast<WORD>(channels * bitsPerSample / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, samplesPerSec, samplesPerSec * block, block, bitsPerSample, 0};
}

// --- wave output ---

namespace {

std::uintptr_t Value(HWAVEOUT handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// The output device named by an id (null is 0), WAVE_MAPPER or an open handle; -1 for none.
long DeviceOf(const SoundCore& core, std::uintptr_t value) {
    if (detail::IsMapper(value)) return core.preferred;
    if (value < core.outputs.size()) return static_cast<long>(value);
    if (auto stream = core.Find(value, false)) return stream->device;
    return -1;
}

}  // namespace

using detail::BadHeader;

UINT waveOutGetNumDevs() {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    return static_cast<UINT>(core.outputs.size());
}

MMRESULT waveOutGetDevCaps(UINT_PTR device, WAVEOUTCAPS* caps, UINT size) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    if (!caps || size < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
    const long id = DeviceOf(core, device);
    if (id < 0) return device < 0x10000 ? MMSYSERR_BADDEVICEID : MMSYSERR_INVALHANDLE;
    *caps = WAVEOUTCAPS{};
    caps->vDriverVersion = 0x0100;
    const std::u16string& name = core.outputs[static_cast<std::size_t>(id)].name;
    const std::size_t length = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
    std::copy_n(name.begin(), length, caps->szPname);
    caps->dwFormats = kAllPcmFormats;
    caps->wChannels = 2;
    caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
    return detail::OpenStream(device, deviceId, format, callback, instance, flags);
}

MMRESULT waveOutClose(HWAVEOUT device) { return detail::CloseStream(device); }

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    return detail::PrepareStream(device, header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    return detail::UnprepareStream(device, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = detail::StreamOf(core, device, result);
    if (!stream) return result;
    if (BadHeader(header, size)) return MMSYSERR_INVALPARAM;
    return core.Write(lock, *stream, header);
}

MMRESULT waveOutPause(HWAVEOUT device) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = detail::StreamOf(core, device, result);
    if (!stream) return result;
    const TimePoint now = core.Now();
    core.Advance(*stream, now);
    if (stream->paused) return MMSYSERR_NOERROR;
    stream->paused = true;
    if (stream->running) {
        stream->anchorPos += (now - stream->anchorTime) * stream->format.nAvgBytesPerSec / 1000;
        stream->running = false;
    }
    if (core.sink) core.sink->Pause(stream->handle, true);
    core.Wake(lock, *stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT device) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    MMRESULT result;
    auto stream = detail::StreamOf(core, device, result);
    if (!stream) return result;
    if (!stream->paused) return MMSYSERR_NOERROR;
    const TimePoint now = core.Now();
    stream->paused = false;
    if (core.sink) core.sink->Pause(stream->handle, false);
    if (stream->active) {
        stream->anchorTime = now;
        stream->running = true;
    } else if (stream->current < stream->queue.size()) {
        stream->anchorTime = now;
        stream->running = true;
        core.BeginPass(*stream, stream->anchorPos);
        core.Advance(*stream, now);
    }
    core.Wake(lock, *stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
    {
        SoundCore& core = detail::SoundOf();
        SoundLock lock = core.kernel.Lock();
        if (core.Find(Value(device), false)) {
            if (auto fault = core.TakeFault(SoundCall::OutReset)) return *fault;
        }
    }
    return detail::ResetStream(device);
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    if (!volume) return MMSYSERR_INVALPARAM;
    if (auto stream = core.Find(Value(device), false)) {
        *volume = stream->volume;
        return MMSYSERR_NOERROR;
    }
    const long id = DeviceOf(core, Value(device));
    if (id < 0) return MMSYSERR_INVALHANDLE;
    *volume = core.outputs[static_cast<std::size_t>(id)].volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    if (auto stream = core.Find(Value(device), false)) {
        stream->volume = volume;
        return MMSYSERR_NOERROR;
    }
    const long id = DeviceOf(core, Value(device));
    if (id < 0) return MMSYSERR_INVALHANDLE;
    core.outputs[static_cast<std::size_t>(id)].volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
    SoundCore& core = detail::SoundOf();
    SoundLock lock = core.kernel.Lock();
    const bool mapper = detail::IsMapper(Value(device));
    if (!mapper && !core.Find(Value(device), false)) return MMSYSERR_INVALHANDLE;
    core.messages.push_back(WaveOutMessageRecord{mapper ? WAVE_MAPPER : Value(device), message, param1, param2});
    if (mapper && message == DRVM_MAPPER_PREFERRED_SET) {
        if (param1 >= core.outputs.size()) return MMSYSERR_BADDEVICEID;
        core.preferred = static_cast<UINT>(param1);
        return MMSYSERR_NOERROR;
    }
    if (mapper && message == DRVM_MAPPER_PREFERRED_GET) {
        if (!param1 || !param2) return MMSYSERR_INVALPARAM;
        *reinterpret_cast<UINT*>(param1) = core.preferred;
        *reinterpret_cast<DWORD*>(param2) = 0;
        return MMSYSERR_NOERROR;
    }
    auto it = core.messageResults.find(message);
    return it == core.messageResults.end() ? MMSYSERR_NOTSUPPORTED : it->second;
}

}  // namespace ce
