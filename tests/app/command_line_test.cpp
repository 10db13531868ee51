// The camera's command line: switches are found as plain text anywhere in the line, in the
// table's order, and a kind counts only when an enabled profile of the maker has it.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

class CommandLineTest : public CameraAppTest {
protected:
    // P1..P10 with the kinds 0..9, enabled unless named.
    void Profiles(int disabledKind = -1) {
        std::string text;
        for (int kind = 0; kind <= 9; ++kind) {
            text += "[HKLM\\SOFTWARE\\Orlix\\Camera\\P" + std::to_string(kind + 1) + "]\n\"CaptureType\"=dword:" +
                    std::to_string(kind) + "\n\"Enable\"=dword:" + (kind == disabledKind ? "0" : "1") + "\n";
        }
        Registry(text);
    }
};

TEST_F(CommandLineTest, TheFirstSwitchFoundChoosesTheMode) {
    Profiles();
    struct Case {
        const char16_t* line;
        int mode;
    };
    const Case cases[] = {
        {u"", -1},          {u"-i", 0},          {u"/v", 1},          {u"my-video.avi", 1}, {u"-m", 4},
        {u"/pa", 5},        {u"-p", 3},          {u"/t", 2},          {u"-b", 6},           {u"/s", 7},
        {u"-g", 8},         {u"/d", 2},          {u"-1vs", 9},        {u"/c", 255},         {u"photo", 0},
        {u"-c -v", 1},      {u"/pa /i", 0},      {u"x-pa", 5},        {u"\"-t\"", 2},       {u"-orlixipc", 0},
    };
    RunInCamera([&](CZuCameraApp&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(ce::WideToUtf8(c.line));
            EXPECT_EQ(CamGFunc::ParseCommandLine(c.line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), c.mode);
        }
    });
}

TEST_F(CommandLineTest, AKindWithoutAnEnabledProfileIsThePhoto) {
    Profiles(1);
    RunInCamera([&](CZuCameraApp&) {
        EXPECT_EQ(CamGFunc::ParseCommandLine(u"-v", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(CamGFunc::ParseCommandLine(u"-m", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 4);
    });
}

TEST_F(CommandLineTest, ValueSwitchesTakeOnlyTheirAcceptedValues) {
    Profiles();
    struct Case {
        const char16_t* line;
        int mode;
        ce::DWORD ipc, format, resolution, audio, quality;
    };
    const Case cases[] = {
        {u"-v /_audio0", 1, 0, 0, 0, 0, 0},
        {u"-v -_audio1", 1, 0, 0, 0, 1, 0},
        {u"/r3", 0, 0, 0, 0, 0, 0},
        {u"/r16", 0, 0, 0, 16, 0, 0},
        {u"-r2048", 0, 0, 0, 2048, 0, 0},
        {u"-r4096", 0, 0, 0, 0, 0, 0},
        {u"-v -fmt16", 1, 0, 16, 0, 0, 0},
        {u"-v /fmt4096", 1, 0, 4096, 0, 0, 0},
        {u"-v -fmt7", 1, 0, 0, 0, 0, 0},
        {u"/q2", 0, 0, 0, 0, 0, 2},
        {u"-i -orlixipc", 0, 1, 0, 0, 0, 0},
    };
    RunInCamera([&](CZuCameraApp&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(ce::WideToUtf8(c.line));
            CamString text;
            ce::DWORD ipc = 0, format = 9, resolution = 9, audio = 9, quality = 9;
            const int mode = CamGFunc::ParseCommandLine(c.line, &text, &ipc, &format, &resolution, &audio, &quality);
            EXPECT_EQ(mode, c.mode);
            EXPECT_EQ(ipc, c.ipc);
            // A switch that is there sets its value; one that is not leaves it.
            const std::u16string line = c.line;
            EXPECT_EQ(format, line.find(u"fmt") != std::u16string::npos ? c.format : 9u);
            EXPECT_EQ(resolution, line.find(u"r") == 1 ? c.resolution : 9u);
            EXPECT_EQ(audio, line.find(u"_audio") != std::u16string::npos ? c.audio : 9u);
            EXPECT_EQ(quality, line.find(u"q") != std::u16string::npos ? c.quality : 9u);
        }
    });
}

}  // namespace
}  // namespace camera::test
