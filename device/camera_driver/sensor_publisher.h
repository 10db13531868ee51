// The camera driver's publication of the sensor type under HKLM "Drivers\BuiltIn\Camera"
// "SensorType", as device.ini says.
//
// At boot (in the constructor, before any program starts) the value becomes 0xFFFF, "not yet
// known"; after the configured delay a thread of the device sets the configured type. With
// sensor=none the value stays 0xFFFF; with driver-key=missing the whole key is removed and
// nothing is published. The thread waits on the device's clock, so on the virtual clock the
// delay costs no real time.
#pragma once

#include <atomic>

#include "device/device_ini.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kCameraDriverKey = u"Drivers\\BuiltIn\\Camera";
inline constexpr const ce::WCHAR* kSensorTypeValue = u"SensorType";
inline constexpr ce::DWORD kSensorTypeUnknown = 0xFFFF;

class SensorPublisher {
public:
    // On the booted phone. Throws std::runtime_error when the registry or the thread refuses.
    explicit SensorPublisher(const DeviceSettings& settings);
    // Stops a publication still waiting; before the Device goes.
    ~SensorPublisher();
    SensorPublisher(const SensorPublisher&) = delete;
    SensorPublisher& operator=(const SensorPublisher&) = delete;

    // The type published so far: kSensorTypeUnknown until it is (and for ever without one).
    ce::DWORD published() const { return published_; }

private:
    static ce::DWORD Publisher(void* self);
    void Publish(ce::DWORD type);

    ce::DWORD sensor_ = 0;
    ce::DWORD delayMs_ = 0;
    std::atomic<ce::DWORD> published_{kSensorTypeUnknown};
    ce::HANDLE stop_ = nullptr;
    ce::HANDLE thread_ = nullptr;
};

}  // namespace phone
