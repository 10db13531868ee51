// phone-sim with uploading switched on from the script: a photo taken with the camera key is
// queued with the upload agent, and the preview's upload indicator comes up; it takes its
// uploading frame while the agent uploads and goes once the queue is empty.
#include <gtest/gtest.h>

#include <string>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"

namespace phone {
namespace {

constexpr const char* kQueuedPhoto =
    "registry-set \"HKLM\\Software\\Orlix\\Camera\\Image\" EnableUpload 1\n"
    "registry-set \"HKLM\\Software\\Orlix\\Camera\\Image\" ShowUploadIndicator 1\n"
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n"
    "key camera\nwait 8000\nscreenshot before.png\n"
    "upload add \"\\My Documents\\IMAGE_001.jpg\"\nwait 500\nscreenshot queued.png\n"
    "upload step\nwait 500\nscreenshot uploading.png\n"
    "upload step\nwait 500\nscreenshot done.png\nquit\n";

class UploadRunTest : public PhoneSimTest {
protected:
    UploadRunTest() : PhoneSimTest("upload-run") {}
};

TEST_F(UploadRunTest, AQueuedPhotoShowsTheUploadIndicatorUntilItIsUploaded) {
    ASSERT_EQ(RunScript(kQueuedPhoto), 0) << err_.str();
    EXPECT_TRUE(Logged("[Dir-IR][Upload] Create Uploader success!")) << err_.str();
    EXPECT_TRUE(Logged("[Dir-IR][Upload] Receive Uploader PENDING callback"));
    EXPECT_TRUE(Logged("[Dir-IR][Upload] refresh icon status IsFileInQueue = 1, IsUploading = 0"));
    EXPECT_TRUE(Logged("[Dir-IR][Upload] refresh icon status IsFileInQueue = 1, IsUploading = 1"));
    // The indicator's place on the screen: over the scene's yellow bar.
    const ce::RECT place{355, 82, 415, 126};
    const ce::COLORREF yellow = Screenshot("before.png").At(place.left, place.top);
    const int area = (place.right - place.left) * (place.bottom - place.top);
    EXPECT_LT(Screenshot("before.png").CountOther(place, yellow), area / 20) << "nothing queued yet";
    const ce::test::PngPicture queued = Screenshot("queued.png");
    const ce::test::PngPicture uploading = Screenshot("uploading.png");
    EXPECT_GT(queued.CountOther(place, yellow), area / 10) << "the indicator shows";
    EXPECT_GT(uploading.CountOther(place, yellow), area / 10) << "the indicator shows while uploading";
    int changed = 0;
    for (int y = place.top; y < place.bottom; ++y)
        for (int x = place.left; x < place.right; ++x) changed += queued.At(x, y) != uploading.At(x, y);
    EXPECT_GT(changed, 0) << "another frame while uploading";
    EXPECT_LT(Screenshot("done.png").CountOther(place, yellow), area / 20) << "gone once uploaded";
}

}  // namespace
}  // namespace phone
