// The start record of a driver run, built from the capture situation: which sensor mode and crop
// the driver delivers, where on the screen it shows the frames, what it encodes, and the sizes
// the frame roads work in. Pure: the application object gathers the inputs and keeps the outputs.
#pragma once

#include "capture/capture_geometry.h"
#include "device/exports/camera_driver_api.h"
#include "foundation/cam_geometry.h"
#include "platform/types.h"

namespace capture {

struct StartRecordInputs {
    ZoomSituation situation;      // run, camera, profile, kind, size code, wide, zoom range
    int zoomStep = 0;             // the settings' zoom-step byte
    bool flashAvailable = false;  // the phone has a light
    bool profileAllowsLight = false;  // the profile allows the light on the main camera
    bool videoProfile = false;        // PROP_VIDEO
    ce::DWORD flashBits = 0;          // bit 0 still flash, bit 1 video light
    CamSize captureSize{0, 0};        // the capture size of the profile
    CamRect screenRect{0, 0, 480, 640};  // the screen rectangle (exclusive)
    CamRect previewRect{0, 0, 480, 640};  // the preview rectangle (exclusive)
    bool turnedDisplay = false;           // the display's orientation word is 1 or 3
    bool frameRateInfo = false;
    // The frame callbacks of the still kinds and the recording.
    CameraCallback stillCallback = nullptr;
    CameraCallback burstCallback = nullptr;  // burst kind (7)
    CameraCallback sportCallback = nullptr;  // sport kind (6)
    CameraCallback recordCallback = nullptr;
};

struct StartRecordResult {
    CameraStartParam param{};
    ce::DWORD driverKindBits = 0;  // bits 16-19 of the state word: 0, 2 or 3
    int zoomStep = 0;              // the step inside the chosen table
    ce::DWORD zoomProperty = 0;    // what property 35 is sent
    CamSize zoomArea{0, 0};
    CamSize sizeSensor{0, 0};
    CamSize softZoomCrop{0, 0};
    bool softZoom = false;
    bool screenModified = false;  // the screen rectangle was fitted to a small sensor size
    CamSize turnedScreen{0, 0};   // the screen rectangle's height, then its width
    ce::DWORD frameFlags = 0;
    bool startPropertyTimer = false;  // the frame-rate overlay's timer
};

inline constexpr ce::DWORD FRAME_FLAGS_BASE = 0x1120;
inline constexpr ce::DWORD FRAME_FLAG_TURNED = 0x1000000;
inline constexpr ce::DWORD FRAME_FLAG_RATE_INFO = 0x2000;
inline constexpr ce::DWORD FRAME_FLAG_RATE_SHOWN = 0x4000;

StartRecordResult BuildStartRecord(const StartRecordInputs& in);

}  // namespace capture
