// The program's sounds: requests, the sound thread, the player and the forced-sound volume.
#include "app/sound_player.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/system_glue.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/registry.h"

using namespace ce;
using ce::Log;

namespace {

constexpr const WCHAR* kFesMarker = u"\\Windows\\FES.ini";
constexpr const WCHAR* kFesValue = u"SOFTWARE\\Orlix\\Camera\\Captparam\\FES";
constexpr const WCHAR* kVolumeValue = u"SOFTWARE\\Orlix\\Camera\\Captparam\\Volume";
constexpr const WCHAR* kRingModeValue = u"ControlPanel\\Notifications\\ShellOverrides\\Mode";
constexpr const WCHAR* kInitVolValue = u"ControlPanel\\SoundCategories\\System\\InitVol";
constexpr const WCHAR* kA2dpName = u"Bluetooth Advanced Audio Output";

constexpr int kPendingSteps = 31;
constexpr int kLocklessSteps = 21;
constexpr DWORD kStepMs = 100;
constexpr DWORD kPlayWaitMs = 5000;
constexpr int kSoundThreadPriority = 148;
// The audio driver's private control: route the wave output to the phone's own speaker.
constexpr DWORD kAudioRouteControl = 0x1D000C;
// Driver messages to the opened device while re-routing.
constexpr UINT kWodRouteMessage = 0x402;
constexpr UINT kWodModeMessage = 0x400;

// One request, owned by whoever plays it.
struct SoundRequest {
    UINT id = 0;  // 0: the file
    std::u16string path;
    BOOL loop = FALSE;
    HMODULE module = nullptr;
    DWORD count = 0;
};

struct SoundState {
    SoundState() = default;
    SoundState(const SoundState&) = delete;
    SoundState& operator=(const SoundState&) = delete;
    ~SoundState() {
        if (lockMade) DeleteCriticalSection(&lock);
    }

    std::atomic<int> forced{-1};
    DWORD forcedVolume = 0x99999999;
    std::atomic<DWORD> reroute{0};
    std::atomic<HWAVEOUT> device{nullptr};
    std::atomic<bool> closing{false};
    std::atomic<DWORD> bits{0};
    // Under the lock (or by the one playback without it).
    DWORD savedVolume = 0;
    DWORD savedRingMode = 0;
    CRITICAL_SECTION lock{};
    // Made once and kept for the process's life, so that a playback still under way when the
    // settings are let go never enters a deleted lock; lockReady says whether it is in use.
    bool lockMade = false;
    std::atomic<bool> lockReady{false};
};

SoundState& State() { return ProcessGlobal<SoundState>(); }

bool Forced() { return State().forced.load() == 1; }

DWORD ReadDword(const WCHAR* path, HKEY root, DWORD fallback) {
    DWORD value = fallback;
    if (!CamRegReadDword(path, &value, root)) value = fallback;
    return value;
}

DWORD SoundThread(void* arg) {
    std::unique_ptr<SoundRequest> request(static_cast<SoundRequest*>(arg));
    if (request->id == 0) {
        CamGFunc::PlayWaveFile(request->path.c_str(), request->loop, request->count);
    } else {
        CamGFunc::PlayWaveResource(request->id, request->module, request->loop, request->count);
    }
    return 1;
}

void ClearPending() { State().bits.fetch_and(~CamGFunc::kSoundPending); }

// Enters the lock while it is in use; otherwise waits (bounded) for a device left open.
class PlaybackLock {
public:
    PlaybackLock() : state_(State()), held_(state_.lockReady.load()) {
        if (held_) {
            EnterCriticalSection(&state_.lock);
            return;
        }
        for (int step = 0; step < kLocklessSteps && state_.device.load(); ++step) Sleep(kStepMs);
        if (const HWAVEOUT open = state_.device.load()) waveOutClose(open);
    }
    ~PlaybackLock() {
        if (held_) LeaveCriticalSection(&state_.lock);
    }
    PlaybackLock(const PlaybackLock&) = delete;
    PlaybackLock& operator=(const PlaybackLock&) = delete;

private:
    SoundState& state_;
    bool held_;
};

// The wave image's format and samples, or the refusal's result (logged).
MMRESULT CheckedWave(const BYTE* data, DWORD size, WaveImage& image) {
    std::optional<WaveImage> parsed;
    if (data) parsed = ParseWave(std::span<const BYTE>(data, size));
    if (!parsed || parsed->cut) {
        Log(u"[Camera-AP] : +++++++++WaveOut Bad Wave Data+++++++++ size : %d\n", size);
        return MMSYSERR_ERROR;
    }
    if (parsed->format.wFormatTag != WAVE_FORMAT_PCM) {
        Log(u"[Camera-AP] : +++++++++WaveOut Not PCM+++++++++ wFormatTag : %d\n", parsed->format.wFormatTag);
        return WAVERR_BADFORMAT;
    }
    image = *parsed;
    return MMSYSERR_NOERROR;
}

// Writes the samples to the open device and waits for them; the device is left open.
MMRESULT PlayOn(HWAVEOUT device, HANDLE done, std::span<const BYTE> samples, BOOL loop, DWORD count) {
    SoundState& state = State();
    std::vector<BYTE> buffer;
    try {
        buffer.assign(samples.begin(), samples.end());
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(buffer.data());
    header.dwBufferLength = static_cast<DWORD>(buffer.size());
    if (loop) {
        header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.dwLoops = count;
    }
    MMRESULT result = waveOutPrepareHeader(device, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) {
        Log(u"[Camera-AP] : +++++++++WaveOut waveOutPrepareHeader Error+++++++++ nRet : %d\n", result);
        return result;
    }
    state.bits.fetch_or(CamGFunc::kSoundPlaying);
    result = waveOutWrite(device, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) {
        Log(u"[Camera-AP] : +++++++++WaveOut waveOutWrite Error+++++++++ nRet : %d\n", result);
    } else {
        const DWORD waited = WaitForSingleObject(done, kPlayWaitMs);
        if (waited != WAIT_OBJECT_0) {
            Log(u"[Camera-AP] : +++++++++WaveOut Wait Wave TimeOut+++++++++ whdr.dwFlags : %d, nRet : %d\n",
                header.dwFlags, waited);
        }
    }
    state.bits.fetch_and(~CamGFunc::kSoundPlaying);
    if (waveOutUnprepareHeader(device, &header, sizeof header) == WAVERR_STILLPLAYING) {
        const MMRESULT reset = waveOutReset(device);
        Log(u"[Camera-AP] : +++++++++WaveOut waveOutReset+++++++++ nRet : %d g_hwo : %d\n", reset,
            static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(device)));
        waveOutUnprepareHeader(device, &header, sizeof header);
    }
    return result;
}

}  // namespace

