/*
 * Assembles JPEG files in caller-supplied memory, by two separate paths. The photo path writes an
 * SOI, lets BuildExifApp1 append its segment, then pulls the encoder's stream chunk by chunk
 * through a work buffer and joins it on so that the stream's own SOI disappears. The motion-JPEG
 * path takes a finished JPEG, uses FindAppSegmentEnd to find what to drop and puts a fixed 20-byte
 * header in its place. Both refuse overlapping buffers before writing to the output.
 */
#include "capture/jpeg_photo_file.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "capture/visualon_jpeg_encoder.h"

namespace CamGFunc {

using ce::BYTE;
using ce::DWORD;

namespace {

// Treats the ranges as half-open, so buffers that merely touch do not overlap. std::less orders
// pointers into unrelated buffers, which a plain < does not guarantee.
bool Overlap(const BYTE* a, std::uint64_t aSize, const BYTE* b, std::uint64_t bSize) {
    std::less<const BYTE*> before;
    return before(a, b + bSize) && before(b, a + aSize);
}

DWORD EncoderType(DWORD videoType) {
    switch (videoType) {
    case kVideoTypeBgr24: return kJpegSrcBgr24;
    case kVideoTypeI420: return kJpegSrcI420;
    case kVideoTypePacked422: return kJpegSrcPacked422;
    default: return 0;
    }
}

}  // namespace

DWORD PhotoFrameBytes(DWORD type, DWORD width, DWORD height) {
    std::uint64_t bytes = 0;
    switch (type) {
    case kVideoTypeBgr24: bytes = std::uint64_t{width} * height * 3; break;
    // Halving the height first drops an odd last row: 640 x 480 gives 240 * 640 * 3 = 460800, and
    // 640 x 481 gives the same.
    case kVideoTypeI420: bytes = std::uint64_t{height / 2} * width * 3; break;
    case kVideoTypePacked422: bytes = std::uint64_t{width} * height * 2; break;
    default: return 0;
    }
    // A size beyond 32 bits becomes 0, which callers treat like an unsupported type.
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
}

int EncodeJpegWithExif(const BYTE* source, DWORD width, DWORD height, bool flashFired, DWORD qualityCode,
                       DWORD sourceType, BYTE* work, DWORD chunkWidth, DWORD chunkHeight, DWORD workSize, BYTE* output,
                       DWORD outputCapacity, DWORD* totalLength, const ExifGpsPosition* gps, ce::WORD orientation) {
    // Cleared before any check, so each later failure leaves a length of 0.
    if (totalLength) *totalLength = 0;
    if (!source || !output || !work || !totalLength) return kPhotoBadArguments;
    const DWORD encoderType = EncoderType(sourceType);
    const DWORD sourceBytes = PhotoFrameBytes(sourceType, width, height);
    if (encoderType == 0 || sourceBytes == 0) return kPhotoBadArguments;
    const DWORD chunk = std::min(workSize, PhotoFrameBytes(sourceType, chunkWidth, chunkHeight));
    if (chunk == 0) return kPhotoBadArguments;
    if (Overlap(source, sourceBytes, output, outputCapacity) || Overlap(source, sourceBytes, work, workSize) ||
        Overlap(work, workSize, output, outputCapacity))
        return kPhotoBadArguments;

    CVisualOnJpegEncoder encoder;
    if (encoder.fnEncodeBegin() != kJpegEncOk) return kPhotoEncoderRefused;
    // This also keeps outputCapacity - 2 below from wrapping around.
    if (outputCapacity < 4) return kPhotoEncodeFailed;

    output[0] = 0xFF;
    output[1] = 0xD8;
    // Goes in as the room for the segment and comes back as its length, 0 when nothing was
    // written.
    DWORD app1 = std::min(sourceBytes, outputCapacity - 2);
    BuildExifApp1(output + 2, &app1, width, height, flashFired, gps, orientation);
    if (app1 < 4) return kPhotoEncodeFailed;

    DSVISUALONPARAMETER param{};
    param.dwSize = sizeof(param);
    param.dwWidth = width;
    param.dwHeight = height;
    param.dwSrcBufType = encoderType;
    param.dwQuality = qualityCode;
    param.dwReserved = 1;
    DWORD required = 0;
    if (encoder.SetupEncodeParameters(&param, &required) != kJpegEncOk) return kPhotoEncoderRefused;
    if (encoder.fnSetSourceBuf(source, sourceBytes) != kJpegEncOk) return kPhotoEncoderRefused;

    // The stream's own SOI lands on the segment's last two bytes, which are put back after.
    const DWORD streamStart = app1;
    // The segment fills output[2] to output[app1 + 1]. With app1 = 500 its last bytes are at 500
    // and 501; the stream's SOI covers those two, and its second marker lands at 502, directly
    // after the segment.
    const BYTE saved[2] = {output[streamStart], output[streamStart + 1]};
    std::uint64_t end = streamStart;
    for (;;) {
        // Carries the room in and the byte count out, so it has to be reset for each chunk.
        DWORD produced = chunk;
        const int result = encoder.EncodeFrameByChunk(work, &produced);
        if (result != kJpegEncOk && result != kJpegEncMoreOutput) return kPhotoEncodeFailed;
        // The sum is 64-bit, so it cannot wrap past the capacity check that guards the copy.
        if (end + produced > outputCapacity) return kPhotoEncodeFailed;
        std::memcpy(output + end, work, produced);
        end += produced;
        if (result == kJpegEncOk) break;
        if (produced == 0) return kPhotoEncodeFailed;  // "more" that never comes
    }
    // Nothing usable came out unless the stream has its SOI and more.
    if (end < streamStart + 4u || output[streamStart] != 0xFF || output[streamStart + 1] != 0xD8)
        return kPhotoEncodeFailed;
    // Only now, with the stream's SOI verified, may the segment's tail go back over it.
    output[streamStart] = saved[0];
    output[streamStart + 1] = saved[1];
    *totalLength = static_cast<DWORD>(end);
    return kPhotoOk;
}

int InsertAvi1Header(const BYTE* jpeg, DWORD* length, BYTE* output, DWORD outputCapacity) {
    if (!jpeg || !output || !length || *length < 2) return kPhotoBadArguments;
    if (Overlap(jpeg, *length, output, outputCapacity)) return kPhotoBadArguments;
    const DWORD segmentEnd = FindAppSegmentEnd(jpeg + 2, 700, *length - 2);
    // Offsets from the search start after the SOI, hence the 2. A result of 0 drops just the SOI.
    // For a 10000-byte JPEG with a result of 100, copying starts at 102 and the frame is 10000 -
    // 102 + 20 = 9918 bytes.
    const DWORD from = segmentEnd + 2;
    const std::uint64_t newLength = std::uint64_t{*length} - from + 20;
    if (newLength > outputCapacity) return kPhotoEncodeFailed;
    // The length 0x0010 counts itself and 14 bytes of payload; with the SOI and the APP0 marker
    // that makes 20. Bytes not listed are zero.
    static constexpr BYTE kHeader[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1'};
    std::memcpy(output, kHeader, sizeof(kHeader));
    std::memcpy(output + 20, jpeg + from, *length - from);
    *length = static_cast<DWORD>(newLength);
    return kPhotoOk;
}

DWORD FindAppSegmentEnd(const BYTE* data, DWORD limit, DWORD dataLength) {
    if (!data) return 0;
    std::uint64_t passed = 0;
    // The limit applies to where a segment starts, so one that starts before it may end beyond it.
    while (passed < limit && passed + 4 <= dataLength) {
        const BYTE* marker = data + passed;
        if (marker[0] != 0xFF) return 0;
        // The big-endian length field counts itself but not the marker: 00 10 means 18 bytes in
        // all. A total under 4 would be a length too small to cover its own field.
        const DWORD segment = (DWORD{marker[2]} << 8 | marker[3]) + 2;
        // SOI, EOI, restart markers and stuffing carry no length: not a segment.
        if (marker[1] == 0xD8 || marker[1] == 0xD9 || (marker[1] >= 0xD0 && marker[1] <= 0xD7) || marker[1] == 0x01 ||
            marker[1] == 0x00 || marker[1] == 0xFF || segment < 4)
            return 0;
        if (passed + segment > dataLength) return 0;
        passed += segment;
        // Other segments, APP0 among them, are stepped over and the walk goes on.
        if (marker[1] >= 0xE1 && marker[1] <= 0xEE) return static_cast<DWORD>(passed);
    }
    return 0;
}

}  // namespace CamGFunc
