// The camera's resource libraries: the packs the build draws (resources/tools/
// make_osd_resources.cpp), each registered on the phone as a library of its own, holding the
// on-screen pictures ("OSDGIFSRC") and, in the main one, the sounds ("WAVE").
//
// The main library is registered under the file name that HKLM
// "SOFTWARE\Orlix\Camera\Common" "RCDLL" gives when the phone boots (up to 260 characters),
// else "Vaskelo.dll", so that the camera finds it under the name it reads there.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "device/device_ini.h"
#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kMainResourceLibrary = u"Vaskelo.dll";
inline constexpr const ce::WCHAR* kLaunchResourceLibrary = u"Vaskelo_Launch.dll";
inline constexpr const ce::WCHAR* kStartupResourceLibrary = u"Vaskelo_Startup.dll";
inline constexpr const ce::WCHAR* kResourceLibraryKey = u"SOFTWARE\\Orlix\\Camera\\Common";
inline constexpr const ce::WCHAR* kResourceLibraryValue = u"RCDLL";

// The boot line of each library (its name in the table is one of the three above). Throws
// std::runtime_error when the pack cannot be read.
void BootResourceLibrary(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

// The name the main library is registered under: the registry value when it is a non-empty
// string below 260 characters, else kMainResourceLibrary.
std::u16string MainResourceLibraryName();

// The pack file the build made for a library of the table.
std::filesystem::path ResourceLibraryPack(const ce::WCHAR* name);

struct ResourceId {
    const ce::WCHAR* type;  // "OSDGIFSRC", "WAVE"
    ce::UINT id;
};

// A variant for tests: registers again what the library registered under `name` now holds,
// without the given resources. Throws std::runtime_error when no such library is registered.
ce::HMODULE RegisterResourceLibraryWithout(ce::Device& device, const ce::WCHAR* name,
                                           std::span<const ResourceId> removed);

}  // namespace phone
