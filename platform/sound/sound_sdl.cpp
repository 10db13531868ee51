// The sound output on SDL2: one SDL audio device per stream, fed through SDL's queue.
//
// Compiled to nothing where SDL2's headers are missing; a program that calls
// CreateSdlSoundOutput links SDL2 itself.
#if __has_include(<SDL2/SDL.h>)

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"

namespace ce {

namespace {

class SdlSoundOutput final : public SoundOutput {
public:
    ~SdlSoundOutput() override {
        for (const auto& [stream, device] : devices_) SDL_CloseAudioDevice(device.id);
        for (const Draining& device : draining_) SDL_CloseAudioDevice(device.id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void Open(std::uintptr_t stream, const WAVEFORMATEX& format) override {
        std::lock_guard guard(mutex_);
        Reap();
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.nChannels);
        want.samples = kDeviceFrames;
        // SDL converts to what the machine's device takes.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (id == 0) return;  // not heard; playback on the device goes on regardless
        devices_[stream] = Device{id, format};
        SDL_PauseAudioDevice(id, 0);
    }

    void Play(std::uintptr_t stream, std::span<const BYTE> samples, DWORD volume) override {
        std::lock_guard guard(mutex_);
        Reap();
        auto it = devices_.find(stream);
        if (it == devices_.end() || samples.empty()) return;
        scaled_.assign(samples.begin(), samples.end());
        Scale(it->second.format, volume);
        SDL_QueueAudio(it->second.id, scaled_.data(), static_cast<Uint32>(scaled_.size()));
    }

    void Pause(std::uintptr_t stream, bool paused) override {
        std::lock_guard guard(mutex_);
        if (auto it = devices_.find(stream); it != devices_.end()) SDL_PauseAudioDevice(it->second.id, paused ? 1 : 0);
    }

    void Flush(std::uintptr_t stream) override {
        std::lock_guard guard(mutex_);
        if (auto it = devices_.find(stream); it != devices_.end()) SDL_ClearQueuedAudio(it->second.id);
    }

    // A stream closes as soon as its last buffer's time is up, while SDL still holds the end of
    // it: the SDL device is closed once that has been heard.
    void Close(std::uintptr_t stream) override {
        std::lock_guard guard(mutex_);
        auto it = devices_.find(stream);
        if (it != devices_.end()) {
            const Device& device = it->second;
            const auto queuedMs = std::uint64_t{SDL_GetQueuedAudioSize(device.id)} * 1000 / device.format.nAvgBytesPerSec;
            const auto bufferMs = std::uint64_t{kDeviceFrames} * 1000 / device.format.nSamplesPerSec;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(queuedMs + bufferMs + 20);
            draining_.push_back(Draining{device.id, until});
            devices_.erase(it);
        }
        Reap();
    }

private:
    static constexpr Uint16 kDeviceFrames = 512;

    struct Device {
        SDL_AudioDeviceID id = 0;
        WAVEFORMATEX format{};
    };

    // The volume word as the device applies it: low word left (and mono), high word right.
    void Scale(const WAVEFORMATEX& format, DWORD volume) {
        if (volume == 0xFFFFFFFF) return;
        const DWORD gains[2] = {volume & 0xFFFF, volume >> 16};
        const std::size_t sampleBytes = format.wBitsPerSample / 8;
        for (std::size_t at = 0; at + sampleBytes <= scaled_.size(); at += sampleBytes) {
            const std::size_t channel = (at / sampleBytes) % format.nChannels;
            const long gain = static_cast<long>(gains[channel]);
            if (sampleBytes == 1) {
                const long centred = static_cast<long>(scaled_[at]) - 128;
                scaled_[at] = static_cast<BYTE>(centred * gain / 0xFFFF + 128);
            } else {
                const auto sample = static_cast<std::int16_t>(scaled_[at] | scaled_[at + 1] << 8);
                const auto out = static_cast<std::uint16_t>(sample * gain / 0xFFFF);
                scaled_[at] = static_cast<BYTE>(out);
                scaled_[at + 1] = static_cast<BYTE>(out >> 8);
            }
        }
    }

    struct Draining {
        SDL_AudioDeviceID id;
        std::chrono::steady_clock::time_point until;
    };

    void Reap() {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(draining_, [now](const Draining& device) {
            if (device.until > now) return false;
            SDL_CloseAudioDevice(device.id);
            return true;
        });
    }

    std::mutex mutex_;
    std::map<std::uintptr_t, Device> devices_;
    std::vector<Draining> draining_;
    std::vector<BYTE> scaled_;
};

}  // namespace

namespace {

void SayNotHeard(const char* why) { std::fprintf(stderr, "ce::Sound: %s; nothing is heard\n", why); }

}  // namespace

std::shared_ptr<SoundOutput> CreateSdlSoundOutput() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SayNotHeard(SDL_GetError());
        return nullptr;
    }
    // No device to open (0, not -1 for "cannot tell"): the audio library would explain its
    // failure to open one at length on every stream, so say it once here instead.
    if (SDL_GetNumAudioDevices(0) == 0) {
        std::string why = std::string("no sound output device (") + SDL_GetCurrentAudioDriver() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SayNotHeard(why.c_str());
        return nullptr;
    }
    return std::make_shared<SdlSoundOutput>();
}

}  // namespace ce

#endif
