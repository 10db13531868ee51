#include "device/camera_driver/sensor_publisher.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/kernel.h"
#include "platform/registry.h"

namespace phone {

SensorPublisher::SensorPublisher(const DeviceSettings& settings) {
    if (!settings.driverKey) {
        const ce::LONG result = ce::RegDeleteKey(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey);
        if (result != ce::ERROR_SUCCESS && result != ce::ERROR_FILE_NOT_FOUND) {
            throw std::runtime_error("cannot remove the camera driver's key (error " + std::to_string(result) + ")");
        }
        return;
    }
    Publish(kSensorTypeUnknown);
    if (!settings.sensor) return;
    sensor_ = *settings.sensor;
    delayMs_ = settings.sensorDelayMs;
    if (delayMs_ == 0) {
        Publish(sensor_);
        return;
    }
    stop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    thread_ = stop_ ? ce::CreateThread(nullptr, 0, &SensorPublisher::Publisher, this, 0, nullptr) : nullptr;
    if (!thread_) {
        if (stop_) ce::CloseHandle(stop_);
        throw std::runtime_error("cannot start the camera driver's boot thread");
    }
}

SensorPublisher::~SensorPublisher() {
    if (thread_) {
        ce::SetEvent(stop_);
        ce::WaitForSingleObject(thread_, ce::INFINITE);
        ce::CloseHandle(thread_);
    }
    if (stop_) ce::CloseHandle(stop_);
}

void SensorPublisher::Publish(ce::DWORD type) {
    ce::HKEY key = nullptr;
    ce::LONG result =
        ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (result == ce::ERROR_SUCCESS) {
        result = ce::RegSetValueEx(key, kSensorTypeValue, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&type),
                                   sizeof type);
        ce::RegCloseKey(key);
    }
    if (result != ce::ERROR_SUCCESS) {
        throw std::runtime_error("cannot publish the camera sensor type (error " + std::to_string(result) + ")");
    }
    published_ = type;
}

ce::DWORD SensorPublisher::Publisher(void* self) {
    auto* publisher = static_cast<SensorPublisher*>(self);
    if (ce::WaitForSingleObject(publisher->stop_, publisher->delayMs_) != ce::WAIT_TIMEOUT) return 0;
    try {
        publisher->Publish(publisher->sensor_);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "camera driver: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace phone
