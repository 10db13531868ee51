// The last frame of a recording as an RGB565 picture: copied into the save buffer first, so the
// driver may reuse its frame, then scaled and converted through the caller's buffers; nothing
// is allocated.
#include <cstring>

#include "app/driver_connection.h"
#include "app/memory_plan.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "capture/cam_video_type.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/start_record.h"

using namespace ce;

int CamSettingCyclers::ConvertPreviewFrame(BYTE* destination, const BYTE* source, BOOL scale, int targetWidth,
                                           int targetHeight, BOOL turn, BYTE* second) {
    BYTE* save = MemoryPlan().m_pSaveBuf;
    if (!save || !source || !destination) return 0;
    COrlixVoColorConv local;
    CVoColorConvBase& conv = StillRoad().m_pColorConv ? *StillRoad().m_pColorConv : local;
    int w = DriverConnection().m_sizeSensor.cx, h = DriverConnection().m_sizeSensor.cy;
    // The target is given the screen's way up; the frame lies across it.
    const int tw = targetHeight, th = targetWidth;
    std::memcpy(save, source, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3 / 2);
    const BYTE* work = save;
    BYTE* out = destination;
    if (scale && (w != tw || h != th)) {
        conv.fnScaleFrame(work, out, w, h, tw, th, CAM_YUV420_PLANAR);
        work = out;
        out = second ? second : save;
        w = tw;
        h = th;
    }
    int rotation = 0, outWidth = w, outHeight = h;
    if (turn && (DriverConnection().m_dwFrameFlags & capture::FRAME_FLAG_TURNED)) {
        rotation = Settings().m_nSensorSourceRotation;
        outWidth = h;
        outHeight = w;
    }
    conv.fnConvertRotateFrame(work, out, CAM_YUV420_PLANAR, CAM_RGB565, w, h, outWidth, outHeight, rotation, 0, 0, 0);
    if (out != destination) {
        std::memcpy(destination, out, static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 2);
    }
    return 1;
}
