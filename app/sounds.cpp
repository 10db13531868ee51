// The camera's own sounds and the shutter-sound condition.
#include "app/sounds.h"

#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/main_window.h"
#include "app/preferences_record.h"
#include "app/settings.h"
#include "app/sound_player.h"
#include "app/storage.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/sound.h"

using namespace ce;
using ce::Log;

// Chooses which sound to play and how, then hands it to the shared player. The shutter and burst
// paths ask ShutterSoundOn first and PrepareShutterSound second, so a muted phone in forced mode
// gets its volume before the play call; the self-timer beeps and the stop call skip both. The
// shutter prefers the user's file to the library's resource.
int CamSounds::PrepareShutterSound() {
    if (Settings().m_bFes) {
        DWORD volume = 0;
        if (waveOutGetVolume(nullptr, &volume) == MMSYSERR_NOERROR && volume == 0) {
            waveOutSetVolume(nullptr, Settings().m_dwVolume);
        }
    }
    return 1;
}

bool CamSounds::ShutterSoundOn() const {
    return (Settings().m_prefs.dwWordA & PREFA_SHUTTER_SOUND) != 0 || Settings().m_bFes != 0;
}

int CamSounds::PlayResourceSound(UINT id, DWORD flags, DWORD count) {
    return CamGFunc::CamPlaySound(MAKEINTRESOURCE(id), MainWindow().m_hResourceDll, flags, count);
}

void CamSounds::PlaySelfTimerBeep(LONG secondsLeft) {
    if (secondsLeft > 3) {
        PlayResourceSound(kSoundSelfTimerTick, kPlayThreaded, 0);
    } else if (!(Modes().m_dwStateFlags & STATE_FAST_BEEP)) {
        // With 3 s left the loop count is 3 * 4 = 12, enough for the rest of the countdown. The
        // state bit then silences the calls at 2 s and 1 s, which would otherwise start the loop
        // again.
        PlayResourceSound(kSoundSelfTimerFast, kPlayLooped, static_cast<DWORD>(secondsLeft) * 4);
        Modes().AddState(STATE_FAST_BEEP);
    }
}

void CamSounds::PlayBurstSound() {
    if (ShutterSoundOn() && PrepareShutterSound()) PlayResourceSound(kSoundBurstShot, kPlayAtOnce, 0);
}

void CamSounds::StopSound() { CamGFunc::CamPlaySound(nullptr, nullptr, kPlayStop, 0); }

void CamSounds::PlayShutterSound() {
    if (!ShutterSoundOn() || !PrepareShutterSound()) return;
    // The two values differ only in bit 0, the asynchronous bit.
    const DWORD base = (!CaptureRequest().IsServing() && Storage().StorageIndex() == 0) ? 0x2003 : 0x2002;
    const CamString& file = Settings().m_strSnapSound;
    Log(u"+CamGFunc::CamPlaySound");
    if (!file.IsEmpty() && GetFileAttributes(file) != INVALID_FILE_ATTRIBUTES) {
        CamGFunc::CamPlaySound(file, nullptr, base | CamGFunc::kSoundFile, 0);
    } else {
        PlayResourceSound(kSoundShutter, base | CamGFunc::kSoundResource, 0);
    }
    Log(u"-CamGFunc::CamPlaySound");
}
