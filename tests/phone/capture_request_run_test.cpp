// phone-sim with another program asking the running camera for a photo: the requester sends its
// request, the camera's key takes the photo, Enter keeps it in review, and the requester's
// recorded answer names the JPEG, which exists and which exiftool finds valid.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/exports/capture_request_api.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/command_run.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPhotoForARequester =
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n"
    "launch \\Windows\\CaptureRequester.exe size=556 kind=0 type=2 resolution=64 out=\\reply.bin\n"
    "wait 3000\nkey camera\nwait 4000\nkey enter\nwait 3000\nquit\n";

class CaptureRequestRunTest : public PhoneSimTest {
protected:
    CaptureRequestRunTest() : PhoneSimTest("capture-request-run") {}
};

TEST_F(CaptureRequestRunTest, ARequesterGetsTheNameOfTheJpegTheCameraTook) {
    RunScript(kPhotoForARequester);
    EXPECT_TRUE(Logged("CaptureRequester: sent 556 bytes of 47003, taken 1")) << err_.str();
    std::ifstream in(device_ / "fs" / "reply.bin", std::ios::binary);
    const std::vector<char> reply{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(reply.size(), kIpcReturnExHeaderBytes) << err_.str();
    const auto* bytes = reinterpret_cast<const ce::BYTE*>(reply.data());
    EXPECT_EQ(ipc_wire::GetDword(bytes, 0), kIpcReturnExHeaderBytes);
    EXPECT_EQ(ipc_wire::GetDword(bytes, 4), 0u) << "captured";
    EXPECT_EQ(ipc_wire::GetDword(bytes, 16), 2u) << "a JPEG";
    std::string name;
    for (std::size_t i = kIpcReturnExHeaderBytes; i + 1 < reply.size() && (bytes[i] | bytes[i + 1]); i += 2) {
        name += static_cast<char>(bytes[i]);
    }
    ASSERT_EQ(name.rfind("\\My Documents\\", 0), 0u) << name;
    const fs::path photo = device_ / "fs" / "My Documents" / name.substr(14);
    ASSERT_TRUE(fs::is_regular_file(photo)) << photo;
    EXPECT_TRUE(Logged("CaptureRequester: answer 48002, " + std::to_string(reply.size()) + " bytes, result 0, file " +
                       name));
    const ce::test::CommandRun validate = ce::test::RunCommandLine("exiftool -validate -warning -a '" + photo.string() + "' 2>&1");
    ASSERT_EQ(validate.status, 0) << "exiftool is missing (scripts/test installs it)\n" << validate.output;
    EXPECT_EQ(validate.output.find("Error"), std::string::npos) << validate.output;
    EXPECT_NE(validate.output.find("Validate"), std::string::npos) << validate.output;
}

// What the script's requester makes of a refused request: the agent's 0, no answer, and its
// exit of 255 seen in the debug output.
TEST_F(CaptureRequestRunTest, ARefusedRecordIsToldInTheRequestersOutput) {
    RunScript(
        "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n"
        "launch \\Windows\\CaptureRequester.exe size=560 wait=2000\nwait 3000\nquit\n");
    EXPECT_TRUE(Logged("CaptureRequester: sent 560 bytes of 47003, taken 0")) << err_.str();
    EXPECT_TRUE(Logged("CaptureRequester: no answer")) << err_.str();
    EXPECT_TRUE(Logged("  WndProcAgent: return FALSE")) << err_.str();
}

}  // namespace
}  // namespace phone
