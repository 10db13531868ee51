/*
 * Decodes a JPEG stream into separate luma and chroma planes through TurboJPEG. A handle owns the
 * TurboJPEG instance and two buffers that grow as needed and are reused, so each successful decode
 * replaces the planes of the one before. The header is read and its size checked before any
 * picture memory is reserved. Common subsamplings are decoded straight to planes, and the rest go
 * through BGRX pixels to 4:2:0. Calls on one handle share these buffers and must not overlap.
 */
#include "device/codecs/vo_jpeg_dec.h"

#include <turbojpeg.h>

#include <cstddef>
#include <memory>
#include <new>

#include <libyuv/convert_from_argb.h>

namespace {

// A buffer the decoder writes whole: grown without zero-filling, kept between decodes.
class Scratch {
public:
    // Contents are not carried over when the buffer grows, and earlier pointers into it die. The
    // old block is released first, so the two never exist together, and capacity_ is zeroed before
    // the allocation: if that throws, the object is consistently empty and the next call allocates
    // again.
    std::uint8_t* Reserve(std::size_t bytes) {
        if (bytes > capacity_) {
            data_.reset();
            capacity_ = 0;
            data_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
            capacity_ = bytes;
        }
        return data_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
};

// The state behind a VO_HANDLE. The planes handed to the caller point into the first buffer, while
// the second is used only within one decode.
struct Decoder {
    tjhandle tj = nullptr;
    Scratch planes;  // luma, then Cb, then Cr
    Scratch pixels;  // BGRX for the subsamplings turned into 4:2:0
};

struct Header {
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
};

std::uint32_t ReadHeader(Decoder& d, const VoJpegDecInput& input, Header* h) {
    auto* jpeg = const_cast<unsigned char*>(input.buffer);  // TurboJPEG 2 takes it non-const
    if (tjDecompressHeader3(d.tj, jpeg, input.length, &h->width, &h->height, &h->subsamp, &h->colorspace) != 0)
        return VO_JPEGDEC_ERR_DATA;
    // The product is taken in 64 bits because 65535 x 65535 is 4294836225, too large for an int.
    // Exactly 4096 x 4096 still passes.
    if (h->width <= 0 || h->height <= 0 ||
        static_cast<std::uint64_t>(h->width) * static_cast<std::uint64_t>(h->height) > VO_JPEGDEC_MAX_PIXELS)
        return VO_JPEGDEC_ERR_SIZE;
    if (h->colorspace == TJCS_CMYK || h->colorspace == TJCS_YCCK) return VO_JPEGDEC_ERR_UNSUPPORTED;
    return VO_JPEGDEC_OK;
}

bool Usable(VO_HANDLE handle, const VoJpegDecInput* input, const VoJpegDecInfo* info) {
    return handle && input && info && input->buffer && input->length != 0;
}

void Clear(VoJpegDecPlanes* output, VoJpegDecInfo* info) {
    if (output) *output = VoJpegDecPlanes{};
    if (info) *info = VoJpegDecInfo{};
}

// Lays out three planes of the given subsampling in the decoder's buffer.
void LayOut(Decoder& d, int width, int height, int subsamp, VoJpegDecPlanes* output) {
    // The first loop finds offsets and the total, since one reservation must hold all planes
    // before a pointer can be formed. TurboJPEG pads luma to the subsampling factor: a 5x3 picture
    // in 4:2:0 has 6x4 luma and 3x2 chroma, so the offsets are 0, 24 and 30 and the total is 36.
    // For gray, planes 1 and 2 stay as the caller zeroed them.
    std::size_t offsets[3] = {};
    std::size_t total = 0;
    int count = subsamp == TJSAMP_GRAY ? 1 : 3;
    for (int i = 0; i < count; ++i) {
        offsets[i] = total;
        output->stride[i] = tjPlaneWidth(i, width, subsamp);
        total += static_cast<std::size_t>(output->stride[i]) * tjPlaneHeight(i, height, subsamp);
    }
    std::uint8_t* base = d.planes.Reserve(total);
    for (int i = 0; i < count; ++i) output->plane[i] = base + offsets[i];
}

}  // namespace

std::uint32_t voJPEGDecInit(VO_HANDLE* handle) {
    if (!handle) return VO_JPEGDEC_ERR_ARGUMENT;
    *handle = nullptr;
    // The nothrow form turns a failed allocation into an error code. The caller's handle is set
    // only once both parts exist.
    auto* d = new (std::nothrow) Decoder;
    if (!d) return VO_JPEGDEC_ERR_MEMORY;
    d->tj = tjInitDecompress();
    if (!d->tj) {
        delete d;
        return VO_JPEGDEC_ERR_MEMORY;
    }
    *handle = d;
    return VO_JPEGDEC_OK;
}

std::uint32_t voJPEGDecProcess(VO_HANDLE handle, const VoJpegDecInput* input, VoJpegDecPlanes* output,
                               VoJpegDecInfo* info) {
    // Clearing comes before the argument check, so even a rejected call leaves no stale planes
    // behind.
    Clear(output, info);
    if (!Usable(handle, input, info) || !output) return VO_JPEGDEC_ERR_ARGUMENT;
    auto& d = *static_cast<Decoder*>(handle);
    Header header;
    if (const std::uint32_t r = ReadHeader(d, *input, &header); r != VO_JPEGDEC_OK) return r;
    const int width = header.width, height = header.height, subsamp = header.subsamp;
    auto* jpeg = const_cast<unsigned char*>(input->buffer);

    // Results are collected in a local and copied out only at the end, which keeps the caller's
    // structure zero on every failure after this point.
    VoJpegDecPlanes planes{};
    try {
        if (subsamp == TJSAMP_444 || subsamp == TJSAMP_422 || subsamp == TJSAMP_420 || subsamp == TJSAMP_GRAY) {
            LayOut(d, width, height, subsamp, &planes);
            if (tjDecompressToYUVPlanes(d.tj, jpeg, input->length, planes.plane, width, planes.stride, height, 0) != 0)
                return VO_JPEGDEC_ERR_DATA;
            planes.colorType = subsamp == TJSAMP_444   ? VO_JPEGDEC_COLOR_YUV444
                               : subsamp == TJSAMP_422 ? VO_JPEGDEC_COLOR_YUV422
                               : subsamp == TJSAMP_420 ? VO_JPEGDEC_COLOR_YUV420
                                                       : VO_JPEGDEC_COLOR_GRAY;
        } else {
            // No plane form of its own: through full-range RGB to 4:2:0.
            std::size_t stride = static_cast<std::size_t>(width) * 4;
            std::uint8_t* pixels = d.pixels.Reserve(stride * height);
            // BGRX is the byte order that libyuv calls ARGB, so the pixels can be passed on
            // unchanged.
            if (tjDecompress2(d.tj, jpeg, input->length, pixels, width, static_cast<int>(stride), height, TJPF_BGRX,
                              0) != 0)
                return VO_JPEGDEC_ERR_DATA;
            LayOut(d, width, height, TJSAMP_420, &planes);
            libyuv::ARGBToJ420(pixels, static_cast<int>(stride), planes.plane[0], planes.stride[0],
                               planes.plane[1], planes.stride[1], planes.plane[2], planes.stride[2], width, height);
            planes.colorType = VO_JPEGDEC_COLOR_YUV420;
        }
    } catch (const std::bad_alloc&) {
        // Reserve is what can throw here; the exception must not leave through this interface.
        return VO_JPEGDEC_ERR_MEMORY;
    }
    *output = planes;
    info->width = static_cast<std::uint32_t>(width);
    info->height = static_cast<std::uint32_t>(height);
    return VO_JPEGDEC_OK;
}

// Only the header is parsed and no buffer is reserved, so planes from an earlier decode on this
// handle remain valid.
std::uint32_t voJPEGDecGetInfo(VO_HANDLE handle, const VoJpegDecInput* input, VoJpegDecInfo* info) {
    if (info) *info = VoJpegDecInfo{};
    if (!Usable(handle, input, info)) return VO_JPEGDEC_ERR_ARGUMENT;
    Header header;
    if (const std::uint32_t r = ReadHeader(*static_cast<Decoder*>(handle), *input, &header); r != VO_JPEGDEC_OK)
        return r;
    info->width = static_cast<std::uint32_t>(header.width);
    info->height = static_cast<std::uint32_t>(header.height);
    return VO_JPEGDEC_OK;
}

std::uint32_t voJPEGDecUninit(VO_HANDLE handle) {
    if (!handle) return VO_JPEGDEC_ERR_ARGUMENT;
    auto* d = static_cast<Decoder*>(handle);
    // The TurboJPEG instance is a raw handle that Decoder has no destructor for, so it is released
    // by hand. Deleting the decoder then frees the planes the caller was given.
    tjDestroy(d->tj);
    delete d;
    return VO_JPEGDEC_OK;
}
