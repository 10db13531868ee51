// The program's sound player on the phone's wave-out: what reaches the device of a WAV image,
// the requests on the caller's and the sound thread, the bounded wait for a pending one, the
// forced volume and ring mode, and the Bluetooth stereo headset left out while forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/sound_player.h"
#include "device/resource_libraries.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"
#include "platform/text.h"
#include "platform/window/windows.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

using ce::BYTE;
using ce::DWORD;
using ce::FALSE;
using ce::TRUE;
using Texts = std::vector<std::string>;

const ce::WAVEFORMATEX kFormat = ce::PcmFormat(11025, 16, 1);

std::vector<BYTE> Samples(std::size_t count) {
    std::vector<BYTE> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

void Put32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A chunk with its pad byte; `declared` overrides the size field.
std::vector<BYTE> Chunk(const char* tag, const std::vector<BYTE>& body, long declared = -1) {
    std::vector<BYTE> out(tag, tag + 4);
    Put32(out, declared < 0 ? static_cast<DWORD>(body.size()) : static_cast<DWORD>(declared));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}

std::vector<BYTE> Fmt(ce::WORD tag) {
    ce::WAVEFORMATEX format = kFormat;
    format.wFormatTag = tag;
    std::vector<BYTE> body(16);
    std::memcpy(body.data(), &format, 16);
    return Chunk("fmt ", body);
}

std::vector<BYTE> Riff(const std::vector<std::vector<BYTE>>& chunks) {
    std::vector<BYTE> inner{'W', 'A', 'V', 'E'};
    for (const auto& chunk : chunks) inner.insert(inner.end(), chunk.begin(), chunk.end());
    std::vector<BYTE> out{'R', 'I', 'F', 'F'};
    Put32(out, static_cast<DWORD>(inner.size()));
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

class SoundPlayerTest : public CameraAppTest {
protected:
    std::vector<ce::PlayedSound> Played() { return device().sound().Played(); }
    std::size_t LinesWith(const std::string& text) const {
        const std::vector<std::string> entries = DebugEntries();
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
            return entry.find(text) != std::string::npos;
        }));
    }
    static ce::HMODULE Library() { return ce::LoadLibrary(phone::MainResourceLibraryName().c_str()); }
    static const ce::WCHAR* Id(ce::UINT id) { return ce::MAKEINTRESOURCE(id); }
    static ce::HWAVEOUT Mapper() { return reinterpret_cast<ce::HWAVEOUT>(std::uintptr_t{ce::WAVE_MAPPER}); }
};

