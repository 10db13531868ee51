// phone-sim reviewing a photo: the review screen's delete button asks, the yes deletes the
// photo and the folder no longer holds it; the send button offers the factory's agents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/phone/saved_photos.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// The camera from its key and a photo under review. The review after a capture shows the
// picture alone; a turn of the screen and back draws it again with its buttons.
constexpr const char* kPhoto =
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\nkey camera\nwait 1500\n"
    "orientation 90\nwait 300\norientation 0\nwait 300\n";
// The review screen's buttons: send, delete.
constexpr const char* kTapSend = "tap 57 727\n";
constexpr const char* kTapDelete = "tap 297 727\n";

class ReviewRunTest : public PhoneSimTest {
protected:
    ReviewRunTest() : PhoneSimTest("review-run") {}
    int Run(const std::string& rest) {
        fs::remove_all(device_);
        return RunScript(std::string(kPhoto) + rest);
    }
    std::vector<fs::path> Photos() const { return SavedPhotos(device_); }
};

TEST_F(ReviewRunTest, DeletingTheReviewedPhotoRemovesItsFile) {
    ASSERT_EQ(Run(std::string("screenshot review.png\n") + kTapDelete +
                  "wait 500\nscreenshot delete.png\nanswer 35011\nwait 1000\nquit\n"),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("AS_DELETE_FILE")) << err_.str();
    EXPECT_TRUE(Photos().empty()) << "the photo is gone";
    const ce::test::PngPicture review = Screenshot("review.png");
    const ce::test::PngPicture question = Screenshot("delete.png");
    EXPECT_NE(review.rgb, question.rgb) << "the question is on the screen";
}

// The deleted photo's number is given back: the next photo takes its name.
TEST_F(ReviewRunTest, TheNextPhotoTakesTheDeletedOnesName) {
    ASSERT_EQ(Run(std::string(kTapDelete) + "wait 500\nanswer 35011\nwait 2000\nkey camera\nwait 3000\nquit\n"), 0)
        << err_.str();
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    EXPECT_EQ(photos[0].filename(), "IMAGE_001.jpg");
}

TEST_F(ReviewRunTest, KeepingThePhotoLeavesItsFile) {
    ASSERT_EQ(Run(std::string(kTapDelete) + "wait 500\nanswer 35010\nwait 1000\nquit\n"), 0) << err_.str();
    EXPECT_EQ(Photos().size(), 1u);
}

// The factory's photo agents are mail and MMS: the menu opens on mail, whose program starts with
// the photo attached.
TEST_F(ReviewRunTest, SendOffersTheFactorysAgentsAndMailGetsThePhoto) {
    ASSERT_EQ(Run(std::string(kTapSend) + "wait 500\nscreenshot send.png\nkey enter\nwait 500\nquit\n"), 0)
        << err_.str();
    EXPECT_TRUE(Logged("AS_SEND_FILE")) << err_.str();
    EXPECT_TRUE(Logged("\\Windows\\tmail.exe started: -attach \"\\My Documents\\IMAGE_001.jpg\"")) << err_.str();
    EXPECT_EQ(Photos().size(), 1u);
}

}  // namespace
}  // namespace phone
