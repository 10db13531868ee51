// voJPEGEnc.dll, the JPEG encoder the camera links: one picture in, a baseline JPEG stream out
// (SOI first, EOI last, no EXIF data), delivered across several calls when the caller's output
// buffer is smaller than the stream. Built on libjpeg-turbo.
#pragma once

#include <cstdint>

using VO_HANDLE = void*;

// Results.
inline constexpr std::uint32_t VO_JPEGENC_OK = 0;
inline constexpr std::uint32_t VO_JPEGENC_ERR_FAILED = 0x80000001;       // libjpeg-turbo refused
inline constexpr std::uint32_t VO_JPEGENC_ERR_MEMORY = 0x80000002;
inline constexpr std::uint32_t VO_JPEGENC_ERR_STATE = 0x80000003;        // width or height not set
inline constexpr std::uint32_t VO_JPEGENC_ERR_ARGUMENT = 0x80000004;     // null pointer or no room
inline constexpr std::uint32_t VO_JPEGENC_ERR_INPUT = 0x80000006;        // unknown colour type, missing plane
inline constexpr std::uint32_t VO_JPEGENC_ERR_UNSUPPORTED = 0x80000007;  // thumbnail or EXIF asked for
inline constexpr std::uint32_t VO_JPEGENC_ERR_PARAM_ID = 0x80000008;     // unknown parameter or bad value
// Not a failure: the output buffer is full and the stream goes on in the next call.
inline constexpr std::uint32_t VO_JPEGENC_MORE_OUTPUT = 0x82400009;

// Parameter ids.
inline constexpr std::int32_t VOID_COM_VIDEO_WIDTH = 0x40000005;
inline constexpr std::int32_t VOID_COM_VIDEO_HEIGHT = 0x40000006;
inline constexpr std::int32_t VOID_JPEG_QUALITY = 0x40400001;  // 1..100
inline constexpr std::int32_t VOID_PRE_JPEGSIZE = 0x40400002;  // read only: the largest stream
inline constexpr std::int32_t VOID_EXIFINFO_SUPPT = 0x40400003;  // only 0: no EXIF data
inline constexpr std::int32_t VOID_THUMPIC_SUPPT = 0x40400004;   // only 0: no embedded thumbnail
inline constexpr std::int32_t VOID_THUMPIC_WIDTH = 0x40400007;
inline constexpr std::int32_t VOID_THUMPIC_HEIGHT = 0x40400008;

// Colour types of the input.
inline constexpr std::uint32_t VO_JPEGENC_COLOR_YUV444 = 0;      // three planes, chroma full size
inline constexpr std::uint32_t VO_JPEGENC_COLOR_YUV422 = 1;      // three planes, chroma half wide
inline constexpr std::uint32_t VO_JPEGENC_COLOR_YUV420 = 3;      // three planes, chroma half wide and high
inline constexpr std::uint32_t VO_JPEGENC_COLOR_YUYV = 6;        // one plane: Y0 Cb Y1 Cr per pixel pair
inline constexpr std::uint32_t VO_JPEGENC_COLOR_RGB565 = 30;     // one plane, little-endian words
inline constexpr std::uint32_t VO_JPEGENC_COLOR_BGR24 = 32;      // one plane: blue, green, red
inline constexpr std::uint32_t VO_JPEGENC_COLOR_YUV444_FULL = 34;  // three full planes, as type 0

// The picture: plane 0 luma (or the packed pixels), 1 Cb, 2 Cr; unused planes null.
struct VoJpegEncInput {
    const std::uint8_t* plane[3];
    std::int32_t stride[3];  // bytes per row
    std::uint32_t colorType;
};

struct VoJpegEncOutput {
    std::uint8_t* buffer;
    std::uint32_t length;  // in: the room; out: the bytes written
};

std::uint32_t voJPEGEncInit(VO_HANDLE* handle);
// Setting any parameter abandons a stream that is still being delivered.
std::uint32_t voJPEGEncSetParameter(VO_HANDLE handle, std::int32_t id, std::uint32_t value);
std::uint32_t voJPEGEncGetParameter(VO_HANDLE handle, std::int32_t id, std::uint32_t* value);
// The first call encodes the picture and delivers the stream's start; while it answers
// VO_JPEGENC_MORE_OUTPUT the next calls deliver the rest (their input is not read), and the
// call that delivers the end answers VO_JPEGENC_OK. output->length becomes the bytes written.
std::uint32_t voJPEGEncProcess(VO_HANDLE handle, const VoJpegEncInput* input, VoJpegEncOutput* output);
std::uint32_t voJPEGEncUninit(VO_HANDLE handle);