// The device gets the data chunk's bytes in the file's format, looped as asked, whatever other
// chunks the image holds; an image that is cut, not PCM or not an image is refused with its line
// and nothing is opened.
TEST_F(SoundPlayerTest, AWaveImagePlaysItsDataChunkOnly) {
    const std::vector<BYTE> samples = Samples(2206);
    struct Case {
        const char* name;
        std::vector<BYTE> image;
        ce::BOOL loop;
        DWORD count;
        ce::MMRESULT result;
        bool plays;
        DWORD loops;
        const char* line;
    };
    const Case cases[] = {
        {"canonical", ce::MakeWave(kFormat, samples), FALSE, 0, 0, true, 1, nullptr},
        {"looped", ce::MakeWave(kFormat, samples), TRUE, 3, 0, true, 3, nullptr},
        {"odd chunk before the data",
         Riff({Fmt(ce::WAVE_FORMAT_PCM), Chunk("LIST", Samples(7)), Chunk("data", samples)}), FALSE, 0, 0, true, 1,
         nullptr},
        {"chunk after the data", Riff({Fmt(ce::WAVE_FORMAT_PCM), Chunk("data", samples), Chunk("cue ", Samples(40))}),
         FALSE, 0, 0, true, 1, nullptr},
        {"data chunk cut short", Riff({Fmt(ce::WAVE_FORMAT_PCM), Chunk("data", samples, 4000)}), FALSE, 0,
         ce::MMSYSERR_ERROR, false, 0, "WaveOut Bad Wave Data"},
        {"not PCM", Riff({Fmt(3), Chunk("data", samples)}), FALSE, 0, ce::WAVERR_BADFORMAT, false, 0,
         "WaveOut Not PCM"},
        {"no samples", ce::MakeWave(kFormat, {}), FALSE, 0, 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device().sound().ClearRecord();
        RunInCamera([&](CZuCameraApp&) {
            CamGFunc::InitSoundSettings(1);
            EXPECT_EQ(CamGFunc::PlayWaveData(c.image.data(), static_cast<DWORD>(c.image.size()), c.loop, c.count),
                      c.result);
            CamGFunc::DeinitSoundSettings();
        });
        const auto played = Played();
        if (c.line) {
            EXPECT_EQ(LinesWith(c.line), 1u);
        }
        EXPECT_EQ(device().sound().OpenStreams(), 0u);
        if (!c.plays) {
            EXPECT_TRUE(played.empty());
            continue;
        }
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].data, samples);
        // The format is packed: its fields are compared as values, never bound by reference.
        EXPECT_EQ(ce::DWORD{played[0].format.nSamplesPerSec}, ce::DWORD{kFormat.nSamplesPerSec});
        EXPECT_EQ(ce::WORD{played[0].format.wBitsPerSample}, ce::WORD{kFormat.wBitsPerSample});
        EXPECT_EQ(played[0].loops, c.loops);
        EXPECT_TRUE(played[0].complete);
        EXPECT_EQ(played[0].playedBytes, samples.size() * c.loops);
    }
}

// A phone that is not a Pocket PC plays nothing while its system sounds' start volume is 0,
// unless the sound is forced.
TEST_F(SoundPlayerTest, OnlyAPocketPcPlaysWithTheSystemSoundsAtZero) {
    struct Case {
        const char16_t* platform;
        bool fes;
        DWORD initVol;
        bool plays;
    };
    const Case cases[] = {{u"PocketPC", false, 0, true},
                          {u"Smartphone", false, 0, false},
                          {u"Smartphone", false, 3, true},
                          {u"Smartphone", true, 0, true}};
    const std::vector<BYTE> image = ce::MakeWave(kFormat, Samples(400));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ce::WideToUtf8(c.platform) << " " << c.fes << " " << c.initVol);
        TearDown();
        SetUp();
        device().windows().SetPlatformType(c.platform);
        Registry("[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"FES\"=dword:" + std::to_string(c.fes ? 1 : 0) +
                 "\n[HKCU\\ControlPanel\\SoundCategories\\System]\n\"InitVol\"=dword:" +
                 std::to_string(c.initVol) + "\n");
        ce::DeleteFile(u"\\Windows\\FES.ini");
        RunInCamera([&](CZuCameraApp&) {
            CamGFunc::InitSoundSettings(1);
            EXPECT_EQ(CamGFunc::PlayWaveData(image.data(), static_cast<DWORD>(image.size()), FALSE, 0), 0u);
        });
        EXPECT_EQ(Played().size(), c.plays ? 1u : 0u);
    }
}

// An image of fewer bytes than a header is refused, never read past its end.
TEST_F(SoundPlayerTest, AnImageShorterThanItsHeaderIsRefused) {
    const std::vector<BYTE> whole = ce::MakeWave(kFormat, Samples(100));
    for (std::size_t size : {std::size_t{0}, std::size_t{12}, std::size_t{30}, std::size_t{43}}) {
        SCOPED_TRACE(size);
        RunInCamera([&](CZuCameraApp&) {
            CamGFunc::InitSoundSettings(1);
            EXPECT_EQ(CamGFunc::PlayWaveData(whole.data(), static_cast<DWORD>(size), FALSE, 0), ce::MMSYSERR_ERROR);
        });
    }
    EXPECT_TRUE(Played().empty());
}

