// phone-sim itself, run as a person runs it: the test program drawn, tapped, sent a text by a
// second instance and closed, headless and (under Xvfb) in a window; its screenshot read back.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/hello_program.h"
#include "tests/support/png_picture.h"
#include "tests/support/temp_folder.h"

#include "platform/shell/shell_service.h"

namespace phone {
namespace {

namespace fs = std::filesystem;
using Picture = ce::test::PngPicture;
using ce::test::ReadPng;

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

extern "C" char** environ;

// An Xvfb server of the test's own, on a display it picks itself: it ends when this object does,
// whatever happened to its clients.
class VirtualScreen {
public:
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // Starts Xvfb with its output in log; null when it does not come up.
    static std::unique_ptr<VirtualScreen> Start(const fs::path& log) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return nullptr;
        // Only the write end goes to the server, as the descriptor it tells its display on.
        const int serverEnd = ::fcntl(ready[1], F_DUPFD, 3);
        ::close(ready[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string fd = std::to_string(serverEnd);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x900x24", "-nolisten", "tcp",
                              nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(serverEnd);
        if (spawned != 0) {
            ::close(ready[0]);
            return nullptr;
        }
        std::unique_ptr<VirtualScreen> screen(new VirtualScreen(pid));
        // The display number and a newline once it accepts clients; end of file if it died.
        std::string number;
        char ch = 0;
        for (;;) {
            const ssize_t got = ::read(ready[0], &ch, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got != 1 || ch == '\n') break;
            number += ch;
        }
        ::close(ready[0]);
        if (number.empty()) return nullptr;  // ended and reaped with screen
        screen->display_ = ":" + number;
        return screen;
    }

    const std::string& display() const { return display_; }

private:
    explicit VirtualScreen(pid_t pid) : pid_(pid) {}

    pid_t pid_;
    std::string display_;
};

class HelloTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root_ / "hello.txt") << "# the test program, end to end\n"
                                              "launch \\Windows\\Hello.exe\n"
                                              "wait 500\n"
                                              "launch \\Windows\\Hello.exe greetings from the second\n"
                                              "wait 100\n"
                                              "tap 240 600\n"
                                              "wait 100\n"
                                              "screenshot hello.png\n"
                                              "key back\n"
                                              "wait 2000\n"
                                              "exit 1\n";
    }
    // The screen goes before the folder its log is in.
    void TearDown() override { screen_.reset(); }

    // Runs phone-sim on a fresh device folder; its exit status.
    int RunPhoneSim(const std::string& device, const std::string& prefix, const std::string& options) {
        return Shell(prefix + " " + Quote(PHONE_SIM) + " run --device " + Quote(root_ / device) + " " + options +
                     " --script " + Quote(root_ / "hello.txt") + " --log " + Quote(root_ / (device + ".log")) +
                     " 2>" + Quote(root_ / (device + ".err")));
    }

    static void CheckDrawing(const Picture& shot) {
        ASSERT_EQ(shot.width, 480);
        ASSERT_EQ(shot.height, 800);
        EXPECT_EQ(shot.At(5, 5), kHelloBackground);
        EXPECT_EQ(shot.At(470, 790), kHelloBackground);
        // The picture's four quadrants, each sampled in its middle.
        const ce::RECT& p = kHelloPicture;
        const int w = (p.right - p.left) / 2, h = (p.bottom - p.top) / 2;
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(shot.At(p.left + (q % 2) * w + w / 2, p.top + (q / 2) * h + h / 2), kHelloQuadrants[q]) << q;
        }
        // The tone has played.
        EXPECT_EQ(shot.At((kHelloSound.left + kHelloSound.right) / 2, (kHelloSound.top + kHelloSound.bottom) / 2),
                  kHelloSoundPlayed);
        // The tap's square.
        EXPECT_EQ(shot.At(240, 600), kHelloText);
        EXPECT_EQ(shot.At(240 + kHelloTapSize, 600), kHelloBackground);
        // Text in the title and in the message line (what the second instance sent).
        const auto textPixels = [&shot](const ce::RECT& r) {
            int count = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) count += shot.At(x, y) == kHelloText;
            return count;
        };
        EXPECT_GT(textPixels(kHelloTitle), 300);
        EXPECT_GT(textPixels(kHelloMessage), 300);
    }

    ce::test::TempFolder temp_{"hello"};
    const fs::path root_ = temp_.path();
    std::unique_ptr<VirtualScreen> screen_;
};

// The second instance's text reached the first (exit code 100 + 1 text), and the script ended
// with the first instance, before its "exit 1".
TEST_F(HelloTest, HeadlessScriptDrawsTheProgram) {
    ASSERT_EQ(RunPhoneSim("headless", "", ""), kHelloExitBase + 1) << root_;
    Picture shot;
    ASSERT_TRUE(ReadPng(root_ / "headless" / "hello.png", shot));
    CheckDrawing(shot);
}

TEST_F(HelloTest, WindowUnderXvfbShowsTheSame) {
    if (Shell("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    screen_ = VirtualScreen::Start(root_ / "xvfb.log");
    ASSERT_TRUE(screen_) << "Xvfb did not start; see " << root_ / "xvfb.log";
    // SDL's X11 and D-Bus libraries leave allocations behind at exit that LeakSanitizer would
    // report; the headless run of the same program is where leaks of ours show. SDL draws in
    // software, not through Mesa's GL, whose own threads race at exit as ThreadSanitizer sees it.
    const std::string environment = "DISPLAY=" + screen_->display() +
                                    " SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"
                                    " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";
    ASSERT_EQ(RunPhoneSim("window", environment, "--window"),
              kHelloExitBase + 1)
        << root_;
    Picture shot;
    ASSERT_TRUE(ReadPng(root_ / "window" / "hello.png", shot));
    CheckDrawing(shot);
}

}  // namespace
}  // namespace phone
