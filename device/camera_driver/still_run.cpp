#include "device/camera_driver/still_run.h"

#include <utility>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>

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
                   StillPlan plan)
    : scene_(std::move(scene)), callback_(callback), reviewSize_(review), fullSize_(full), plan_(plan) {}

StillRun::~StillRun() { Stop(); }

bool StillRun::Start() {
    stop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    if (!stop_) return false;
    thread_ = ce::CreateThread(nullptr, 0, &StillRun::Thread, this, 0, nullptr);
    return thread_ != nullptr;
}

void StillRun::Stop() {
    if (thread_) {
        ce::SetEvent(stop_);
        ce::WaitForSingleObject(thread_, ce::INFINITE);
        ce::CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (stop_) ce::CloseHandle(stop_);
    stop_ = nullptr;
}

ce::DWORD StillRun::Thread(void* self) {
    static_cast<StillRun*>(self)->Deliver();
    return 0;
}

void StillRun::Deliver() {
    // One exposure: both frames show the same moment.
    const ce::DWORD tick = ce::GetTickCount();
    Render(reviewSize_, tick, review_);
    Render(fullSize_, tick, full_);
    if (ce::WaitForSingleObject(stop_, plan_.firstDelayMs) != ce::WAIT_TIMEOUT) return;
    Call(review_);
    if (plan_.withholdSecond) return;
    if (ce::WaitForSingleObject(stop_, plan_.secondDelayMs) != ce::WAIT_TIMEOUT) return;
    Call(full_);
}

void StillRun::Call(std::vector<ce::BYTE>& frame) {
    ++calls_;
    callback_(frame.data(), static_cast<ce::DWORD>(frame.size()), 0);
}

void StillRun::Render(FrameSize size, ce::DWORD tick, std::vector<ce::BYTE>& frame) const {
    const int w = size.width, h = size.height;
    std::vector<ce::WORD> rgb;
    SceneView view;
    view.sensorWidth = w;
    view.sensorHeight = h;
    view.crop = ce::RECT{0, 0, w, h};
    view.width = w;
    view.height = h;
    scene_->Render(tick, 0, view, rgb);
    Rgb565ToLinePacked(rgb, size, frame);
}

void Rgb565ToLinePacked(const std::vector<ce::WORD>& rgb, FrameSize size, std::vector<ce::BYTE>& frame) {
    const int w = size.width, h = size.height;
    std::vector<ce::BYTE> planar(static_cast<std::size_t>(w) * h * 3 / 2);
    ce::BYTE* y = planar.data();
    ce::BYTE* u = y + static_cast<std::size_t>(w) * h;
    ce::BYTE* v = u + static_cast<std::size_t>(w / 2) * (h / 2);
    // Full-range BT.601, as a JPEG holds it; libyuv's plain RGB565ToI420 is studio range.
    std::vector<ce::BYTE> argb(static_cast<std::size_t>(w) * h * 4);
    libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(rgb.data()), w * 2, argb.data(), w * 4, w, h);
    libyuv::ARGBToJ420(argb.data(), w * 4, y, w, u, w / 2, v, w / 2, w, h);
    // Chroma pairs in the order Cr, Cb: NV21.
    frame.resize(LinePackedBytes(size));
    ce::BYTE* packedY = frame.data();
    ce::BYTE* packedVu = packedY + static_cast<std::size_t>(w) * h;
    libyuv::I420ToNV21(y, w, u, w / 2, v, w / 2, packedY, w, packedVu, w, w, h);
}

}  // namespace phone
