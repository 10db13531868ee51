// The picture theme's capture: one photo per hole blended into the template picture through the
// hole's mask, the composed photo saved through the still road, the hole counter, and the
// template over the live preview. All on the window thread.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "capture/cam_pixels.h"
#include "capture/orlix_vo_color_conv.h"
#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "foundation/cam_path.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Blends one photo per hole into the full-size template bitmap, which collects the picture from
// hole to hole, and saves it once the layer number reaches the frame count.
// CaptureCompositionImage runs for each hole: it waits for two frames, mixes the second into the
// bitmap through the hole's mask and raises the current layer. It then either re-enters the
// preview for the next hole or calls ComposeAndSaveTheme. On the screen side, MergeTemplate fills
// key-coloured pixels from a punched copy of the preview template, which RebuildScreenTemplate
// makes again when the layer changes. Entry 0 of the capture rectangles is the whole picture, so a
// capture needs a layer of at least 1.
constexpr DWORD kSnapWaitMs = 10000;
constexpr int kShotCounter = 6003;

// One luma byte per pixel plus two chroma planes of a quarter size each: 640 x 480 gives 460800.
// Callers check that both sides are positive first, because the casts would turn a negative side
// into a huge count. The product with 3 has to fit in 32 bits before the halving.
DWORD PlanarBytes(LONG w, LONG h) { return static_cast<DWORD>(w) * static_cast<DWORD>(h) * 3 / 2; }

// Picks the height from the template's size code; a code outside the listed ones, 0 included, gets
// the largest height, 50.
int StampFontHeight(DWORD sizeCode) {
    switch (sizeCode) {
        case 4: case 8: return 12;
        case 16: case 32: return 20;
        case 64: return 24;
        default: return 50;
    }
}

}  // namespace

// Common end of a failed capture or save. Error 8, the system's code for too little memory, is
// folded into the camera's own code so that both lead to the yes/no low-memory box; other codes go
// to the save-failed box. The box action is set before either box is shown, so that the answer
// finds it.
void CamPictureTheme::FailCapture(DWORD error) {
    if (error == 8) error = ERR_CAM_NO_MEMORY;
    Modes().OnLeaveRecImage();
    Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
    if (error == ERR_CAM_NO_MEMORY) {
        Log(u"[Camera]: Low memory and can't capture composition image.");
        MainWindow().ShowMessageBox(IDS_CAM_CAPTION, IDS_LOW_MEMORY, 0, nullptr, kStyleYesNo, kMsgBoxCallerLowMemory);
    } else {
        MainWindow().ShowSaveFailedBox(error);
    }
}

