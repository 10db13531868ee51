#include "device/factory.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "device/device_ini.h"

namespace phone {

namespace fs = std::filesystem;

fs::path FactoryImage() { return fs::path(CAM_FACTORY_IMAGE); }

bool NeedsFactoryImage(const fs::path& folder, std::initializer_list<std::string_view> alsoThere) {
    std::error_code error;
    if (!fs::exists(folder, error)) return true;
    if (!fs::is_directory(folder, error)) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == DeviceSettings::kFileName && entry.is_regular_file(error)) continue;
        if (std::find(alsoThere.begin(), alsoThere.end(), name) == alsoThere.end()) return false;
    }
    return !error;
}

void CreateDeviceFolder(const fs::path& folder, const fs::path& image) {
    std::error_code error;
    if (!fs::is_regular_file(image / "registry.reg", error) || !fs::is_directory(image / "fs", error)) {
        throw std::runtime_error("no factory image in " + image.string());
    }
    if (!NeedsFactoryImage(folder)) throw std::runtime_error(folder.string() + " holds more than a device.ini");
    if (fs::exists(folder / DeviceSettings::kFileName, error)) LoadDeviceSettings(folder);
    fs::create_directories(folder, error);
    if (error) throw std::runtime_error(folder.string() + ": " + error.message());
    fs::copy(image, folder, fs::copy_options::recursive | fs::copy_options::skip_existing, error);
    if (error) throw std::runtime_error("cannot copy the factory image to " + folder.string() + ": " + error.message());
}

}  // namespace phone
