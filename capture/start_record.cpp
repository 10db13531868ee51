/*
 * Works out one camera start record from the capture kind, the driver run, the zoom and the
 * screen. The run picks mode and callback, then the clamped zoom step gives the sensor area, which
 * decides on soft zoom and the working frame size. The encode rectangle follows from that size,
 * and the screen and crop rectangles are adjusted last, so the order of the steps matters: later
 * ones read or replace what earlier ones set.
 */
#include "capture/start_record.h"

#include <algorithm>
#include <utility>

#include "capture/capture_kinds.h"

namespace capture {

namespace {

// A RECT's right and bottom lie one past the edge, while the record's lie on it: 0 to 240 becomes
// 0 to 239.
void Inclusive(const ce::RECT& r, ce::LONG& left, ce::LONG& top, ce::LONG& right, ce::LONG& bottom) {
    left = r.left;
    top = r.top;
    right = r.right - 1;
    bottom = r.bottom - 1;
}

// The smallest sensor size the still roads can frame; a smaller one takes the fallback size.
CamSize SmallStillFallback(const StartRecordInputs& in, CamSize size) {
    // The limits are for landscape, so a portrait size is compared and replaced with its sides
    // swapped. One short side is enough: on the main camera 200 x 150 becomes 352 x 272, or 352 x
    // 208 when wide, and 150 x 200 becomes 272 x 352.
    const bool second = in.situation.secondCamera;
    const ce::LONG minW = second ? 80 : 258;
    const ce::LONG minH = second ? 60 : 193;
    const bool portrait = size.cy > size.cx;
    const ce::LONG w = portrait ? size.cy : size.cx;
    const ce::LONG h = portrait ? size.cx : size.cy;
    if (w >= minW && h >= minH) return size;
    CamSize fallback = second ? CamSize(96, in.situation.wide ? 64 : 80) : CamSize(352, in.situation.wide ? 208 : 272);
    if (portrait) std::swap(fallback.cx, fallback.cy);
    return fallback;
}

}  // namespace

StartRecordResult BuildStartRecord(const StartRecordInputs& in) {
    StartRecordResult out;
    CameraStartParam& p = out.param;
    const ZoomSituation& s = in.situation;
    const ce::DWORD kind = s.kind;
    const bool sportOrBurst = IsSequenceKind(kind);
    const bool stillFlash = (in.flashBits & 0x1) != 0;
    const bool videoLight = (in.flashBits & 0x2) != 0;

    switch (s.run) {
        // Preview lights only when the profile allows it and the flash bit belongs to the active
        // profile: bit 0 for stills, bit 1 for video. The still and video runs check just their
        // own bit and that a flash is available.
        case DriverRun::Preview: {
            const bool light = in.flashAvailable && in.profileAllowsLight &&
                               ((s.stillProfile && stillFlash) || (in.videoProfile && videoLight));
            p.byStartMode = light ? CAMERA_START_PREVIEW_LIGHT : CAMERA_START_PREVIEW;
            p.byDisplay = 1;
            p.pfnCallback = nullptr;
            p.byDriverKind = CAMERA_KIND_PREVIEW;
            out.driverKindBits = 0;
            break;
        }
        case DriverRun::Still:
            p.byStartMode = stillFlash && in.flashAvailable ? CAMERA_START_STILL_FLASH : CAMERA_START_STILL;
            p.pfnCallback = kind == CAPTYPE_BURST   ? in.burstCallback
                            : kind == CAPTYPE_SPORT ? in.sportCallback
                                                 : in.stillCallback;
            // Among the still runs, only sport and burst keep the display on. The rate flag and
            // the timer at the end depend on this.
            p.byDisplay = sportOrBurst ? 1 : 0;
            p.byDriverKind = CAMERA_KIND_STILL;
            out.driverKindBits = 2;
            break;
        case DriverRun::Video:
            p.byStartMode = videoLight && in.flashAvailable ? CAMERA_START_VIDEO_LIGHT : CAMERA_START_VIDEO;
            p.pfnCallback = in.recordCallback;
            p.byDisplay = 1;
            p.byDriverKind = CAMERA_KIND_VIDEO;
            out.driverKindBits = 3;
            break;
    }
    p.byFixed[0] = 0;
    p.byFixed[1] = 8;
    p.byFixed[2] = 0;

    const CamSize capture = in.captureSize;

    // Where the driver shows the frames.
    const bool fullScreenKind =
        kind == CAPTYPE_CONTACT || kind == CAPTYPE_VIDEO || kind == CAPTYPE_MMS_VIDEO || kind == CAPTYPE_VIDEO_SHARE;
    if (s.run == DriverRun::Preview && fullScreenKind) {
        Inclusive(in.screenRect, p.nScreenLeft, p.nScreenTop, p.nScreenRight, p.nScreenBottom);
    } else {
        Inclusive(in.previewRect, p.nScreenLeft, p.nScreenTop, p.nScreenRight, p.nScreenBottom);
        // Only the right and bottom edges are replaced here; left and top stay those of the
        // preview rectangle.
        if (s.run == DriverRun::Video && !s.secondCamera && (kind == CAPTYPE_VIDEO || kind == CAPTYPE_MMS_VIDEO) &&
            (s.sizeCode & 0x2)) {
            p.nScreenRight = 239;
            p.nScreenBottom = 319;
        }
    }

    // Source and crop from the table entry at the step.
    const ZoomModeTable table = ChooseZoomModeTable(s);
    // The lower of the two limits wins: step 9 with limits 6 and 4 becomes 4. A negative zoomLast
    // counts as 0, so it cannot push the upper bound below the lower one.
    out.zoomStep = std::clamp(in.zoomStep, 0, std::min(table.LastStep(), std::max(s.zoomLast, 0)));
    const CamSize source = SensorModeSize(table.sensorMode);
    p.nSourceWidth = source.cx;
    p.nSourceHeight = source.cy;
    // Centres the table's crop in the source: a crop 320 wide in 640 runs from 160 to 479.
    p.nCropLeft = (source.cx - table.cropWidth) / 2;
    p.nCropTop = (source.cy - table.cropHeight) / 2;
    p.nCropRight = p.nCropLeft + table.cropWidth - 1;
    p.nCropBottom = p.nCropTop + table.cropHeight - 1;

    const ZoomAreaTable areas = s.secondCamera ? (s.wide ? ZoomAreaTable::SecondWide : ZoomAreaTable::Second)
                                               : (s.wide ? ZoomAreaTable::MainWide : ZoomAreaTable::Main);
    const CamRect area = ZoomArea(areas, out.zoomStep);
    out.zoomArea = {InclusiveWidth(area), InclusiveHeight(area)};

    out.softZoomCrop = capture;
    if (s.run == DriverRun::Still) {
        // When the zoomed area has fewer pixels than the picture in either direction, a photo is
        // zoomed in software and softZoomCrop is worked out from the step.
        if ((out.zoomArea.cx < capture.cx || out.zoomArea.cy < capture.cy) &&
            (kind == CAPTYPE_PHOTO || kind == CAPTYPE_GPS_PHOTO)) {
            p.nCropLeft = 0;
            p.nCropTop = 0;
            p.nCropRight = source.cx - 1;
            p.nCropBottom = source.cy - 1;
            out.softZoomCrop = CropSize(out.zoomStep, capture.cx, capture.cy, s.wide);
            out.softZoom = true;
        }
    }
    // Under soft zoom the property is 0, as softZoomCrop already carries the step.
    out.zoomProperty = s.run == DriverRun::Still && out.softZoom ? 0 : static_cast<ce::DWORD>(out.zoomStep);

    // The size the frame roads work in.
    const ce::LONG previewW = in.previewRect.right - in.previewRect.left;
    const ce::LONG previewH = in.previewRect.bottom - in.previewRect.top;
    if (s.stillProfile && s.run == DriverRun::Still) {
        // A square capture takes the portrait base.
        CamSize base = capture.cx > capture.cy ? (s.wide ? WideScreenSize(320) : CamSize(320, 240)) : CamSize(240, 320);
        CamSize size;
        // Size code 4 uses the base frame if the zoomed area exceeds it both ways. Other codes use
        // the capture size when the area exceeds that, or under soft zoom. Otherwise the area
        // itself is the limit: a 2048 x 1536 sport capture with a 1600 x 1200 area works at 1600 x
        // 1200.
        if (s.sizeCode == 4 && out.zoomArea.cx > base.cx && out.zoomArea.cy > base.cy) {
            size = base;
        } else if ((capture.cx < out.zoomArea.cx && capture.cy < out.zoomArea.cy && s.sizeCode != 4) || out.softZoom) {
            size = capture;
        } else {
            size = out.zoomArea;
        }
        out.sizeSensor = SmallStillFallback(in, size);
    } else if (s.run == DriverRun::Preview) {
        // The sides are swapped, as the frame is turned against the screen: a 240 x 320 preview
        // gives 320 x 240.
        out.sizeSensor = {previewH, previewW};
    } else {
        out.sizeSensor = capture;
    }

    // What the driver encodes.
    if (s.run == DriverRun::Preview) {
        p.nEncodeLeft = p.nEncodeTop = p.nEncodeRight = p.nEncodeBottom = 0;
    } else {
        p.nEncodeLeft = 0;
        p.nEncodeTop = 0;
        p.nEncodeRight = out.sizeSensor.cx - 1;
        p.nEncodeBottom = out.sizeSensor.cy - 1;
    }
    if (s.run == DriverRun::Still) {
        // A wide still view over 384 x 640 in either direction is set to exactly that size at the
        // origin.
        if (s.wide && (p.nScreenRight - p.nScreenLeft + 1 > 384 || p.nScreenBottom - p.nScreenTop + 1 > 640)) {
            p.nScreenLeft = 0;
            p.nScreenTop = 0;
            p.nScreenRight = 383;
            p.nScreenBottom = 639;
        }
        // Compared with the sides swapped, since the frame appears turned. A 320 x 240 frame for a
        // 480 x 800 preview shrinks the screen area to 240 x 320 at the top left. This runs after
        // the wide limit and overrides it.
        if (!sportOrBurst && (out.sizeSensor.cx < previewH || out.sizeSensor.cy < previewW)) {
            p.nScreenLeft = 0;
            p.nScreenTop = 0;
            p.nScreenRight = out.sizeSensor.cy - 1;
            p.nScreenBottom = out.sizeSensor.cx - 1;
            out.screenModified = true;
        }
    }
    // Only preview keeps the table's crop; stills and video take the encode rectangle, so this
    // must follow its setting.
    if (s.run != DriverRun::Preview) {
        p.nCropLeft = p.nEncodeLeft;
        p.nCropTop = p.nEncodeTop;
        p.nCropRight = p.nEncodeRight;
        p.nCropBottom = p.nEncodeBottom;
    }
    // Taken after all the screen changes above, height first: 240 x 320 gives 320 x 240.
    out.turnedScreen = {p.nScreenBottom - p.nScreenTop + 1, p.nScreenRight - p.nScreenLeft + 1};

    out.frameFlags = FRAME_FLAGS_BASE | (in.turnedDisplay ? FRAME_FLAG_TURNED : 0);
    if (in.frameRateInfo) {
        out.frameFlags |= FRAME_FLAG_RATE_INFO;
        if (p.byDisplay) out.frameFlags |= FRAME_FLAG_RATE_SHOWN;
    }
    // With rate information on, this is true for preview and for sport or burst stills.
    out.startPropertyTimer = in.frameRateInfo && p.byDisplay && s.run != DriverRun::Video;
    return out;
}

}  // namespace capture
