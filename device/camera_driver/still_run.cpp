#include "device/camera_driver/still_run.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include "platform/kernel.h"

namespace phone {

namespace {

bool Usable(FrameSize size) { return size.width >= 2 && size.height >= 2 && size.width % 2 == 0 && size.height % 2 == 0; }

}  // namespace

bool StillRun::SizesOf(const CameraStartParam& param, FrameSize& review, FrameSize& full) {
    review = {param.nScreenBottom - param.nScreenTop + 1, param.nScreenRight - param.nScreenLeft + 1};
    full = {param.nCropRight - param.nCropLeft + 1, param.nCropBottom - param.nCropTop + 1};
    return Usable(review) && Usable(full);
}

StillRun::StillRun(std::shared_ptr<const SceneSource> scene, CameraStillCallback callback, FrameSize review, FrameSize full,
                   StillPlan plan, StillMemory memory)
    : scene_(std::move(scene)),
      callback_(callback),
      reviewSize_(review),
      fullSize_(full),
      plan_(plan),
      memory_(std::move(memory)) {}

StillRun::~StillRun() { Stop(); }

bool StillRun::Start() { return thread_.Start(&StillRun::Thread, this); }

void StillRun::Stop() { thread_.Stop(); }

StillMemory StillRun::TakeMemory() {
    Stop();
    return std::move(memory_);
}

ce::DWORD StillRun::Thread(void* self) {
    static_cast<StillRun*>(self)->Deliver();
    return 0;
}

void StillRun::Deliver() {
    // One exposure: both frames show the same moment.
    const ce::DWORD tick = ce::GetTickCount();
    RenderLinePacked(*scene_, reviewSize_, tick, memory_.reviewScene, memory_.review);
    RenderLinePacked(*scene_, fullSize_, tick, memory_.fullScene, memory_.full);
    if (thread_.StopAsked(plan_.firstDelayMs)) return;
    Call(memory_.review);
    if (plan_.withholdSecond) return;
    if (thread_.StopAsked(plan_.secondDelayMs)) return;
    Call(memory_.full);
}

void StillRun::Call(std::vector<ce::BYTE>& frame) {
    ++calls_;
    callback_(frame.data(), static_cast<ce::DWORD>(frame.size()), 0);
}

void RenderLinePacked(const SceneSource& scene, FrameSize size, ce::DWORD tick, std::vector<ce::WORD>& rgb,
                      std::vector<ce::BYTE>& frame) {
    const int w = size.width, h = size.height;
    SceneView view;
    view.sensorWidth = w;
    view.sensorHeight = h;
    view.crop = ce::RECT{0, 0, w, h};
    view.width = w;
    view.height = h;
    scene.Render(tick, 0, view, rgb);
    Rgb565ToLinePacked(rgb, size, frame);
}

namespace {

// The frame's bands first, first + step, ... of 16 rows, through a stage that stays in the
// cache: the luma goes straight into the frame, the chroma pairs in the order Cr, Cb (NV21).
// The rows go in pairs, as they do through the whole frame at once, so the bytes are the same;
// a band whose pixels are those of the band a step above (the test scene's bars) takes that
// band's bytes, made here before it.
constexpr int kBand = 16;

struct BandStage {
    explicit BandStage(int w)
        : argb(static_cast<std::size_t>(w) * 4 * kBand), u(static_cast<std::size_t>(w / 2) * (kBand / 2)), v(u.size()) {}
    std::vector<ce::BYTE> argb, u, v;
};

void ConvertBands(const ce::WORD* rgb, int w, int h, int first, int step, ce::BYTE* packedY, ce::BYTE* packedVu,
                  BandStage* stage) {
    const std::size_t bandPixels = static_cast<std::size_t>(w) * kBand;
    const std::size_t stepPixels = bandPixels * static_cast<std::size_t>(step);
    for (int top = first * kBand; top < h; top += step * kBand) {
        const int rows = std::min(kBand, h - top);
        const ce::WORD* pixels = rgb + static_cast<std::size_t>(top) * w;
        ce::BYTE* y = packedY + static_cast<std::size_t>(top) * w;
        ce::BYTE* vu = packedVu + static_cast<std::size_t>(top / 2) * w;
        if (top >= (first + step) * kBand && rows == kBand && std::equal(pixels, pixels + bandPixels, pixels - stepPixels)) {
            std::copy_n(y - stepPixels, bandPixels, y);
            std::copy_n(vu - stepPixels / 2, bandPixels / 2, vu);
            continue;
        }
        libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(pixels), w * 2, stage->argb.data(), w * 4, w, rows);
        libyuv::ARGBToJ420(stage->argb.data(), w * 4, y, w, stage->u.data(), w / 2, stage->v.data(), w / 2, w, rows);
        libyuv::MergeUVPlane(stage->v.data(), w / 2, stage->u.data(), w / 2, vu, w, w / 2, rows / 2);
    }
}

// From this many pixels on, a frame's bands are shared by two threads, every other one each (a
// sensor's pipeline works on the frame in parts): a capture's frame, not the preview's.
constexpr std::size_t kSplitPixels = std::size_t{1} << 20;

}  // namespace

void Rgb565ToLinePacked(const std::vector<ce::WORD>& rgb, FrameSize size, std::vector<ce::BYTE>& frame) {
    const int w = size.width, h = size.height;
    frame.resize(LinePackedBytes(size));
    ce::BYTE* packedY = frame.data();
    ce::BYTE* packedVu = packedY + static_cast<std::size_t>(w) * h;
    // Full-range BT.601, as a JPEG holds it; libyuv's plain RGB565ToI420 is studio range.
    BandStage stage(w);
    if (static_cast<std::size_t>(w) * h >= kSplitPixels && h > kBand) {
        BandStage otherStage(w);
        std::thread other;
        try {
            other = std::thread(ConvertBands, rgb.data(), w, h, 1, 2, packedY, packedVu, &otherStage);
        } catch (const std::system_error&) {
            // No second thread: every band here.
        }
        if (other.joinable()) {
            ConvertBands(rgb.data(), w, h, 0, 2, packedY, packedVu, &stage);
            other.join();
            return;
        }
    }
    ConvertBands(rgb.data(), w, h, 0, 1, packedY, packedVu, &stage);
}

}  // namespace phone