// Requests: resource ids and files, at once or on the sound thread, looped at least once; a
// missing sound gives 11, plays nothing and holds up no later request; a stop with nothing
// open gives 5.
TEST_F(SoundPlayerTest, RequestsPlayTheirSoundOrReportWhyNot) {
    const std::vector<BYTE> fileSamples = Samples(882);
    {
        const std::vector<BYTE> image = ce::MakeWave(kFormat, fileSamples);
        ce::CreateDirectory(u"\\My Documents", nullptr);
        const ce::HANDLE file = ce::CreateFile(u"\\My Documents\\snap.wav", ce::GENERIC_WRITE, 0, nullptr,
                                               ce::CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ce::WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
        ce::CloseHandle(file);
    }
    RunInCamera([&](CZuCameraApp&) {
        CamGFunc::InitSoundSettings(1);
        const ce::HMODULE library = Library();
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(CamGFunc::StopSound(), ce::MMSYSERR_INVALHANDLE);
        EXPECT_EQ(CamGFunc::PlayWaveResource(4242, library, FALSE, 0), CamGFunc::kSoundNotFound);
        EXPECT_EQ(CamGFunc::SoundStateBits() & CamGFunc::kSoundPending, 0u);
        EXPECT_EQ(CamGFunc::CamPlaySound(Id(4242), library, 0x42006, 0), 0);
        EXPECT_EQ(CamGFunc::CamPlaySound(Id(4242), library, 0x42005, 0), 1);
        ce::Sleep(50);
        EXPECT_EQ(CamGFunc::SoundStateBits() & CamGFunc::kSoundPending, 0u);
        EXPECT_EQ(CamGFunc::CamPlaySound(u"\\My Documents\\none.wav", nullptr, 0x22002, 0), 0);
        EXPECT_EQ(CamGFunc::PlayWaveFile(u"\\My Documents\\none.wav", FALSE, 0), CamGFunc::kSoundNotFound);

        EXPECT_EQ(CamGFunc::CamPlaySound(Id(1026), library, 0x42006, 0), 1);
        EXPECT_EQ(CamGFunc::CamPlaySound(u"\\My Documents\\snap.wav", nullptr, 0x22002, 0), 1);
        // Looped on the sound thread: a count of 0 plays once.
        EXPECT_EQ(CamGFunc::CamPlaySound(Id(1025), library, 0x4200D, 0), 1);
        ce::Sleep(1000);
        EXPECT_EQ(CamGFunc::CamPlaySound(Id(1025), library, 0x4200D, 3), 1);
        ce::Sleep(2000);
        CamGFunc::DeinitSoundSettings();
    });
    EXPECT_EQ(LinesWith("Wait("), 0u) << "nothing waits for a sound that was never there";
    const auto played = Played();
    ASSERT_EQ(played.size(), 4u);
    const ce::HRSRC focus = ce::FindResource(Library(), Id(1026), u"WAVE");
    ASSERT_NE(focus, nullptr);
    const auto* bytes = static_cast<const BYTE*>(ce::LockResource(ce::LoadResource(Library(), focus)));
    const auto image = ce::ParseWave({bytes, ce::SizeofResource(Library(), focus)});
    ASSERT_TRUE(image);
    EXPECT_EQ(played[0].data, std::vector<BYTE>(image->samples.begin(), image->samples.end()));
    EXPECT_EQ(played[1].data, fileSamples);
    EXPECT_EQ(played[2].loops, 1u);
    EXPECT_EQ(played[3].loops, 3u);
    for (const auto& sound : played) EXPECT_TRUE(sound.complete);
}

// A request while another is pending waits in 100 ms steps, at most 31 of them, then plays
// anyway (after the sound before it, which holds the player).
TEST_F(SoundPlayerTest, APendingRequestIsWaitedForAtMost31Steps) {
    struct Case {
        DWORD loops;  // of the 250 ms fast beep that is pending
        bool bounded;
    };
    for (const Case& c : {Case{4, false}, Case{16, true}}) {
        SCOPED_TRACE(c.loops);
        TearDown();
        SetUp();
        RunInCamera([&](CZuCameraApp&) {
            CamGFunc::InitSoundSettings(1);
            const ce::HMODULE library = Library();
            ASSERT_EQ(CamGFunc::CamPlaySound(Id(1025), library, 0x4200D, c.loops), 1);
            ce::Sleep(10);
            // The stop before the next request cannot end it.
            device().sound().FailNext(ce::SoundCall::OutReset, ce::MMSYSERR_ERROR);
            EXPECT_EQ(CamGFunc::CamPlaySound(Id(1026), library, 0x42006, 0), 1);
            CamGFunc::DeinitSoundSettings();
        });
        const std::size_t waits = LinesWith("Wait(");
        if (c.bounded) {
            EXPECT_EQ(waits, 31u);
        } else {
            EXPECT_GT(waits, 5u);
            EXPECT_LT(waits, 31u);
        }
        const auto played = Played();
        ASSERT_EQ(played.size(), 2u);
        EXPECT_TRUE(played[0].complete) << "the pending sound plays to its end";
        EXPECT_EQ(played[0].loops, c.loops);
        EXPECT_GE(played[1].started, played[0].started + c.loops * 250);
    }
}

// Forced sound: a muted phone sounds at the forced volume with the silent ring mode lifted, and
// both come back afterwards; a phone that is not muted, or sound that is not forced, is left.
TEST_F(SoundPlayerTest, ForcedSoundRaisesAMutedPhoneAndRestoresIt) {
    constexpr const char16_t* kRingKey = u"ControlPanel\\Notifications\\ShellOverrides";
    struct Case {
        const char* name;
        bool fes;
        bool marker;  // \Windows\FES.ini instead of the value
        DWORD volume;
        DWORD ringMode;
        DWORD playedVolume;
        DWORD ringWhileForced;
    };
    const Case cases[] = {
        {"muted, vibrate", true, false, 0, 1, 0xCCCCCCCC, 0},
        {"muted, silent", true, false, 0, 2, 0xCCCCCCCC, 0},
        {"muted, ringing", true, false, 0, 0, 0xCCCCCCCC, 0},
        {"muted, marker file", false, true, 0, 1, 0xCCCCCCCC, 0},
        {"not muted", true, false, 0x55555555, 1, 0x55555555, 1},
        {"not forced", false, false, 0, 1, 0, 1},
    };
    const std::vector<BYTE> image = ce::MakeWave(kFormat, Samples(400));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Registry("[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"Volume\"=dword:4\n\"FES\"=dword:" +
                 std::to_string(c.fes ? 1 : 0) + "\n[HKCU\\ControlPanel\\Notifications\\ShellOverrides]\n\"Mode\"=dword:" +
                 std::to_string(c.ringMode) + "\n");
        // The device folder outlives the phone.
        ce::DeleteFile(u"\\Windows\\FES.ini");
        if (c.marker) {
            const ce::HANDLE file =
                ce::CreateFile(u"\\Windows\\FES.ini", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
            ce::CloseHandle(file);
        }
        RunInCamera([&](CZuCameraApp&) {
            CamGFunc::InitSoundSettings(1);
            ce::waveOutSetVolume(nullptr, c.volume);
            CamGFunc::ForceSoundVolume();
            DWORD volume = 0;
            ce::waveOutGetVolume(nullptr, &volume);
            EXPECT_EQ(volume, c.playedVolume);
            EXPECT_EQ(Stored(ce::HKEY_CURRENT_USER, kRingKey, u"Mode").second,
                      (std::vector<BYTE>{static_cast<BYTE>(c.ringWhileForced), 0, 0, 0}));
            CamGFunc::RestoreSoundVolume();
            ce::waveOutGetVolume(nullptr, &volume);
            EXPECT_EQ(volume, c.volume);
            EXPECT_EQ(Stored(ce::HKEY_CURRENT_USER, kRingKey, u"Mode").second,
                      (std::vector<BYTE>{static_cast<BYTE>(c.ringMode), 0, 0, 0}));
            EXPECT_EQ(CamGFunc::SoundStateBits(), 0u);

            // The player does the same around the sound.
            EXPECT_EQ(CamGFunc::PlayWaveData(image.data(), static_cast<DWORD>(image.size()), FALSE, 0), 0u);
            ce::waveOutGetVolume(nullptr, &volume);
            EXPECT_EQ(volume, c.volume);
        });
        const auto played = Played();
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].volume, c.playedVolume);
        EXPECT_EQ(Stored(ce::HKEY_CURRENT_USER, kRingKey, u"Mode").second,
                  (std::vector<BYTE>{static_cast<BYTE>(c.ringMode), 0, 0, 0}));
    }
}

