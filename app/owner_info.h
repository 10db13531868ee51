// The owner record handed to the driver before every still capture.
#pragma once

#include "device/exports/camera_driver_api.h"
#include "platform/types.h"

namespace CamGFunc {

// Fills the whole record: size, flash, GPS result, large-picture flag, the fixed one, and the
// owner's name from the current user's ControlPanel\Owner\Owner (read only when that binary
// value is exactly 640 bytes; cut to 259 characters). The four sizes are not stored.
void FillOwnerInfo(ExifInfoParam* record, ce::LONG captureWidth, ce::LONG captureHeight, bool flash,
                   ce::LONG previewWidth, ce::LONG previewHeight, bool large, ce::SHORT fixedOne,
                   ce::DWORD gpsResult);

}  // namespace CamGFunc
