// The camera driver's share of the boot, until the driver itself is built: it publishes the
// sensor type under HKLM "Drivers\BuiltIn\Camera" "SensorType" as device.ini says.
//
// At boot (in the constructor, before any program starts) the value becomes 0xFFFF, "not yet
// known"; after the configured delay a thread of the device sets the configured type. With
// sensor=none the value stays 0xFFFF; with driver-key=missing the whole key is removed and
// nothing is published. The thread waits on the device's clock, so on the virtual clock the
// delay costs no real time.
#pragma once

#include "device/device_ini.h"
#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kCameraDriverKey = u"Drivers\\BuiltIn\\Camera";
inline constexpr const ce::WCHAR* kSensorTypeValue = u"SensorType";
inline constexpr ce::DWORD kSensorTypeUnknown = 0xFFFF;

class CameraBoot {
public:
    // On the booted phone. Throws std::runtime_error when the registry or the thread refuses.
    explicit CameraBoot(const DeviceSettings& settings);
    // Stops a publication still waiting; before the Device goes.
    ~CameraBoot();
    CameraBoot(const CameraBoot&) = delete;
    CameraBoot& operator=(const CameraBoot&) = delete;

private:
    static ce::DWORD Publisher(void* self);

    ce::DWORD sensor_ = 0;
    ce::DWORD delayMs_ = 0;
    ce::HANDLE stop_ = nullptr;
    ce::HANDLE thread_ = nullptr;
};

// The camera driver's line of the boot table: its stand-in, held by the device (so it ends with
// the phone). It registers no library yet: a program loading the driver finds none.
void BootCameraDriver(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
