// phone-sim with the phone software's video-share values set from the script: the camera offers
// video share once the service is on and ready on 3G, and takes it away while a call is counted.
#include <gtest/gtest.h>

#include <string>

#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

constexpr const char* kCallDuringTheCamera =
    "registry-set \"HKLM\\Software\\Orlix\\Phone\\VSData\" VS_ServiceONOFF 1\n"
    "registry-set \"HKLM\\Software\\Orlix\\Phone\\VSData\" VS_ServiceReady 1\n"
    "registry-set \"HKLM\\Software\\Orlix\\VideoShare\" Is3G 1\n"
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 3000\n"
    "registry-set \"HKLM\\Software\\Orlix\\PhoneInfo\" TotalCallCount 1\nwait 500\n"
    "registry-set \"HKLM\\Software\\Orlix\\PhoneInfo\" TotalCallCount 0\nwait 500\nquit\n";

class VideoShareRunTest : public PhoneSimTest {
protected:
    VideoShareRunTest() : PhoneSimTest("video-share-run") {}
};

TEST_F(VideoShareRunTest, ACallTakesVideoShareAwayUntilItEnds) {
    ASSERT_EQ(RunScript(kCallDuringTheCamera), 0) << err_.str();
    const std::string log = err_.str();
    const std::string enabled = "[Dir-IR] : Video share enable status : 1";
    const std::string disabled = "[Dir-IR] : Video share enable status : 0";
    const std::size_t first = log.find(enabled);
    ASSERT_NE(first, std::string::npos) << log;
    const std::size_t change = log.find("[Dir-IR] : Video share status change ++++", first);
    ASSERT_NE(change, std::string::npos);
    EXPECT_NE(log.find("[Dir-IR] : Video Share - Call Count : 1", change), std::string::npos);
    const std::size_t off = log.find(disabled, change);
    ASSERT_NE(off, std::string::npos) << "the call disables it";
    EXPECT_NE(log.find(enabled, off), std::string::npos) << "the call's end enables it again";
}

}  // namespace
}  // namespace phone
