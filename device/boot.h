// The boot step that phone-sim and the test fixtures share, so that a test boots the phone a
// person runs: the phone's hardware and maker modules and its stand-in programs, registered
// from one table, each line a module (boot.cpp).
//
// A module keeps its state in a holder of its device (ce::Device::Extension), never in a
// process-wide static, and its threads are device threads on the phone's clock. A test
// replaces a module by registering a variant under the same name after the boot: a later
// registration of a library or a program replaces the earlier one.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "device/device_ini.h"
#include "platform/device/device.h"
#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone {

struct DeviceModule {
    // What it is registered as: a library's file name ("OrlixCamera1.dll") or a program's path.
    const ce::WCHAR* name;
    // Registers it on the device under that name; throws std::runtime_error when it cannot.
    void (*boot)(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);
};

// The table, in boot order.
std::span<const DeviceModule> DeviceModules();

// On the booted phone, before any program starts: boots every module of the table in order,
// then registers the host's own programs (`programs`, when given), makes the file of every
// registered program (MakeProgramFiles) and starts the shell's desktop. Once a device: throws
// std::runtime_error when booted before, or when any of it fails.
void BootDevice(ce::Device& device, const DeviceSettings& settings,
                const std::function<void(ce::Processes&)>& programs = nullptr);

// The names of the modules BootDevice booted on the device, in order; empty before it ran.
std::vector<std::u16string> BootedModules(ce::Device& device);

// Gives every registered program without one its file: an empty read-only file at its path
// (its folders made), so that a file test of the path finds what GetModuleFileName names.
// Throws std::runtime_error when a file cannot be made or a folder is in its place.
void MakeProgramFiles(ce::Device& device);

}  // namespace phone
