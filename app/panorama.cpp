// The panorama kind: the capture key's road for each shot, the stitch onto the canvas, the
// finish (last shot or command 7026), the guide and the review of the stitched picture.
#include "app/panorama.h"

#include <algorithm>
#include <cstring>

#include "app/bit_fields.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/preferences_record.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/still_road.h"
#include "app/wait_cursor.h"
#include "capture/cam_pixels.h"
#include "capture/capture_kinds.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/panorama_stitch.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Bounds each of the two frame waits separately, so a capture can block for up to about 20
// seconds.
constexpr DWORD kSnapWaitMs = 10000;
constexpr DWORD kSnappedSecond = 0x1;
constexpr WORD kReviewKey = 0x40;
// The back buffer the paint composes.
constexpr int kComposeWidth = 480;
constexpr int kComposeHeight = 800;

// A full luma plane and two quarter-size chroma planes, with the height halved first: 640 x 480
// gives 640 * 240 * 3 = 460800. An odd last row is not counted, and a negative side gives 0.
DWORD Planar(CamSize size) {
    return static_cast<DWORD>(std::max(size.cx, 0)) * static_cast<DWORD>(std::max(size.cy, 0) / 2) * 3;
}
DWORD Rgb565(CamSize size) {
    return static_cast<DWORD>(std::max(size.cx, 0)) * static_cast<DWORD>(std::max(size.cy, 0)) * 2;
}
bool Same(CamSize a, CamSize b) { return a.cx == b.cx && a.cy == b.cy; }

// 1 and 3 turn the sensor's picture a quarter; anything else leaves it.
LONG QuarterTurn(LONG rotation) { return rotation == 1 || rotation == 3 ? rotation : 0; }

// The preview rectangle's size as the sensor sees it before the turn.
CamSize SensorShaped(const CamRect& preview, LONG rotation) {
    // A quarter turn swaps the sides, so a 480 x 640 preview asks for a 640 x 480 picture, which
    // fills the preview once turned.
    return QuarterTurn(rotation) ? CamSize(preview.Height(), preview.Width())
                                 : CamSize(preview.Width(), preview.Height());
}

}  // namespace

// The count lives in a 5-bit field of the shared option word, so it can hold at most 31.
DWORD CamPanorama::ShotsTaken() const { return CamBits(Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5); }
void CamPanorama::SetShotsTaken(DWORD shots) { Modes().SetOptionField(OPT_PANORAMA_SHOTS_SHIFT, 5, shots); }

BYTE* CamPanorama::Canvas() const {
    return MemoryPlan().m_pPanoramaBuf ? MemoryPlan().m_pPanoramaBuf + kCanvasOffset : nullptr;
}

CamSize CamPanorama::CanvasSize() const {
    return CamSize(MemoryPlan().m_nPanoramaWidth, MemoryPlan().m_nPanoramaHeight);
}

