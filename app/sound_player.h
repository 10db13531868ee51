// The program's sounds (CamGFunc, app/sound_player.cpp): WAVE resources or .wav files played
// through the wave mapper, on the caller's thread or on a short-lived sound thread, one at a
// time. In the forced-sound mode a muted phone is made to sound, its silent ring mode lifted and
// a Bluetooth stereo headset left out for the sound's length; all of it is restored afterwards.
//
// The state is the process's own (one per camera instance). A new request waits (bounded) for
// the previous one to be taken up; playbacks are serialised by the sound lock.
#pragma once

#include "platform/modules.h"
#include "platform/sound.h"
#include "platform/types.h"

namespace CamGFunc {

// CamPlaySound's flags (the platform's PlaySound bits).
inline constexpr ce::DWORD kSoundAsync = ce::SND_ASYNC;        // on the sound thread
inline constexpr ce::DWORD kSoundLoop = ce::SND_LOOP;          // looped, the count times
inline constexpr ce::DWORD kSoundFile = ce::SND_FILENAME;      // the first argument is a path
inline constexpr ce::DWORD kSoundResource = ce::SND_RESOURCE;  // a WAVE id of the module

// The state bits.
inline constexpr ce::DWORD kSoundVolumeForced = 0x1;
inline constexpr ce::DWORD kSoundRingChanged = 0x2;
inline constexpr ce::DWORD kSoundPlaying = 0x4;
inline constexpr ce::DWORD kSoundPending = 0x8;

// Results of the loaders, and of the A2DP preference calls when there was nothing to do.
inline constexpr ce::MMRESULT kSoundNotFound = ce::MMSYSERR_INVALPARAM;   // 11
inline constexpr ce::MMRESULT kSoundNoMemory = ce::MMSYSERR_NOMEM;        // 7
inline constexpr ce::MMRESULT kSoundShortRead = ce::MMSYSERR_NOTSUPPORTED;  // 8
inline constexpr ce::DWORD kSoundNothingDone = 1359;

// The wave-out volume word of a "Volume" setting (1, 2, 4, 5; anything else the middle one).
ce::DWORD ForcedVolumeWord(ce::DWORD setting);

// Makes the lock once; the first call reads the forced-sound flag and volume; `reroute` keeps
// the sound off a Bluetooth stereo headset (through the mapper; else through the audio driver).
void InitSoundSettings(ce::DWORD reroute);
// Playbacks after this run without the lock; a sound playing is stopped and its request waited
// for (at most 31 x 100 ms).
void DeinitSoundSettings();

// Plays a sound: `sound` is a path (kSoundFile) or MAKEINTRESOURCE of a WAVE id of `module`;
// null only stops the sound playing. 1 on success (a threaded request once its thread runs).
int CamPlaySound(const ce::WCHAR* sound, ce::HMODULE module, ce::DWORD flags, ce::DWORD count);
// 5 (MMSYSERR_INVALHANDLE) with no device open; the reset's result while a sound plays; else 0.
ce::MMRESULT StopSound();
// 11 for a sound not found or a file that cannot be opened, 7 when it cannot be loaded, 8 for
// a short read; else PlayWaveData's result. Both let the next request go.
ce::MMRESULT PlayWaveResource(ce::UINT id, ce::HMODULE module, ce::BOOL loop, ce::DWORD count);
ce::MMRESULT PlayWaveFile(const ce::WCHAR* path, ce::BOOL loop, ce::DWORD count);
// Plays a RIFF/WAVE image's data chunk (looped `count` times with `loop`). A malformed or cut
// image gives MMSYSERR_ERROR and a format other than PCM WAVERR_BADFORMAT, each with its line,
// before anything is touched.
ce::MMRESULT PlayWaveData(const ce::BYTE* data, ce::DWORD size, ce::BOOL loop, ce::DWORD count);

void ForceSoundVolume();
void RestoreSoundVolume();
// The audio driver's route control; its result.
ce::BOOL SetAudioRoute();
// TRUE with the id of the Bluetooth stereo output, when there is one.
ce::BOOL FindA2DPDevice(ce::UINT* id);
// Makes the Bluetooth stereo output the preferred one again / stops preferring it while it is;
// the mapper's result, or kSoundNothingDone.
ce::DWORD SetA2DPPreferredAudio();
ce::DWORD SetA2DPNonPreferredAudio();

// The state bits now (tests and the waits).
ce::DWORD SoundStateBits();

}  // namespace CamGFunc