// Each call takes one frame signal, and the snap count tells which one it was. The call that
// counts 1 releases the callback and calls itself for the second frame; the call that counts 2
// does the blending. The failure paths before the blending leave the layer as it was, so the same
// hole stays current.
void CamPictureTheme::CaptureCompositionImage() {
    Log(u"  +CaptureCompositionImage()");
    Settings().SetFrameFormat(CAM_YUV420_LINE_PACKED);
    CamStillRoad& road = StillRoad();
    const LONG layer = Painting().m_nCurLayer;
    // The upper bound is the size of the rectangle list, since the layer indexes it below. The
    // sync event is set before the camera is ended, so that a callback waiting on it is let go
    // first.
    if (!road.m_hImgSnapEvent || !MemoryPlan().m_pSaveBuf || !m_bTemplateLoaded || layer < 1 ||
        layer >= static_cast<LONG>(m_aCaptureRects.size())) {
        if (road.m_hCbSyncEvent) SetEvent(road.m_hCbSyncEvent);
        DriverConnection().CameraEnd();
        return FailCapture(ERR_CAM_NO_DECODER);
    }
    if (Modes().m_nSnapCount == 0) Modes().SetStateField(STATE_SNAPPED_SHIFT, 2, 0);
    // The wait lasts up to ten seconds and blocks the window thread, so no messages are handled
    // meanwhile.
    const DWORD waited = WaitForSingleObject(road.m_hImgSnapEvent, kSnapWaitMs);
    const LONG count = Modes().CountSnap();
    // The event is closed only after its last wait, and the stored handle is cleared with it, so a
    // later call stops at the null check above instead of waiting on a closed handle.
    if (count >= 2) {
        CloseHandle(road.m_hImgSnapEvent);
        road.SetImgSnapEvent(nullptr);
    }
    // The snap is counted even when the wait timed out, so a count of 1 here means that not even
    // the first frame came. The callback is released before CameraEnd here too.
    if (waited != WAIT_OBJECT_0 && count == 1) {
        SetEvent(road.m_hCbSyncEvent);
        road.SetCaptureError(IDS_NO_IMAGE_FRAME);
        DriverConnection().CameraEnd();
        return FailCapture(IDS_NO_IMAGE_FRAME);
    }
    if (count == 1) {
        // The first frame is the review's: the second is the photo.
        SetEvent(road.m_hCbSyncEvent);
        // This goes one level deep: the inner call counts 2 and passes this branch by. The event
        // set just before lets the callback go on to the next frame.
        CaptureCompositionImage();
        return;
    }
    Modes().SetStateField(STATE_SNAPPED_SHIFT, 2, 1);
    DriverConnection().CameraEnd();
    Sounds().PlayShutterSound();

    // The frame, split into planar 4:2:0 in place.
    const CamSize frameSize = DriverConnection().m_sizeSensor;
    BYTE* frame = road.m_pFrame;
    BYTE* save = MemoryPlan().m_pSaveBuf;
    const DWORD saveSize = MemoryPlan().m_nSaveBufSize;
    // The size test comes before PlanarBytes, which needs positive sides. A frame that arrived
    // short is refused here, because the split and the scaling below read the full w * h * 3 / 2
    // bytes.
    if (!frame || frameSize.cx <= 0 || frameSize.cy <= 0 ||
        road.m_dwFrameDelivered < PlanarBytes(frameSize.cx, frameSize.cy)) {
        return FailCapture(IDS_NO_IMAGE_FRAME);
    }
    // The split needs the save buffer only as scratch for the chroma, which is w * h / 2 bytes:
    // 153600 for 640 x 480. This is less than the whole frame, so the larger needs are checked
    // separately further down.
    if (static_cast<DWORD>(frameSize.cx) * static_cast<DWORD>(frameSize.cy) / 2 > saveSize)
        return FailCapture(ERR_CAM_NO_MEMORY);
    Yuv420SemiToPlanar(frame, save, frameSize.cx, frameSize.cy);
    Settings().SetFrameFormat(CAM_YUV420_PLANAR);
    // A half turn keeps width and height, so frameSize stays true. The result is copied back from
    // the save buffer because the code below takes the photo from the frame and uses the save
    // buffer for scaling and packing.
    if (Settings().m_bChangeOsdOrientation && Settings().m_nOsdComponentRotation != 1) {
        if (!CamGFunc::RotateI420By180(frame, save, saveSize, frameSize.cx, frameSize.cy))
            return FailCapture(ERR_CAM_NO_MEMORY);
        std::memcpy(frame, save, PlanarBytes(frameSize.cx, frameSize.cy));
    }
    // The photo stays as the template lies: the way the phone was held turns the composed
    // picture once, when it is saved.
    if (Modes().m_bSuspendedByPower) {
        Modes().SetInterruptedBySuspend(1);
        return;
    }

    // Sizes: the template, the hole, the photo at the template's size code, the preview.
    const CamRect& all = m_aCaptureRects[0];
    const LONG tw = all.Width(), th = all.Height();
    const CamRect hole = m_aCaptureRects[static_cast<std::size_t>(layer)];
    const LONG w = hole.Width(), h = hole.Height();
    const CamSize capture = Estimates().GetImageCaptureSize();
    const LONG cw = capture.cx, ch = capture.cy;
    const CamSize preview = m_sizePreview;
    COrlixVoColorConv conv;
    const BYTE* planar = frame;
    DWORD used = 0;
    if (cw <= 0 || ch <= 0) return FailCapture(ERR_CAM_NO_DECODER);
    // The photo is scaled only when the sensor frame differs from the capture size. The scaled
    // planes then occupy the start of the save buffer, and used moves the packed copy behind them;
    // otherwise the planes stay in the frame and the packed copy starts at 0.
    if (frameSize.cx != cw || frameSize.cy != ch) {
        if (PlanarBytes(cw, ch) > saveSize) return FailCapture(ERR_CAM_NO_MEMORY);
        if (!conv.fnScaleFrame(frame, save, frameSize.cx, frameSize.cy, cw, ch, CAM_YUV420_PLANAR))
            return FailCapture(IDS_CAPTURE_ERROR);
        planar = save;
        used = PlanarBytes(cw, ch);
    }
    const DWORD packedBytes = static_cast<DWORD>(cw) * static_cast<DWORD>(ch) * 2;
    // At 640 x 480, scaled planes of 460800 bytes and a packed copy of 614400 need 1075200 bytes
    // together. The sum is made in 64 bits so that it cannot wrap and pass the test.
    if (static_cast<unsigned long long>(used) + packedBytes > saveSize) return FailCapture(ERR_CAM_NO_MEMORY);
    BYTE* packed = save + used;
    CamGFunc::I420ToPacked422(planar, packed, CAM_YUV422_CrY1CbY0, cw, ch);

    // Where the hole lies in the photo and in the template.
    LONG dx = hole.left, dy = hole.top, sx = hole.left, sy = hole.top;
    // dx and dy place the hole in the template, sx and sy place it in the photo. They start equal,
    // which is right when photo and template have the same size.
    const CamPoint origin = m_ptOrigin;
    const bool atOrigin = origin.x == 0 && origin.y == 0;
    // With the origin at 0, a template of the preview's size and a narrower photo, the photo is
    // read from its left edge. With another origin, that origin is taken off: a hole at 120 with
    // the origin at 100 reads from photo column 20.
    if (cw != tw || ch != th) {
        if (atOrigin && tw == preview.cx && th == preview.cy) {
            if (cw < preview.cx) sx = 0;
        } else if (!atOrigin) {
            // The photo is frame 1's area: its rows and columns count from the area's origin.
            sx = hole.left - origin.x;
            sy = hole.top - origin.y;
            // Here the template side moves by the origin as well, but only for a template of the
            // preview's size whose hole does not cover it fully.
            if (tw == preview.cx && th == preview.cy && (w < tw || h < th)) {
                dx = hole.left - origin.x;
                dy = hole.top - origin.y;
            }
        }
    }
    // The hole is clipped to the photo and the template: nothing is read or written outside.
    const LONG firstX = std::max<LONG>({0, -dx, -sx}), firstY = std::max<LONG>({0, -dy, -sy});
    // For a hole 200 wide at column 500 of a 640-wide photo and template, lastX is min(200, 140,
    // 140) = 140. With sx at -10, firstX is 10. A hole wholly outside gives an end at or before
    // the start, and the loops do not run.
    const LONG lastX = std::min<LONG>({w, std::min<LONG>(tw, m_sizeTemplate.cx) - dx, cw - sx});
    const LONG lastY = std::min<LONG>({h, std::min<LONG>(th, m_sizeTemplate.cy) - dy, ch - sy});
    const std::vector<BYTE>& mask = m_aCaptureMasks[static_cast<std::size_t>(layer)];
    // nPadding counts pixels here, so it is added to the width before the multiplication by 3.
    const int stride = (m_sizeTemplate.cx + m_dibTemplate.nPadding) * 3;
    auto* picture = static_cast<BYTE*>(m_dibTemplate.pBits);
    std::vector<BYTE> row(static_cast<std::size_t>(cw) * 3);
    for (LONG y = firstY; y < lastY; ++y) {
        // Converting one row at a time keeps the 24-bit copy down to cw * 3 bytes. The source
        // offset uses two bytes per packed pixel.
        if (!conv.fnConvertFrame(packed + static_cast<std::size_t>(sy + y) * cw * 2, row.data(), CAM_YUV422_CrY1CbY0,
                                 CAM_BGR24, cw, 1, 0))
            return FailCapture(IDS_CAPTURE_ERROR);
        BYTE* dest = picture + static_cast<std::size_t>(dy + y) * stride;
        for (LONG x = firstX; x < lastX; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * w + x;
            // The mask is the template's weight: 0 takes the photo, 255 keeps the template. A mask
            // shorter than the hole counts as 0 past its end, so the photo fills the rest. For m =
            // 51 with template 200 and photo 100, the result is (200 * 51 + 100 * 204) / 255 =
            // 120.
            const int m = at < mask.size() ? mask[at] : 0;
            BYTE* t = dest + static_cast<std::size_t>(dx + x) * 3;
            const BYTE* p = &row[static_cast<std::size_t>(sx + x) * 3];
            if (m == 0) {
                std::memcpy(t, p, 3);
            } else if (m < 255) {
                for (int c = 0; c < 3; ++c) t[c] = static_cast<BYTE>((t[c] * m + p[c] * (255 - m)) / 255);
            }
        }
    }

    // The layer advances only without a capture error. Raising it also makes MergeTemplate notice
    // that its screen copy belongs to the previous hole. With a frame count of 4, the photo for
    // layer 3 is the one that leads to the save.
    if (road.m_dwCaptureError == 0) {
        ResamplePreviewTemplate();
        Painting().SetCurLayer(layer + 1);
        if (layer + 1 >= m_nFrameCount) {
            ComposeAndSaveTheme();
        } else {
            Modes().ReEnterPreview(1, 1);
            Estimates().UpdateShotCounter();
        }
    }
    Log(u"  -CaptureStillImage()");
}

