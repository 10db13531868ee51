// The camera's own sounds (app/sounds.cpp): the shutter-sound condition, the forced volume a
// muted phone is given first, and the resource library's sounds and the shutter played through
// the program's player (app/sound_player.h).
#pragma once

#include "app/camera_area.h"
#include "platform/types.h"

// The resource library's sounds (WAVE ids).
inline constexpr ce::UINT kSoundRecordStart = 1020;
inline constexpr ce::UINT kSoundRecordEnd = 1021;
inline constexpr ce::UINT kSoundShutter = 1022;
inline constexpr ce::UINT kSoundBurstShot = 1023;
inline constexpr ce::UINT kSoundSelfTimerTick = 1024;
inline constexpr ce::UINT kSoundSelfTimerFast = 1025;
inline constexpr ce::UINT kSoundFocusStart = 1026;
inline constexpr ce::UINT kSoundFocusLock = 1027;

// The callers' play flags.
inline constexpr ce::DWORD kPlayThreaded = 0x42005;  // a resource, on the sound thread
inline constexpr ce::DWORD kPlayLooped = 0x4200D;    // a resource, looped on the sound thread
inline constexpr ce::DWORD kPlayAtOnce = 0x42006;    // a resource, on the caller's thread
inline constexpr ce::DWORD kPlayStop = 0x2001;       // with no sound: stops the one playing

class CamSounds : public CamArea {
public:
    using CamArea::CamArea;

    // Always 1: with forced sound, a muted phone gets the forced volume first.
    int PrepareShutterSound();
    // The shutter sound is on (settings word A bit 6), or the sound is forced.
    bool ShutterSoundOn() const;
    // One of the resource library's sounds; CamPlaySound's result.
    int PlayResourceSound(ce::UINT id, ce::DWORD flags, ce::DWORD count);
    // The self-timer's beep for the seconds left: one tick above 3 s, else the fast beeps once
    // for the countdown (STATE_FAST_BEEP then set), looped four times a second left.
    void PlaySelfTimerBeep(ce::LONG secondsLeft);
    // One shot of a burst or sport sequence, when the shutter sound is on and allowed; on the
    // caller's thread (the driver's callback).
    void PlayBurstSound();
    // Stops the sound playing.
    void StopSound();
    // The shutter, when it is on and allowed: the snap-sound file when it exists, else the
    // library's; asynchronous unless a capture request is served or the storage is not the
    // first.
    void PlayShutterSound();
};
