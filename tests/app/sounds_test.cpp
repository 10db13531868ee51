// The camera's own sounds: the shutter's condition, source and timing, the forced volume a muted
// phone gets first, and the close that stops a sound and waits for its thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/preferences_record.h"
#include "app/settings.h"
#include "app/sound_player.h"
#include "app/sounds.h"
#include "device/resource_libraries.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"
#include "tests/app/camera_app_fixture.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using ce::BYTE;
using ce::DWORD;

class CamSoundsTest : public CameraAppTest {
protected:
    // The library's sound as the device plays it.
    static std::vector<BYTE> LibrarySamples(ce::UINT id) {
        const ce::HMODULE library = ce::LoadLibrary(phone::MainResourceLibraryName().c_str());
        const ce::HRSRC found = ce::FindResource(library, ce::MAKEINTRESOURCE(id), u"WAVE");
        if (!found) return {};
        const auto* bytes = static_cast<const BYTE*>(ce::LockResource(ce::LoadResource(library, found)));
        const auto image = ce::ParseWave({bytes, ce::SizeofResource(library, found)});
        return image ? std::vector<BYTE>(image->samples.begin(), image->samples.end()) : std::vector<BYTE>{};
    }
    static void Prepare(CZuCameraApp& app) {
        CamGFunc::InitSoundSettings(1);
        app.MainWindow().SetResourceDll(ce::LoadLibrary(phone::MainResourceLibraryName().c_str()));
    }
};

// The shutter plays when its setting is on or the sound is forced: the snap-sound file when it
// exists, else the library's; on the sound thread unless the storage is not the first.
TEST_F(CamSoundsTest, TheShutterPlaysItsFileOrTheLibrarysSound) {
    const std::vector<BYTE> fileSamples(1000, 0x41);
    {
        const std::vector<BYTE> image = ce::MakeWave(ce::PcmFormat(22050, 16, 1), fileSamples);
        ce::CreateDirectory(u"\\My Documents", nullptr);
        const ce::HANDLE file =
            ce::CreateFile(u"\\My Documents\\click.wav", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ce::WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
        ce::CloseHandle(file);
    }
    struct Case {
        const char* name;
        bool setting;
        bool fes;
        const char16_t* snapFile;
        int storage;
        bool plays;
        bool fromFile;
        bool waited;  // played before the call returned
    };
    const Case cases[] = {
        {"on", true, false, u"", 0, true, false, false},
        {"off", false, false, u"", 0, false, false, false},
        {"off but forced", false, true, u"", 0, true, false, false},
        {"its file", true, false, u"\\My Documents\\click.wav", 0, true, true, false},
        {"its file missing", true, false, u"\\My Documents\\none.wav", 0, true, false, false},
        {"on a card", true, false, u"", 1, true, false, true},
    };
    const std::vector<BYTE> shutter = LibrarySamples(kSoundShutter);
    ASSERT_FALSE(shutter.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().sound().ClearRecord();
        DWORD elapsed = 0;
        RunInCamera([&](CZuCameraApp& app) {
            Prepare(app);
            CamSettings& settings = app.Settings();
            settings.m_prefs.dwWordA = c.setting ? PREFA_SHUTTER_SOUND : 0;
            settings.m_prefs.dwWordA |= static_cast<DWORD>(c.storage) << PREFA_STORAGE_SHIFT;
            settings.m_bFes = c.fes ? 1 : 0;
            settings.m_strSnapSound = c.snapFile;
            const DWORD start = ce::GetTickCount();
            app.Sounds().PlayShutterSound();
            elapsed = ce::GetTickCount() - start;
            ce::Sleep(1000);
            CamGFunc::DeinitSoundSettings();
        });
        const auto played = device().sound().Played();
        if (!c.plays) {
            EXPECT_TRUE(played.empty());
            continue;
        }
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].data, c.fromFile ? fileSamples : shutter);
        if (c.waited) {
            EXPECT_GE(elapsed, 180u);
        } else {
            EXPECT_EQ(elapsed, 0u);
        }
    }
}

