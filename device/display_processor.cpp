/*
 * Keeps a numbered-surface library's state on the simulated phone and exposes it as five exported
 * functions. Boot attaches one DisplayProcessor to the device and registers the module; each
 * export then looks up the current device's processor and forwards to it. A program opens a
 * service, creates surfaces under it, draws them into the screen's overlay slots, and destroys
 * them or closes the service. Each export body holds one mutex throughout, answers a forced result
 * first if one is set, and records the call whether it succeeded or failed.
 */
#include "device/display_processor.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/device/device.h"
#include "platform/gdi/screen.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"

namespace phone {

namespace {

// Also keeps the size arithmetic in Valid within 32 bits: 4096 * 4096 * 2 is 33554432.
constexpr ce::DWORD kMaxSide = 4096;

// The exports are plain functions with no object to carry, so the state is found again through the
// current device on each call.
DisplayProcessor& Current() { return DisplayProcessorOf(ce::Device::Current()); }

int MDP_Init(ce::DWORD* service) { return Current().Init(service); }
int MDP_CreateSurface(ce::DWORD service, ce::DWORD* surface, const MdpSurfaceDesc* desc, ce::DWORD bytes) {
    return Current().CreateSurface(service, surface, desc, bytes);
}
int MDP_DrawSurface(ce::DWORD service, ce::DWORD surface, const MdpSurfaceDesc* desc) {
    return Current().DrawSurface(service, surface, desc);
}
int MDP_DestroySurface(ce::DWORD service, ce::DWORD surface) { return Current().DestroySurface(service, surface); }
int MDP_Deinit(ce::DWORD service) { return Current().Deinit(service); }

// Copies the record itself, including the value of its pixel pointer but not the pixels. It runs
// before Valid, so a non-null desc must point at a whole record even when the call is going to be
// refused.
std::vector<ce::BYTE> BytesOf(const MdpSurfaceDesc* desc) {
    if (!desc) return {};
    const auto* bytes = reinterpret_cast<const ce::BYTE*>(desc);
    return {bytes, bytes + sizeof *desc};
}

}  // namespace

DisplayProcessor::~DisplayProcessor() = default;

// Returns a copy, so the caller can walk it without the lock while other threads keep recording.
std::vector<MdpCall> DisplayProcessor::Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

std::vector<std::string> DisplayProcessor::CallNames() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> names;
    for (const MdpCall& call : calls_) names.push_back(call.function);
    return names;
}

void DisplayProcessor::ClearCalls() {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
}

// The name must match the export's exactly, as in "MDP_DrawSurface"; another spelling is stored
// but matches no call.
void DisplayProcessor::SetResult(const std::string& function, std::optional<int> result) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (result) {
        forced_[function] = *result;
    } else {
        forced_.erase(function);
    }
}

std::size_t DisplayProcessor::SurfaceCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return surfaces_.size();
}

// The caller must already hold mutex_; locking it again here would deadlock, as std::mutex is not
// recursive.
std::optional<int> DisplayProcessor::Forced(const std::string& function) const {
    const auto it = forced_.find(function);
    if (it == forced_.end()) return std::nullopt;
    return it->second;
}

void DisplayProcessor::Record(MdpCall call) { calls_.push_back(std::move(call)); }

// The side limits are tested before the product, so it cannot wrap. Pixels take two bytes with no
// row padding: 240 x 320 needs a buffer size of exactly 153600.
bool DisplayProcessor::Valid(const MdpSurfaceDesc* desc) {
    return desc && desc->m_dwSize == sizeof(MdpSurfaceDesc) && desc->m_dwWidth > 0 && desc->m_dwHeight > 0 &&
           desc->m_dwWidth <= kMaxSide && desc->m_dwHeight <= kMaxSide && desc->m_dwBufferSize == desc->m_dwWidth * desc->m_dwHeight * 2 &&
           desc->m_pBits && desc->m_dwAlpha <= static_cast<ce::DWORD>(ce::kOverlayOpaque);
}

void DisplayProcessor::TakeOff(int number) { ce::Device::Current().screen().RemoveOverlay(number); }

int DisplayProcessor::Init(ce::DWORD* service) {
    std::lock_guard<std::mutex> guard(mutex_);
    MdpCall call{"MDP_Init"};
    // A forced result, even a success code, opens no service and leaves *service unwritten.
    if (auto forced = Forced(call.function)) {
        call.result = *forced;
    } else if (!service) {
        call.result = kMdpInvalidArgument;
    } else {
        *service = nextService_++;
        // Only the key's presence matters; the stored true is never read.
        services_[*service] = true;
        call.service = *service;
    }
    // Taken out first because the record is moved away on the next line.
    const int result = call.result;
    Record(std::move(call));
    return result;
}

