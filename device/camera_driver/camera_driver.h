// The camera driver, `OrlixCamera1.dll`: its eleven exports over one driver a phone, held by the
// device (ce::Device::Extension) and made at boot, with the sensor publication of device.ini.
//
// The driver keeps its state honest: Camera_Init opens a camera once the sensor type is
// published (not 0), Camera_Begin starts a run of an initialised driver from a start record it
// checks, Camera_End ends that run, Camera_Deinit closes the camera (ending a run first); the
// properties exist while the camera is open, each with its range, back to their initial values
// at every Camera_Init. A call out of turn or with a bad record answers 0 and changes nothing.
// A preview run starts the driver's preview thread, which draws the scene into the screen's
// preview layer at the record's screen rectangle (below), at the frame rate (property 11) on the
// phone's clock; Camera_End or Camera_Deinit stop it and clear the layer. A still run with a
// still callback (display 0) delivers one photo in two calls on the driver's thread
// (still_run.h); its frames stay until the next Camera_Begin. Camera_EncodeJPEG encodes a
// line-packed frame with the driver's encoder (driver_encoder.h), with the EXIF segment of the
// last Camera_JPEG_EXIF_INFO record right after its start (driver_exif.h); it stays until the
// next encoding. A video run after Camera_SetRecordParams is a recording (record_run.h): its
// callback gets the record's frames or container blocks until Camera_End, which delivers the
// last ones before it answers; a video run without record parameters calls nothing. A video run
// with the display flag draws the preview too, of the field its frames show. A still run with the
// display flag (sport, burst) is a burst run (burst_run.h): frames at the crop's size, one a
// period, until Camera_End, the preview showing their field meanwhile.
//
// How the preview lies (preview_geometry.h). The sensor is mounted with its long side along the
// panel's long side: its landscape frame, turned a quarter clockwise, lies on the portrait
// 480 x 800 panel as the scene lies behind the phone (the frame's top row along the panel's right
// edge, its left column along the panel's top). So a photo is the right way up as it is when the
// phone is held sideways with the panel's right edge up, the camera's usual hold, and needs a
// quarter turn clockwise when it is held upright. In a preview run's record the sensor mode is the
// frame the sensor reads, the crop's size the frame it makes of it: the largest middle part of the
// mode at the crop's aspect (where the crop lies is not looked at), narrowed about its middle by
// the zoom step (property 35; the still and recording runs do not zoom yet). Auto focus
// (property 15) reports its result by the named events focus_run.h names, while the camera is
// open; the end of a run or Camera_Deinit takes a result not yet reported back. The screen rectangle
// is on the portrait panel. The preview shows that field whole, turned, at its aspect: as large
// as the rectangle allows, in its middle, black bars on the two sides it does not reach; mirrored
// left-right in the frame while property 34 says so. A turned display (90 or 270 degrees) turns
// the rectangle and the picture with the panel into its own coordinates, as the program turns its
// own drawing: at 270 screen (x, y) is panel (479 - y, x), at 90 panel (y, 799 - x); so with the
// display at 270 the frame shows unturned.
//
// For tests: every call with its arguments is in calls(), and calls().SetOverride makes the
// next calls of an export answer a result (and an error code) of the test's without doing
// anything; SetCallDelay makes an export take that long (on the phone's clock) before it
// answers; RegisterWithoutExport (device/module_variants.h) takes an export away. SetStillPlan
// delays or withholds the still calls; SetBurstPlan sets the burst frames' period, stops the
// sensor after some frames or withholds some; an override of Camera_EncodeJPEG is a failing encoder
// (result 0, or 1 with no JPEG: the record's out fields stay as they came); recordFaults()
// slows, drops or delays the recording's frames, and RaiseRecordEvent sends the event callback
// an event from the recording's thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/call_recorder.h"
#include "device/camera_driver/burst_run.h"
#include "device/camera_driver/driver_encoder.h"
#include "device/camera_driver/driver_records.h"
#include "device/camera_driver/focus_run.h"
#include "device/camera_driver/property_store.h"
#include "device/camera_driver/record_run.h"
#include "device/camera_driver/scene_source.h"
#include "device/camera_driver/sensor_publisher.h"
#include "device/camera_driver/still_run.h"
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

    // Starts the sensor publication, and sees the settings' scene files (the test scene when
    // there are none); throws std::runtime_error as SensorPublisher and MakePictureScene do.
    explicit CameraDriver(const DeviceSettings& settings);
    ~CameraDriver();
    CameraDriver(const CameraDriver&) = delete;
    CameraDriver& operator=(const CameraDriver&) = delete;

    // The preview's frame rate, frames a second.
    static constexpr ce::DWORD kPreviewFrameRate = 15;

    // The phone's driver; null before the boot made it.
    static CameraDriver* Find(ce::Device& device);
    // Throws std::logic_error when the phone has none.
    static CameraDriver& Of(ce::Device& device);

    CallRecorder& calls() { return calls_; }
    // Every later call of the export waits `ms` before it answers; 0 ends the delay.
    void SetCallDelay(const std::string& exportName, ce::DWORD ms);
    // For the still runs that start from now on.
    void SetStillPlan(const StillPlan& plan);
    // For the burst runs that start from now on.
    void SetBurstPlan(const BurstPlan& plan);
    // Frames the burst runs have delivered since the driver was made.
    ce::DWORD burstFrames() const;
    // For the focus starts from now on (focus_run.h).
    void SetFocusPlan(const FocusPlan& plan);
    // Focus starts so far, and those whose result was reported.
    ce::DWORD focusStarts() const { return focusStarts_; }
    ce::DWORD focusReports() const;
    // The cell of the 16 x 16 grid the last touch-focus start named (property 15 = (column +
    // row x 16) << 8 | 0xFF); -1, -1 before any, or after a plain start.
    ce::LONG focusColumn() const { return focusColumn_; }
    ce::LONG focusRow() const { return focusRow_; }
    // Frames the preview thread has drawn since the driver was made.
    ce::DWORD previewFrames() const { return previewFrames_; }
    ce::DWORD sensorType() const { return publisher_.published(); }
    // What the sensor sees from now on, a run going on included; null for the test scene.
    void SetScene(std::shared_ptr<const SceneSource> scene);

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

    // Where the recording's events go; the records carry no address for it.
    void SetRecordEventCallback(CameraRecordEventCallback callback);
    // false without a recording going on or without an event callback.
    bool RaiseRecordEvent(ce::DWORD type, ce::DWORD value);
    RecordFaults& recordFaults() { return recordFaults_; }
    bool recording() const;
    // The recording going on, else the last one ended; zero before any.
    RecordStats recordStats() const;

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
    // Under the lock.
    void StartPreview(const CameraStartParam& param);
    void StopPreview();
    void StopRecording();
    void StopFocus();
    void StopBurst();
    static ce::DWORD PreviewThread(void* self);
    void DrawPreviewFrame();
    // The scene a run starts with; SetScene may replace it meanwhile.
    std::shared_ptr<const SceneSource> CurrentScene() const;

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
    StillPlan stillPlan_;
    FocusPlan focusPlan_;
    std::unique_ptr<FocusRun> focus_;
    std::atomic<ce::DWORD> focusStarts_{0};
    std::atomic<ce::LONG> focusColumn_{-1};
    std::atomic<ce::LONG> focusRow_{-1};
    ce::DWORD focusReportsEnded_ = 0;  // of the focus runs gone
    std::unique_ptr<StillRun> still_;
    BurstPlan burstPlan_;
    std::unique_ptr<BurstRun> burst_;
    ce::DWORD burstFramesEnded_ = 0;  // of the burst runs gone
    // The last run's memory, for the next.
    StillMemory spareStill_;
    DriverEncoder encoder_;
    std::vector<ce::BYTE> jpeg_;
    // The recording's thread never takes mutex_, so a run can stop it under the lock.
    std::unique_ptr<RecordRun> recordRun_;
    RecordStats lastRecordStats_;
    RecordFaults recordFaults_;
    CameraRecordEventCallback recordEvents_ = nullptr;

    std::mutex delayMutex_;
    std::map<std::string, ce::DWORD, std::less<>> delays_;

    mutable std::mutex sceneMutex_;
    std::shared_ptr<const SceneSource> scene_;

    // The preview thread's: it never takes mutex_, so a run can stop it under the lock.
    ce::Device* device_ = nullptr;
    ce::HANDLE previewThread_ = nullptr;
    ce::HANDLE previewStop_ = nullptr;
    CameraStartParam previewRun_{};
    std::atomic<bool> mirrored_{false};
    std::atomic<ce::DWORD> zoomStep_{0};
    std::atomic<ce::DWORD> previewFrames_{0};
    std::vector<ce::WORD> frame_;
    std::vector<ce::WORD> panel_;
    ce::RECT panelRect_{}, panelShown_{};
};

// The library with its eleven exports, named `name`.
ce::ModuleImage CameraDriverImage(const ce::WCHAR* name);

// The driver's line of the boot table: the driver held by the device, and its library.
void BootCameraDriver(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
