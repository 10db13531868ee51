// phone-sim records videos as a user does: the live picture stays on the screen while it
// records, a dozen recordings in a row in each format each play and the preview comes back
// between them, and a recording killed with the phone leaves no unreadable video behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "recording/stream_writer.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/scene_pictures.h"
#include "tests/support/command_run.h"

extern char** environ;

namespace phone {
namespace {

namespace fs = std::filesystem;

constexpr ce::RECT kPreview{0, 0, 480, 640};
// Up to the preview of the video kind in the given capture format (8 AVI, 16 MP4, 32 3GP,
// 4096 3G2).
std::string CameraInVideo(int format) {
    return "wait 3000\nlaunch \\Windows\\Camera.exe -v -fmt" + std::to_string(format) +
           "\nwait-window Zuvek20_Main\nwait 5000\n";
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The first video stream as ffprobe reads it: its codec and frames, and what it complained of.
std::string Probe(const fs::path& file) {
    return ce::test::RunCommandLine("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,nb_read_frames -of default=noprint_wrappers=1 '" +
                                    file.string() + "' 2>&1")
        .output;
}

class RecordingRunTest : public PhoneSimTest {
protected:
    RecordingRunTest() : PhoneSimTest("recording-run") {}
    // The camera's save folder.
    fs::path Saved() const { return device_ / "fs" / "My Documents"; }
    std::vector<fs::path> Files(const std::string& ending) const {
        std::vector<fs::path> found;
        if (!fs::is_directory(Saved())) return found;
        for (const auto& entry : fs::recursive_directory_iterator(Saved())) {
            const std::string name = entry.path().filename().string();
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// A screenshot in the middle of a recording shows the moving scene in the preview rectangle.
TEST_F(RecordingRunTest, TheLivePictureStaysWhileRecording) {
    const std::string script = CameraInVideo(8) +
                               "key camera\nwait 2000\nscreenshot a.png\nwait 1000\nscreenshot b.png\n"
                               "key camera\nwait 2000\nclose Camera.exe\nwait 30000\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    ASSERT_EQ(Count(err_.str(), "    +RecordBegin()"), 1u) << err_.str();
    const ce::test::PngPicture a = Screenshot("a.png"), b = Screenshot("b.png");
    const ce::RECT area{kPreview.left, kPreview.top, kPreview.right, kPreview.bottom};
    EXPECT_GT(a.CountOther(area, ce::RGB(0, 0, 0)), 100000) << "the scene shows";
    int differing = 0;
    for (ce::LONG y = kPreview.top; y < kPreview.bottom; ++y)
        for (ce::LONG x = kPreview.left; x < kPreview.right; ++x) differing += a.At(x, y) != b.At(x, y);
    EXPECT_GT(differing, 100) << "and moves";

    // A picture as the scene: each quarter of the preview shows its quadrant, the whole field
    // the recording takes rather than a corner of the sensor. The frame lies on the portrait
    // panel a quarter turned clockwise: its quadrant (column c, row r) shows at the panel's
    // column 1 - r, row c.
    fs::remove_all(device_);
    ce::test::WriteJpegFile(root_ / "photo.jpg", ce::test::QuadrantPicture(800, 600));
    ASSERT_EQ(RunScript(script, {root_ / "photo.jpg"}), 0) << err_.str();
    const ce::test::PngPicture photo = Screenshot("a.png");
    for (std::size_t q = 0; q < ce::test::kSceneQuadrants.size(); ++q) {
        const auto column = static_cast<ce::LONG>(q % 2), row = static_cast<ce::LONG>(q / 2);
        const ce::COLORREF pixel = photo.At(120 + (1 - row) * 240, 160 + column * 320);
        for (const int shift : {0, 8, 16}) {
            const unsigned got = (pixel >> shift) & 0xFF, wanted = (ce::test::kSceneQuadrants[q] >> shift) & 0xFF;
            EXPECT_TRUE(wanted ? got >= 64 : got <= 16) << "quadrant " << q << " channel " << shift << ": " << got;
        }
    }
}

struct RecordingFormat {
    int code;
    const char* extension;
};
void PrintTo(const RecordingFormat& f, std::ostream* out) { *out << f.extension; }

// Each format is a test of its own: a dozen recordings are a long run under the sanitizers.
class TwelveRecordingsTest : public RecordingRunTest, public testing::WithParamInterface<RecordingFormat> {};

// Twelve recordings in one run: twelve files that play, the preview back after each (when the
// review of the clip has had its time) and the camera key taken every time.
TEST_P(TwelveRecordingsTest, EachPlays) {
    const RecordingFormat& f = GetParam();
    std::string script = CameraInVideo(f.code);
    // The press focuses first, and the focus and start sounds play before the recording.
    for (int i = 0; i < 12; ++i) script += "key camera\nwait 2500\nkey camera\nwait 4000\n";
    script += "screenshot after.png\nclose Camera.exe\nwait 30000\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::string log = err_.str();
    EXPECT_EQ(Count(log, "    -RecordEnd()"), 12u);
    EXPECT_EQ(Count(log, "  -OnEnterPreview()"), 13u);
    const std::vector<fs::path> videos = Files(f.extension);
    ASSERT_EQ(videos.size(), 12u) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    for (const fs::path& video : videos) {
        const std::string probe = Probe(video);
        EXPECT_NE(probe.find("codec_name="), std::string::npos) << video << probe;
        const std::size_t frames = probe.find("nb_read_frames=");
        ASSERT_NE(frames, std::string::npos) << video << probe;
        EXPECT_GE(std::stoi(probe.substr(frames + 15)), 10) << video;
        EXPECT_EQ(probe.find("rror"), std::string::npos) << video << probe;
    }
    EXPECT_TRUE(Files(ce::WideToUtf8(kStreamTempSuffix)).empty());
    EXPECT_GT(Screenshot("after.png").CountOther({0, 0, 480, 640}, ce::RGB(0, 0, 0)), 100000)
        << "the preview is back";
}

INSTANTIATE_TEST_SUITE_P(Formats, TwelveRecordingsTest,
                         testing::Values(RecordingFormat{8, ".avi"}, RecordingFormat{16, ".mp4"},
                                         RecordingFormat{32, ".3gp"}, RecordingFormat{4096, ".3g2"}),
                         [](const testing::TestParamInfo<RecordingFormat>& info) {
                             return std::string(info.param.extension + 1);
                         });

// phone-sim killed while it records an MP4: the unfinished file is under its temporary name,
// never a video's; the next boot's camera removes it.
TEST_F(RecordingRunTest, AKilledMp4RecordingLeavesNoVideoAndTheNextStartClearsIt) {
    ASSERT_EQ(RunScript("wait 1\n"), 0) << err_.str();
    const std::string temp = ".mp4" + ce::WideToUtf8(kStreamTempSuffix);
    std::ofstream(root_ / "long.txt", std::ios::binary) << CameraInVideo(16) << "key camera\nwait 600000\n";

    // Told by the file system when the recording's file has its first blocks.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Saved().c_str(), IN_MODIFY), 0);
    const std::string device = device_.string(), script = (root_ / "long.txt").string();
    const std::string errors = (root_ / "killed.err").string();
    std::array<const char*, 7> argv{PHONE_SIM, "run", "--device", device.c_str(), "--script", script.c_str(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t phone = 0;
    const int spawned =
        posix_spawn(&phone, PHONE_SIM, &files, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);
    // Or when phone-sim ended first.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, phone, 0));
    ASSERT_GE(ended, 0);
    bool written = false;
    alignas(inotify_event) char events[4096];
    for (std::array<pollfd, 2> fds{pollfd{watch, POLLIN, 0}, pollfd{ended, POLLIN, 0}};
         !written && poll(fds.data(), fds.size(), -1) > 0 && !(fds[1].revents & POLLIN);) {
        const ssize_t length = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const std::string name = event->len ? event->name : "";
            written = written || (name.size() > temp.size() && name.compare(name.size() - temp.size(), temp.size(), temp) == 0);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    close(ended);
    kill(phone, SIGKILL);
    int status = 0;
    waitpid(phone, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(written) << "the recording never wrote";

    const std::vector<fs::path> left = Files(temp);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Probe(left[0]).find("codec_name="), std::string::npos) << "unfinished, it would not play";
    EXPECT_TRUE(Files(".mp4").empty()) << "no video's name holds it";

    ASSERT_EQ(RunScript(CameraInVideo(16) + "close Camera.exe\nwait 30000\n"), 0) << err_.str();
    EXPECT_TRUE(Files(temp).empty());
    EXPECT_TRUE(Files(".mp4").empty());
    EXPECT_TRUE(Logged("[Camera] : removed an unfinished recording")) << err_.str();
}

}  // namespace
}  // namespace phone
