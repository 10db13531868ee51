// libFuzzer target: a JPEG for review, as another program hands one to the camera or a stored
// file is loaded: decoded into a capture buffer through the linked decoder, and loaded from the
// phone's files and scaled to a review size. The first two bytes steer the buffer's size and
// the review size; the rest is the JPEG. A refusal is a normal outcome; a crash, a sanitizer
// report (an access past the buffer given among them) or a hang is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/orlix_vo_color_conv.h"
#include "capture/review_decode.h"
#include "device/codecs/vo_jpeg_dec.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "tests/fuzz/fuzz_finding.h"
#include "tests/support/temp_folder.h"

namespace {

using ce::BYTE;
using ce::DWORD;

// Pictures beyond this are legal but only slow the fuzzing down.
constexpr std::uint64_t kMostFuzzPixels = std::uint64_t{1} << 18;

ce::Device& Phone() {
    static const ce::test::TempFolder folder("fuzz-review");
    static ce::Device* device = new ce::Device(ce::Device::Config{ce::ClockKind::Virtual, folder.path()});
    return *device;
}

void Store(const ce::WCHAR* path, const std::uint8_t* bytes, DWORD length) {
    ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file == ce::INVALID_HANDLE_VALUE || !ce::WriteFile(file, bytes, length, &written, nullptr) ||
        written != length) {
        fuzz::Finding("the picture could not be stored");
    }
    ce::CloseHandle(file);
}

// The capture buffer: exactly `capacity` bytes, so that the sanitizer sees any access past it.
struct Target {
    explicit Target(std::size_t capacity) : bytes(capacity) {}
    CamDecodeTarget420 For(int width, int height) {
        return {bytes.data(), static_cast<DWORD>(bytes.size()), width, height};
    }
    std::vector<BYTE> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Phone();
    if (size < 3) return 0;
    const std::uint8_t sizing = data[0], review = data[1];
    const std::uint8_t* jpeg = data + 2;
    const auto length = static_cast<DWORD>(size - 2);

    VO_HANDLE handle = nullptr;
    voJPEGDecInit(&handle);
    const VoJpegDecInput input{jpeg, length};
    VoJpegDecInfo info{};
    const bool headed = voJPEGDecGetInfo(handle, &input, &info) == VO_JPEGDEC_OK;
    voJPEGDecUninit(handle);
    if (!headed || std::uint64_t{info.width} * info.height > kMostFuzzPixels) return 0;

    // A caller's buffer for the picture it expects: the size the header gives, or one off.
    const int width = static_cast<int>(info.width) + (sizing & 0x10 ? 1 : 0);
    const int height = static_cast<int>(info.height) - (sizing & 0x20 ? 1 : 0);
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(std::max(height, 0));
    // Ample, a packed 4:2:2 frame's, a 4:2:0 frame's (rounded down, and with its chroma rounded
    // up as the planes are), a 4:2:2 frame's planes, the luma alone.
    const std::size_t halfWidth = static_cast<std::size_t>(width + 1) / 2;
    const std::size_t halfHeight = static_cast<std::size_t>(std::max(height, 0) + 1) / 2;
    const std::size_t capacities[] = {area * 3, area * 2, area * 3 / 2, area + 2 * halfWidth * halfHeight,
                                      area + 2 * halfWidth * static_cast<std::size_t>(std::max(height, 0)), area};
    Target target(capacities[sizing % std::size(capacities)]);

    CamVideoType type = 0;
    int stride = 0;
    DecodeJpegVo(jpeg, length, target.For(width, height), &type, &stride);

    const int reviewWidth = 1 + review % std::max(width, 1), reviewHeight = 1 + (review >> 4) % std::max(height, 1);
    Store(u"\\review.jpg", jpeg, length);
    COrlixVoColorConv conv;
    CamReviewFrame frame;
    const int loaded = LoadReviewJpegFile(u"\\review.jpg", width, height, reviewWidth, reviewHeight,
                                          target.For(width, height), conv, &frame);
    if (loaded == 0 && (frame.width != reviewWidth || frame.height != reviewHeight || !frame.firstBuffer)) {
        fuzz::Finding("a review frame of another size than asked for");
    }
    return 0;
}
