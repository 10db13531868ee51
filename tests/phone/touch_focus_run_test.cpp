// phone-sim with the factory's touch focus on the photo profile: a tap on the preview moves the
// focus there and tells the driver its cell; a tap beside the allowed area (here the preview) blinks the area.
#include <gtest/gtest.h>

#include <string>

#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

class TouchFocusRunTest : public PhoneSimTest {
protected:
    TouchFocusRunTest() : PhoneSimTest("touch-focus-run") {}
};

TEST_F(TouchFocusRunTest, ATapOnThePreviewFocusesThere) {
    ASSERT_EQ(RunScript("wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\ntap 240 300\nwait 500\n"
                        "tap 400 700\nwait 2500\nquit\n"),
              0)
        << err_.str();
    // 480 x 640: cells of 30 x 40, the screen's (7, 7) the driver's (7, 8).
    EXPECT_TRUE(Logged("[Dir-IR] : SelectFocus -- Focus position(240 , 300)")) << err_.str();
    EXPECT_TRUE(Logged("[Dir-IR] : SelectFocus -- Focus area(7 , 8)"));
    const std::string log = err_.str();
    const std::size_t start = log.find("[Dir-IR] : SelectFocus -- Start focus layout animation");
    ASSERT_NE(start, std::string::npos) << "the tap beside the area\n" << log;
    EXPECT_NE(log.find("[Dir-IR] : SelectFocus -- Stop focus layout animation", start), std::string::npos);
}

}  // namespace
}  // namespace phone
