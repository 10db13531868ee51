#include "device/camera_driver/driver_encoder.h"

#include <turbojpeg.h>

#include <libyuv/rotate.h>

#include <memory>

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

struct TjHandle {
    void operator()(void* handle) const { tjDestroy(handle); }
};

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

std::vector<ce::BYTE> EncodeDriverFrame(const JpegEncodeParam& param) {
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

    // Planar and turned; NV21's second plane holds Cr first, so it lands in the V plane.
    std::vector<ce::BYTE> planar(static_cast<std::size_t>(w) * h * 3 / 2);
    ce::BYTE* y = planar.data();
    ce::BYTE* u = y + static_cast<std::size_t>(w) * h;
    ce::BYTE* v = u + static_cast<std::size_t>(w / 2) * (h / 2);
    const ce::BYTE* vu = param.pFrame + static_cast<std::size_t>(w) * h;
    if (libyuv::NV12ToI420Rotate(param.pFrame, w, vu, w, y, tw, v, tw / 2, u, tw / 2, w, h, *turn) != 0) return {};

    // The centre of the turned frame, at even offsets so the chroma stays aligned.
    const int left = (tw - param.nOutputWidth) / 2 & ~1, top = (th - param.nOutputHeight) / 2 & ~1;
    const unsigned char* planes[3] = {y + static_cast<std::size_t>(top) * tw + left,
                                      u + static_cast<std::size_t>(top / 2) * (tw / 2) + left / 2,
                                      v + static_cast<std::size_t>(top / 2) * (tw / 2) + left / 2};
    const int strides[3] = {tw, tw / 2, tw / 2};

    const std::unique_ptr<void, TjHandle> handle(tjInitCompress());
    if (!handle) return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompressFromYUVPlanes(handle.get(), planes, param.nOutputWidth, strides,
                                               param.nOutputHeight, TJSAMP_420, &jpeg, &size, *quality, 0);
    std::vector<ce::BYTE> out;
    if (!failed && jpeg) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    return out;
}

}  // namespace phone
