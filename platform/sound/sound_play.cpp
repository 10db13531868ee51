// WAV images, device files, and PlaySound on the wave mapper.
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "platform/sound.h"
#include "platform/sound/sound_core.h"

namespace ce {

namespace {

// Turns sound bytes into playback and back: one part parses and builds RIFF/WAVE images in memory,
// another reads whole device files, and the last plays an image through SoundCore. PlaySound picks
// the bytes by its flags, parses them, then opens a wave-mapper stream that owns its copy of the
// samples. The kernel lock guards the state in SoundCore, chiefly the one current PlaySound
// stream; it is not held while bytes are loaded and parsed. A sound that cannot be loaded or
// parsed is replaced by a generated tone unless the flags forbid it.
DWORD Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

void Put32(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}
void Put16(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

bool IsTag(const BYTE* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace

std::optional<WaveImage> ParseWave(std::span<const BYTE> bytes) {
    if (bytes.size() < 12 || !IsTag(bytes.data(), "RIFF") || !IsTag(bytes.data() + 8, "WAVE")) return std::nullopt;
    const std::size_t end = bytes.size();
    std::optional<WAVEFORMATEX> format;
    std::optional<std::span<const BYTE>> samples;
    bool cut = false;
    std::size_t at = 12;
    // Chunks may come in either order and unknown ones are stepped over; the walk ends once both a
    // format and a data chunk are found.
    while (at + 8 <= end && !(format && samples)) {
        const BYTE* chunk = bytes.data() + at;
        const ULONGLONG size = Le32(chunk + 4);
        const std::size_t body = at + 8;
        if (IsTag(chunk, "fmt ")) {
            if (size < 16 || body + 16 > end) return std::nullopt;
            const BYTE* f = bytes.data() + body;
            format = WAVEFORMATEX{Le16(f), Le16(f + 2), Le32(f + 4), Le32(f + 8), Le16(f + 12), Le16(f + 14), 0};
        } else if (IsTag(chunk, "data")) {
            // A data chunk that claims more than the image holds is clipped to what is there and
            // reported through cut. An empty data chunk still counts as found.
            const std::size_t length = static_cast<std::size_t>(std::min<ULONGLONG>(size, end - body));
            samples = bytes.subspan(body, length);
            cut = length < size;
        }
        // Chunks are padded to even length: a 5-byte body at offset 20 puts the next chunk at 26.
        // The sum is 64-bit, so a size near 4 GiB cannot wrap back into the image.
        const ULONGLONG next = body + size + (size & 1);
        if (next > end) break;
        at = static_cast<std::size_t>(next);
    }
    if (!format || !samples) return std::nullopt;
    return WaveImage{*format, *samples, cut};
}

std::vector<BYTE> MakeWave(const WAVEFORMATEX& format, std::span<const BYTE> samples) {
    // The RIFF size field counts 36 header bytes and the samples in 32 bits.
    if (samples.size() > 0xFFFFFFFFu - 36) throw std::length_error("MakeWave: more samples than a WAV image holds");
    std::vector<BYTE> out(44 + samples.size());
    BYTE* at = out.data();
    std::memcpy(at, "RIFF", 4);
    Put32(at + 4, static_cast<DWORD>(36 + samples.size()));
    std::memcpy(at + 8, "WAVEfmt ", 8);
    Put32(at + 16, 16);
    Put16(at + 20, format.wFormatTag);
    Put16(at + 22, format.nChannels);
    Put32(at + 24, format.nSamplesPerSec);
    Put32(at + 28, format.nAvgBytesPerSec);
    Put16(at + 32, format.nBlockAlign);
    Put16(at + 34, format.wBitsPerSample);
    std::memcpy(at + 36, "data", 4);
    Put32(at + 40, static_cast<DWORD>(samples.size()));
    if (!samples.empty()) std::memcpy(at + 44, samples.data(), samples.size());
    return out;
}

namespace detail {

std::optional<std::vector<BYTE>> ReadDeviceFile(const std::u16string& path) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!file || file == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    std::optional<std::vector<BYTE>> bytes;
    // The size must fit in the low 32 bits and the read must return all of it, so a partial file
    // is never handed on. An empty file gives an empty vector, not nullopt.
    if (size != INVALID_FILE_SIZE && high == 0) {
        std::vector<BYTE> data(size);
        DWORD read = 0;
        if (ReadFile(file, data.data(), size, &read, nullptr) && read == size) bytes = std::move(data);
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace detail

namespace {

using detail::SoundCore;
using detail::SoundLock;
using detail::Stream;

// What plays when the asked-for sound cannot be had: 100 ms of a 1 kHz square wave.
std::vector<BYTE> DefaultSound() {
    std::vector<BYTE> samples(800);
    // Four samples above the 0x80 midpoint, then four below: 8 samples a cycle at 8000 Hz is 1
    // kHz, and 800 samples last 100 ms.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 4) % 2 ? 0x40 : 0xC0;
    return MakeWave(PcmFormat(8000, 8, 1), samples);
}

std::optional<std::vector<BYTE>> LoadSound(const WCHAR* sound, HMODULE module, DWORD flags) {
    // SND_RESOURCE is more than one bit and shares one with SND_MEMORY, so the whole mask is
    // compared, and before the memory case.
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        HRSRC resource = FindResource(module, sound, u"WAVE");
        if (!resource) return std::nullopt;
        const DWORD size = SizeofResource(module, resource);
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
        if (!data) return std::nullopt;
        return std::vector<BYTE>(data, data + size);
    }
    if (flags & SND_MEMORY) {
        const auto* data = reinterpret_cast<const BYTE*>(sound);
        if (!IsTag(data, "RIFF")) return std::nullopt;
        // The RIFF size leaves out the first 8 bytes: 800 samples behind a 44-byte header store
        // 836, and 844 bytes are copied.
        return std::vector<BYTE>(data, data + 8 + Le32(data + 4));
    }
    if (flags & SND_ALIAS) return std::nullopt;
    return detail::ReadDeviceFile(sound);
}

// Plays the image as PlaySound's one sound; false (last error set) when the device refused.
bool Play(SoundCore& core, const WaveImage& image, DWORD flags) {
    SoundLock lock = core.kernel.Lock();
    core.StopPlaySound(lock);
    std::shared_ptr<Stream> stream;
    MMRESULT result = core.Open(lock, false, WAVE_MAPPER, &image.format, 0, 0, CALLBACK_NULL, stream);
    if (result == MMSYSERR_NOERROR) {
        // The stream takes its own copy of samples and header, since an asynchronous sound plays
        // on after the caller's image is gone.
        stream->ownedData.assign(image.samples.begin(), image.samples.end());
        stream->ownedHeader = std::make_unique<WAVEHDR>();
        WAVEHDR& header = *stream->ownedHeader;
        header.lpData = reinterpret_cast<LPSTR>(stream->ownedData.data());
        header.dwBufferLength = static_cast<DWORD>(stream->ownedData.size());
        header.dwFlags = WHDR_PREPARED;
        if (flags & SND_LOOP) {
            // Begin and end flags on the same header make a loop of that single buffer.
            header.dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
            header.dwLoops = 0xFFFFFFFF;
        }
        result = core.Write(lock, *stream, &header);
        if (result != MMSYSERR_NOERROR) core.Close(lock, stream);
    }
    if (result != MMSYSERR_NOERROR) {
        return detail::Fail(result == WAVERR_BADFORMAT ? ERROR_NOT_SUPPORTED : ERROR_NOT_ENOUGH_MEMORY, false);
    }
    stream->autoClose = true;
    core.playSound = stream;
    core.Wake(lock, *stream);
    // The local shared_ptr keeps the stream readable after its handle is gone; core.playSound is
    // only a weak reference.
    if (!(flags & SND_ASYNC)) {
        const std::function<bool()> closed = [&stream] { return stream->closed; };
        core.kernel.WaitUntil(lock, closed, kNoDeadline);
    }
    return true;
}

}  // namespace

BOOL PlaySound(const WCHAR* sound, HMODULE module, DWORD flags) {
    SoundCore& core = detail::SoundOf();
    if (!sound || (flags & SND_PURGE)) {
        SoundLock lock = core.kernel.Lock();
        core.StopPlaySound(lock);
        return TRUE;
    }
    // A synchronous call returns only when its stream closes, which an endless loop would not do
    // by itself.
    if ((flags & SND_LOOP) && !(flags & SND_ASYNC)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The lock ends with this block because Play takes the same non-recursive mutex again.
    if (flags & SND_NOSTOP) {
        SoundLock lock = core.kernel.Lock();
        auto playing = core.playSound.lock();
        if (playing && !playing->closed) return FALSE;
    }
    std::optional<std::vector<BYTE>> bytes = LoadSound(sound, module, flags);
    std::optional<WaveImage> image;
    if (bytes) image = ParseWave(*bytes);
    if (!image) {
        if (!(flags & SND_NODEFAULT)) {
            const std::vector<BYTE> fallback = DefaultSound();
            // Only SND_ASYNC is passed on, so the default sound plays once even when a loop was
            // asked for.
            Play(core, *ParseWave(fallback), flags & SND_ASYNC);
        }
        // Set after Play, which may set an error of its own; the call fails even when the default
        // sound was heard.
        return detail::Fail(ERROR_FILE_NOT_FOUND, FALSE);
    }
    return Play(core, *image, flags) ? TRUE : FALSE;
}

BOOL sndPlaySound(const WCHAR* sound, UINT flags) {
    // Flags outside this set are dropped, and without SND_MEMORY the string is taken as a file
    // path.
    const DWORD kept = flags & (SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP);
    return PlaySound(sound, nullptr, (flags & SND_MEMORY) ? kept : kept | SND_FILENAME);
}

}  // namespace ce
