#include "device/codecs/vo_jpeg_dec.h"

#include <turbojpeg.h>

#include <cstring>
#include <new>
#include <vector>

#include <libyuv/convert_from_argb.h>

namespace {

struct Decoder {
    tjhandle tj = nullptr;
    std::vector<std::uint8_t> planes;  // luma, then Cb, then Cr
    std::vector<std::uint8_t> pixels;  // BGRX scratch for the subsamplings turned into 4:2:0
};

void Clear(VoJpegDecPlanes* output, VoJpegDecInfo* info) {
    if (output) *output = VoJpegDecPlanes{};
    if (info) *info = VoJpegDecInfo{};
}

// Lays out three planes of the given subsampling in the decoder's buffer.
void LayOut(Decoder& d, int width, int height, int subsamp, VoJpegDecPlanes* output) {
    std::size_t offsets[3] = {};
    std::size_t total = 0;
    int count = subsamp == TJSAMP_GRAY ? 1 : 3;
    for (int i = 0; i < count; ++i) {
        offsets[i] = total;
        output->stride[i] = tjPlaneWidth(i, width, subsamp);
        total += static_cast<std::size_t>(output->stride[i]) * tjPlaneHeight(i, height, subsamp);
    }
    d.planes.resize(total);
    for (int i = 0; i < count; ++i) output->plane[i] = d.planes.data() + offsets[i];
}

}  // namespace

std::uint32_t voJPEGDecInit(VO_HANDLE* handle) {
    if (!handle) return VO_JPEGDEC_ERR_ARGUMENT;
    *handle = nullptr;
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
    Clear(output, info);
    if (!handle || !input || !output || !info || !input->buffer || input->length == 0) return VO_JPEGDEC_ERR_ARGUMENT;
    auto& d = *static_cast<Decoder*>(handle);
    auto* jpeg = const_cast<unsigned char*>(input->buffer);  // TurboJPEG 2 takes it non-const
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(d.tj, jpeg, input->length, &width, &height, &subsamp, &colorspace) != 0)
        return VO_JPEGDEC_ERR_DATA;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return VO_JPEGDEC_ERR_UNSUPPORTED;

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
            d.pixels.resize(stride * height);
            if (tjDecompress2(d.tj, jpeg, input->length, d.pixels.data(), width, static_cast<int>(stride), height,
                              TJPF_BGRX, 0) != 0)
                return VO_JPEGDEC_ERR_DATA;
            LayOut(d, width, height, TJSAMP_420, &planes);
            libyuv::ARGBToJ420(d.pixels.data(), static_cast<int>(stride), planes.plane[0], planes.stride[0],
                               planes.plane[1], planes.stride[1], planes.plane[2], planes.stride[2], width, height);
            planes.colorType = VO_JPEGDEC_COLOR_YUV420;
        }
    } catch (const std::bad_alloc&) {
        return VO_JPEGDEC_ERR_MEMORY;
    }
    *output = planes;
    info->width = static_cast<std::uint32_t>(width);
    info->height = static_cast<std::uint32_t>(height);
    return VO_JPEGDEC_OK;
}

std::uint32_t voJPEGDecUninit(VO_HANDLE handle) {
    if (!handle) return VO_JPEGDEC_ERR_ARGUMENT;
    auto* d = static_cast<Decoder*>(handle);
    tjDestroy(d->tj);
    delete d;
    return VO_JPEGDEC_OK;
}
