// The sound service of one phone (Device::sound()): devices and their sources, the output
// that makes sound heard (SDL2 in the window host), failures tests inject, and the record of
// what played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files/files_service.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/sound.h"

namespace ce {

namespace detail {
class SoundCore;
}

// Where played sound goes to be heard (the window host gives one on SDL2). Called with the
// platform's lock held, in play order: it must not block and must not call the platform.
// Streams are named by their handle's value.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void Open(std::uintptr_t stream, const WAVEFORMATEX& format) = 0;
    // Samples to be heard next (a buffer, or one pass of a loop), with the volume word to play
    // them at (device volume times stream volume, per channel). Each pass is given as the one
    // before it begins, so that the output never runs dry between them.
    virtual void Play(std::uintptr_t stream, std::span<const BYTE> samples, DWORD volume) = 0;
    virtual void Pause(std::uintptr_t stream, bool paused) = 0;
    // Drops what was given and is not heard yet (a reset).
    virtual void Flush(std::uintptr_t stream) = 0;
    virtual void Close(std::uintptr_t stream) = 0;
};

// The output on SDL2's audio, one SDL device per stream; null, with one line on stderr saying
// why, when SDL2 has no audio or no output device.
// Only built where SDL2 is (platform/sound/sound_sdl.cpp); the program that calls it links SDL2.
std::shared_ptr<SoundOutput> CreateSdlSoundOutput();

// One buffer (or loop of buffers) as it played.
struct PlayedSound {
    std::uintptr_t stream = 0;  // the handle's value; PlaySound's own streams included
    UINT device = 0;            // the output device it played on
    WAVEFORMATEX format{};
    std::vector<BYTE> data;  // the header's bytes, as they were when it began
    DWORD loops = 1;         // passes asked (a header outside every loop: 1)
    DWORD volume = 0;        // the device volume when it began
    DWORD streamVolume = 0;  // the stream's own volume when it began
    TimePoint started = 0;   // on the device clock, ms
    ULONGLONG playedBytes = 0;  // over all passes; less than loops * size when cut
    bool complete = false;      // played to its end (not reset or stopped)
};

struct WaveOutMessageRecord {
    std::uintptr_t target = 0;  // the handle's value, or WAVE_MAPPER
    UINT message = 0;
    DWORD_PTR param1 = 0;
    DWORD_PTR param2 = 0;
};

// A control the audio driver was sent.
struct AudioControlRecord {
    DWORD code = 0;
    std::vector<BYTE> input;
    DWORD outSize = 0;
};

// Where an input device's sound comes from.
struct SoundSource {
    enum class Kind { Counter, Samples, WaveFile };
    Kind kind = Kind::Counter;
    WAVEFORMATEX format{};        // Samples: the format the bytes are in
    std::vector<BYTE> samples;    // Samples
    std::u16string path;          // WaveFile: a device path, read at waveInOpen

    static SoundSource Counter() { return {}; }
    static SoundSource Samples(const WAVEFORMATEX& format, std::vector<BYTE> bytes);
    static SoundSource WaveFile(std::u16string devicePath);
};

// Calls whose next uses a test can make fail.
enum class SoundCall { OutOpen, OutPrepare, OutWrite, OutReset, InOpen, InPrepare, InAddBuffer, InStart };

// How an input treats a buffer added to it (Sound::FaultNextInputBuffers).
enum class InputBufferFault {
    Short,    // done once half its blocks are recorded
    Empty,    // done with 0 bytes when its turn comes; the sound goes to the next buffer
    Late,     // recorded in full, but done only some ms after it filled
    Missing,  // never recorded nor done until a reset: the input stalls behind it, its sound lost
};

class Sound {
public:
    // One output ("Audio Output", volume 0xFFFFFFFF) and one input ("Audio Input", counter).
    explicit Sound(Kernel& kernel);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Devices: ids are given in order.
    UINT AddOutputDevice(std::u16string name);
    UINT AddInputDevice(std::u16string name);
    // False for no such input. Takes effect at the next waveInOpen.
    bool SetSource(UINT inputDevice, SoundSource source);
    UINT PreferredOutput() const;

    void SetOutput(std::shared_ptr<SoundOutput> output);

    // The next `count` uses of the call fail with `result` and change nothing.
    void FailNext(SoundCall call, MMRESULT result, DWORD count = 1);
    // The next `count` buffers added to any input (waveInAddBuffer) get the fault; delayMs is
    // the lateness of InputBufferFault::Late.
    void FaultNextInputBuffers(InputBufferFault fault, DWORD count = 1, DWORD delayMs = 0);
    // What waveOutMessage answers for a message the mapper does not handle.
    void SetMessageResult(UINT message, MMRESULT result);

    // What played, in the order it began; of one stream.
    std::vector<PlayedSound> Played() const;
    std::vector<PlayedSound> Played(HWAVEOUT stream) const;
    std::vector<WaveOutMessageRecord> Messages() const;
    void ClearRecord();
    // The audio driver, the stream device "WAV1:" of the phone: it records every control and
    // answers TRUE with its output zeroed and all of it returned, or FALSE with the error
    // FailAudioControls chose (0 again: answered).
    std::shared_ptr<StreamDriver> AudioDriver();
    std::vector<AudioControlRecord> AudioControls() const;
    void FailAudioControls(DWORD error);

    // Wave-out and wave-in handles open now (PlaySound's own included).
    std::size_t OpenStreams() const;

    // Ends every stream and its thread without notices; the calls fail from then on
    // (MMSYSERR_NODRIVER for opens). Before the kernel shuts down.
    void Shutdown();

    detail::SoundCore& core() { return *core_; }

private:
    std::shared_ptr<detail::SoundCore> core_;
};

}  // namespace ce
