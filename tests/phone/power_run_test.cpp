// phone-sim with the phone suspended and resumed under the camera's preview: the camera lets the
// backlight go and stops its suspend timer, arms it again at the resume, and takes a photo
// afterwards; a photo asked for while the phone sleeps is given up and the preview comes back at
// the resume. The battery's camera-disable event closes the camera.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

class PowerRunTest : public PhoneSimTest {
protected:
    PowerRunTest() : PhoneSimTest("power-run") {}
    int RunScript(const std::string& script) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script);
    }
    std::vector<fs::path> Photos() const {
        std::vector<fs::path> found;
        if (!fs::exists(device_)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(device_)) {
            const std::string text = entry.path().generic_string();
            if (entry.is_regular_file() && entry.path().extension() == ".jpg" &&
                text.find("/My Documents/") != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }
    // Where the log has the text after `from`; npos when it has not.
    std::size_t At(const std::string& text, std::size_t from = 0) const { return err_.str().find(text, from); }
};

// The photo decodes whole, at the size of a camera picture.
void ExpectValidPhoto(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                  &subsampling, &colourspace),
              0);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    EXPECT_EQ(tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), rgb.data(), width, 0, height,
                            TJPF_RGB, TJFLAG_STOPONWARNING),
              0)
        << file;
    EXPECT_GE(width, 640);
    EXPECT_GE(height, 480);
    tjDestroy(tj);
}

constexpr const char* kStartCamera = "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n";

// Suspended in the preview and resumed: the camera takes the suspend once, arms its suspend timer
// again at the resume, and the photo after it is whole.
TEST_F(PowerRunTest, ASuspendDuringThePreviewThenAPhoto) {
    const std::string script =
        std::string(kStartCamera) + "suspend\nwait 2000\nresume\nwait 2000\nkey camera\nwait 4000\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::size_t suspended = At("ProcWaitPowerEvent = 1, 200000 +++++");
    ASSERT_NE(suspended, std::string::npos) << err_.str();
    const std::size_t released = At(") ReleaseBackLight()", suspended);
    ASSERT_NE(released, std::string::npos) << err_.str();
    // The window thread's lines may come before the power thread's own.
    const std::size_t resumed = At("ProcWaitPowerEvent = 1, 10000 +++++", released);
    ASSERT_NE(resumed, std::string::npos) << err_.str();
    const std::size_t on = At("Power ON Notification", resumed);
    ASSERT_NE(on, std::string::npos) << err_.str();
    EXPECT_NE(At("[Dir-IR] : Set suspend timer", resumed), std::string::npos) << err_.str();
    EXPECT_NE(At("--------KeepBackLight== m_bBacklightKeeped: 1", resumed), std::string::npos) << err_.str();
    EXPECT_EQ(At("camera have suspend!!"), std::string::npos);
    const std::size_t capture = At("+OnCaptureButton()", on);
    ASSERT_NE(capture, std::string::npos) << err_.str();
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    ExpectValidPhoto(photos[0]);
}

// The camera key while the phone sleeps: the capture meets the power-off and is given up; the
// resume brings the preview back, and the next press takes a whole photo.
TEST_F(PowerRunTest, APhotoAskedForWhileSuspendedComesAfterTheResume) {
    const std::string script = std::string(kStartCamera) +
                               "suspend\nwait 1000\nkey camera\nwait 3000\nresume\nwait 3000\n"
                               "key camera\nwait 4000\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::size_t given = At("+OnCaptureButton()");
    ASSERT_NE(given, std::string::npos) << err_.str();
    const std::size_t on = At("Power ON Notification", given);
    ASSERT_NE(on, std::string::npos) << err_.str();
    EXPECT_NE(At("+OnEnterPreview()", on), std::string::npos) << err_.str();
    EXPECT_NE(At("+OnCaptureButton()", on), std::string::npos) << err_.str();
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    ExpectValidPhoto(photos[0]);
}

// The battery disables the camera: its event ends the event thread and the camera closes; a
// half press afterwards reaches nobody.
TEST_F(PowerRunTest, TheBatterysEventClosesTheCamera) {
    const std::string script = std::string(kStartCamera) +
                               "registry-set HKLM\\SOFTWARE\\Drivers\\VPD DisableCamera 1\n"
                               "event VPDDisableCameraEvent\nwait 5000\nkey camera-half\nwait 1000\nexit 3\n";
    EXPECT_EQ(RunScript(script), 3) << err_.str();
    const std::size_t low = At("    Receive low battery event");
    ASSERT_NE(low, std::string::npos) << err_.str();
    const std::size_t closing = At("[Dir-IR] : Low battery, then close camera AP", low);
    ASSERT_NE(closing, std::string::npos) << err_.str();
    EXPECT_NE(At("[Dir-IR] : -WM_CLOSE", closing), std::string::npos) << err_.str();
    EXPECT_EQ(At("Receive EVT_AF_PRESSED"), std::string::npos) << err_.str();
    EXPECT_TRUE(Photos().empty());
}

}  // namespace
}  // namespace phone
