#include "device/camera_driver/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace phone {

namespace {

// The sensor's field at the steps its maker measured, in pixels of the full 2592 x 1944 frame;
// between two of them each step narrows the field by the same factor.
struct Measured {
    int step;
    ce::LONG width;
    ce::LONG height;
};
constexpr Measured kMainField[] = {{0, 2592, 1944}, {1, 2532, 1898}, {10, 2056, 1542}, {21, 1594, 1194}, {51, 913, 686}};
constexpr Measured kWideField[] = {{0, 2592, 1552}, {51, 932, 582}};

template <std::size_t N>
ZoomShare ShareAt(const Measured (&field)[N], int step) {
    step = std::clamp(step, 0, field[N - 1].step);
    const Measured* upper = std::find_if(std::begin(field), std::end(field), [&](const Measured& m) { return m.step >= step; });
    ce::LONG width = upper->width, height = upper->height;
    if (upper->step != step) {
        const Measured& lower = upper[-1];
        const double t = static_cast<double>(step - lower.step) / (upper->step - lower.step);
        const auto side = [t](ce::LONG from, ce::LONG to) {
            return static_cast<ce::LONG>(std::lround(from * std::pow(static_cast<double>(to) / from, t)));
        };
        width = side(lower.width, upper->width);
        height = side(lower.height, upper->height);
    }
    return {static_cast<double>(width) / field[0].width, static_cast<double>(height) / field[0].height};
}

}  // namespace

ZoomShare ZoomShareAt(ce::DWORD step, bool wide) {
    const int at = static_cast<int>(std::min<ce::DWORD>(step, 51));
    return wide ? ShareAt(kWideField, at) : ShareAt(kMainField, at);
}

PreviewPlacement PlacePreview(const CameraStartParam& param, ce::DWORD zoomStep) {
    PreviewPlacement placement;
    placement.screen = {param.nScreenLeft, param.nScreenTop, param.nScreenRight + 1, param.nScreenBottom + 1};
    const ce::LONG screenW = placement.screen.right - placement.screen.left;
    const ce::LONG screenH = placement.screen.bottom - placement.screen.top;
    const double sourceW = param.nSourceWidth, sourceH = param.nSourceHeight;
    const double cropW = param.nCropRight - param.nCropLeft + 1, cropH = param.nCropBottom - param.nCropTop + 1;
    if (screenW <= 0 || screenH <= 0 || sourceW <= 0 || sourceH <= 0 || cropW <= 0 || cropH <= 0) return placement;

    // The largest middle part of the sensor frame at the crop's aspect, narrowed by the zoom.
    double fieldW = sourceW, fieldH = sourceH;
    if (sourceW * cropH > sourceH * cropW) {
        fieldW = sourceH * cropW / cropH;
    } else {
        fieldH = sourceW * cropH / cropW;
    }
    const ZoomShare zoom = ZoomShareAt(zoomStep, cropW * 3 == cropH * 5);
    fieldW *= zoom.width;
    fieldH *= zoom.height;
    const auto centred = [](double field, double whole) { return static_cast<ce::LONG>(std::lround((whole - field) / 2)); };
    SceneView& view = placement.view;
    view.sensorWidth = param.nSourceWidth;
    view.sensorHeight = param.nSourceHeight;
    view.crop.left = centred(fieldW, sourceW);
    view.crop.top = centred(fieldH, sourceH);
    view.crop.right = param.nSourceWidth - view.crop.left;
    view.crop.bottom = param.nSourceHeight - view.crop.top;

    // Turned, the field's height lies across the screen: fitted whole, centred.
    ce::LONG shownW = screenW, shownH = screenH;
    if (screenW * fieldW <= screenH * fieldH) {
        shownH = std::clamp<ce::LONG>(std::lround(screenW * fieldW / fieldH), 1, screenH);
    } else {
        shownW = std::clamp<ce::LONG>(std::lround(screenH * fieldH / fieldW), 1, screenW);
    }
    placement.shown.left = placement.screen.left + (screenW - shownW) / 2;
    placement.shown.top = placement.screen.top + (screenH - shownH) / 2;
    placement.shown.right = placement.shown.left + shownW;
    placement.shown.bottom = placement.shown.top + shownH;
    view.width = shownH;
    view.height = shownW;
    return placement;
}

}  // namespace phone
