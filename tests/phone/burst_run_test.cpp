// phone-sim with the camera started in the burst kind ("/s") and one press of the capture key:
// the shots of the settings' count are saved in order, each a photo the EXIF validator passes.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/command_run.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// Five shots, the factory's count; at least 600 ms apart.
constexpr const char* kBurstFromTheKey =
    "wait 3000\nlaunch \\Windows\\Camera.exe /s\nwait-window Zuvek20_Main\nwait 5000\n"
    "key camera\nwait 8000\nscreenshot after.png\nquit\n";

class BurstRunTest : public PhoneSimTest {
protected:
    BurstRunTest() : PhoneSimTest("burst-run") {}
};

bool Decodes(const fs::path& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                  &subsampling, &colourspace) == 0;
    if (ok) {
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        ok = tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), rgb.data(), width, 0, height,
                           TJPF_RGB, TJFLAG_STOPONWARNING) == 0;
    }
    tjDestroy(tj);
    return ok;
}

TEST_F(BurstRunTest, OnePressSavesTheCountOfShotsInOrder) {
    ASSERT_EQ(RunScript(kBurstFromTheKey), 0) << err_.str();
    const std::vector<fs::path> photos = DocumentPhotos();
    ASSERT_EQ(photos.size(), 5u) << err_.str();
    fs::file_time_type previous = fs::file_time_type::min();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].string());
        EXPECT_EQ(photos[i].filename().string(), "IMAGE_00" + std::to_string(i + 1) + ".jpg");
        int width = 0, height = 0;
        ASSERT_TRUE(Decodes(photos[i], width, height));
        EXPECT_EQ(width * 3, height * 4) << "a 4:3 photo";
        // Saved one after the other, in the order taken.
        const fs::file_time_type written = fs::last_write_time(photos[i]);
        EXPECT_GE(written, previous);
        previous = written;
        if (std::system("command -v exiftool >/dev/null 2>&1") != 0) {
            ADD_FAILURE() << "exiftool is missing (scripts/test installs it)";
            continue;
        }
        const ce::test::CommandRun validate =
            ce::test::RunCommandLine("exiftool -validate -warning -a '" + photos[i].string() + "' 2>&1");
        // The comment's character code is the one thing the validator objects to.
        EXPECT_EQ(validate.output,
                  "Validate                        : 1 Warning\n"
                  "Warning                         : Invalid EXIF text encoding for UserComment\n");
    }
}

}  // namespace
}  // namespace phone
