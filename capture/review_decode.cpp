/*
 * Turns a stored JPEG into a frame scaled for review, working between two buffers: the caller's
 * decode target and a vector first filled with the file. LoadReviewJpegFile reads the file, has
 * DecodeJpegVo put the planes in the target, then scales from one buffer into the other, repacking
 * 4:2:2 on the way. The finished frame points into both buffers, so it carries the vector along.
 * The decoder is opened and closed within one DecodeJpegVo call.
 */
#include "capture/review_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "device/codecs/vo_jpeg_dec.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"

using ce::BYTE;
using ce::DWORD;
using ce::Log;

namespace {

std::size_t Area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

// The bytes the decoded planes take, laid one after the other.
std::size_t PlaneBytes(const VoJpegDecPlanes& p, int height) {
    // Strides count here, not widths, because the copy takes any padding too. With strides 640,
    // 320 and 320, 480 rows and a colour type above 1, the chroma rows are halved and the sum is
    // 307200 + 2 * 76800 = 460800 bytes.
    std::size_t bytes = static_cast<std::size_t>(p.stride[0]) * static_cast<std::size_t>(height);
    if (p.colorType == VO_JPEGDEC_COLOR_GRAY) return bytes;
    const int chromaRows = p.colorType > 1 ? height / 2 : height;
    for (int i = 1; i < 3; ++i) bytes += static_cast<std::size_t>(p.stride[i]) * static_cast<std::size_t>(chromaRows);
    return bytes;
}

CamVideoType TypeOf(std::uint32_t colorType) {
    switch (colorType) {
        case VO_JPEGDEC_COLOR_YUV444: return CAM_YUV444_PLANAR;
        case VO_JPEGDEC_COLOR_YUV422: return CAM_YUV422_PLANAR;
        case VO_JPEGDEC_COLOR_YUV420: return CAM_YUV420_PLANAR;
        default: return 0;
    }
}

}  // namespace

int DecodeJpegVo(const BYTE* jpeg, DWORD length, const CamDecodeTarget420& target, CamVideoType* outType,
                 int* lumaStride) {
    VO_HANDLE handle = nullptr;
    // Nothing returns between a successful init and the voJPEGDecUninit at the end, so the handle
    // is closed on each path.
    if (const std::uint32_t r = voJPEGDecInit(&handle); r != VO_JPEGDEC_OK) {
        Log(u"[Camera] voJPEGDecInit failed, %x", r);
        return 0;
    }
    const VoJpegDecInput input{jpeg, length};
    VoJpegDecPlanes planes{};
    VoJpegDecInfo info{};
    if (lumaStride) *lumaStride = 0;
    // The file may come from another program, its header claiming any size: the picture must be
    // the one the buffers are for before the decoder lays out a byte for it.
    std::uint32_t decoded = voJPEGDecGetInfo(handle, &input, &info);
    const bool sized = decoded == VO_JPEGDEC_OK && static_cast<int>(info.width) == target.width &&
                       static_cast<int>(info.height) == target.height && target.buffer;
    // When only the size is wrong, decoded keeps the VO_JPEGDEC_OK of the header read, which leads
    // to the "does not fit" line below and not to the decoder failure.
    if (sized) {
        decoded = voJPEGDecProcess(handle, &input, &planes, &info);
        if (lumaStride) *lumaStride = planes.stride[0];
    }
    bool done = false;
    if (decoded != VO_JPEGDEC_OK) {
        Log(u"[Camera] voJPEGDecProcess failed, %x", decoded);
    } else {
        const int height = static_cast<int>(info.height);
        // The strides are known only after decoding, so the byte count is checked here, before the
        // first copy.
        if (!sized || PlaneBytes(planes, height) > target.capacity) {
            Log(u"[Camera] DecodeJpegVo: picture %ux%u does not fit %dx%d (%u bytes)", info.width, info.height,
                target.width, target.height, target.capacity);
        } else {
            BYTE* out = target.buffer;
            // The plane pointers come from the decoder, so the copy is made before its handle is
            // closed.
            std::memcpy(out, planes.plane[0], static_cast<std::size_t>(planes.stride[0]) * height);
            out += static_cast<std::size_t>(planes.stride[0]) * height;
            if (planes.colorType != VO_JPEGDEC_COLOR_GRAY) {
                const int rows = planes.colorType > 1 ? height / 2 : height;
                for (int i = 1; i < 3; ++i) {
                    const std::size_t n = static_cast<std::size_t>(planes.stride[i]) * static_cast<std::size_t>(rows);
                    std::memcpy(out, planes.plane[i], n);
                    out += n;
                }
            }
            if (outType) *outType = TypeOf(planes.colorType);
            done = true;
        }
    }
    // A failed close gives 0 even when the target and *outType have already been filled.
    if (const std::uint32_t r = voJPEGDecUninit(handle); r != VO_JPEGDEC_OK) {
        Log(u"[Camera] voJPEGDecUninit failed, %x", r);
        return 0;
    }
    return done ? 1 : 0;
}

