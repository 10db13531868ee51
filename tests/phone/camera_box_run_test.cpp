// phone-sim with the camera's own message box: a photo that cannot be saved on the full storage
// puts the box up over the preview, the script answers it through its button as a tap would,
// and the camera is back in the preview; a script that names a button the box lacks, or answers
// with no box up, fails at its line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/programs.h"
#include "platform/device/device.h"
#include "platform/files/files_service.h"
#include "platform/process/processes.h"
#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

// The programs of the phone and one that leaves no room on the main storage.
void RegisterWithFiller(ce::Processes& processes) {
    host::RegisterBuiltInPrograms(processes);
    processes.Register(u"\\Windows\\FillStorage.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::StorageFaults faults;
        faults.full = true;
        return ce::Device::Current().files().SetFaults(u"\\", faults) ? 0 : 1;
    });
}

// The screen is RGB565: a colour of the box's table comes back within a step of each channel.
bool Near(ce::COLORREF seen, ce::COLORREF wanted) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((wanted >> shift) & 0xFF)) > 8)
            return false;
    }
    return true;
}

class CameraBoxRunTest : public PhoneSimTest {
protected:
    CameraBoxRunTest() : PhoneSimTest("camera-box-run") {}
    int Run(const std::string& rest) {
        // The camera is the main program; the storage fills once its preview runs, so the
        // estimate still has room and the photo's save fails.
        return RunScript(
            "wait 3000\nlaunch \\Windows\\Camera.exe\nwait-window Zuvek20_Main\nwait 5000\n"
            "launch \\Windows\\FillStorage.exe\nwait 100\nkey camera\nwait 1000\n" + rest,
            {}, &RegisterWithFiller);
    }
};

// The box's bands, the title's band and the button's label in the button's colour, over the
// preview; after the answer the live scene again.
TEST_F(CameraBoxRunTest, AFailedSaveShowsTheCamerasBoxAndItsAnswerGoesBackToThePreview) {
    ASSERT_EQ(Run("screenshot box.png\nanswer done\nwait 2000\nscreenshot preview.png\nquit\n"), 0) << err_.str();
    const std::string log = err_.str();
    const std::size_t answered = log.find(", nID=20002");
    ASSERT_NE(answered, std::string::npos) << "the tap reached the single button\n" << log;
    EXPECT_NE(log.find("  +OnEnterPreview()", answered), std::string::npos) << log;

    const ce::RECT middleBand{200, 150, 300, 650};
    const auto box = Screenshot("box.png");
    ASSERT_EQ(box.width, 480);
    EXPECT_TRUE(Near(box.At(450, 100), 0x313431)) << std::hex << box.At(450, 100);
    EXPECT_EQ(box.CountOther(middleBand, box.At(250, 400)), 0);
    EXPECT_TRUE(Near(box.At(250, 400), 0xEFEFEF)) << std::hex << box.At(250, 400);
    EXPECT_TRUE(Near(box.At(60, 150), 0xE7E7E7)) << std::hex << box.At(60, 150);
    int label = 0;
    for (int y = 340; y < 460; ++y)
        for (int x = 30; x < 80; ++x) label += Near(box.At(x, y), ce::RGB(0x05, 0x4F, 0xAE)) ? 1 : 0;
    EXPECT_GT(label, 50) << "the label Done";

    const auto preview = Screenshot("preview.png");
    EXPECT_GT(preview.CountOther(middleBand, box.At(250, 400)), 10000) << "the box is gone";
    EXPECT_FALSE(Near(preview.At(450, 100), 0x313431));
}

TEST_F(CameraBoxRunTest, AnAnswerTheCamerasBoxCannotTakeFailsAtItsLine) {
    struct Case {
        const char* name;
        std::string rest;
        std::string error;
    };
    const Case cases[] = {
        {"a button the box lacks", "answer yes\n",
         "s.txt:9: answer: the camera's box (buttons Done) has no button 35011"},
        {"no box up", "answer done\nanswer done\n", "s.txt:10: answer: no message box came up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Run(c.rest), 0);
        EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    }
}

}  // namespace
}  // namespace phone
