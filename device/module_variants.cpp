#include "device/module_variants.h"

#include <stdexcept>

#include "platform/modules/modules_service.h"
#include "platform/text.h"

namespace phone {

void RegisterWithoutExport(ce::Device& device, const ce::WCHAR* module, const std::string& exportName) {
    std::optional<ce::ModuleImage> image = device.modules().Image(module);
    if (!image) throw std::invalid_argument("no module " + ce::WideToUtf8(module) + " to take an export from");
    if (image->exports.erase(exportName) == 0) {
        throw std::invalid_argument(ce::WideToUtf8(module) + " has no export " + exportName);
    }
    device.modules().Register(std::move(*image));
}

void RegisterMissingModule(ce::Device& device, const ce::WCHAR* module) {
    ce::ModuleImage image;
    image.name = module;
    image.entry = [](ce::HMODULE, ce::DWORD reason) { return reason == ce::DLL_PROCESS_ATTACH ? ce::FALSE : ce::TRUE; };
    device.modules().Register(std::move(image));
}

}  // namespace phone
