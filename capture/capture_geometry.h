// The capture geometry the driver connection and the capture roads share: the driver's sensor
// modes, its zoom mode tables (one sensor mode and crop per capture situation), the field of view
// of each zoom step, the software-zoom crop and the 5:3 wide-screen size. Pure computations.
#pragma once

#include "foundation/cam_geometry.h"
#include "platform/types.h"

namespace capture {

// The driver's source frame sizes, numbered 0 to 12.
inline constexpr int kSensorModeCount = 13;
CamSize SensorModeSize(int mode);

inline constexpr int SENSOR_1280x960 = 1;
inline constexpr int SENSOR_640x480 = 2;
inline constexpr int SENSOR_2592x1944 = 12;

// One zoom mode table: every entry carries the same sensor mode and crop; `steps` entries.
struct ZoomModeTable {
    int sensorMode;
    ce::LONG cropWidth;
    ce::LONG cropHeight;
    int steps;

    // The two 32-bit words of entry `step`: step number in bits 0-6, sensor mode in 7-10, crop
    // width in 11-22; crop height in bits 0-11 of the second.
    ce::DWORD FirstWord(int step) const;
    ce::DWORD SecondWord() const;
    // The highest step the table can be indexed with.
    int LastStep() const { return steps - 1; }
};

enum class DriverRun { Preview, Still, Video };

// What chooses the zoom mode table.
struct ZoomSituation {
    DriverRun run = DriverRun::Preview;
    bool secondCamera = false;
    bool stillProfile = false;  // PROP_STILL; else a video profile
    ce::DWORD kind = 0;         // the profile's capture kind
    ce::DWORD sizeCode = 0;     // the profile's size code of the active camera
    bool wide = false;          // wide-screen capture applies
    int zoomLast = 21;          // the last step of the profile's zoom range
    bool servingDataType2 = false;  // a capture request with data type 2 is being served
};
ZoomModeTable ChooseZoomModeTable(const ZoomSituation& situation);

enum class ZoomAreaTable { Main, MainWide, Second, SecondWide };
// The field of view of a zoom step on the full sensor frame (inclusive); steps past the end of
// the table take its last row.
CamRect ZoomArea(ZoomAreaTable table, int step);
int ZoomAreaRows(ZoomAreaTable table);
inline ce::LONG InclusiveWidth(const ce::RECT& r) { return r.right - r.left + 1; }
inline ce::LONG InclusiveHeight(const ce::RECT& r) { return r.bottom - r.top + 1; }

// The software-zoom crop of a W x H capture at a zoom step (main camera's areas, the wide ones
// when `wide`).
CamSize CropSize(int step, ce::LONG width, ce::LONG height, bool wide);
// The 5:3 size of a width: both sides to the nearest multiple of 16.
CamSize WideScreenSize(ce::LONG width);

}  // namespace capture
