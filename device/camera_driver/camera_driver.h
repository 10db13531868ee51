// The camera driver, `OrlixCamera1.dll`: its eleven exports over one driver a phone, held by the
// device (ce::Device::Extension) and made at boot, with the sensor publication of device.ini.
//
// The driver keeps its state honest: Camera_Init opens a camera once the sensor type is
// published (not 0), Camera_Begin starts a run of an initialised driver from a start record it
// checks, Camera_End ends that run, Camera_Deinit closes the camera (ending a run first); the
// properties exist while the camera is open, each with its range, back to their initial values
// at every Camera_Init. A call out of turn or with a bad record answers 0 and changes nothing.
// No frames flow yet: a run starts no thread, calls no callback and draws no preview, and
// Camera_EncodeJPEG has no encoder (it answers 0 with no JPEG).
//
// For tests: every call with its arguments is in calls(), and calls().SetOverride makes the
// next calls of an export answer a result (and an error code) of the test's without doing
// anything; RegisterWithoutExport (device/module_variants.h) takes an export away.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "device/call_recorder.h"
#include "device/camera_driver/driver_records.h"
#include "device/camera_driver/property_store.h"
#include "device/camera_driver/sensor_publisher.h"
#include "device/device_ini.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kCameraDriverName = u"OrlixCamera1.dll";
// The sensor type's bit of a phone with a second camera.
inline constexpr ce::DWORD kSensorSecondCamera = 0x1000;

// Camera_Init's error codes besides the program's 4 (out of memory, only from an override).
inline constexpr ce::DWORD kDriverErrorNotReady = 21;       // no sensor type published, or 0
inline constexpr ce::DWORD kDriverErrorNoSuchCamera = 87;   // an index other than 1, or 2 without a second camera
inline constexpr ce::DWORD kDriverErrorBusy = 170;          // the camera is open already

class CameraDriver {
public:
    enum class State { Closed, Initialised, Running };

    // Starts the sensor publication; throws std::runtime_error as SensorPublisher does.
    explicit CameraDriver(const DeviceSettings& settings);

    // The phone's driver; null before the boot made it.
    static CameraDriver* Find(ce::Device& device);
    // Throws std::logic_error when the phone has none.
    static CameraDriver& Of(ce::Device& device);

    CallRecorder& calls() { return calls_; }
    ce::DWORD sensorType() const { return publisher_.published(); }

    State state() const;
    // The camera Camera_Init opened; 0 while closed.
    ce::DWORD cameraIndex() const;
    // The record of the run going on.
    std::optional<CameraStartParam> run() const;
    bool lightOn() const;
    std::optional<ExifInfoParam> exifInfo() const;
    std::optional<RecordParam> recordParams() const;
    std::optional<ce::DWORD> Property(ce::DWORD id) const;
    // Sets a property as the driver itself would, any value (a read-only one, one out of range).
    bool PutProperty(ce::DWORD id, ce::DWORD value);

    // The exports' bodies, each recorded.
    ce::BOOL Init(ce::DWORD cameraIndex, ce::DWORD* errorCode);
    ce::BOOL Deinit();
    ce::BOOL Begin(CameraStartParam* param);
    ce::BOOL End();
    ce::BOOL GetProperty(ce::DWORD id, ce::DWORD* value);
    ce::BOOL SetProperty(ce::DWORD id, ce::DWORD* value);
    ce::BOOL SetRecordParams(RecordParam* param);
    ce::BOOL SetStillImgParams(void* param);
    ce::BOOL EncodeJPEG(JpegEncodeParam* param);
    ce::BOOL JpegExifInfo(ExifInfoParam* param);
    ce::BOOL FlashLight(ce::DWORD mode);

private:
    // Records the call; an override of the test's answers it, else the body (under the lock).
    template <class Body>
    ce::BOOL Run(ModuleCall call, ce::DWORD* errorOut, Body body);
    bool StartRecordValid(const CameraStartParam& param) const;

    SensorPublisher publisher_;
    CallRecorder calls_;
    mutable std::mutex mutex_;
    State state_ = State::Closed;
    ce::DWORD cameraIndex_ = 0;
    CameraPropertyStore properties_;
    std::optional<CameraStartParam> run_;
    bool lightOn_ = false;
    std::optional<ExifInfoParam> exifInfo_;
    std::optional<RecordParam> recordParams_;
    std::vector<ce::BYTE> lastFrame_;
};

// The library with its eleven exports, named `name`.
ce::ModuleImage CameraDriverImage(const ce::WCHAR* name);

// The driver's line of the boot table: the driver held by the device, and its library.
void BootCameraDriver(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
