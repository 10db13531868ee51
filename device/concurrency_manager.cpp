#include "device/concurrency_manager.h"

#include "platform/window.h"

namespace phone {

namespace {

ConcurrencyManager* Manager() {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? &device->Extension<ConcurrencyManager>() : nullptr;
}

int gCMIsHigherPriorityAPExist(const ce::WCHAR* className, const ce::WCHAR* title, ce::DWORD flag) {
    ConcurrencyManager* manager = Manager();
    return manager ? manager->IsHigherPriorityAPExist(className, title, flag) : 0;
}
ce::UINT gCMGetNotifyMessage() {
    ConcurrencyManager* manager = Manager();
    return manager ? manager->GetNotifyMessage() : 0;
}
ce::BOOL gCMFinishRelease() {
    ConcurrencyManager* manager = Manager();
    return manager ? manager->FinishRelease() : ce::FALSE;
}

}  // namespace

void ConcurrencyManager::SetHigherPriorityHolder(bool held) {
    std::optional<std::u16string> clientClass;
    std::u16string clientTitle;
    {
        std::lock_guard lock(mutex_);
        const bool taken = held && !held_;
        held_ = held;
        if (taken && clientClass_) {
            clientClass = clientClass_;
            clientTitle = clientTitle_;
        }
    }
    calls_.Record(ModuleCall{held ? "camera-busy on" : "camera-busy off"});
    if (clientClass) {
        const ce::HWND window = ce::FindWindow(clientClass->c_str(), clientTitle.c_str());
        if (window) ce::PostMessage(window, kCameraReleaseMessage, 0, 0);
    }
}

bool ConcurrencyManager::higherPriorityHolder() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::optional<std::u16string> ConcurrencyManager::holderClass() const {
    std::lock_guard lock(mutex_);
    return clientClass_;
}

int ConcurrencyManager::IsHigherPriorityAPExist(const ce::WCHAR* className, const ce::WCHAR* title, ce::DWORD flag) {
    ModuleCall call{"gCMIsHigherPriorityAPExist", {flag}};
    call.text = std::u16string(className ? className : u"") + u"|" + (title ? title : u"");
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
    } else {
        std::lock_guard lock(mutex_);
        if (held_) {
            call.result = 1;
        } else {
            call.result = 0;
            clientClass_ = className ? className : u"";
            clientTitle_ = title ? title : u"";
        }
    }
    const int result = static_cast<int>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::UINT ConcurrencyManager::GetNotifyMessage() {
    ModuleCall call{"gCMGetNotifyMessage"};
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
    } else {
        call.result = kCameraReleaseMessage;
    }
    const auto result = static_cast<ce::UINT>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::BOOL ConcurrencyManager::FinishRelease() {
    ModuleCall call{"gCMFinishRelease"};
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
    } else {
        std::lock_guard lock(mutex_);
        call.result = clientClass_ ? ce::TRUE : ce::FALSE;
        clientClass_.reset();
        clientTitle_.clear();
    }
    const auto result = static_cast<ce::BOOL>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::ModuleImage ConcurrencyManagerImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.Export("gCMIsHigherPriorityAPExist", PFN_gCMIsHigherPriorityAPExist{&gCMIsHigherPriorityAPExist})
        .Export("gCMGetNotifyMessage", PFN_gCMGetNotifyMessage{&gCMGetNotifyMessage})
        .Export("gCMFinishRelease", PFN_gCMFinishRelease{&gCMFinishRelease});
    return image;
}

void BootConcurrencyManager(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    device.Extension<ConcurrencyManager>();
    device.modules().Register(ConcurrencyManagerImage(name));
}

}  // namespace phone
