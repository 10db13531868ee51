#include "device/camera_driver/driver_encoder.h"

#include <turbojpeg.h>

#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>


namespace phone {

namespace {

std::optional<libyuv::RotationMode> TurnOfFlags(ce::DWORD flags) {
    switch (flags) {
        case kJpegEncodeFlag | kJpegEncodeRotate0: return libyuv::kRotate0;
        case kJpegEncodeFlag | kJpegEncodeRotate90: return libyuv::kRotate90;
        case kJpegEncodeFlag | kJpegEncodeRotate180: return libyuv::kRotate180;
        case kJpegEncodeFlag | kJpegEncodeRotate270: return libyuv::kRotate270;
        default: return std::nullopt;
    }
}

bool EvenPositive(ce::LONG n) { return n > 0 && n % 2 == 0; }

}  // namespace

std::optional<int> JpegQualityOfLetter(ce::DWORD letter) {
    switch (letter) {
        case 'A':
        case 'K':
        case 'U':
        case 'Z': return static_cast<int>(letter);
        default: return std::nullopt;
    }
}

DriverEncoder::~DriverEncoder() {
    tjFree(jpeg_);
    if (handle_) tjDestroy(handle_);
}

std::span<const ce::BYTE> DriverEncoder::Encode(const JpegEncodeParam& param) {
    const std::optional<libyuv::RotationMode> turn = TurnOfFlags(param.dwFlags);
    const std::optional<int> quality = JpegQualityOfLetter(param.dwQuality);
    const int w = param.nFrameWidth, h = param.nFrameHeight;
    if (!param.pFrame || !turn || !quality || !EvenPositive(w) || !EvenPositive(h) ||
        !EvenPositive(param.nOutputWidth) || !EvenPositive(param.nOutputHeight)) {
        return {};
    }
    const bool quarter = *turn == libyuv::kRotate90 || *turn == libyuv::kRotate270;
    const int tw = quarter ? h : w, th = quarter ? w : h;
    if (param.nOutputWidth > tw || param.nOutputHeight > th) return {};

    // Planar and turned; NV21's second plane holds Cr first, so it lands in the V plane. An
    // upright frame keeps its luma where it is: only the chroma pairs are split.
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    const bool upright = *turn == libyuv::kRotate0;
    planes_.resize(upright ? luma / 2 : luma * 3 / 2);
    ce::BYTE* planar = planes_.data();
    const ce::BYTE* y = param.pFrame;
    ce::BYTE* u = planar + (upright ? 0 : luma);
    ce::BYTE* v = u + luma / 4;
    const ce::BYTE* vu = param.pFrame + luma;
    if (upright) {
        libyuv::SplitUVPlane(vu, w, v, w / 2, u, w / 2, w / 2, h / 2);
    } else {
        if (libyuv::NV12ToI420Rotate(param.pFrame, w, vu, w, planar, tw, v, tw / 2, u, tw / 2, w, h, *turn) != 0)
            return {};
        y = planar;
    }

    // The centre of the turned frame, at even offsets so the chroma stays aligned.
    const int left = (tw - param.nOutputWidth) / 2 & ~1, top = (th - param.nOutputHeight) / 2 & ~1;
    const unsigned char* planes[3] = {y + static_cast<std::size_t>(top) * tw + left,
                                      u + static_cast<std::size_t>(top / 2) * (tw / 2) + left / 2,
                                      v + static_cast<std::size_t>(top / 2) * (tw / 2) + left / 2};
    const int strides[3] = {tw, tw / 2, tw / 2};

    if (!handle_) handle_ = tjInitCompress();
    if (!handle_) return {};
    // Room for any JPEG of the output size, so that the buffer is never reallocated.
    const unsigned long room = tjBufSize(param.nOutputWidth, param.nOutputHeight, TJSAMP_420);
    if (room == static_cast<unsigned long>(-1)) return {};
    if (room > capacity_) {
        tjFree(jpeg_);
        jpeg_ = tjAlloc(static_cast<int>(room));
        capacity_ = jpeg_ ? room : 0;
        if (!jpeg_) return {};
    }
    unsigned long size = capacity_;
    const int failed = tjCompressFromYUVPlanes(handle_, planes, param.nOutputWidth, strides, param.nOutputHeight,
                                               TJSAMP_420, &jpeg_, &size, *quality, TJFLAG_NOREALLOC);
    if (failed) return {};
    return {jpeg_, size};
}

}  // namespace phone