namespace CamGFunc {

DWORD ForcedVolumeWord(DWORD setting) {
    switch (setting) {
        case 1: return 0x33333333;
        case 2: return 0x66666666;
        case 4: return 0xCCCCCCCC;
        case 5: return 0xFFFFFFFF;
        default: return 0x99999999;
    }
}

DWORD SoundStateBits() { return State().bits.load(); }

void InitSoundSettings(DWORD reroute) {
    SoundState& state = State();
    if (!state.lockMade) {
        InitializeCriticalSection(&state.lock);
        state.lockMade = true;
    }
    state.lockReady = true;
    if (state.forced.load() == -1) {
        const bool marker = GetFileAttributes(kFesMarker) != INVALID_FILE_ATTRIBUTES;
        state.forcedVolume = ForcedVolumeWord(ReadDword(kVolumeValue, HKEY_LOCAL_MACHINE, 0));
        state.forced = marker || ReadDword(kFesValue, HKEY_LOCAL_MACHINE, 0) != 0 ? 1 : 0;
    }
    state.reroute = reroute;
}

void DeinitSoundSettings() {
    SoundState& state = State();
    state.lockReady = false;
    // A sound thread must be done with the state before the process lets it go: the sound is
    // stopped and its request waited for (bounded), after which its thread touches nothing.
    StopSound();
    for (int step = 0; step < kPendingSteps && (state.bits.load() & kSoundPending); ++step) Sleep(kStepMs);
}

MMRESULT StopSound() {
    SoundState& state = State();
    const HWAVEOUT device = state.device.load();
    if (!device) return MMSYSERR_INVALHANDLE;
    if ((state.bits.load() & kSoundPlaying) && !state.closing.load()) return waveOutReset(device);
    return MMSYSERR_NOERROR;
}

int CamPlaySound(const WCHAR* sound, HMODULE module, DWORD flags, DWORD count) {
    SoundState& state = State();
    StopSound();
    // A request takes the pending bit as it finds it clear, so two never both go ahead.
    for (int step = 0;; ++step) {
        const DWORD before = sound ? state.bits.fetch_or(kSoundPending) : state.bits.load();
        if (!(before & kSoundPending) || step >= kPendingSteps) break;
        Log(u"Wait(%d)", step);
        Sleep(kStepMs);
    }
    if (!sound) return 1;

    auto request = std::make_unique<SoundRequest>();
    request->module = module;
    if (flags & kSoundFile) {
        request->path = sound;
    } else {
        request->id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(sound) & 0xFFFF);
    }
    if (flags & (kSoundAsync | kSoundLoop)) {
        request->loop = (flags & kSoundLoop) ? TRUE : FALSE;
        request->count = std::max<DWORD>(count, 1);
        const HANDLE thread = CreateThread(nullptr, 0, &SoundThread, request.get(), CREATE_SUSPENDED, nullptr);
        if (!thread) {
            ClearPending();
            return 0;
        }
        request.release();
        CeSetThreadPriority(thread, kSoundThreadPriority);
        ResumeThread(thread);
        CloseHandle(thread);
        return 1;
    }
    const MMRESULT result = request->id == 0 ? PlayWaveFile(request->path.c_str(), FALSE, 0)
                                             : PlayWaveResource(request->id, module, FALSE, 0);
    return result == MMSYSERR_NOERROR ? 1 : 0;
}

