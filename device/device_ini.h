// device.ini: the simulated hardware of one phone, read at boot from its device folder.
//
// One "name=value" a line; blank lines and lines starting with '#' or ';' are skipped, blanks
// around names and values do not count. Names:
//   sensor=0x1010         the sensor type the camera driver publishes (decimal or 0x hex,
//                         0 for a phone without a camera), or "none": it never publishes one
//   sensor-delay-ms=2000  how long after boot it publishes the type
//   driver-key=present    or "missing": the driver's registry key is removed at boot
//   uptime-ms=60000       the tick count the phone boots with
//   memory-mb=128         the phone's memory, 1 to 4095
//   memory-free-mb=64     how much of it programs may commit at boot, at most memory-mb
//   raw-frame-buffer=present  or "missing": the display driver does not answer GETRAWFRAMEBUFFER
//   gx-info=present       or "missing": it does not answer GETGXINFO
//   gapi-bpp=16           the bits per pixel GAPI reports: 16, or 8 (a display it cannot drive)
//   scene=FILE[,FILE]     what the camera sees: JPEG or PNG pictures in turn (paths relative to
//                         the device folder, or absolute), or "builtin": the moving test scene
//   gps-track=FILE        what the GPS receiver reads, by time (device/gps.h; relative to the
//                         device folder, or absolute); none: only the script's readings
// A missing file or name keeps the default above.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/types.h"

namespace phone {

struct DeviceSettings {
    static constexpr const char* kFileName = "device.ini";

    // nullopt: the driver never publishes a type.
    std::optional<ce::DWORD> sensor = 0x1010;
    ce::DWORD sensorDelayMs = 2000;
    bool driverKey = true;
    ce::DWORD uptimeMs = ce::kDefaultUptimeMs;
    ce::DWORD memoryMb = ce::kDefaultMemoryBytes >> 20;
    ce::DWORD memoryFreeMb = ce::kDefaultFreeMemoryBytes >> 20;
    bool rawFrameBuffer = true;
    bool gxInfo = true;
    ce::DWORD gapiBitsPerPixel = 16;
    // The camera's picture files; none: the built-in test scene. LoadDeviceSettings makes a
    // relative one absolute in the device folder.
    std::vector<std::filesystem::path> scene;
    // The GPS receiver's track; empty for none. Made absolute like the scene.
    std::filesystem::path gpsTrack;
};

// Throws std::runtime_error "<source>:<line>: ..." for an unknown name or a bad value.
DeviceSettings ParseDeviceSettings(std::string_view text, const std::string& source);
// Reads folder/device.ini; the defaults when it is missing. A file that is there and cannot be
// read (a folder, a dangling link) throws std::runtime_error naming it.
DeviceSettings LoadDeviceSettings(const std::filesystem::path& folder);

// The phone to boot on that folder with that clock: its uptime and memory as the settings say.
ce::Device::Config DeviceConfigFor(const DeviceSettings& settings, ce::ClockKind clock,
                                   const std::filesystem::path& folder);

}  // namespace phone