int DisplayProcessor::CreateSurface(ce::DWORD service, ce::DWORD* surface, const MdpSurfaceDesc* desc,
                                    ce::DWORD bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    MdpCall call{"MDP_CreateSurface", service, 0, BytesOf(desc), bytes};
    if (auto forced = Forced(call.function)) {
        call.result = *forced;
    } else if (!services_.count(service)) {
        call.result = kMdpNotOpen;
    } else if (!surface || !Valid(desc) || bytes != desc->m_dwBufferSize) {
        call.result = kMdpInvalidArgument;
    } else {
        const ce::DWORD id = nextSurface_++;
        // Two numbers are in play: id names the surface to the program, while the descriptor's
        // m_dwSurface is the overlay slot. Later draws use the slot kept here, not the one in
        // their own descriptor.
        surfaces_[id] = Surface{service, static_cast<int>(desc->m_dwSurface)};
        *surface = id;
        call.surface = id;
    }
    const int result = call.result;
    Record(std::move(call));
    return result;
}

int DisplayProcessor::DrawSurface(ce::DWORD service, ce::DWORD surface, const MdpSurfaceDesc* desc) {
    std::lock_guard<std::mutex> guard(mutex_);
    MdpCall call{"MDP_DrawSurface", service, surface, BytesOf(desc)};
    const auto it = surfaces_.find(surface);
    if (auto forced = Forced(call.function)) {
        call.result = *forced;
    } else if (!services_.count(service) || it == surfaces_.end() || it->second.service != service) {
        // A surface of another open service is answered like an unknown one.
        call.result = kMdpNotOpen;
    } else if (!Valid(desc)) {
        call.result = kMdpInvalidArgument;
    } else {
        ce::OverlaySurface shown;
        shown.width = static_cast<ce::LONG>(desc->m_dwWidth);
        shown.height = static_cast<ce::LONG>(desc->m_dwHeight);
        shown.pixels.resize(static_cast<std::size_t>(desc->m_dwWidth) * desc->m_dwHeight);
        // Copies the pixels, so later changes to the caller's buffer show only after another draw.
        // The byte count equals the m_dwBufferSize that Valid has checked.
        std::memcpy(shown.pixels.data(), desc->m_pBits, shown.pixels.size() * sizeof(ce::WORD));
        shown.keyed = true;
        // Only the low 16 bits count, to match 16-bit pixels: 0x0001F81F becomes 0xF81F.
        shown.key = static_cast<ce::WORD>(desc->m_dwColorKey & 0xFFFF);
        shown.alpha = static_cast<int>(desc->m_dwAlpha);
        ce::Device::Current().screen().SetOverlay(it->second.number, std::move(shown));
    }
    const int result = call.result;
    Record(std::move(call));
    return result;
}

int DisplayProcessor::DestroySurface(ce::DWORD service, ce::DWORD surface) {
    std::lock_guard<std::mutex> guard(mutex_);
    MdpCall call{"MDP_DestroySurface", service, surface};
    const auto it = surfaces_.find(surface);
    if (auto forced = Forced(call.function)) {
        call.result = *forced;
    } else if (!services_.count(service) || it == surfaces_.end() || it->second.service != service) {
        call.result = kMdpNotOpen;
    } else {
        TakeOff(it->second.number);
        // Erasing the id makes a second destroy answer kMdpNotOpen.
        surfaces_.erase(it);
    }
    const int result = call.result;
    Record(std::move(call));
    return result;
}

int DisplayProcessor::Deinit(ce::DWORD service) {
    std::lock_guard<std::mutex> guard(mutex_);
    MdpCall call{"MDP_Deinit", service};
    if (auto forced = Forced(call.function)) {
        call.result = *forced;
    } else if (!services_.count(service)) {
        call.result = kMdpNotOpen;
    } else {
        // Takes down just this service's surfaces: if it owns 1 and 3 and another service owns 2,
        // then 2 stays. erase returns the next iterator, since the erased one is no longer usable.
        for (auto it = surfaces_.begin(); it != surfaces_.end();) {
            if (it->second.service != service) {
                ++it;
                continue;
            }
            TakeOff(it->second.number);
            it = surfaces_.erase(it);
        }
        services_.erase(service);
    }
    const int result = call.result;
    Record(std::move(call));
    return result;
}

void BootDisplayProcessor(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    // Attached before the module is registered, so the exports have their state by the time a
    // program can find them.
    device.SetExtension(std::make_unique<DisplayProcessor>());
    ce::ModuleImage image;
    image.name = name;
    image.Export("MDP_Init", MDP_InitFn{&MDP_Init})
        .Export("MDP_CreateSurface", MDP_CreateSurfaceFn{&MDP_CreateSurface})
        .Export("MDP_DrawSurface", MDP_DrawSurfaceFn{&MDP_DrawSurface})
        .Export("MDP_DestroySurface", MDP_DestroySurfaceFn{&MDP_DestroySurface})
        .Export("MDP_Deinit", MDP_DeinitFn{&MDP_Deinit});
    if (!device.modules().Register(std::move(image))) {
        throw std::runtime_error("cannot register the display processor's library");
    }
}

// Throws instead of returning null, so callers need no check but must run after
// BootDisplayProcessor.
DisplayProcessor& DisplayProcessorOf(ce::Device& device) {
    DisplayProcessor* processor = device.FindExtension<DisplayProcessor>();
    if (!processor) throw std::logic_error("the phone has no display processor: it was not booted");
    return *processor;
}

}  // namespace phone
