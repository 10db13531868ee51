// phone-sim records a video: the camera started in the video kind (AVI), the camera key
// starts the recording, virtual time passes, the key again stops it; the AVI in the save
// folder plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/programs.h"
#include "host/run.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command) { return ce::test::RunCommandLine(command).output; }

class VideoRunTest : public PhoneSimTest {
protected:
    VideoRunTest() : PhoneSimTest("video-run") {}
    std::vector<fs::path> Videos() const {
        std::vector<fs::path> found;
        // The camera's save folder, where it is today, and below it.
        const fs::path folder = root_ / "device" / "fs" / "My Documents";
        if (!fs::is_directory(folder)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".avi") found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(VideoRunTest, TheCameraKeyRecordsAPlayableAvi) {
    const std::string script =
        "wait 3000\nlaunch \\Windows\\Camera.exe -v -fmt8\nwait-window Zuvek20_Main\nwait 5000\n"
        "key camera\nwait 5000\nkey camera\nwait 2000\nclose Camera.exe\nwait 30000\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::vector<fs::path> videos = Videos();
    ASSERT_EQ(videos.size(), 1u) << err_.str();
    const std::string probe = RunCommand("ffprobe -v error -count_frames -show_entries "
                                         "stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 '" +
                                         videos[0].string() + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
    EXPECT_EQ(probe.find("rror"), std::string::npos) << probe;
    const std::size_t frames = probe.find("nb_read_frames=");
    ASSERT_NE(frames, std::string::npos) << probe;
    EXPECT_GE(std::stoi(probe.substr(frames + 15)), 30) << probe;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + videos[0].string() + "' -f null - 2>&1"), "");
}

}  // namespace
}  // namespace phone