void CamPanorama::ResetPanorama() {
    // The count and the canvas go together: without a canvas Stitch returns before counting, so
    // the count stays at 0 until a buffer is set again.
    SetShotsTaken(0);
    MemoryPlan().SetPanoramaBuf(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The shot

void CamPanorama::ProcessCapturedImage() {
    CamStillRoad& road = StillRoad();
    // This value stands when the snap event or the save buffer is missing; the capture branch
    // clears it and sets its own result.
    DWORD result = IDS_CAPTURE_ERROR;
    if (road.m_hImgSnapEvent && MemoryPlan().m_pSaveBuf) {
        // The first frame is the review's and is not used: the second is the shot.
        result = 0;
        for (;;) {
            const DWORD waited = WaitForSingleObject(road.m_hImgSnapEvent, kSnapWaitMs);
            // The count is taken before the wait's result is looked at, so it is called after a
            // timed-out wait too, and its value then picks the cleanup below.
            const LONG count = Modes().CountSnap();
            if (count >= 2) {
                // The second frame ends the use of this event. The member is cleared with the
                // handle, because the test at the top takes a non-null value for a usable event.
                CloseHandle(road.m_hImgSnapEvent);
                road.SetImgSnapEvent(nullptr);
            }
            if (waited != WAIT_OBJECT_0) {
                // A timeout on the first frame still signals the sync event; a later one marks the
                // snap state instead, as the successful path does.
                if (count == 1) {
                    Log(u" SetEvent CB sync");
                    SetEvent(road.m_hCbSyncEvent);
                } else {
                    Modes().SetStateField(STATE_SNAPPED_SHIFT, 2, kSnappedSecond);
                }
                DriverConnection().CameraEnd();
                result = IDS_NO_IMAGE_FRAME;
                break;
            }
            if (count > 1) break;
            // Reached after the first frame only: the second leaves the loop above, and CameraEnd
            // then runs before TakeShot reads the frame.
            SetEvent(road.m_hCbSyncEvent);
        }
        if (result == 0) {
            Modes().SetStateField(STATE_SNAPPED_SHIFT, 2, kSnappedSecond);
            DriverConnection().CameraEnd();
            // A suspend during the capture drops the shot before the sound and the stitch, so it
            // is not counted and no message box appears.
            if (Modes().m_bSuspendedByPower) {
                Modes().SetInterruptedBySuspend(1);
                return;
            }
            Sounds().PlayShutterSound();
            result = TakeShot();
            // Zero means TakeShot has already gone back to the preview or on to the review, so the
            // failure exit below must not run.
            if (result == 0) return;
        }
    } else {
        // The still run begun for this shot does not outlive it.
        if (road.m_hCbSyncEvent) SetEvent(road.m_hCbSyncEvent);
        DriverConnection().CameraEnd();
    }
    Modes().OnLeaveRecImage();
    MainWindow().ShowSaveFailedBox(result);
}

DWORD CamPanorama::TakeShot() {
    CamStillRoad& road = StillRoad();
    // The frame and save buffers work as a pair: a step writes into save and the result is copied
    // back, so the frame holds the current picture whenever the next step starts.
    BYTE* const frame = road.m_pFrame;
    BYTE* const save = MemoryPlan().m_pSaveBuf;
    const DWORD saveBytes = MemoryPlan().m_nSaveBufSize;
    const CamSize sensor = DriverConnection().m_sizeSensor;
    const CamSize capture = Estimates().GetImageCaptureSize();
    // The zero test is needed on its own, since a sensor size of 0 would pass the comparison with
    // the delivered bytes.
    if (!frame || road.m_dwFrameDelivered < Planar(sensor) || Planar(sensor) == 0) return IDS_NO_IMAGE_FRAME;
    // The in-place split uses half a luma plane of the save buffer; the turn a whole frame.
    if (Planar(sensor) > saveBytes || Planar(capture) > saveBytes || Planar(capture) > road.m_dwFrameDelivered) {
        return ERR_CAM_NO_MEMORY;
    }
    const DWORD start = GetTickCount();
    Yuv420SemiToPlanar(frame, save, sensor.cx, sensor.cy);
    Log(u"YUV420 pack to planar takes %d (%dx%d)", static_cast<int>(GetTickCount() - start), sensor.cx, sensor.cy);
    // The half turn works on planar data, so it has to follow the split above.
    if (Settings().m_bChangeOsdOrientation && Settings().m_nOsdComponentRotation != 1) {
        if (!CamGFunc::RotateI420By180(frame, save, saveBytes, sensor.cx, sensor.cy)) return ERR_CAM_NO_MEMORY;
        std::memcpy(frame, save, Planar(sensor));
    }
    // Drawn while the frame still has the sensor's size, which is what the guide scales from. It
    // overwrites the save buffer, which holds nothing needed at this point.
    DrawShotForGuide(frame, sensor);
    COrlixVoColorConv conv;
    if (!Same(sensor, capture)) {
        if (!conv.fnScaleFrame(frame, save, sensor.cx, sensor.cy, capture.cx, capture.cy, CAM_YUV420_PLANAR))
            return IDS_CAPTURE_ERROR;
        // Stitch and the single-shot encode both read the frame buffer at the capture size, so the
        // scaled picture has to go back there.
        std::memcpy(frame, save, Planar(capture));
    }
    const DWORD direction = CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_DIRECTION_SHIFT, 2);
    // Both branches end in the same Stitch, which passes the direction on; the split only chooses
    // the entry point.
    if (direction <= 1) {
        StitchPanorama(direction);
    } else {
        StitchPanorama2(direction);
    }

    // Read after the stitch, so the comparisons below include this shot. With 3 shots set, the
    // third one makes ShotsTaken() >= shots true.
    const DWORD shots = CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5);
    const bool review = (Settings().m_prefs.dwWordA & PREFA_REVIEW) != 0;
    if (!(Settings().m_prefs.dwWordB & PREFB_AUTO_STITCH)) {
        // Each shot is a photo of its own too.
        road.SetCaptureEncodeJob({static_cast<DWORD>(capture.cx), static_cast<DWORD>(capture.cy),
                                  static_cast<DWORD>(capture.cx), static_cast<DWORD>(capture.cy),
                                  CamStillRoad::JOB_AT_OUTPUT_SIZE, frame, save});
        Settings().SetFrameFormat(CAM_YUV420_PLANAR);
        road.EncodeImage();
        // The count wraps before the encode error is checked, so the next shot starts a new series
        // even when this photo failed.
        if (ShotsTaken() >= shots) SetShotsTaken(0);
        if (road.m_dwCaptureError) return EncodeFailure();
    } else if (ShotsTaken() >= shots) {
        const CamSize canvas = CanvasSize();
        // The review buffer still holds the packed picture that DrawShotForGuide left at its
        // start; without the clear it would show around the fitted panorama.
        ClearReview();
        // Has to come before the encode starts, because the drawing uses the save buffer as
        // scratch and the encode job is given the same buffer.
        if (review) DrawIntoReview(Canvas(), canvas.cx, canvas.cy, Settings().m_nSensorSourceRotation, false);
        SetShotsTaken(0);
        if (review) {
            if (!EncodeCanvas(canvas.cx, canvas.cy, true)) return IDS_CAPTURE_ERROR;
            Commands().Repaint();
            Review().Switch2Review(1, static_cast<const BYTE*>(road.m_dibReview.pBits), 0);
            return 0;
        }
        EncodeCanvas(canvas.cx, canvas.cy, false);
        // The inline EncodeCanvas returns true whatever happens, so the outcome is read from the
        // capture error.
        if (road.m_dwCaptureError) return EncodeFailure();
    }
    // Shots before the last one of an auto-stitched panorama come straight here: stitched and
    // counted, with nothing encoded yet.
    Estimates().UpdateRemainInfo();
    Modes().ReEnterPreview(0, 0);
    return 0;
}