// With forced sound a muted phone is given the forced volume before a sound; otherwise the
// volume stays. Always 1.
TEST_F(CamSoundsTest, PrepareShutterSoundRaisesAMutedPhoneWhenForced) {
    struct Case {
        bool fes;
        DWORD volume;
        DWORD after;
    };
    for (const Case& c : {Case{true, 0, 0x66666666}, Case{true, 0x1000, 0x1000}, Case{false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.fes << " " << c.volume);
        RunInCamera([&](CZuCameraApp& app) {
            app.Settings().m_bFes = c.fes ? 1 : 0;
            app.Settings().m_dwVolume = 0x66666666;
            ce::waveOutSetVolume(nullptr, c.volume);
            EXPECT_EQ(app.Sounds().PrepareShutterSound(), 1);
            DWORD volume = 0;
            ce::waveOutGetVolume(nullptr, &volume);
            EXPECT_EQ(volume, c.after);
        });
    }
}

// The self-timer's beeps: one tick above 3 s left; the fast beeps once a countdown for the last
// seconds, looped four times a second left.
TEST_F(CamSoundsTest, TheSelfTimerBeepsByTheSecondsLeft) {
    RunInCamera([&](CZuCameraApp& app) {
        Prepare(app);
        for (ce::LONG left : {10, 4, 3, 2, 1}) {
            app.Sounds().PlaySelfTimerBeep(left);
            ce::Sleep(1000);
        }
        CamGFunc::DeinitSoundSettings();
    });
    const auto played = device().sound().Played();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].data, LibrarySamples(kSoundSelfTimerTick));
    EXPECT_EQ(played[1].data, LibrarySamples(kSoundSelfTimerTick));
    EXPECT_EQ(played[2].data, LibrarySamples(kSoundSelfTimerFast));
    EXPECT_EQ(played[2].loops, 12u);
}

// A burst shot's sound plays at once, only with the shutter sound on or forced.
TEST_F(CamSoundsTest, ABurstShotPlaysItsSoundWhenTheShutterSoundIsOn) {
    struct Case {
        bool setting;
        bool fes;
        bool plays;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.setting << c.fes);
        device().sound().ClearRecord();
        DWORD elapsed = 0;
        RunInCamera([&](CZuCameraApp& app) {
            Prepare(app);
            app.Settings().m_prefs.dwWordA = c.setting ? PREFA_SHUTTER_SOUND : 0;
            app.Settings().m_bFes = c.fes ? 1 : 0;
            const DWORD start = ce::GetTickCount();
            app.Sounds().PlayBurstSound();
            elapsed = ce::GetTickCount() - start;
        });
        const auto played = device().sound().Played();
        ASSERT_EQ(played.size(), c.plays ? 1u : 0u);
        if (!c.plays) continue;
        EXPECT_EQ(played[0].data, LibrarySamples(kSoundBurstShot));
        EXPECT_GE(elapsed, 60u) << "played before the call returns";
    }
}

// The close stops a sound under way and waits for its request, so that its thread is done with
// the program's state before the process lets it go.
TEST_F(CamSoundsTest, TheCloseStopsTheSoundAndWaitsForItsThread) {
    DWORD bits = 0;
    DWORD elapsed = 0;
    RunInCamera([&](CZuCameraApp& app) {
        Prepare(app);
        app.Sounds().PlayResourceSound(kSoundSelfTimerFast, kPlayLooped, 16);
        ce::Sleep(10);
        const DWORD start = ce::GetTickCount();
        CamGFunc::DeinitSoundSettings();
        elapsed = ce::GetTickCount() - start;
        bits = CamGFunc::SoundStateBits();
    });
    EXPECT_EQ(bits, 0u);
    EXPECT_LT(elapsed, 1000u);
    const auto played = device().sound().Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_FALSE(played[0].complete);
}

// Cancelling the countdown stops its beeps at once.
using SelfTimerCancelTest = CameraModesTest;

TEST_F(SelfTimerCancelTest, TheCancelStopsTheFastBeeps) {
    InCamera([&](CZuCameraApp& app) {
        CamGFunc::InitSoundSettings(1);
        app.MainWindow().SetResourceDll(ce::LoadLibrary(phone::MainResourceLibraryName().c_str()));
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW | CAMMODE_SELFTIMER;
        app.Sounds().PlaySelfTimerBeep(3);
        ce::Sleep(500);
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0), 0);
        EXPECT_EQ(CamGFunc::SoundStateBits(), 0u) << "the stop waited for the beeps' request";
        CamGFunc::DeinitSoundSettings();
    });
    const auto played = device().sound().Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_FALSE(played[0].complete);
    EXPECT_EQ(played[0].loops, 12u);
    EXPECT_LT(played[0].playedBytes, played[0].data.size() * 3);
}

}  // namespace
}  // namespace camera::test
