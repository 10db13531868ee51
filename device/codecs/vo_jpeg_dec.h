// voJPEGDec.dll, the JPEG decoder the camera links: a whole JPEG stream in, its picture out as
// separate planes that the decoder owns. Built on libjpeg-turbo.
#pragma once

#include <cstdint>

using VO_HANDLE = void*;

// Results.
inline constexpr std::uint32_t VO_JPEGDEC_OK = 0;
inline constexpr std::uint32_t VO_JPEGDEC_ERR_MEMORY = 0x80000002;
inline constexpr std::uint32_t VO_JPEGDEC_ERR_ARGUMENT = 0x80000004;  // null pointer or empty input
inline constexpr std::uint32_t VO_JPEGDEC_ERR_DATA = 0x80000005;      // not a JPEG it can decode
inline constexpr std::uint32_t VO_JPEGDEC_ERR_SIZE = 0x80000006;  // empty or above VO_JPEGDEC_MAX_PIXELS
inline constexpr std::uint32_t VO_JPEGDEC_ERR_UNSUPPORTED = 0x80000007;  // CMYK pictures

// The largest picture decoded: a header claims any size up to 65535 x 65535, and a few bytes
// must not make the decoder ask for gigabytes.
inline constexpr std::uint64_t VO_JPEGDEC_MAX_PIXELS = 4096 * 4096;

// Colour types of the decoded planes. Plane 0 is luma, 1 Cb, 2 Cr.
inline constexpr std::uint32_t VO_JPEGDEC_COLOR_YUV444 = 0;  // chroma at full size
inline constexpr std::uint32_t VO_JPEGDEC_COLOR_YUV422 = 1;  // chroma half wide, full height
inline constexpr std::uint32_t VO_JPEGDEC_COLOR_YUV420 = 3;  // chroma half wide, half high
inline constexpr std::uint32_t VO_JPEGDEC_COLOR_GRAY = 5;    // luma only, chroma planes null

struct VoJpegDecInput {
    const std::uint8_t* buffer;
    std::uint32_t length;
};

// Filled by the decoder. Odd sizes round the chroma planes up (a 5x3 4:2:0 picture has 3x2
// chroma). Pictures in other subsamplings (4:4:0, 4:1:1) come out as 4:2:0.
struct VoJpegDecPlanes {
    std::uint8_t* plane[3];
    std::int32_t stride[3];  // bytes per row
    std::uint32_t colorType;
};

struct VoJpegDecInfo {
    std::uint32_t width;
    std::uint32_t height;
};

std::uint32_t voJPEGDecInit(VO_HANDLE* handle);
// Reads the stream's frame header only: its size, before anything is allocated for it. The
// results as voJPEGDecProcess gives them.
std::uint32_t voJPEGDecGetInfo(VO_HANDLE handle, const VoJpegDecInput* input, VoJpegDecInfo* info);
// Decodes one stream. The planes stay valid until the next decode on the handle or its uninit.
// On failure the planes and the information are left zero.
std::uint32_t voJPEGDecProcess(VO_HANDLE handle, const VoJpegDecInput* input, VoJpegDecPlanes* output,
                               VoJpegDecInfo* info);
std::uint32_t voJPEGDecUninit(VO_HANDLE handle);