DWORD CamPanorama::EncodeFailure() const {
    // The stored error code is reported only when the save itself failed; other encode errors
    // become the general capture error.
    return StillRoad().m_bSaveFailed ? static_cast<DWORD>(StillRoad().m_dwCaptureError) : IDS_CAPTURE_ERROR;
}

// ---------------------------------------------------------------------------------------------
// The stitch

void CamPanorama::StitchPanorama(DWORD direction) { Stitch(direction); }
void CamPanorama::StitchPanorama2(DWORD direction) { Stitch(direction); }

void CamPanorama::Stitch(DWORD direction) {
    BYTE* const canvas = Canvas();
    if (!canvas) return;
    const CamSize capture = Estimates().GetImageCaptureSize();
    // The count passed here does not include this shot yet, so it serves as the shot's zero-based
    // position: 0 for the first, 1 for the second.
    const int mode = camera::StitchPanoramaShot(canvas, CanvasSize(), StillRoad().m_pFrame, capture.cx, capture.cy,
                                                ShotsTaken(),
                                                CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5),
                                                Settings().m_prefs.dwOverlapRatio, direction);
    // A refused shot leaves the count and the blend mode as they were, so the next one is tried at
    // the same position.
    if (mode < 0) return;
    m_nBlendMode = mode;
    SetShotsTaken(ShotsTaken() + 1);
}

