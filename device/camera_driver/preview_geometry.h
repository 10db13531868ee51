// Where a preview run puts the sensor's picture on the screen (the rules are in camera_driver.h):
// the field of the sensor frame it shows, the size the scene renders that field at, and where
// the turned picture lands inside the screen rectangle.
#pragma once

#include "device/camera_driver/scene_source.h"
#include "device/exports/camera_driver_api.h"
#include "platform/types.h"

namespace phone {

// The sensor's zoom: the part of the field that zoom step `step` (0 to 51) keeps, each side's
// share of step 0's; `wide` for a 5:3 field.
struct ZoomShare {
    double width;
    double height;
};
ZoomShare ZoomShareAt(ce::DWORD step, bool wide);

struct PreviewPlacement {
    // The scene's frame before it is turned: its width lies down the screen.
    SceneView view;
    // The screen rectangle (exclusive), and where the turned picture lands inside it.
    ce::RECT screen{};
    ce::RECT shown{};
};

// From a preview run's record and the zoom step; an empty screen rectangle shows nothing.
PreviewPlacement PlacePreview(const CameraStartParam& param, ce::DWORD zoomStep);

}  // namespace phone
