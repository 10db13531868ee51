// phone-sim with the camera's sounds, as the script's sound list records them: the focus start
// and lock of the half press, then the shutter of the full press; the self-timer's ticks, its
// fast beeps for the last seconds and the shutter at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

struct Played {
    std::string what;
    unsigned long tick = 0;
    unsigned long ms = 0;
};

class SoundRunTest : public PhoneSimTest {
protected:
    SoundRunTest() : PhoneSimTest("sound-run") {}
    int RunScript(const std::string& script) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script);
    }
    std::vector<Played> Sounds() const {
        std::ifstream in(device_ / "sounds.txt");
        std::vector<Played> list;
        for (std::string line; std::getline(in, line);) {
            Played sound;
            // A file's path is quoted: it may hold blanks.
            const std::size_t quoteEnd = line.starts_with('"') ? line.find('"', 1) : std::string::npos;
            std::istringstream words(quoteEnd == std::string::npos ? line : line.substr(quoteEnd + 1));
            if (quoteEnd == std::string::npos) {
                words >> sound.what;
            } else {
                sound.what = line.substr(1, quoteEnd - 1);
            }
            words >> sound.tick >> sound.ms;
            EXPECT_TRUE(words && words.eof()) << line;
            list.push_back(sound);
        }
        return list;
    }
    static std::vector<std::string> Ids(const std::vector<Played>& list) {
        std::vector<std::string> ids;
        for (const Played& sound : list) ids.push_back(sound.what);
        return ids;
    }
};

constexpr const char* kStartCamera = "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n";

// The half press plays the focus start and, at the lock, the lock's sound; the full press the
// shutter, each after the one before it has played.
TEST_F(SoundRunTest, TheHalfAndFullPressPlayFocusAndShutter) {
    const std::string script = std::string("focus focused 2000\n") + kStartCamera +
                               "key camera-half down\nwait 3000\nkey camera\nwait 4000\nkey camera-half up\n"
                               "wait 1000\nsounds sounds.txt\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::vector<Played> sounds = Sounds();
    ASSERT_EQ(Ids(sounds), (std::vector<std::string>{"1026", "1027", "1022"})) << err_.str();
    EXPECT_GE(sounds[1].tick, sounds[0].tick + 2000) << "the lock's sound comes with the focus result";
    EXPECT_GE(sounds[2].tick, sounds[1].tick + 3000 - 2000) << "the shutter comes with the full press";
    for (const Played& sound : sounds) EXPECT_GT(sound.ms, 0u) << sound.what;
    EXPECT_EQ(sounds[2].ms, 180u) << "the shutter plays whole";
}

// A 10-second self-timer: a tick at the press and every second while more than 3 s are left,
// then the fast beeps once, looped four times a second for the last 3 s; the shutter at 0.
TEST_F(SoundRunTest, TenSecondSelfTimerTicksThenTheShutter) {
    // The settings panel's self-timer cell, twice: off, 2 s, 10 s.
    const std::string script = std::string(kStartCamera) +
                               "tap 55 720\nwait 500\ntap 55 67\nwait 500\ntap 207 323\nwait 500\n"
                               "tap 207 323\nwait 500\nkey camera\nwait 14000\nsounds sounds.txt\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::vector<Played> sounds = Sounds();
    const std::vector<std::string> ticks(7, "1024");
    std::vector<std::string> wanted = ticks;
    wanted.insert(wanted.begin(), {"1026", "1027"});
    wanted.insert(wanted.end(), {"1025", "1022"});
    ASSERT_EQ(Ids(sounds), wanted) << err_.str();
    for (std::size_t i = 3; i < 9; ++i) EXPECT_EQ(sounds[i].tick - sounds[i - 1].tick, 1000u) << i;
    EXPECT_EQ(sounds[9].tick - sounds[8].tick, 1000u) << "the fast beeps a second after the last tick";
    EXPECT_GE(sounds[9].ms, 2900u) << "twelve beeps of 250 ms";
    EXPECT_LE(sounds[9].ms, 3000u);
    EXPECT_GE(sounds[10].tick, sounds[9].tick + 3000) << "the shutter at the end of the countdown";
}

// The shutter plays the snap-sound file the settings name, and the list names the file.
TEST_F(SoundRunTest, TheShutterPlaysTheSnapSoundFile) {
    ASSERT_EQ(RunScript("wait 3000\n"), 0) << err_.str();
    std::vector<unsigned char> image = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                        16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                                        2, 0, 16, 0, 'd', 'a', 't', 'a', 0x20, 0x4E, 0, 0};
    image.resize(image.size() + 20000, 0x11);  // 20000 bytes: 453 ms at 22050 Hz, 16 bits
    image[4] = static_cast<unsigned char>((image.size() - 8) & 0xFF);
    image[5] = static_cast<unsigned char>((image.size() - 8) >> 8);
    std::ofstream(device_ / "fs" / "My Documents" / "Snap.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    std::ofstream(device_ / "registry.reg", std::ios::binary | std::ios::app)
        << "\n[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\Common]\n"
           "\"SourceOfSnapSound\"=\"\\\\My Documents\\\\Snap.wav\"\n";
    ASSERT_EQ(PhoneSimTest::RunScript(std::string("focus focused 0\n") + kStartCamera +
                                      "key camera\nwait 4000\nsounds sounds.txt\nquit\n"),
              0)
        << err_.str();
    const std::vector<Played> sounds = Sounds();
    ASSERT_EQ(Ids(sounds), (std::vector<std::string>{"1026", "1027", "\\My Documents\\Snap.wav"})) << err_.str();
    EXPECT_EQ(sounds[2].ms, 453u);
}

// A recording plays its start sound before it begins and its end sound once it is saved.
TEST_F(SoundRunTest, ARecordingStartsAndEndsWithItsSounds) {
    const std::string script =
        "wait 3000\nlaunch \\Windows\\Camera.exe -v -fmt8\nwait-window Zuvek20_Main\nwait 5000\n"
        "key camera\nwait 2500\nkey camera\nwait 4000\nsounds sounds.txt\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::vector<Played> sounds = Sounds();
    ASSERT_EQ(Ids(sounds), (std::vector<std::string>{"1026", "1027", "1020", "1021"})) << err_.str();
    const std::string log = err_.str();
    EXPECT_LT(log.find("AF LOCK"), log.find("    +RecordBegin()"));
    EXPECT_GE(sounds[3].tick, sounds[2].tick + 1000) << "the end sound comes with the stop";
    EXPECT_EQ(sounds[2].ms, 320u);
    EXPECT_EQ(sounds[3].ms, 320u);
}

}  // namespace
}  // namespace phone