MMRESULT PlayWaveResource(UINT id, HMODULE module, BOOL loop, DWORD count) {
    MMRESULT result = kSoundNotFound;
    if (const HRSRC found = FindResource(module, MAKEINTRESOURCE(id), u"WAVE")) {
        const HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        result = data ? PlayWaveData(static_cast<const BYTE*>(data), SizeofResource(module, found), loop, count)
                      : kSoundNoMemory;
    }
    ClearPending();
    return result;
}

MMRESULT PlayWaveFile(const WCHAR* path, BOOL loop, DWORD count) {
    MMRESULT result = kSoundNotFound;
    const HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD size = GetFileSize(file, nullptr);
        std::vector<BYTE> bytes;
        bool loaded = false;
        if (size != INVALID_FILE_SIZE) {
            try {
                bytes.resize(size);
                loaded = true;
            } catch (const std::bad_alloc&) {
            }
        }
        result = kSoundNoMemory;
        if (loaded) {
            DWORD read = 0;
            const bool whole = ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
            result = whole ? PlayWaveData(bytes.data(), size, loop, count) : kSoundShortRead;
        }
        CloseHandle(file);
    }
    ClearPending();
    return result;
}

MMRESULT PlayWaveData(const BYTE* data, DWORD size, BOOL loop, DWORD count) {
    SoundState& state = State();
    PlaybackLock lock;
    const DWORD initVol = ReadDword(kInitVolValue, HKEY_CURRENT_USER, 0);
    const bool forced = Forced();
    if (!IsPocketPC() && !forced && initVol == 0) return MMSYSERR_NOERROR;
    WaveImage image{};
    if (const MMRESULT refused = CheckedWave(data, size, image)) return refused;
    // A data chunk without samples has nothing to play.
    if (image.samples.empty()) return MMSYSERR_NOERROR;

    const bool reroute = forced && state.reroute.load() != 0;
    DWORD unpreferred = kSoundNothingDone;
    if (reroute) unpreferred = SetA2DPNonPreferredAudio();
    ForceSoundVolume();

    MMRESULT result = MMSYSERR_NOMEM;
    if (const HANDLE done = CreateEvent(nullptr, FALSE, FALSE, u"WAVE_DONE_EVENT")) {
        HWAVEOUT device = nullptr;
        result = waveOutOpen(&device, WAVE_MAPPER, &image.format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
        if (result != MMSYSERR_NOERROR) {
            Log(u"[Camera-AP] : +++++++++WaveOut waveOutOpen Error+++++++++ nRet : %d\n", result);
        } else {
            state.device = device;
            if (reroute) {
                waveOutMessage(device, kWodRouteMessage, 3, 0);
                waveOutMessage(device, kWodModeMessage, 5, 0);
            }
            result = PlayOn(device, done, image.samples, loop, count);
            state.closing = true;
            waveOutClose(device);
            state.closing = false;
            state.device = nullptr;
        }
        CloseHandle(done);
    }
    if (reroute && unpreferred == MMSYSERR_NOERROR) SetA2DPPreferredAudio();
    RestoreSoundVolume();
    return result;
}

void ForceSoundVolume() {
    SoundState& state = State();
    if (!Forced() || (state.bits.load() & kSoundVolumeForced)) return;
    if (!state.reroute.load()) SetAudioRoute();
    DWORD volume = 0;
    waveOutGetVolume(nullptr, &volume);
    state.savedVolume = volume;
    if (volume != 0) return;
    state.bits.fetch_or(kSoundVolumeForced);
    state.savedRingMode = ReadDword(kRingModeValue, HKEY_CURRENT_USER, 0);
    if (state.savedRingMode == 1 || state.savedRingMode == 2) {
        CamRegWriteDword(kRingModeValue, 0, HKEY_CURRENT_USER);
        state.bits.fetch_or(kSoundRingChanged);
    }
    waveOutGetVolume(nullptr, &volume);
    if (volume != 0) return;
    waveOutSetVolume(nullptr, state.forcedVolume);
}

void RestoreSoundVolume() {
    SoundState& state = State();
    if (!Forced() || !(state.bits.load() & kSoundVolumeForced)) return;
    state.bits.fetch_and(~kSoundVolumeForced);
    if (state.bits.fetch_and(~kSoundRingChanged) & kSoundRingChanged) {
        CamRegWriteDword(kRingModeValue, state.savedRingMode, HKEY_CURRENT_USER);
    }
    waveOutSetVolume(nullptr, state.savedVolume);
}

BOOL SetAudioRoute() {
    const HANDLE driver = CreateFile(u"WAV1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (driver == INVALID_HANDLE_VALUE) return FALSE;
    DWORD input[5] = {0, 142, 0, 12, 0};
    DWORD output = 0;
    DWORD returned = 0;
    const BOOL result =
        DeviceIoControl(driver, kAudioRouteControl, input, sizeof input, &output, sizeof output, &returned, nullptr);
    CloseHandle(driver);
    return result;
}

BOOL FindA2DPDevice(UINT* id) {
    const std::u16string_view wanted(kA2dpName);
    const UINT devices = waveOutGetNumDevs();
    for (UINT device = 0; device < devices; ++device) {
        WAVEOUTCAPS caps{};
        if (waveOutGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        const std::u16string_view name(caps.szPname, std::char_traits<WCHAR>::length(caps.szPname));
        if (name.substr(0, MAXPNAMELEN) != wanted.substr(0, MAXPNAMELEN)) continue;
        Log(u"[SPA]A2DPDeviceID=%d\r\n", device);
        if (id) *id = device;
        return TRUE;
    }
    return FALSE;
}

DWORD SetA2DPPreferredAudio() {
    UINT device = 0;
    DWORD result = kSoundNothingDone;
    if (FindA2DPDevice(&device)) result = waveOutMessage(reinterpret_cast<HWAVEOUT>(std::uintptr_t{WAVE_MAPPER}),
                                                         DRVM_MAPPER_PREFERRED_SET, device, 0);
    Log(u"[SPA]SetA2DPPreferredAudio=%d\r\n", result);
    return result;
}

DWORD SetA2DPNonPreferredAudio() {
    const HWAVEOUT mapper = reinterpret_cast<HWAVEOUT>(std::uintptr_t{WAVE_MAPPER});
    UINT device = 0;
    UINT preferred = 0;
    DWORD preferredFlags = 0;
    DWORD result = kSoundNothingDone;
    // Only a headset that is preferred now is left out, so that the restore afterwards never
    // makes one preferred that was not.
    if (FindA2DPDevice(&device) &&
        waveOutMessage(mapper, DRVM_MAPPER_PREFERRED_GET, reinterpret_cast<DWORD_PTR>(&preferred),
                       reinterpret_cast<DWORD_PTR>(&preferredFlags)) == MMSYSERR_NOERROR &&
        preferred == device) {
        result = waveOutMessage(mapper, DRVM_MAPPER_PREFERRED_SET, 0, static_cast<DWORD_PTR>(-1));
    }
    Log(u"[SPA]SetA2DPNonPreferredAudio=%d\r\n", result);
    return result;
}

}  // namespace CamGFunc
