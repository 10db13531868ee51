// The maker's camera utility library, `OrlixCameraUtility.dll`: for now its one export the camera
// uses, `mmsGetMOVideoSizeLimit`, which takes nothing and answers the largest video an MMS
// message may carry, in bytes. Its state is held by the device.
//
// For tests: calls() records every call and SetOverride("mmsGetMOVideoSizeLimit", {result})
// makes it answer the result (0 the program reads as no limit known); RegisterWithoutExport and
// RegisterMissingModule (device/module_variants.h) take the export or the library away.
#pragma once

#include <atomic>

#include "device/call_recorder.h"
#include "device/device_ini.h"
#include "device/exports/camera_utility_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kCameraUtilityName = u"OrlixCameraUtility.dll";
// The operator's limit of a phone of its time: 300 KB.
inline constexpr ce::DWORD kDefaultMmsVideoSizeLimit = 300 * 1024;

using ::PFN_mmsGetMOVideoSizeLimit;

class CameraUtility {
public:
    CallRecorder& calls() { return calls_; }
    void SetMmsVideoSizeLimit(ce::DWORD bytes) { limit_ = bytes; }

    // The export's body, recorded.
    ce::DWORD MmsVideoSizeLimit();

private:
    CallRecorder calls_;
    std::atomic<ce::DWORD> limit_{kDefaultMmsVideoSizeLimit};
};

ce::ModuleImage CameraUtilityImage(const ce::WCHAR* name);
// The library's line of the boot table.
void BootCameraUtility(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