int CamPanorama::FinishPanorama() {
    ClearReview();
    // Kept in a local because the count is cleared before the encode, while CompactPanorama needs
    // the number of shots.
    const DWORD taken = ShotsTaken();
    if (!(Settings().m_prefs.dwWordB & PREFB_AUTO_STITCH) || taken == 0 || !Canvas()) {
        // Nothing to save: the next shot starts afresh.
        SetShotsTaken(0);
        Estimates().UpdateRemainInfo();
        Modes().ReEnterPreview(0, 0);
        return 0;
    }
    const CamSize capture = Estimates().GetImageCaptureSize();
    // The returned size describes the filled part as it lies from the canvas start, which is where
    // the drawing and the encode read it. A width of 0 means there is nothing to save.
    const CamSize part = camera::CompactPanorama(Canvas(), CanvasSize(), capture.cx, capture.cy, taken,
                                                 Settings().m_prefs.dwOverlapRatio,
                                                 CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_DIRECTION_SHIFT, 2));
    SetShotsTaken(0);
    if (part.cx == 0) {
        Modes().ReEnterPreview(0, 0);
        return 0;
    }
    const bool review = (Settings().m_prefs.dwWordA & PREFA_REVIEW) != 0;
    if (review) {
        DrawIntoReview(Canvas(), part.cx, part.cy, Settings().m_nSensorSourceRotation, true);
        Commands().Repaint();
        Review().Switch2Review(1, static_cast<const BYTE*>(StillRoad().m_dibReview.pBits), 0);
        // Here the review is already showing when the encode thread starts, so a failed start is
        // reported over it; TakeShot starts the thread first and can still return the error.
        if (!EncodeCanvas(part.cx, part.cy, true)) MainWindow().ShowSaveFailedBox(IDS_CAPTURE_ERROR);
        return 0;
    }
    EncodeCanvas(part.cx, part.cy, false);
    if (StillRoad().m_dwCaptureError) {
        MainWindow().ShowSaveFailedBox(EncodeFailure());
        return 0;
    }
    Estimates().UpdateRemainInfo();
    Modes().ReEnterPreview(0, 0);
    return 0;
}

