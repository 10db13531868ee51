// libFuzzer target: arbitrary bytes through CamMemoryStream and CamImageLoader, the way the
// picture theme and the image cache load them, plus direct frame decodes with odd clips and
// destination sizes. Every load runs in its own guarded block; a raise is a normal outcome,
// a crash, a sanitizer report, a leak or a leftover bitmap is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/camera_strings.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_gif_decoder.h"
#include "foundation/cam_image.h"
#include "foundation/cam_lib.h"
#include "foundation/cam_stream.h"
#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"

namespace {

ce::Device& Phone() {
    static ce::Device* device = [] {
        auto* d = new ce::Device(ce::Device::Config{ce::ClockKind::Virtual, {}});
        ce::HMODULE module = d->modules().Add(u"Camera.exe", camera::CameraStringTable());
        d->modules().SetProgramModule(module);
        CamLibInit(module, module, 0);
        return d;
    }();
    return *device;
}

template <class Body>
void Guarded(Body&& body) {
    CamTry(std::forward<Body>(body), [](CamException*) {});
}

void FreeFrames(CamDecodeTarget**& frames, const CamImageInfo& info) {
    CamFreeDecodeTargets(frames, info.m_nFrameCount);
    frames = nullptr;
}

// Small enough to decode every frame at full size without asking for much drawing memory.
bool FramesAreSmall(CamImageLoader& loader, CamMemoryStream& stream, int frameCount) {
    if (frameCount <= 0 || frameCount > 64) return false;
    std::int64_t area = 0;
    for (int f = 0; f < frameCount; ++f) {
        CamFrameInfo info;
        loader.LoadFrameInfo(&stream, &info, f);
        area += std::int64_t{info.m_rcFrame.Width()} * info.m_rcFrame.Height();
        if (area > (1 << 20)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ce::Device& phone = Phone();
    const std::size_t objectsBefore = phone.gdi().ObjectCount();
    // The input from the second byte on; the first steers the clip and sizes.
    const std::uint8_t steer = size > 0 ? data[0] : 0;
    const std::uint8_t* bytes = size > 1 ? data + 1 : data;
    const DWORD length = static_cast<DWORD>(size > 1 ? size - 1 : size);

    CamMemoryStream stream;
    Guarded([&] { stream.Attach(bytes, length); });
    if (stream.Size() == 0) return 0;
    CamDetectImageFormat(&stream);

    CamImageLoader loader;
    CamImageHeader header;
    bool opened = false;
    Guarded([&] {
        loader.LoadHeader(&stream, &header);
        opened = true;
    });
    if (!opened) return 0;

    Guarded([&] {
        CamDibBitmap bitmap;
        loader.LoadScaled(&stream, &bitmap, 1 + steer % 97, 1 + steer % 53);
    });

    CamImageInfo info;
    CamDecodeTarget** frames = nullptr;
    const CamRect clip(steer % 7 - 3, steer % 5 - 2, 40 + steer % 13, 30 + steer % 11);
    const CamSize target(1 + steer % 61, 1 + steer % 43);
    Guarded([&] { loader.LoadBitmapClipped(&stream, &info, &frames, &clip, nullptr); });
    FreeFrames(frames, info);
    Guarded([&] { loader.LoadBitmapClipped(&stream, &info, &frames, &clip, &target); });
    FreeFrames(frames, info);

    bool small = false;
    Guarded([&] { small = FramesAreSmall(loader, stream, header.m_nFrameCount); });
    if (small) {
        Guarded([&] { loader.LoadBitmap(&stream, &info, &frames, 100); });
        FreeFrames(frames, info);
        Guarded([&] { loader.LoadBitmap(&stream, &info, &frames, 1 + steer % 150); });
        FreeFrames(frames, info);
    }

    // The primitives straight, with a destination that does not match the frame.
    Guarded([&] {
        CamGifDecoder decoder;
        decoder.Open(&stream, nullptr);
        const int frameCount = decoder.FrameCount() < 8 ? decoder.FrameCount() : 8;
        for (int f = 0; f < frameCount; ++f) {
            CamPaletteBlock palette{};
            CamFrameInfo frame;
            frame.m_pPalette = &palette;
            decoder.ReadFrameInfo(&stream, &frame, f);
            frame.m_rcClip = CamRect(frame.m_rcFrame.left + steer % 3, frame.m_rcFrame.top, frame.m_rcFrame.left + 33,
                                     frame.m_rcFrame.bottom);
            frame.m_nDestWidth = 1 + (steer >> 2) % 29;
            frame.m_nDestHeight = 1 + (steer >> 3) % 31;
            frame.m_nDestPadding = steer % 4;
            std::vector<std::uint8_t> dest(static_cast<std::size_t>(frame.m_nDestWidth + frame.m_nDestPadding) *
                                           frame.m_nDestHeight);
            frame.m_pDestBits = dest.data();
            Guarded([&] { decoder.DecodeFrame(&stream, &frame, f); });
        }
    });

    if (phone.gdi().ObjectCount() != objectsBefore) {
        std::fprintf(stderr, "GDI objects left behind: %zu\n", phone.gdi().ObjectCount() - objectsBefore);
        std::abort();
    }
    return 0;
}
