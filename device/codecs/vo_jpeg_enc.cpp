/*
 * Compresses pictures to JPEG through TurboJPEG and delivers the stream in pieces that fit the
 * caller's buffer. Width and height must be set on the handle before the first picture; quality
 * has a default. A process call encodes the whole picture into a stream buffer kept in the handle,
 * then copies out as much as fits, and further calls continue the copy until the stream is
 * finished. Planar input is compressed as it is, while YUYV and RGB565 are unpacked into a scratch
 * buffer first.
 */
#include "device/codecs/vo_jpeg_enc.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

namespace {

// The state behind a VO_HANDLE: the settings, the last stream and how far it has been handed out.
struct Encoder {
    tjhandle tj = nullptr;
    // Zero means not set yet; encoding and the size estimate refuse to run until both sides are
    // set.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int quality = 75;
    unsigned char* stream = nullptr;  // tjAlloc'd, reused from picture to picture
    // The room known to exist in the stream buffer, which is kept apart from streamSize, the
    // length of the current JPEG.
    unsigned long streamCapacity = 0;
    unsigned long streamSize = 0;
    // While delivering is true, delivered counts the bytes of the stream already copied to the
    // caller.
    unsigned long delivered = 0;
    bool delivering = false;
    std::vector<std::uint8_t> scratch;  // unpacked planes or pixels of the packed inputs
};

// Compresses three planes; tjCompressFromYUVPlanes reuses or grows the stream buffer.
bool FromPlanes(Encoder& e, const std::uint8_t* const planes[3], const int strides[3], int subsamp) {
    const unsigned char* p[3] = {planes[0], planes[1], planes[2]};
    // TurboJPEG reads this value as the room in the buffer and overwrites it with the length of
    // the stream. Taking the maximum afterwards keeps a small picture from shrinking the known
    // room: after streams of 200000 and then 50000 bytes it is still at least 200000.
    e.streamSize = e.streamCapacity;
    bool ok = tjCompressFromYUVPlanes(e.tj, p, static_cast<int>(e.width), strides, static_cast<int>(e.height), subsamp,
                                      &e.stream, &e.streamSize, e.quality, 0) == 0;
    e.streamCapacity = std::max(e.streamCapacity, e.streamSize);
    return ok;
}

// Takes interleaved pixels and leaves the conversion to YCbCr to TurboJPEG, with chroma stored as
// 4:2:0. The stream buffer is handled as in FromPlanes.
bool FromPixels(Encoder& e, const std::uint8_t* pixels, int stride, int format) {
    e.streamSize = e.streamCapacity;
    bool ok = tjCompress2(e.tj, pixels, static_cast<int>(e.width), stride, static_cast<int>(e.height), format,
                          &e.stream, &e.streamSize, TJSAMP_420, e.quality, 0) == 0;
    e.streamCapacity = std::max(e.streamCapacity, e.streamSize);
    return ok;
}

std::uint32_t Encode(Encoder& e, const VoJpegEncInput& in) {
    const int w = static_cast<int>(e.width);
    const int h = static_cast<int>(e.height);
    const bool threePlanes = in.colorType == VO_JPEGENC_COLOR_YUV444 || in.colorType == VO_JPEGENC_COLOR_YUV422 ||
                             in.colorType == VO_JPEGENC_COLOR_YUV420 || in.colorType == VO_JPEGENC_COLOR_YUV444_FULL;
    // Packed inputs use plane 0 alone, so the chroma pointers are required only for the planar
    // types. An unknown colour type gets past this line and is refused with the same code in the
    // switch.
    if (!in.plane[0] || (threePlanes && (!in.plane[1] || !in.plane[2]))) return VO_JPEGENC_ERR_INPUT;
    const int strides[3] = {in.stride[0], in.stride[1], in.stride[2]};
    bool ok = false;
    try {
        switch (in.colorType) {
        case VO_JPEGENC_COLOR_YUV444:
        case VO_JPEGENC_COLOR_YUV444_FULL:
            ok = FromPlanes(e, in.plane, strides, TJSAMP_444);
            break;
        case VO_JPEGENC_COLOR_YUV422:
            ok = FromPlanes(e, in.plane, strides, TJSAMP_422);
            break;
        case VO_JPEGENC_COLOR_YUV420:
            ok = FromPlanes(e, in.plane, strides, TJSAMP_420);
            break;
        case VO_JPEGENC_COLOR_YUYV: {
            const int cw = (w + 1) / 2;
            const std::size_t lumaBytes = static_cast<std::size_t>(w) * h;
            const std::size_t chromaBytes = static_cast<std::size_t>(cw) * h;
            // One buffer holds all three planes: for 4x2 that is 8 bytes of luma and 4 each of Cb
            // and Cr, 16 in all. Chroma keeps the full height, which is why 4:2:2 is passed on
            // below.
            e.scratch.resize(lumaBytes + 2 * chromaBytes);
            std::uint8_t* y = e.scratch.data();
            std::uint8_t* u = y + lumaBytes;
            std::uint8_t* v = u + chromaBytes;
            libyuv::YUY2ToI422(in.plane[0], in.stride[0], y, w, u, cw, v, cw, w, h);
            const std::uint8_t* planes[3] = {y, u, v};
            const int planeStrides[3] = {w, cw, cw};
            ok = FromPlanes(e, planes, planeStrides, TJSAMP_422);
            break;
        }
        case VO_JPEGENC_COLOR_RGB565:
            e.scratch.resize(static_cast<std::size_t>(w) * 4 * h);
            // The result lies in memory as blue, green, red, alpha, which TurboJPEG reads as BGRX,
            // ignoring the last byte.
            libyuv::RGB565ToARGB(in.plane[0], in.stride[0], e.scratch.data(), w * 4, w, h);
            ok = FromPixels(e, e.scratch.data(), w * 4, TJPF_BGRX);
            break;
        case VO_JPEGENC_COLOR_BGR24:
            ok = FromPixels(e, in.plane[0], in.stride[0], TJPF_BGR);
            break;
        default:
            return VO_JPEGENC_ERR_INPUT;
        }
    } catch (const std::bad_alloc&) {
        return VO_JPEGENC_ERR_MEMORY;
    }
    return ok ? VO_JPEGENC_OK : VO_JPEGENC_ERR_FAILED;
}

}  // namespace

