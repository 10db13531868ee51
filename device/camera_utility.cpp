/*
 * Backs the library's single export: a call goes to the current device's CameraUtility, which
 * answers with an override or its limit and records the call; BootCameraUtility creates that state
 * and registers the module.
 */
#include "device/camera_utility.h"

namespace phone {

namespace {

ce::DWORD mmsGetMOVideoSizeLimit() {
    ce::Device* device = ce::Device::CurrentOrNull();
    // Without a current device the answer is 0 and nothing is recorded.
    return device ? device->Extension<CameraUtility>().MmsVideoSizeLimit() : 0;
}

}  // namespace

ce::DWORD CameraUtility::MmsVideoSizeLimit() {
    ModuleCall call{"mmsGetMOVideoSizeLimit"};
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
    } else {
        call.result = limit_;
    }
    // Read before the call is moved into the recorder.
    const auto result = static_cast<ce::DWORD>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::ModuleImage CameraUtilityImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.Export("mmsGetMOVideoSizeLimit", PFN_mmsGetMOVideoSizeLimit{&mmsGetMOVideoSizeLimit});
    return image;
}

void BootCameraUtility(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    device.Extension<CameraUtility>();
    device.modules().Register(CameraUtilityImage(name));
}

}  // namespace phone
