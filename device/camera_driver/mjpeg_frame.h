// The driver's AVI recording frames: a scene picture as a motion-JPEG frame (libjpeg-turbo),
// the SOI followed by an AVI1 APP0 segment in place of the encoder's JFIF one, as an AVI
// recording's video chunk holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace phone {

class MjpegFrameEncoder {
public:
    static constexpr int kQuality = 75;
    // The frame's first 20 bytes: SOI, then APP0 "AVI1" of length 16 with its fields zero.
    static constexpr std::uint8_t kAvi1Header[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1'};

    // Throws std::runtime_error when libjpeg-turbo cannot be set up.
    MjpegFrameEncoder();
    ~MjpegFrameEncoder();
    MjpegFrameEncoder(const MjpegFrameEncoder&) = delete;
    MjpegFrameEncoder& operator=(const MjpegFrameEncoder&) = delete;

    // width x height RGB565 pixels, rows top-down, into `frame` (replaced); false when the
    // encoder fails.
    bool Encode(const std::vector<ce::WORD>& rgb565, int width, int height, std::vector<std::uint8_t>& frame);

private:
    void* handle_ = nullptr;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace phone
