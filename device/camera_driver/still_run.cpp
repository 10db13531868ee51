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

// Rows [from, to) of the frame, a band at a time (`from` on a band's edge), through a stage
// that stays in the cache: the luma goes straight into the frame, the chroma pairs in the order
// Cr, Cb (NV21). The rows go in pairs, as they do through the whole frame at once, so the bytes
// are the same; a band whose pixels are the band's above (the test scene's bars) takes that
// band's bytes, when that band is one of these rows.
constexpr int kBand = 16;

struct BandStage {
    explicit BandStage(int w)
        : argb(static_cast<std::size_t>(w) * 4 * kBand), u(static_cast<std::size_t>(w / 2) * (kBand / 2)), v(u.size()) {}
    std::vector<ce::BYTE> argb, u, v;
};

void ConvertRows(const ce::WORD* rgb, int w, int from, int to, ce::BYTE* packedY, ce::BYTE* packedVu, BandStage* stage) {
    std::vector<ce::BYTE>& argb = stage->argb;
    std::vector<ce::BYTE>& u = stage->u;
    std::vector<ce::BYTE>& v = stage->v;
    const std::size_t bandPixels = static_cast<std::size_t>(w) * kBand;
    for (int top = from; top < to; top += kBand) {
        const int rows = std::min(kBand, to - top);
        const ce::WORD* pixels = rgb + static_cast<std::size_t>(top) * w;
        ce::BYTE* y = packedY + static_cast<std::size_t>(top) * w;
        ce::BYTE* vu = packedVu + static_cast<std::size_t>(top / 2) * w;
        if (top > from && rows == kBand && std::equal(pixels, pixels + bandPixels, pixels - bandPixels)) {
            std::copy_n(y - bandPixels, bandPixels, y);
            std::copy_n(vu - bandPixels / 2, bandPixels / 2, vu);
            continue;
        }
        libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(pixels), w * 2, argb.data(), w * 4, w, rows);
        libyuv::ARGBToJ420(argb.data(), w * 4, y, w, u.data(), w / 2, v.data(), w / 2, w, rows);
        libyuv::MergeUVPlane(v.data(), w / 2, u.data(), w / 2, vu, w, w / 2, rows / 2);
    }
}

// From this many pixels on, a frame's lower half is converted on a second thread (a sensor's
// pipeline works on the frame in parts): a capture's frame, not the preview's.
constexpr std::size_t kSplitPixels = std::size_t{1} << 20;

}  // namespace

void Rgb565ToLinePacked(const std::vector<ce::WORD>& rgb, FrameSize size, std::vector<ce::BYTE>& frame) {
    const int w = size.width, h = size.height;
    frame.resize(LinePackedBytes(size));
    ce::BYTE* packedY = frame.data();
    ce::BYTE* packedVu = packedY + static_cast<std::size_t>(w) * h;
    // Full-range BT.601, as a JPEG holds it; libyuv's plain RGB565ToI420 is studio range.
    BandStage stage(w);
    const int bands = (h + kBand - 1) / kBand;
    if (static_cast<std::size_t>(w) * h >= kSplitPixels && bands >= 2) {
        const int middle = bands / 2 * kBand;
        BandStage lowerStage(w);
        std::thread lower;
        try {
            lower = std::thread(ConvertRows, rgb.data(), w, middle, h, packedY, packedVu, &lowerStage);
        } catch (const std::system_error&) {
            // No second thread: the whole frame here.
        }
        if (lower.joinable()) {
            ConvertRows(rgb.data(), w, 0, middle, packedY, packedVu, &stage);
            lower.join();
            return;
        }
    }
    ConvertRows(rgb.data(), w, 0, h, packedY, packedVu, &stage);
}

}  // namespace phone
