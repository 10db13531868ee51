#include "device/camera_driver/mjpeg_frame.h"

#include <algorithm>
#include <stdexcept>

#include <turbojpeg.h>

namespace phone {

namespace {

// Where the picture data starts after the SOI and the encoder's own APP0 segments.
std::size_t AfterLeadingApp0(const unsigned char* jpeg, std::size_t size) {
    std::size_t at = 2;
    while (at + 4 <= size && jpeg[at] == 0xFF && jpeg[at + 1] == 0xE0) {
        at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return std::min(at, size);
}

}  // namespace

MjpegFrameEncoder::MjpegFrameEncoder() : handle_(tjInitCompress()) {
    if (!handle_) throw std::runtime_error("libjpeg-turbo: no compressor");
}

MjpegFrameEncoder::~MjpegFrameEncoder() { tjDestroy(handle_); }

bool MjpegFrameEncoder::Encode(const std::vector<ce::WORD>& rgb565, int width, int height,
                               std::vector<std::uint8_t>& frame) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || rgb565.size() < pixels) return false;
    rgb_.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const ce::WORD p = rgb565[i];
        const unsigned r = p >> 11 & 0x1F, g = p >> 5 & 0x3F, b = p & 0x1F;
        rgb_[i * 3] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        rgb_[i * 3 + 1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
        rgb_[i * 3 + 2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle_, rgb_.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, kQuality,
                    0) != 0) {
        tjFree(jpeg);
        return false;
    }
    const std::size_t start = AfterLeadingApp0(jpeg, size);
    frame.assign(std::begin(kAvi1Header), std::end(kAvi1Header));
    frame.insert(frame.end(), jpeg + start, jpeg + size);
    tjFree(jpeg);
    return true;
}

}  // namespace phone
