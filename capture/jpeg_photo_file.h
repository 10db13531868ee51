// The two ways the program assembles JPEG encoder output: a photo file (SOI, the EXIF APP1
// segment, the encoder's stream from its second marker on) and a motion-JPEG video frame (SOI
// and an AVI1 APP0 segment in place of the stream's first APP1..APP14 segment).
#pragma once

#include "capture/exif_writer.h"
#include "platform/types.h"

namespace CamGFunc {

// Results of the photo encode.
inline constexpr int kPhotoOk = 0;
inline constexpr int kPhotoBadArguments = 87;  // null or overlapping buffers, unsupported frame type
inline constexpr int kPhotoEncoderRefused = 14;  // the library failed to open, or refused the set-up or source
inline constexpr int kPhotoEncodeFailed = 12;  // encoding failed, nothing came out, or the output is too small

// Frame types the photo encode takes.
inline constexpr ce::DWORD kVideoTypeI420 = 0x20001;
inline constexpr ce::DWORD kVideoTypePacked422 = 0x40002;
inline constexpr ce::DWORD kVideoTypeBgr24 = 0x10010;

// Bytes of a width x height picture of a frame type the photo encode takes; 0 for any other.
ce::DWORD PhotoFrameBytes(ce::DWORD type, ce::DWORD width, ce::DWORD height);

// Encodes a width x height frame of sourceType into a complete photo file in output, which
// holds outputCapacity bytes, with the EXIF segment of the capture (flash, size, orientation
// and the GPS position when given). The stream is fetched by chunks through work (workSize
// bytes), a chunk being no larger than a chunkWidth x chunkHeight picture. Source, work and
// output must not overlap. *totalLength is the file's length, 0 on any failure, after which
// nothing is to be saved.
int EncodeJpegWithExif(const ce::BYTE* source, ce::DWORD width, ce::DWORD height, bool flashFired,
                       ce::DWORD qualityCode, ce::DWORD sourceType, ce::BYTE* work, ce::DWORD chunkWidth,
                       ce::DWORD chunkHeight, ce::DWORD workSize, ce::BYTE* output, ce::DWORD outputCapacity,
                       ce::DWORD* totalLength, const ExifGpsPosition* gps, ce::WORD orientation);

// Makes a motion-JPEG frame of the jpeg of *length bytes in output (outputCapacity bytes, not
// overlapping it): a 20-byte SOI and AVI1 APP0, then the JPEG from the end of its first
// APP1..APP14 segment (or from its second marker when there is none). *length becomes the
// frame's length. 0; 87 for a null or overlapping buffer or a JPEG shorter than its SOI; 12
// when the frame does not fit (*length unchanged).
int InsertAvi1Header(const ce::BYTE* jpeg, ce::DWORD* length, ce::BYTE* output, ce::DWORD outputCapacity);

// From a marker at data[0], walks the segments by their lengths and gives the offset just
// past the first APP1..APP14 segment; 0 when none ends within the first dataLength bytes or
// before the walk reaches limit bytes, or when the walk meets anything but a segment.
ce::DWORD FindAppSegmentEnd(const ce::BYTE* data, ce::DWORD limit, ce::DWORD dataLength);

}  // namespace CamGFunc