// Works on the template bitmap itself: stamp, review picture, turn, save, then the turn undone.
// Returns 0 when the picture was handed over or saved, otherwise the error, which FailCapture has
// already shown except when there is no picture at all.
DWORD CamPictureTheme::ComposeAndSaveTheme() {
    if (m_aCaptureRects.empty() || !m_dibTemplate.pBits) return IDS_CAPTURE_ERROR;
    const LONG tw = m_aCaptureRects[0].Width(), th = m_aCaptureRects[0].Height();
    // A caller asking for data type 1 gets only a result and no file: 0 while its window still
    // exists, 1 when it is gone. This comes before the date stamp, so the bitmap stays unstamped.
    if (CaptureRequest().IsServing() && CaptureRequest().DataType() == 1) {
        const HWND notify = CaptureRequest().WindowToNotify();
        Log(u"    IsWindow()=%d, WndHandle=0x%x", IsWindow(notify) ? 1 : 0,
            static_cast<DWORD>(reinterpret_cast<UINT_PTR>(notify)));
        CaptureRequest().ReturnIpcResult(IsWindow(notify) ? 0 : 1);
        return 0;
    }
    // Both the option of the current mode and the user's preference must be on. Stamping before
    // the review picture is made puts the date into the review and the saved photo alike.
    if ((Modes().m_dwOptions & OPT_DATE_STAMP) && (Settings().m_prefs.dwWordA & PREFA_DATE_STAMP)) {
        DateStamp().DrawDateStamp(m_dibTemplate.hBitmap, tw, th, StampFontHeight(m_dwTemplateSize), 15, 5);
    }

    // The review picture: the composed picture at the preview size, turned to the screen.
    CamStillRoad& road = StillRoad();
    BYTE* save = MemoryPlan().m_pSaveBuf;
    const DWORD saveSize = MemoryPlan().m_nSaveBufSize;
    const CamSize preview = m_sizePreview;
    const DWORD rgbBytes = static_cast<DWORD>(preview.cx) * static_cast<DWORD>(preview.cy) * 2;
    const DWORD resampledBytes = static_cast<DWORD>(preview.cx) * static_cast<DWORD>(preview.cy) * 3;
    // The save buffer is cut into three parts: the 24-bit preview, its 16-bit form and the turned
    // 16-bit form, 3 + 2 + 2 bytes per pixel. A 480 x 640 preview needs 2150400 bytes. Without
    // that room only the review picture is left out; the save still runs.
    if (road.m_dibReview.pBits && save && preview.cx > 0 && preview.cy > 0 &&
        static_cast<unsigned long long>(resampledBytes) + 2ull * rgbBytes <= saveSize) {
        BYTE* rgb = save + resampledBytes;
        BYTE* turned = rgb + rgbBytes;
        if (CamGFunc::ResizeImage(static_cast<const BYTE*>(m_dibTemplate.pBits), tw, th,
                                  m_sizeTemplate.cx + m_dibTemplate.nPadding - tw, CAM_IMAGE_KIND_RGB24, CAM_BGR24,
                                  nullptr, save, preview.cx, preview.cy, 0)) {
            // Sharpening works on the 24-bit picture, so it has to come before the reduction to 16
            // bits.
            CamGFunc::SharpenRGB24(save, preview.cx, preview.cy, static_cast<int>(Settings().m_dwSharpnessDegree));
            CamGFunc::BGR24ToRGB565(save, rgb, preview.cx, preview.cy);
            const int rotation = Settings().m_nSensorSourceRotation == 1 || Settings().m_nSensorSourceRotation == 3
                                     ? Settings().m_nSensorSourceRotation
                                     : 0;
            CamGFunc::CopyRectRotate(rgb, turned, rotation, preview.cx, preview.cy, 16, preview.cx, preview.cy);
            const bool quarter = rotation == 1 || rotation == 3;
            const LONG shownW = quarter ? preview.cy : preview.cx, shownH = quarter ? preview.cx : preview.cy;
            const CamRect& at = Estimates().m_rcPreview;
            const CamSize screen = Painting().m_sizeOsdScreen;
            // The event serves as a lock on the review bitmap: it is waited for without limit
            // before the pixels are written and set again afterwards. A return between the two
            // would leave the next waiter hanging.
            if (road.m_hReviewFrameEvent) WaitForSingleObject(road.m_hReviewFrameEvent, INFINITE);
            CopySubRect(static_cast<BYTE*>(road.m_dibReview.pBits), screen.cx + road.m_dibReview.nPadding, screen.cy,
                        at.left, at.top, turned, shownW, shownH, 0, 0, std::min(shownW, at.Width()),
                        std::min(shownH, at.Height()), 2, 0);
            if (road.m_hReviewFrameEvent) SetEvent(road.m_hReviewFrameEvent);
        }
    }
    // Turned for the way the phone was held at the capture key, through the capture buffer.
    const int turn = GSensor().CaptureRotationIndex();
    LONG outW = tw, outH = th;
    const DWORD pictureBytes = static_cast<DWORD>(tw) * static_cast<DWORD>(th) * 3;
    // The turn treats the pixels as one block without gaps, so it needs a bitmap without padding
    // whose rectangle covers it fully, and room for tw * th * 3 bytes. When one of these fails,
    // the picture is saved as the template lies.
    const bool turned = turn != 0 && m_dibTemplate.nPadding == 0 && tw == m_sizeTemplate.cx &&
                        th == m_sizeTemplate.cy && save && pictureBytes <= saveSize &&
                        CamGFunc::CopyRectRotate(static_cast<const BYTE*>(m_dibTemplate.pBits), save, turn, tw, th,
                                                 24, tw, th);
    if (turned) {
        std::memcpy(m_dibTemplate.pBits, save, pictureBytes);
        // A quarter turn exchanges the sides: 640 x 480 is saved as 480 x 640.
        if (turn == 1 || turn == 3) std::swap(outW, outH);
    }

    // The job has to be set before SaveSnapImage. The save buffer can be handed over as working
    // room because the turned picture has already been copied back into the bitmap.
    road.SetEncodeJob(CamStillRoad::CaptureEncodeJob{
        static_cast<DWORD>(outW), static_cast<DWORD>(outH), static_cast<DWORD>(outW), static_cast<DWORD>(outH),
        CamStillRoad::JOB_AT_OUTPUT_SIZE, static_cast<BYTE*>(m_dibTemplate.pBits), save});
    road.SaveSnapImage(static_cast<BYTE*>(m_dibTemplate.pBits), TemplatePictureBytes(), CAPTYPE_TEMPLATE, save,
                       CAM_BGR24, TRUE);
    // The error is kept first, and the bitmap is turned back whether or not the save succeeded.
    // The reverse of turn is (4 - turn) % 4: 1 is undone by 3, and 2 by 2.
    const DWORD error = road.m_dwCaptureError;
    // The picture lies as the template again for the holes still to come.
    if (turned && CamGFunc::CopyRectRotate(static_cast<const BYTE*>(m_dibTemplate.pBits), save, (4 - turn) % 4, outW,
                                           outH, 24, outW, outH))
        std::memcpy(m_dibTemplate.pBits, save, pictureBytes);
    if (error != 0) {
        FailCapture(error);
        return error;
    }
    if (CaptureRequest().IsServing() && CaptureRequest().DataType() == 0) ResetHoles();
    // With the review on, control ends here and the return to the preview below is not run.
    if ((Settings().m_prefs.dwWordA & PREFA_REVIEW) && road.m_dibReview.pBits) {
        Review().Switch2Review(1, nullptr, 0);
        return 0;
    }
    Modes().LeaveCurrentMode();
    // Index 0 needs no check. For another storage, its root folder is looked up, and if it has
    // gone the index falls back to 0 before the switch command runs.
    if (Storage().StorageIndex() != 0) {
        const CamString root = CamString(u"\\") + Storage().m_storageList.GetName(Storage().StorageIndex());
        if (!CamFileExists(root.CStr())) {
            Storage().SetStorageIndex(0);
            Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 1);
        }
    }
    // The template is loaded and the holes are reset before the preview is entered again, so that
    // it starts with the first hole.
    LoadPreviewTemplate();
    ResetHoles();
    Estimates().UpdateRemainInfo();
    Commands().Repaint();
    Modes().ReEnterPreview(1, 1);
    return 0;
}