// Reads the planes as tightly packed, the luma stride being width and the chroma strides width /
// 2. The two buffers must not overlap, as packed pixels would land on samples still to be read.
void RepackI422ToCrY1CbY0(const BYTE* planar, BYTE* packed, int width, int height) {
    const BYTE* y = planar;
    const BYTE* cb = y + Area(width, height);
    const BYTE* cr = cb + Area(width / 2, height);
    for (int row = 0; row < height; ++row) {
        for (int p = 0; p < width / 2; ++p) {
            // For width 4, row 1 and p 1 the pair starts at byte (4 + 2) * 2 = 12 and takes chroma
            // sample 3 and luma samples 7 and 6.
            BYTE* pair = packed + (Area(row, width) + 2 * static_cast<std::size_t>(p)) * 2;
            const std::size_t c = Area(row, width / 2) + static_cast<std::size_t>(p);
            pair[0] = cr[c];
            pair[1] = y[Area(row, width) + 2 * static_cast<std::size_t>(p) + 1];
            pair[2] = cb[c];
            pair[3] = y[Area(row, width) + 2 * static_cast<std::size_t>(p)];
        }
    }
}

int LoadReviewJpegFile(const ce::WCHAR* path, int width, int height, int reviewWidth, int reviewHeight,
                       const CamDecodeTarget420& target, CVoColorConvBase& colorConv, CamReviewFrame* frame) {
    if (!target.buffer || !frame) return 8;
    ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    if (file == ce::INVALID_HANDLE_VALUE) return 0;
    const DWORD fileSize = ce::GetFileSize(file, nullptr);
    std::vector<BYTE> buffer;
    try {
        // The buffer holds the file first and a picture later, so it gets the larger of the two
        // sizes; a 640 x 480 picture asks for at least 614400 bytes.
        buffer.resize(std::max<std::size_t>(Area(width, height) * 2, fileSize));
    } catch (const std::bad_alloc&) {
        ce::CloseHandle(file);
        return 8;
    }
    DWORD read = 0;
    const bool readAll = ce::ReadFile(file, buffer.data(), fileSize, &read, nullptr) && read == fileSize;
    ce::CloseHandle(file);
    if (!readAll) return 12;

    CamVideoType type = 0;
    int stride = 0;
    // After a successful decode the JPEG bytes are no longer needed, which frees the buffer for
    // the picture.
    if (!DecodeJpegVo(buffer.data(), fileSize, target, &type, &stride)) return 12;

    const std::size_t reviewBytes = Area(reviewWidth, reviewHeight) * 2;
    // Filled on the side and moved into *frame at the very end, so a failure on the way leaves
    // *frame as it was.
    CamReviewFrame out;
    if (type == CAM_YUV422_PLANAR) {
        if (reviewBytes > target.capacity) return 12;
        // The planes go from the target into the buffer as packed pixels, and the scaler then
        // writes the review frame back over the target, whose capacity was checked for it.
        RepackI422ToCrY1CbY0(target.buffer, buffer.data(), width, height);
        if (!colorConv.fnScaleFrame(buffer.data(), target.buffer, width, height, reviewWidth, reviewHeight,
                                    CAM_YUV422_CrY1CbY0))
            return 12;
        out.firstBuffer = target.buffer;
        out.secondBuffer = buffer.data();
        out.format = CAM_YUV422_CrY1CbY0;
    } else if (type == CAM_YUV420_PLANAR) {
        if (Area(reviewWidth, reviewHeight) * 3 / 2 > buffer.size()) return 12;
        // 4:2:0 needs no repacking, so it is scaled once, from the target into the buffer, and the
        // pointers change places: in both branches firstBuffer is the scaled frame and
        // secondBuffer the full-size one.
        if (!colorConv.fnScaleFrame(target.buffer, buffer.data(), width, height, reviewWidth, reviewHeight,
                                    CAM_YUV420_PLANAR))
            return 12;
        out.firstBuffer = buffer.data();
        out.secondBuffer = target.buffer;
        out.format = CAM_YUV420_PLANAR;
    } else {
        Log(u"[Camera] LoadReviewJpeg: decoded type %x cannot be reviewed", type);
        return 12;
    }
    out.width = reviewWidth;
    out.height = reviewHeight;
    out.fileBuffer = std::move(buffer);  // the vector's storage moves with it
    *frame = std::move(out);
    return 0;
}
