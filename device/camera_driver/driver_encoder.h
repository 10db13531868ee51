// The driver's own JPEG encoder, behind Camera_EncodeJPEG: a line-packed 4:2:0 frame (a Y plane,
// then rows of Cr, Cb pairs), turned as the record's rotation bit says, cut to the output size
// around its centre when that is smaller, and encoded as a baseline 4:2:0 JPEG (libjpeg-turbo)
// at the level the quality letter names.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "device/camera_driver/driver_records.h"
#include "platform/types.h"

namespace phone {

inline constexpr ce::DWORD kJpegEncodeFlag = 2;
inline constexpr ce::DWORD kJpegEncodeRotate0 = 0x1000;
inline constexpr ce::DWORD kJpegEncodeRotate270 = 0x2000;  // a quarter counter-clockwise
inline constexpr ce::DWORD kJpegEncodeRotate90 = 0x4000;   // a quarter clockwise
inline constexpr ce::DWORD kJpegEncodeRotate180 = 0x8000;

// Each letter's code is its level: 'A' 65, 'K' 75, 'U' 85, 'Z' 90; nullopt for another letter.
std::optional<int> JpegQualityOfLetter(ce::DWORD letter);

// The encoder keeps its planes, its libjpeg-turbo handle and its output buffer from one photo to
// the next, as the handset's encoder has its memory: a photo does not fault in and clear its
// megabytes anew.
class DriverEncoder {
public:
    DriverEncoder() = default;
    ~DriverEncoder();
    DriverEncoder(const DriverEncoder&) = delete;
    DriverEncoder& operator=(const DriverEncoder&) = delete;

    // The JPEG of the record's frame, in the encoder's memory until the next call; empty when the
    // record is refused (no frame, a size odd or not positive, flags other than 2 with one
    // rotation bit, an output larger than the turned frame, an unknown letter) or the encoder
    // fails.
    std::span<const ce::BYTE> Encode(const JpegEncodeParam& param);

private:
    std::vector<ce::BYTE> planes_;
    void* handle_ = nullptr;
    unsigned char* jpeg_ = nullptr;
    unsigned long capacity_ = 0;
};

}  // namespace phone