// Layer 2 is shown as hole 1, so with 5 frames layer 3 reads "2/3". Both numbers are held at 1 or
// more. The text is updated in every mode, but the counter is made visible only from the second
// hole on and not under a message box or a suspend.
void CamPictureTheme::UpdateTemplateCounter() {
    CZuOSDManager* osd = Painting().m_pOsdMgr;
    if (!osd) return;
    const int hole = std::max<int>(1, static_cast<int>(Painting().m_nCurLayer) - 1);
    const int holes = std::max<int>(1, m_nFrameCount - 2);
    CamString text;
    text.Format(u"%d/%d", hole, holes);
    osd->SendCommand(kShotCounter, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text.CStr()));
    const DWORD mode = Modes().m_dwCurrentMode;
    if (hole > 1 && !(mode & (CAMMODE_SUSPENDED | CAMMODE_MSGBOX))) osd->SendCommand(kShotCounter, kOsdCmdShow, 1, 0);
}

// Builds the template as the screen shows it, punched for the current layer and turned with the
// sensor. It punches a copy, so m_aPreviewTemplate stays whole for the next hole. A layer outside
// the rectangles leaves the copy unpunched.
void CamPictureTheme::RebuildScreenTemplate() {
    const LONG layer = Painting().m_nCurLayer;
    const CamSize preview = m_sizePreview;
    std::vector<WORD> punched = m_aPreviewTemplate;
    if (layer >= 1 && layer < static_cast<LONG>(m_aPreviewRects.size())) {
        const CamRect& rect = m_aPreviewRects[static_cast<std::size_t>(layer)];
        const std::vector<BYTE>& mask = m_aPreviewMasks[static_cast<std::size_t>(layer)];
        const int w = rect.Width();
        for (LONG y = 0; y < preview.cy; ++y) {
            for (LONG x = 0; x < preview.cx; ++x) {
                WORD& pixel = punched[static_cast<std::size_t>(y) * preview.cx + x];
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const std::size_t at = inside ? static_cast<std::size_t>(y - rect.top) * w + (x - rect.left) : 0;
                // Only a mask value of 0 opens the preview. Values from 1 to 254, which are
                // blended in the photo, still show the template here.
                if (inside && at < mask.size() && mask[at] == 0) {
                    pixel = kColorKey;
                } else if (pixel == kColorKey) {
                    // A template pixel that happens to have the key colour is moved one step away,
                    // or the live picture would show through it.
                    pixel = kColorKey + 1;
                }
            }
        }
    }
    const int rotation = Settings().m_nSensorSourceRotation == 1 || Settings().m_nSensorSourceRotation == 3
                             ? Settings().m_nSensorSourceRotation
                             : 0;
    const bool quarter = rotation == 1 || rotation == 3;
    m_sizeScreenTemplate = quarter ? CamSize(preview.cy, preview.cx) : preview;
    m_aScreenTemplate.assign(punched.size(), kColorKey);
    CamGFunc::CopyRectRotate(reinterpret_cast<const BYTE*>(punched.data()),
                             reinterpret_cast<BYTE*>(m_aScreenTemplate.data()), rotation, preview.cx, preview.cy, 16,
                             preview.cx, preview.cy);
    // MergeTemplate compares this with the current layer to decide whether the copy is still good.
    m_nPunchedHole = layer;
}