std::uint32_t voJPEGEncInit(VO_HANDLE* handle) {
    if (!handle) return VO_JPEGENC_ERR_ARGUMENT;
    *handle = nullptr;
    auto* e = new (std::nothrow) Encoder;
    if (!e) return VO_JPEGENC_ERR_MEMORY;
    e->tj = tjInitCompress();
    if (!e->tj) {
        delete e;
        return VO_JPEGENC_ERR_MEMORY;
    }
    *handle = e;
    return VO_JPEGENC_OK;
}

std::uint32_t voJPEGEncSetParameter(VO_HANDLE handle, std::int32_t id, std::uint32_t value) {
    if (!handle) return VO_JPEGENC_ERR_ARGUMENT;
    auto& e = *static_cast<Encoder*>(handle);
    // Any call with a valid handle drops the undelivered rest of a stream, even if the parameter
    // is then rejected. The next process call must therefore bring an input and starts a new
    // picture.
    e.delivering = false;
    switch (id) {
    case VOID_COM_VIDEO_WIDTH:
    case VOID_COM_VIDEO_HEIGHT:
        // TurboJPEG's own limit on a side.
        if (value == 0 || value > 65535) return VO_JPEGENC_ERR_PARAM_ID;
        (id == VOID_COM_VIDEO_WIDTH ? e.width : e.height) = value;
        return VO_JPEGENC_OK;
    case VOID_JPEG_QUALITY:
        if (value < 1 || value > 100) return VO_JPEGENC_ERR_PARAM_ID;
        e.quality = static_cast<int>(value);
        return VO_JPEGENC_OK;
    case VOID_EXIFINFO_SUPPT:
    case VOID_THUMPIC_SUPPT:
        // These features can be switched off but not on, so 0 is accepted and everything else is
        // refused.
        return value == 0 ? VO_JPEGENC_OK : VO_JPEGENC_ERR_UNSUPPORTED;
    case VOID_THUMPIC_WIDTH:
    case VOID_THUMPIC_HEIGHT:
        return VO_JPEGENC_OK;  // no thumbnail is ever written, so the size has no use
    default:
        return VO_JPEGENC_ERR_PARAM_ID;
    }
}

