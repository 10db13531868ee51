// The records the camera driver takes from the camera program: the program's own declarations,
// so that each export is defined with the very type the program calls it through.
#pragma once

#include "device/exports/camera_driver_api.h"

namespace phone {

using ::CameraBurstCallback;
using ::CameraCallback;
using ::CameraRecordDataCallback;
using ::CameraRecordEventCallback;
using ::CameraStartParam;
using ::CameraStillCallback;
using ::ExifInfoParam;
using ::JpegEncodeParam;
using ::RecordParam;

}  // namespace phone