// Forced sound keeps off a preferred Bluetooth stereo headset for the sound and prefers it again
// afterwards; a headset that is not preferred is never made so; without re-routing the audio
// driver's route control is sent instead.
TEST_F(SoundPlayerTest, ForcedSoundLeavesOutAPreferredHeadset) {
    struct Case {
        const char* name;
        bool headset;
        bool preferred;
        bool fes;
        DWORD reroute;
        bool leftOut;  // the preference taken away and given back
        bool driverMessages;
        bool routeControl;
    };
    const Case cases[] = {
        {"preferred headset", true, true, true, 1, true, true, false},
        {"headset not preferred", true, false, true, 1, false, true, false},
        {"no headset", false, false, true, 1, false, true, false},
        {"not forced", true, true, false, 1, false, false, false},
        {"without re-routing", true, true, true, 0, false, false, true},
    };
    const std::vector<BYTE> image = ce::MakeWave(kFormat, Samples(400));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.headset) {
            device().sound().AddOutputDevice(u"Bluetooth Advanced Audio Output");
            device().sound().AddOutputDevice(u"Another Output");
        }
        Registry("[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"FES\"=dword:" + std::to_string(c.fes ? 1 : 0) + "\n");
        RunInCamera([&](CZuCameraApp&) {
            CamGFunc::InitSoundSettings(c.reroute);
            if (c.preferred) ce::waveOutMessage(Mapper(), ce::DRVM_MAPPER_PREFERRED_SET, 1, 0);
            device().sound().ClearRecord();
            EXPECT_EQ(CamGFunc::PlayWaveData(image.data(), static_cast<DWORD>(image.size()), FALSE, 0), 0u);
        });
        const auto played = Played();
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].device, c.preferred && !c.leftOut ? 1u : 0u);
        EXPECT_EQ(device().sound().PreferredOutput(), c.preferred ? 1u : 0u);
        std::vector<std::string> sets, sent;
        for (const auto& m : device().sound().Messages()) {
            if (m.message == ce::DRVM_MAPPER_PREFERRED_SET) {
                sets.push_back(std::to_string(m.param1) + "," + std::to_string(static_cast<long>(m.param2)));
            } else if (m.target != ce::WAVE_MAPPER) {
                sent.push_back(std::to_string(m.message) + ":" + std::to_string(m.param1));
            }
        }
        EXPECT_EQ(sets, c.leftOut ? (Texts{"0,-1", "1,0"}) : Texts());
        EXPECT_EQ(sent, c.driverMessages ? (Texts{"1026:3", "1024:5"}) : Texts());
        const auto controls = device().sound().AudioControls();
        if (c.routeControl) {
            ASSERT_EQ(controls.size(), 1u);
            EXPECT_EQ(controls[0].code, 0x1D000Cu);
            const DWORD words[5] = {0, 142, 0, 12, 0};
            EXPECT_EQ(controls[0].input, std::vector<BYTE>(reinterpret_cast<const BYTE*>(words),
                                                           reinterpret_cast<const BYTE*>(words) + 20));
            EXPECT_EQ(controls[0].outSize, 4u);
        } else {
            EXPECT_TRUE(controls.empty());
        }
    }
}

}  // namespace
}  // namespace camera::test
