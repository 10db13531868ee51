#include "device/gapi.h"

#include <memory>
#include <stdexcept>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"

namespace phone {

namespace {

Gapi& Current() { return GapiOf(ce::Device::Current()); }

GXDisplayProperties GXGetDisplayProperties() { return Current().Properties(); }
int GXOpenDisplay(ce::HWND window, ce::DWORD flags) { return Current().Open(window, flags); }
void* GXBeginDraw() { return Current().BeginDraw(); }
int GXEndDraw() { return Current().EndDraw(); }
int GXCloseDisplay() { return Current().Close(); }

}  // namespace

std::vector<std::string> Gapi::Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

void Gapi::ClearCalls() {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
}

bool Gapi::IsOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

bool Gapi::IsDrawing() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return drawing_;
}

void Gapi::SetBitsPerPixel(ce::DWORD bits) {
    std::lock_guard<std::mutex> guard(mutex_);
    bitsPerPixel_ = bits;
}

void Gapi::SetBeginDrawFails(bool fails) {
    std::lock_guard<std::mutex> guard(mutex_);
    beginDrawFails_ = fails;
}

void Gapi::Record(const char* call) { calls_.emplace_back(call); }

GXDisplayProperties Gapi::Properties() {
    const ce::Screen::FrameBuffer screen = ce::Device::Current().screen().GetFrameBuffer();
    std::lock_guard<std::mutex> guard(mutex_);
    Record("GXGetDisplayProperties");
    GXDisplayProperties properties{};
    properties.cxWidth = static_cast<ce::DWORD>(screen.width);
    properties.cyHeight = static_cast<ce::DWORD>(screen.height);
    properties.cBPP = static_cast<ce::LONG>(bitsPerPixel_);
    properties.cbxPitch = static_cast<ce::LONG>(bitsPerPixel_ / 8);
    properties.cbyPitch = static_cast<ce::LONG>(bitsPerPixel_ / 8) * screen.width;
    properties.ffFormat = bitsPerPixel_ == 16 ? ce::kfDirect | ce::kfDirect565 : ce::kfPalette;
    return properties;
}

int Gapi::Open(ce::HWND, ce::DWORD) {
    std::lock_guard<std::mutex> guard(mutex_);
    Record("GXOpenDisplay");
    if (open_) return 0;
    open_ = true;
    return 1;
}

void* Gapi::BeginDraw() {
    ce::WORD* pixels = ce::Device::Current().screen().GetFrameBuffer().pixels;
    std::lock_guard<std::mutex> guard(mutex_);
    Record("GXBeginDraw");
    if (!open_ || beginDrawFails_) return nullptr;
    drawing_ = true;
    return pixels;
}

int Gapi::EndDraw() {
    std::lock_guard<std::mutex> guard(mutex_);
    Record("GXEndDraw");
    if (!drawing_) return 0;
    drawing_ = false;
    return 1;
}

int Gapi::Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    Record("GXCloseDisplay");
    if (!open_) return 0;
    open_ = drawing_ = false;
    return 1;
}

void BootFrameBuffer(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name) {
    device.screen().SetFrameBufferEscapes({settings.rawFrameBuffer, settings.gxInfo});
    device.SetExtension(std::make_unique<Gapi>(settings.gapiBitsPerPixel));
    ce::ModuleImage image;
    image.name = name;
    image.Export("GXGetDisplayProperties", GXGetDisplayPropertiesFn{&GXGetDisplayProperties})
        .Export("GXOpenDisplay", GXOpenDisplayFn{&GXOpenDisplay})
        .Export("GXBeginDraw", GXBeginDrawFn{&GXBeginDraw})
        .Export("GXEndDraw", GXEndDrawFn{&GXEndDraw})
        .Export("GXCloseDisplay", GXCloseDisplayFn{&GXCloseDisplay});
    if (!device.modules().Register(std::move(image))) throw std::runtime_error("cannot register GAPI");
}

Gapi& GapiOf(ce::Device& device) {
    Gapi* gapi = device.FindExtension<Gapi>();
    if (!gapi) throw std::logic_error("the phone has no GAPI: it was not booted");
    return *gapi;
}

}  // namespace phone
