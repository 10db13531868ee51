// Frames of the driver made into screen pictures: the preview conversion, and the recording's
// last frame as the new clip's review picture.
#include <algorithm>
#include <cstring>

#include "app/camera_app.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/memory_plan.h"
#include "app/painting.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "capture/cam_pixels.h"
#include "capture/cam_video_type.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/start_record.h"
#include "platform/debug.h"
#include "platform/kernel.h"

using namespace ce;
using ce::Log;

namespace {

// The driver's frames come line-packed (a Y plane, then interleaved chroma rows).
constexpr DWORD kFrameLinePacked = 0x20;

std::size_t Rgb565Bytes(LONG width, LONG height) { return static_cast<std::size_t>(width) * height * 2; }

// The object's converter, else the caller's own: the converter keeps no state.
CVoColorConvBase& ColorConv(const CZuCameraApp& app, COrlixVoColorConv& local) {
    if (app.StillRoad().m_pColorConv) return *app.StillRoad().m_pColorConv;
    return local;
}

}  // namespace

int CamRecording::ConvertPreviewFrame(BYTE* destination, const BYTE* source, BOOL scale, int targetWidth,
                                      int targetHeight, BOOL turn, BYTE* secondBuffer) {
    COrlixVoColorConv local;
    CVoColorConvBase& conv = ColorConv(App(), local);
    BYTE* save = MemoryPlan().m_pSaveBuf;
    if (!save || !destination || !source) return 1;
    int w = DriverConnection().m_sizeSensor.cx, h = DriverConnection().m_sizeSensor.cy;
    // The target with its sides exchanged: the sensor's frames lie sideways.
    const int tw = targetHeight, th = targetWidth;
    const std::size_t planar = static_cast<std::size_t>(w) * h * 3 / 2;
    if (source != save) std::memmove(save, source, planar);
    const BYTE* work = save;
    BYTE* out = destination;
    if (scale && (w != tw || h != th)) {
        conv.fnScaleFrame(work, out, w, h, tw, th, CAM_YUV420_PLANAR);
        work = out;
        out = secondBuffer ? secondBuffer : save;
        w = tw;
        h = th;
    }
    const bool turned = turn && (DriverConnection().m_dwFrameFlags & capture::FRAME_FLAG_TURNED);
    const int rotation = turned ? Settings().m_nSensorSourceRotation : CAM_ROTATE_NONE;
    const int outW = turned ? h : w, outH = turned ? w : h;
    conv.fnConvertRotateFrame(work, out, CAM_YUV420_PLANAR, CAM_RGB565, w, h, outW, outH, rotation, 0, 0, 0);
    if (out != destination) std::memcpy(destination, out, Rgb565Bytes(outW, outH));
    return 1;
}

bool CamRecording::ScreenPicture(const BYTE* planar, BYTE* picture, BYTE* scratch, LONG& width, LONG& height) {
    const CamRect preview = Estimates().m_rcPreview;
    if (preview.Width() <= 0 || preview.Height() <= 0) return false;
    ConvertPreviewFrame(picture, planar, TRUE, preview.Width(), preview.Height(), TRUE, scratch);
    // Sideways frames are turned by the sensor's mounting to the preview's shape, as a photo's.
    width = preview.Height();
    height = preview.Width();
    if (DriverConnection().m_dwFrameFlags & capture::FRAME_FLAG_TURNED) {
        std::swap(width, height);
        return true;
    }
    const LONG mounting = Settings().m_nSensorSourceRotation;
    const int rotation = mounting == CAM_ROTATE_90 || mounting == CAM_ROTATE_270 ? mounting : CAM_ROTATE_NONE;
    if (rotation == CAM_ROTATE_NONE) return true;
    CamGFunc::CopyRectRotate(picture, scratch, rotation, width, height, 16, width, height);
    std::swap(width, height);
    std::memcpy(picture, scratch, Rgb565Bytes(width, height));
    return true;
}

bool CamRecording::MakeLastFrameReview() {
    BYTE* const frame = m_pRecLastFrame;
    BYTE* const save = MemoryPlan().m_pSaveBuf;
    CamDIB& review = StillRoad().m_dibReview;
    const CamSize sensor = DriverConnection().m_sizeSensor;
    const CamSize osd = Painting().m_sizeOsdScreen;
    const CamRect preview = Estimates().m_rcPreview;
    if (!frame || !save || !review.pBits || sensor.cx <= 0 || sensor.cy <= 0) return false;
    // The save buffer holds the planar frame, and behind an on-screen area the picture.
    const std::size_t area = Rgb565Bytes(osd.cx, osd.cy);
    const std::size_t planar = static_cast<std::size_t>(sensor.cx) * sensor.cy * 3 / 2;
    const std::size_t picture = Rgb565Bytes(preview.Width(), preview.Height());
    if (std::max(planar, picture) > area || area + picture > MemoryPlan().m_nSaveBufSize) {
        Log(u"[Dir-IR] : No room for the last recording frame");
        return false;
    }
    if (DriverConnection().m_dwFrameFlags & kFrameLinePacked) Yuv420SemiToPlanar(frame, save, sensor.cx, sensor.cy);
    BYTE* const rgb = save + area;
    LONG shownW = 0, shownH = 0;
    if (!ScreenPicture(frame, rgb, save, shownW, shownH)) return false;
    const BYTE* shown = rgb;
    if (Settings().m_bChangeOsdOrientation && m_nKeySensorRotation != 1) {
        COrlixVoColorConv local;
        ColorConv(App(), local).fnRotateRGB16(shown, save, shownW, shownH, shownW, shownH, CAM_ROTATE_180);
        shown = save;
    }
    const CamRect screen = Estimates().GetScreenRect();
    const LONG blockW = std::min(shownW, screen.Width()), blockH = std::min(shownH, screen.Height());
    const LONG x = screen.left + (screen.Width() - blockW) / 2, y = screen.top + (screen.Height() - blockH) / 2;
    HANDLE lock = StillRoad().m_hReviewFrameEvent;
    if (lock) WaitForSingleObject(lock, INFINITE);
    CopySubRect(static_cast<BYTE*>(review.pBits), osd.cx + review.nPadding, osd.cy, x, y, shown, shownW, shownH,
                (shownW - blockW) / 2, (shownH - blockH) / 2, blockW, blockH, 2, 1);
    if (lock) SetEvent(lock);
    return true;
}
