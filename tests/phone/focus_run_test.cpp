// phone-sim with the camera's auto focus: the camera key's half press focuses and shows the
// indicator; the photo comes only with the full press, and only after the driver's focus result,
// whether the focus locked or failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

class FocusRunTest : public PhoneSimTest {
protected:
    FocusRunTest() : PhoneSimTest("focus-run") {}
    int RunScript(const std::string& script) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script);
    }
    std::size_t Photos() const {
        std::size_t found = 0;
        if (!fs::exists(device_)) return 0;
        for (const auto& entry : fs::recursive_directory_iterator(device_)) {
            const std::string text = entry.path().generic_string();
            found += entry.is_regular_file() && entry.path().extension() == ".jpg" &&
                     text.find("/My Documents/") != std::string::npos;
        }
        return found;
    }
    // Where the log first has the text after `from`; npos when it has not.
    std::size_t At(const std::string& text, std::size_t from = 0) const { return err_.str().find(text, from); }
};

constexpr const char* kStartCamera = "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n";

// The half press focuses; the result (2 s later) shows and takes no photo; the full press then
// takes it at once.
TEST_F(FocusRunTest, TheHalfPressFocusesAndTheFullPressTakesThePhoto) {
    for (const char* outcome : {"focused", "failed"}) {
        SCOPED_TRACE(outcome);
        const std::string script = std::string("focus ") + outcome + " 2000\n" + kStartCamera +
                                   "key camera-half down\nwait 3000\nkey camera\nwait 4000\nkey camera-half up\nwait 1000\nquit\n";
        ASSERT_EQ(RunScript(script), 0) << err_.str();
        const std::size_t pressed = At("Receive EVT_AF_PRESSED");
        ASSERT_NE(pressed, std::string::npos) << err_.str();
        // The indicator shows the result.
        const std::size_t result = At("[Dir-IR] : Show AF LOCK", pressed);
        ASSERT_NE(result, std::string::npos) << err_.str();
        // Nothing is taken between the half press and its result.
        EXPECT_EQ(At("+OnCaptureButton()", pressed), At("+OnCaptureButton()", result));
        EXPECT_EQ(At("Has Focused and capture"), std::string::npos) << "a half press captures nothing";
        EXPECT_NE(At("+OnCaptureButton()", result), std::string::npos) << err_.str();
        EXPECT_EQ(Photos(), 1u) << err_.str();
    }
}

// The full press alone focuses first; the photo follows the delayed result, locked or failed. A
// lock plays its sound, so its capture comes from the focus wait.
TEST_F(FocusRunTest, TheFullPressCapturesAfterTheFocusResult) {
    struct Case {
        const char* result;
        const char* capture;
    };
    for (const Case& c : {Case{"focused", "[Dir-IR] : Auto focus WAIT timeout"},
                          Case{"failed", "[Dir-IR] : Failed Has Focused and capture"}}) {
        SCOPED_TRACE(c.result);
        const std::string script = std::string("focus ") + c.result + " 1500\n" + kStartCamera +
                                   "key camera\nwait 5000\nquit\n";
        ASSERT_EQ(RunScript(script), 0) << err_.str();
        const std::size_t start = At("IDC_CMD_CAPTURE : VK_RETURN - AF Enable");
        ASSERT_NE(start, std::string::npos) << err_.str();
        const std::size_t capture = At(c.capture, start);
        ASSERT_NE(capture, std::string::npos) << err_.str();
        EXPECT_EQ(At("+OnCaptureButton()", start), At("+OnCaptureButton()", capture)) << "the photo waits for the focus";
        EXPECT_EQ(Photos(), 1u) << err_.str();
    }
}

// No result comes: the focus times out after 10 s as failed, and the photo is taken then.
TEST_F(FocusRunTest, AFocusWithoutResultTimesOutAndCaptures) {
    const std::string script = std::string("focus withheld\n") + kStartCamera + "key camera\nwait 15000\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const std::size_t timeout = At("Auto focus timeout");
    ASSERT_NE(timeout, std::string::npos) << err_.str();
    EXPECT_NE(At("[Dir-IR] : Failed Has Focused and capture", timeout), std::string::npos) << err_.str();
    EXPECT_EQ(Photos(), 1u) << err_.str();
}

}  // namespace
}  // namespace phone
