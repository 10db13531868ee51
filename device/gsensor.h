// The G-sensor, `OrlixSensorSDK.dll`, and its service. The library answers one-shot readings
// of the way the phone is held (device/exports/gsensor_api.h); the service writes each change
// of the hold to the registry value "EventChanged" while a client has started it (the start
// and stop events, signalled once each, are taken as the next change comes). Its state is held
// by the device.
//
// The phone lies at first in the camera's own hold, sideways (code 1). For tests and scripts:
// Turn (`sensor DEGREES`) turns the phone: the code, the service's report, and the display,
// which follows the hold; calls() records every export's call and answers overrides.
#pragma once

#include <mutex>
#include <optional>
#include <set>

#include "device/call_recorder.h"
#include "device/device_ini.h"
#include "device/exports/gsensor_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kGSensorName = u"OrlixSensorSDK.dll";

// The sensor's orientation codes and the display orientation (DMDO_*) each stands for.
inline constexpr ce::DWORD kSensorCode90 = 0;
inline constexpr ce::DWORD kSensorCode270 = 1;  // the camera's own hold
inline constexpr ce::DWORD kSensorCode0 = 2;    // upright
inline constexpr ce::DWORD kSensorCode180 = 3;
// The code for a display orientation; nullopt for one the sensor has none for.
std::optional<ce::DWORD> SensorCodeOfDisplay(ce::DWORD orientation);
ce::DWORD DisplayOfSensorCode(ce::DWORD code);

class GSensor {
public:
    CallRecorder& calls() { return calls_; }

    // Turns the phone to a display orientation: the code changes, a started service writes
    // "EventChanged" and the display turns. False (nothing changes) for an orientation the
    // sensor has no code for, or a display that does not turn. Call on a thread of the phone.
    bool Turn(ce::DWORD displayOrientation);
    ce::DWORD code() const;
    // Whether a client has the service started, after taking the events signalled since.
    bool ServiceStarted();
    // Sensor handles given out and not closed; closes of a handle that was not open.
    std::size_t OpenHandles() const;
    unsigned StaleCloses() const;

    // The exports' bodies, recorded.
    ce::BOOL QueryCapability(ce::DWORD type, OrlixSensorCapability* capability, ce::WCHAR* vendor,
                             ce::WCHAR* version);
    ce::HANDLE Open(ce::DWORD type);
    ce::BOOL GetDataOutput(ce::HANDLE sensor, OrlixSensorData* data);
    ce::BOOL Close(ce::HANDLE sensor);

    // The boot's part: the service's events, and its first report.
    void Start();

private:
    bool TakeServiceEvents();

    CallRecorder calls_;
    mutable std::mutex mutex_;
    ce::DWORD code_ = kSensorCode270;
    std::set<ce::HANDLE> open_;
    unsigned staleCloses_ = 0;
    bool started_ = false;
    ce::HANDLE startEvent_ = nullptr;
    ce::HANDLE stopEvent_ = nullptr;
};

ce::ModuleImage GSensorImage(const ce::WCHAR* name);
// The library's line of the boot table.
void BootGSensor(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
