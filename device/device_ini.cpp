#include "device/device_ini.h"

#include <charconv>
#include <stdexcept>

#include "device/camera_driver/scene_source.h"
#include "platform/device/device.h"
#include "platform/device/host_file.h"
#include "platform/kernel/clock_service.h"

namespace phone {

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The most a DWORD counts in bytes.
constexpr ce::DWORD kMaxMemoryMb = 4095;

std::optional<ce::DWORD> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    ce::DWORD value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

DeviceSettings ParseDeviceSettings(std::string_view text, const std::string& source) {
    DeviceSettings settings;
    int lineNumber = 0;
    int memoryLine = 0;  // the last line that set either memory figure
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;

        const auto fail = [&](const std::string& what) {
            throw std::runtime_error(source + ":" + std::to_string(lineNumber) + ": " + what);
        };
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) fail("expected name=value");
        const std::string_view name = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (name == "sensor") {
            if (value == "none") {
                settings.sensor.reset();
            } else if (const auto number = ParseNumber(value)) {
                settings.sensor = *number;
            } else {
                fail("sensor: expected a number or none, not '" + std::string(value) + "'");
            }
        } else if (name == "sensor-delay-ms") {
            const auto number = ParseNumber(value);
            if (!number) fail("sensor-delay-ms: expected milliseconds, not '" + std::string(value) + "'");
            settings.sensorDelayMs = *number;
        } else if (name == "uptime-ms") {
            const auto number = ParseNumber(value);
            if (!number) fail("uptime-ms: expected milliseconds, not '" + std::string(value) + "'");
            settings.uptimeMs = *number;
        } else if (name == "memory-mb" || name == "memory-free-mb") {
            const auto number = ParseNumber(value);
            if (!number || *number > kMaxMemoryMb || (name == "memory-mb" && *number == 0)) {
                fail(std::string(name) + ": expected megabytes up to " + std::to_string(kMaxMemoryMb) + ", not '" +
                     std::string(value) + "'");
            }
            (name == "memory-mb" ? settings.memoryMb : settings.memoryFreeMb) = *number;
            memoryLine = lineNumber;
        } else if (name == "driver-key") {
            if (value != "present" && value != "missing") {
                fail("driver-key: expected present or missing, not '" + std::string(value) + "'");
            }
            settings.driverKey = value == "present";
        } else if (name == "raw-frame-buffer" || name == "gx-info") {
            if (value != "present" && value != "missing") {
                fail(std::string(name) + ": expected present or missing, not '" + std::string(value) + "'");
            }
            (name == "gx-info" ? settings.gxInfo : settings.rawFrameBuffer) = value == "present";
        } else if (name == "gapi-bpp") {
            const auto number = ParseNumber(value);
            if (!number || (*number != 8 && *number != 16)) {
                fail("gapi-bpp: expected 8 or 16, not '" + std::string(value) + "'");
            }
            settings.gapiBitsPerPixel = *number;
        } else if (name == "scene") {
            settings.scene.clear();
            if (value == kBuiltInSceneName) continue;
            for (std::string_view rest = value;;) {
                const std::size_t comma = rest.find(',');
                const std::string_view file = Trim(rest.substr(0, comma));
                if (file.empty()) fail("scene: expected FILE[,FILE...] or builtin, not '" + std::string(value) + "'");
                settings.scene.emplace_back(std::string(file));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        } else if (name == "gps-track") {
            if (value.empty()) fail("gps-track: expected a file");
            settings.gpsTrack = std::string(value);
        } else {
            fail("unknown setting '" + std::string(name) + "'");
        }
    }
    if (settings.memoryFreeMb > settings.memoryMb) {
        throw std::runtime_error(source + ":" + std::to_string(memoryLine) + ": memory-free-mb (" +
                                 std::to_string(settings.memoryFreeMb) + ") is more than memory-mb (" +
                                 std::to_string(settings.memoryMb) + ")");
    }
    return settings;
}

DeviceSettings LoadDeviceSettings(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / DeviceSettings::kFileName;
    const std::optional<std::string> text = ce::ReadHostFile(file);
    if (!text) return DeviceSettings{};
    DeviceSettings settings = ParseDeviceSettings(*text, file.string());
    for (std::filesystem::path& picture : settings.scene) {
        if (picture.is_relative()) picture = folder / picture;
    }
    if (!settings.gpsTrack.empty() && settings.gpsTrack.is_relative()) settings.gpsTrack = folder / settings.gpsTrack;
    return settings;
}

ce::Device::Config DeviceConfigFor(const DeviceSettings& settings, ce::ClockKind clock,
                                   const std::filesystem::path& folder) {
    ce::Device::Config config{clock, folder};
    config.uptimeMs = settings.uptimeMs;
    config.memoryBytes = settings.memoryMb << 20;
    config.freeMemoryBytes = settings.memoryFreeMb << 20;
    return config;
}

}  // namespace phone