std::uint32_t voJPEGEncGetParameter(VO_HANDLE handle, std::int32_t id, std::uint32_t* value) {
    if (!handle || !value) return VO_JPEGENC_ERR_ARGUMENT;
    const auto& e = *static_cast<const Encoder*>(handle);
    switch (id) {
    case VOID_COM_VIDEO_WIDTH:
        *value = e.width;
        return VO_JPEGENC_OK;
    case VOID_COM_VIDEO_HEIGHT:
        *value = e.height;
        return VO_JPEGENC_OK;
    case VOID_JPEG_QUALITY:
        *value = static_cast<std::uint32_t>(e.quality);
        return VO_JPEGENC_OK;
    case VOID_PRE_JPEGSIZE: {
        // The estimate depends on both sides, so they must be set before a caller can size its
        // buffer with it.
        if (e.width == 0 || e.height == 0) return VO_JPEGENC_ERR_STATE;
        // The bound of the largest subsampling holds for every input.
        unsigned long size = tjBufSize(static_cast<int>(e.width), static_cast<int>(e.height), TJSAMP_444);
        // TurboJPEG signals failure with -1, seen here as the largest unsigned long. The second
        // test matters where unsigned long has 64 bits, as the cast below would otherwise cut the
        // value.
        if (size == static_cast<unsigned long>(-1) || size > 0xFFFFFFFFul) return VO_JPEGENC_ERR_FAILED;
        *value = static_cast<std::uint32_t>(size);
        return VO_JPEGENC_OK;
    }
    case VOID_EXIFINFO_SUPPT:
    case VOID_THUMPIC_SUPPT:
        *value = 0;
        return VO_JPEGENC_OK;
    default:
        return VO_JPEGENC_ERR_PARAM_ID;
    }
}

std::uint32_t voJPEGEncProcess(VO_HANDLE handle, const VoJpegEncInput* input, VoJpegEncOutput* output) {
    if (!handle || !output || !output->buffer || output->length == 0) return VO_JPEGENC_ERR_ARGUMENT;
    auto& e = *static_cast<Encoder*>(handle);
    // The length field carries the buffer's room in and the byte count out. It is saved before
    // being zeroed, so the error returns below report no output.
    const std::uint32_t room = output->length;
    output->length = 0;
    // In the middle of a stream the input is neither read nor needed and may be null. A failed
    // encode leaves delivering false, so the next call tries a fresh picture.
    if (!e.delivering) {
        if (!input) return VO_JPEGENC_ERR_ARGUMENT;
        if (e.width == 0 || e.height == 0) return VO_JPEGENC_ERR_STATE;
        if (std::uint32_t result = Encode(e, *input); result != VO_JPEGENC_OK) return result;
        e.delivered = 0;
        e.delivering = true;
    }
    // With a stream of 250000 bytes and room for 100000, three calls return 100000, 100000 and
    // 50000 bytes; the first two report more output and the last reports OK. A stream that fits
    // exactly ends at once, without an extra empty call.
    const unsigned long count = std::min<unsigned long>(room, e.streamSize - e.delivered);
    std::memcpy(output->buffer, e.stream + e.delivered, count);
    e.delivered += count;
    output->length = static_cast<std::uint32_t>(count);
    if (e.delivered < e.streamSize) return VO_JPEGENC_MORE_OUTPUT;
    e.delivering = false;
    return VO_JPEGENC_OK;
}

std::uint32_t voJPEGEncUninit(VO_HANDLE handle) {
    if (!handle) return VO_JPEGENC_ERR_ARGUMENT;
    auto* e = static_cast<Encoder*>(handle);
    // The stream buffer was allocated by TurboJPEG, so it must go back through tjFree and not
    // delete.
    tjFree(e->stream);
    tjDestroy(e->tj);
    delete e;
    return VO_JPEGENC_OK;
}
