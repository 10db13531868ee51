// phone-sim with the camera launched in the GPS-photo kind while the script gives the receiver a
// fix: the start-up finds it, and the photo the camera key takes carries it in its EXIF, read
// back with exiftool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/command_run.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

class GpsRunTest : public PhoneSimTest {
protected:
    GpsRunTest() : PhoneSimTest("gps-run") {}
    std::vector<fs::path> Photos() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(device_)) {
            if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(GpsRunTest, AGpsPhotoCarriesTheFixTheScriptGave) {
    ASSERT_EQ(RunScript("gps -33.8568 -151.2153 58\n"
                        "wait 3000\nlaunch \\Windows\\Camera.exe /g\nwait-window Zuvek20_Main\nwait 8000\n"
                        "key camera\nwait 5000\nquit\n"),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("+++[Camera]+++ GPS initial successed")) << err_.str();
    EXPECT_TRUE(Logged("+++[Camera]+++ Get GPS Position data")) << err_.str();
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_FAIL() << "exiftool is missing (scripts/test installs it)";
    const ce::test::CommandRun read = ce::test::RunCommandLine(
        "exiftool -s3 -n -f -Composite:GPSLatitude -Composite:GPSLongitude -GPS:GPSAltitude '" +
        photos[0].string() + "' 2>/dev/null");
    std::istringstream lines(read.output);
    double latitude = 0, longitude = 0, altitude = 0;
    ASSERT_TRUE(lines >> latitude >> longitude >> altitude) << read.output;
    // Hundredths of a second of arc.
    EXPECT_NEAR(latitude, -33.8568, 1.0 / 360000);
    EXPECT_NEAR(longitude, -151.2153, 1.0 / 360000);
    EXPECT_NEAR(altitude, 58, 0.01);
    const ce::test::CommandRun check =
        ce::test::RunCommandLine("exiftool -validate -warning -error -a '" + photos[0].string() + "' 2>&1");
    EXPECT_EQ(check.output, "Validate                        : OK\n");
}

}  // namespace
}  // namespace phone