bool CamPanorama::EncodeCanvas(int cw, int ch, bool review) {
    CamStillRoad& road = StillRoad();
    // Input and output sizes are the same, so the panorama is encoded without scaling.
    road.SetCaptureEncodeJob({static_cast<DWORD>(cw), static_cast<DWORD>(ch), static_cast<DWORD>(cw),
                              static_cast<DWORD>(ch), CamStillRoad::JOB_AT_OUTPUT_SIZE, Canvas(),
                              MemoryPlan().m_pSaveBuf});
    Settings().SetFrameFormat(CAM_YUV420_PLANAR);
    // Returns once the thread is started, not when the file is written, so the canvas and the save
    // buffer must stay in place until the encode ends.
    if (review) return road.StartEncodeThread();
    CamWaitCursor cursor;
    road.EncodeImage();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pictures for the screen

void CamPanorama::ClearReview() {
    CamStillRoad& road = StillRoad();
    if (!road.m_dibReview.pBits) return;
    const CamSize screen = Painting().m_sizeOsdScreen;
    // Clears two screen-sized frames, padding included: 480 x 800 without padding is 768000 bytes,
    // doubled to 1536000. The review bitmap must be at least that large.
    std::memset(road.m_dibReview.pBits, 0, Rgb565(CamSize(screen.cx + road.m_dibReview.nPadding, screen.cy)) * 2);
}

void CamPanorama::DrawShotForGuide(const BYTE* frame, CamSize sensor) {
    void* const review = StillRoad().m_dibReview.pBits;
    BYTE* const save = MemoryPlan().m_pSaveBuf;
    if (!review || !save) return;
    const CamRect& preview = Estimates().m_rcPreview;
    const LONG rotation = QuarterTurn(Settings().m_nSensorSourceRotation);
    const CamSize shaped = SensorShaped(preview, rotation);
    // The save buffer takes the scaled planar picture first and the RGB565 one behind it. For 640
    // x 480 that is 460800 + 614400 = 1075200 bytes; a sensor picture already of that size needs
    // no scaled copy, and the RGB565 one starts at offset 0.
    const DWORD scaledBytes = Same(sensor, shaped) ? 0 : Planar(shaped);
    const CamSize screen = Painting().m_sizeOsdScreen;
    // The guide reads the picture packed at the preview's width from the review buffer's start.
    if (scaledBytes + Rgb565(shaped) > MemoryPlan().m_nSaveBufSize ||
        Rgb565(shaped) > Rgb565(CamSize(screen.cx + StillRoad().m_dibReview.nPadding, screen.cy))) {
        return;
    }
    COrlixVoColorConv conv;
    const BYTE* picture = frame;
    if (scaledBytes) {
        if (!conv.fnScaleFrame(frame, save, sensor.cx, sensor.cy, shaped.cx, shaped.cy, CAM_YUV420_PLANAR)) return;
        picture = save;
    }
    BYTE* const rgb = save + scaledBytes;
    conv.fnConvertRotateFrame(picture, rgb, CAM_YUV420_PLANAR, CAM_RGB565, shaped.cx, shaped.cy, shaped.cx, shaped.cy,
                              CAM_ROTATE_NONE, 0, 0, 0);
    // The turn is done here rather than in the conversion, and leaves rows of exactly the
    // preview's width with no padding, as DrawPanoramaGuide expects.
    CamGFunc::CopyRectRotate(rgb, static_cast<BYTE*>(review), rotation, shaped.cx, shaped.cy, 16, shaped.cx,
                             shaped.cy);
}

bool CamPanorama::DrawIntoReview(const BYTE* picture, int cw, int ch, LONG rotation, bool avoidKey) {
    CamStillRoad& road = StillRoad();
    BYTE* const save = MemoryPlan().m_pSaveBuf;
    if (!picture || !save || !road.m_dibReview.pBits || cw <= 0 || ch <= 0) return false;
    const CamRect& preview = Estimates().m_rcPreview;
    rotation = QuarterTurn(rotation);
    const CamSize box = SensorShaped(preview, rotation);
    CamSize fit;
    CamFitSize(box.cx, box.cy, cw, ch, fit, false);
    // Both sides are rounded up to a multiple of 4 but kept within the box rounded down: a fit of
    // 477 becomes 480, or 476 when the box is only 478 wide.
    const CamSize fitted(std::min((fit.cx + 3) & ~3, box.cx & ~3), std::min((fit.cy + 3) & ~3, box.cy & ~3));
    if (fitted.cx <= 0 || fitted.cy <= 0) return false;
    const DWORD planarBytes = Planar(fitted), rgbBytes = Rgb565(fitted);
    // The save buffer is split into the scaled planar picture, its RGB565 form and the turned
    // copy: 480 x 160 needs 115200 + 2 * 153600 = 422400 bytes. The sum is made in 64 bits so that
    // it cannot wrap and pass the test.
    if (static_cast<unsigned long long>(planarBytes) + 2ULL * rgbBytes > MemoryPlan().m_nSaveBufSize) return false;
    BYTE* const scaled = save;
    BYTE* const rgb = scaled + planarBytes;
    BYTE* const turned = rgb + rgbBytes;
    COrlixVoColorConv conv;
    if (!conv.fnScaleFrame(picture, scaled, cw, ch, fitted.cx, fitted.cy, CAM_YUV420_PLANAR)) return false;
    conv.fnConvertRotateFrame(scaled, rgb, CAM_YUV420_PLANAR, CAM_RGB565, fitted.cx, fitted.cy, fitted.cx, fitted.cy,
                              CAM_ROTATE_NONE, 0, 0, 0);
    CamGFunc::CopyRectRotate(rgb, turned, rotation, fitted.cx, fitted.cy, 16, fitted.cx, fitted.cy);
    // After a quarter turn the picture's width and height change places, and the centring has to
    // use the sides as shown.
    const int shownW = rotation ? fitted.cy : fitted.cx;
    const int shownH = rotation ? fitted.cx : fitted.cy;
    // The offset is kept even and never negative: a 300 wide picture in a 478 wide preview gives
    // 89, lowered to 88.
    const int x = std::max(0, (preview.Width() - shownW) / 2) & ~1;
    const int top = MainWindow().m_rcScreen.top;
    const int y = top + (std::max(0, (preview.Height() - shownH) / 2) & ~1);
    const CamSize screen = Painting().m_sizeOsdScreen;
    const int stride = screen.cx + road.m_dibReview.nPadding;
    // The event brackets the writes to the review frame. The failure returns all lie above this
    // wait, so once it is passed the event is set again on the way out; a new early return below
    // would have to do so too.
    if (road.m_hReviewFrameEvent) WaitForSingleObject(road.m_hReviewFrameEvent, INFINITE);
    // The copied size is cut at the bitmap's right edge and the screen's bottom, since the offsets
    // could push the picture past them.
    CopySubRect(static_cast<BYTE*>(road.m_dibReview.pBits), stride, screen.cy, x, y, turned, shownW, shownH, 0, 0,
                std::min(shownW, stride - x), std::min(shownH, screen.cy - y), 2, 0);
    // Covers the whole frame, not just the panorama, and runs before the event is set so that the
    // pixels are final by then.
    if (avoidKey) CamGFunc::AvoidColorKey(static_cast<WORD*>(road.m_dibReview.pBits), stride, screen.cy, kReviewKey, 1);
    if (road.m_hReviewFrameEvent) SetEvent(road.m_hReviewFrameEvent);
    return true;
}

void CamPanorama::ShowGoodAction(const BYTE* frame, LONG rotation) {
    // A capture request being served counts as wanting a review even when the preference is off.
    const bool reviewWanted = (Settings().m_prefs.dwWordA & PREFA_REVIEW) || CaptureRequest().IsServing();
    if (!reviewWanted || Settings().CurrentKind() != CAPTYPE_PANORAMA ||
        !(Settings().m_prefs.dwWordB & PREFB_AUTO_STITCH) || !StillRoad().m_hReviewFrameEvent) {
        return;
    }
    const CamStillRoad::CaptureEncodeJob& job = StillRoad().m_CaptureEncodeJob;
    // The output size of the encode job gives the picture's dimensions, so the job must still be
    // the one this frame belongs to.
    if (!DrawIntoReview(frame, static_cast<int>(job.dwOutputWidth), static_cast<int>(job.dwOutputHeight), rotation,
                        true)) {
        return;
    }
    // Posted rather than sent, so the encode thread does not wait for the window. The message
    // carries the buffer's address, not a copy, so the bitmap must still exist when it is handled.
    PostMessage(MainWindow().m_hWnd, WM_REVIEW_FRAME_READY,
                static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(StillRoad().m_dibReview.pBits)), 0);
}

void CamPanorama::DrawPanoramaGuide(WORD* frame) {
    const void* review = StillRoad().m_dibReview.pBits;
    const CamRect& preview = Estimates().m_rcPreview;
    const int top = MainWindow().m_rcScreen.top;
    // Keeps the guide inside the 480 x 800 back buffer: with a top of 60, a preview taller than
    // 740 rows draws nothing.
    if (!frame || !review || top < 0 || top + preview.Height() > kComposeHeight || preview.Width() > kComposeWidth)
        return;
    // The two pictures have different strides: the back buffer's rows include its padding, while
    // the guide's source is packed at the preview's width.
    camera::DrawPanoramaGuide(frame, kComposeWidth + Painting().m_dibCompose.nPadding, top,
                              static_cast<const WORD*>(review), preview.Width(), preview.Height(),
                              Settings().m_prefs.dwOverlapRatio,
                              CamBits(Settings().m_prefs.dwWordB, PREFB_PANORAMA_DIRECTION_SHIFT, 2),
                              Settings().m_nOsdCoordinateType);
}