// Puts the template behind what is already drawn: only back-buffer pixels still in the key colour
// are replaced, so drawn controls stay on top. Inside the hole the source has the key colour too,
// which keeps those pixels open for the live picture.
void CamPictureTheme::MergeTemplate(WORD* backBuffer, int stride, const CamRect& work) {
    if (!m_bTemplateLoaded || m_aPreviewTemplate.empty() || !backBuffer) return;
    if (m_nPunchedHole != Painting().m_nCurLayer || m_aScreenTemplate.empty()) RebuildScreenTemplate();
    const CamRect& at = Estimates().m_rcPreview;
    CamRect shown(at.left, at.top, at.left + m_sizeScreenTemplate.cx, at.top + m_sizeScreenTemplate.cy);
    CamRect area;
    // The copy is limited to the part of the preview that lies in the work rectangle; with no
    // overlap nothing is touched.
    if (!area.Intersect(shown, work)) return;
    // The stride comes in bytes, while the buffer is indexed in 16-bit pixels.
    const int words = stride / 2;
    for (LONG y = area.top; y < area.bottom; ++y) {
        WORD* line = backBuffer + static_cast<std::size_t>(y) * words;
        // Source rows count from the preview's top: with the top at 80, screen row 100 takes
        // template row 20.
        const WORD* source = &m_aScreenTemplate[static_cast<std::size_t>(y - shown.top) * m_sizeScreenTemplate.cx];
        for (LONG x = area.left; x < area.right; ++x) {
            if (line[x] == kColorKey) line[x] = source[x - shown.left];
        }
    }
}
