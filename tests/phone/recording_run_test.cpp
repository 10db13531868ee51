// phone-sim records videos as a user does: the live picture stays on the screen while it
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"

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
}

}  // namespace
}  // namespace phone
