// A fresh phone with a window to report to, the parameter blocks the camera passes, JPEG
// frames made with libjpeg-turbo, and the independent tools that read what was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/files_service.h"
#include "recording/av_recorder_params.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/device_fixture.h"

namespace ce::test {

inline constexpr UINT kErrorMessage = 1524;
inline constexpr UINT kLimitMessage = 1525;

// A gray JPEG of the size whose shade follows `shade`.
std::vector<std::uint8_t> MakeJpeg(int width, int height, int shade);
// The size of a decoded JPEG, or 0 x 0 when it does not decode.
std::pair<int, int> JpegSize(const std::uint8_t* data, std::size_t length);

// The output of a command line (stdout, stderr merged when asked), and its exit status.
struct ToolRun {
    int status = -1;
    std::string output;
};
ToolRun RunTool(const std::vector<std::string>& args, bool withStderr = false);

// ffprobe's key=value lines of one stream ("v:0", "a:0"): codec, size, rate, frames counted.
std::map<std::string, std::string> Probe(const std::filesystem::path& file, const std::string& stream);

std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path);

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// One chunk of a RIFF file's movi list, as the idx1 index gives it.
struct IndexEntry {
    std::string code;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t length;
};
std::vector<IndexEntry> ReadIndex(const std::vector<std::uint8_t>& avi);

class RecordingTest : public DeviceTest {
protected:
    void SetUp() override;

    // VGA motion JPEG at 15 fps with 8 kHz 16-bit mono sound, as the camera asks.
    AVRecorderParams AviParams() const;
    AVRecorderParams StreamParams() const;

    // The host file behind a device path.
    std::filesystem::path Host(const WCHAR* devicePath) { return device().files().HostPath(devicePath); }
    // Recorder messages waiting in the window's queue, taken out.
    int TakeMessages(UINT id);

    Behaviour behaviour_;
    HWND window_ = nullptr;
};

}  // namespace ce::test
