// voColorConversion.dll: colour conversion, scaling, cropping and turning of whole frames, as
// the camera links it. Built on libyuv; YCbCr <-> RGB by BT.601 full range, as a JPEG holds it.
//
// Every entry returns VO_ERR_NONE (0) when done, or an error code and writes nothing. Frames
// are contiguous (the convert call alone takes a source stride). Frame types are the library's
// numbers below; rotations are VO_RT_*.
#pragma once

#include <cstdint>

using VO_U32 = std::uint32_t;

inline constexpr VO_U32 VO_ERR_NONE = 0;
inline constexpr VO_U32 VO_ERR_INVALID_ARG = 0x80000004;     // null pointer, size 0, crop outside the source
inline constexpr VO_U32 VO_ERR_NOT_SUPPORTED = 0x80000005;   // a type or rotation this library does not handle

// Frame types.
inline constexpr int VO_COLOR_YUV_PLANAR444 = 0;    // Y, Cb, Cr planes at full size
inline constexpr int VO_COLOR_YUV_PLANAR422 = 1;    // Y, Cb, Cr; chroma w/2 x h
inline constexpr int VO_COLOR_YUV_PLANAR420 = 3;    // Y, Cb, Cr; chroma w/2 x h/2
inline constexpr int VO_COLOR_YUYV422_PACKED = 6;   // Y0 Cb Y1 Cr
inline constexpr int VO_COLOR_YVYU422_PACKED = 7;   // Y0 Cr Y1 Cb
inline constexpr int VO_COLOR_UYVY422_PACKED = 8;   // Cb Y0 Cr Y1
inline constexpr int VO_COLOR_VYUY422_PACKED = 9;   // Cr Y0 Cb Y1
inline constexpr int VO_COLOR_YUV420_PACK_VU = 11;  // Y plane, then Cr Cb pairs per 2x2 block
inline constexpr int VO_COLOR_UYVY422_PACKED_2 = 16;  // Cb Y1 Cr Y0
inline constexpr int VO_COLOR_VYUY422_PACKED_2 = 17;  // Cr Y1 Cb Y0
inline constexpr int VO_COLOR_RGB565_PACKED = 30;   // little-endian words, red high
inline constexpr int VO_COLOR_RGB888_PACKED = 32;   // bytes blue, green, red
// Numbers the library knows but converts nothing of: 10, 14, 15, 31 (VO_ERR_NOT_SUPPORTED).

// Rotations: not turned, 90 degrees counter-clockwise, clockwise, 180 degrees.
inline constexpr int VO_RT_DISABLE = 2;
inline constexpr int VO_RT_90L = 3;
inline constexpr int VO_RT_90R = 4;
inline constexpr int VO_RT_180 = 5;

extern "C" {

// Scales a frame to the destination size in the same type. `flags` must be 0.
VO_U32 voScaleFrame(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight, int destWidth,
                    int destHeight, int type, int flags);

// Converts a width x height frame between types; `stride` is the source's row length in pixels
// (0: the width). `flags` must be 0.
VO_U32 voColorConvert(const std::uint8_t* source, std::uint8_t* dest, int sourceType, int destType, int width,
                      int height, int stride, int flags);

// The crop (x, y, w, h) of a source, scaled to outWidth x outHeight after it is turned, into
// RGB565. The planar form takes two tuning values the library accepts and does not need.
VO_U32 voYUV420PlanartoRGB16Rotate(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                                   int cropX, int cropY, int cropWidth, int cropHeight, int outHeight, int outWidth,
                                   int tuning1, int tuning2, int rotation);
VO_U32 voYUV420PacktoRGB16Rotate(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                                 int cropX, int cropY, int cropWidth, int cropHeight, int outHeight, int outWidth,
                                 int tuning1, int tuning2, int rotation);
// `type` is a packed 4:2:2 type.
VO_U32 voYUV422PacktoRGB16Rotate(int type, const std::uint8_t* source, std::uint8_t* dest, int sourceWidth,
                                 int sourceHeight, int cropX, int cropY, int cropWidth, int cropHeight, int outHeight,
                                 int outWidth, int tuning1, int tuning2, int rotation);

// Turns the regionWidth x regionHeight block at the top-left of a width x height frame (the
// whole frame when they are equal); the result is the block turned, at its own size.
VO_U32 voRotateFrame(const std::uint8_t* source, std::uint8_t* dest, int width, int height, int regionWidth,
                     int regionHeight, int type, int rotation);

// The crop (x, y, w, h) turned; the result is outWidth x outHeight, the turned crop size.
VO_U32 voRotateCroppedFrame(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                            int cropX, int cropY, int cropWidth, int cropHeight, int outWidth, int outHeight, int type,
                            int rotation);

// The crop (x, y, w, h) scaled to destWidth x destHeight in the same type. `flags` must be 0.
VO_U32 voScaleCroppedFrame(const std::uint8_t* source, std::uint8_t* dest, int sourceWidth, int sourceHeight,
                           int cropX, int cropY, int cropWidth, int cropHeight, int destWidth, int destHeight,
                           int type, int flags);

}  // extern "C"
