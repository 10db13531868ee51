// libFuzzer target: device.ini, as the phone reads it at boot. Besides crashes: settings taken
// must be ones the phone can boot with (memory within its bounds, free memory within it, the
// bits GAPI may report, no empty scene file), and the boot's configuration must carry them.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "device/device_ini.h"
#include "tests/fuzz/fuzz_finding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    phone::DeviceSettings settings;
    try {
        settings = phone::ParseDeviceSettings(text, "device.ini");
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (settings.memoryMb == 0 || settings.memoryMb > 4095 || settings.memoryFreeMb > settings.memoryMb) {
        fuzz::Finding("memory the phone cannot boot with");
    }
    if (settings.gapiBitsPerPixel != 8 && settings.gapiBitsPerPixel != 16) fuzz::Finding("bits GAPI cannot report");
    for (const std::filesystem::path& file : settings.scene) {
        if (file.empty()) fuzz::Finding("an empty scene file");
    }
    const ce::Device::Config config = phone::DeviceConfigFor(settings, ce::ClockKind::Virtual, "/phone");
    if (config.memoryBytes != settings.memoryMb << 20 || config.freeMemoryBytes != settings.memoryFreeMb << 20 ||
        config.freeMemoryBytes > config.memoryBytes || config.uptimeMs != settings.uptimeMs) {
        fuzz::Finding("the boot's configuration does not carry the settings");
    }
    return 0;
}
