// The still road: from the driver's two still callbacks to the saved JPEG. The driver's thread
// runs the callback; the window thread takes the two snaps; the encode step runs inline or on
// the encode thread.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/gps.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/panorama.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "capture/cam_pixels.h"
#include "capture/ipl_convert.h"
#include "capture/jpeg_photo_file.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/photo_file_write.h"
#include "foundation/cam_exception.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Takes one photo out of two driver callbacks: a screen-sized frame for the review, then the full
// frame for the JPEG. CaptureCBFcn records each frame and signals m_hImgSnapEvent;
// StartCaptureImage waits for it and StartCaptureImage2 handles the snap, calling
// StartCaptureImage again for the second one. The first callback is held on m_hCbSyncEvent while
// its frame is in use, so the paths out of the first snap have to set that event. EncodeImage
// turns and scales the full frame between two buffers, and SaveSnapImage encodes and writes it.
// Failures travel in m_dwCaptureError, with m_bSaveFailed marking those of the file.
constexpr DWORD kSnapWaitMs = 10000;
constexpr DWORD kCbSyncWaitMs = 10000;
constexpr int kEncodeThreadPriority = 4;
constexpr int kJoinPriority = 3;
constexpr DWORD kChunkWorkBytes = 38400;
constexpr DWORD kSpmoRoom = 122880;

// Message ids of the road.

constexpr DWORD kSnappedSecond = 0x1;  // the snapped bits' value after the second snap

// Shows the wait cursor for its lifetime and puts the previous one back.
class WaitCursorGuard {
public:
    explicit WaitCursorGuard(bool show = true) {
        if (show) {
            previous_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
            shown_ = true;
        }
    }
    ~WaitCursorGuard() { Restore(); }
    WaitCursorGuard(const WaitCursorGuard&) = delete;
    WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;
    // Clearing shown_ makes a second call harmless, so a caller may restore the cursor early and
    // still let the destructor run.
    void Restore() {
        if (shown_) SetCursor(previous_);
        shown_ = false;
    }

private:
    HCURSOR previous_ = nullptr;
    bool shown_ = false;
};

DWORD LinePackedBytes(LONG width, LONG height) {
    // A 4:2:0 picture takes three bytes for each two pixels: 640 x 480 gives 640 * 240 * 3 =
    // 460800. Negative sides count as 0, and an odd last row is dropped.
    return static_cast<DWORD>(std::max<LONG>(width, 0)) * static_cast<DWORD>(std::max<LONG>(height, 0) / 2) * 3;
}
DWORD Rgb565Bytes(LONG width, LONG height) {
    return static_cast<DWORD>(std::max<LONG>(width, 0)) * static_cast<DWORD>(std::max<LONG>(height, 0)) * 2;
}
bool Overlap(const BYTE* a, DWORD aBytes, const BYTE* b, DWORD bBytes) {
    // The ranges are half open, so buffers that merely touch do not overlap: 0..100 and 100..200
    // give false, as 100 < 100 fails.
    return a < b + bBytes && b < a + aBytes;
}

// The review picture's size: the preview rectangle laid for the orientation (as the sensor
// sees it unless bits 0..1 of the self-timer word say the screen is laid the same way).
CamSize ReviewSize(const CZuCameraApp& app) {
    const LONG w = app.Estimates().m_rcPreview.Width(), h = app.Estimates().m_rcPreview.Height();
    // A preview of 480 x 640 gives 640 x 480 here, unless the two low bits hold exactly 1 and the
    // sides stay as they are.
    return (app.Modes().m_dwSelfTimer & 0x3) == 1 ? CamSize(w, h) : CamSize(h, w);
}

// The object's converter, else the caller's own: the converter keeps no state.
CVoColorConvBase& ColorConv(CZuCameraApp& app, COrlixVoColorConv& local) {
    // The result may refer to the caller's own converter, so that object has to live as long as
    // the reference is used.
    if (app.StillRoad().m_pColorConv) return *app.StillRoad().m_pColorConv;
    return local;
}

}  // namespace

CamStillRoad::~CamStillRoad() = default;

void CamStillRoad::AdoptColorConv(std::unique_ptr<COrlixVoColorConv> conv) {
    m_pOwnColorConv = std::move(conv);
    // The assignment above has destroyed the converter this pointer referred to before, so the
    // pointer must follow at once.
    m_pColorConv = m_pOwnColorConv.get();
}

// ---------------------------------------------------------------------------------------------
// Buffers

DWORD CamStillRoad::CaptureBufferCapacity(const BYTE* buffer) const {
    if (!buffer) return 0;
    const BYTE* saveBuf = MemoryPlan().m_pSaveBuf;
    if (saveBuf && buffer >= saveBuf && buffer < saveBuf + MemoryPlan().m_nSaveBufSize) {
        // A pointer into the middle of the save buffer gets only what follows it: 300 bytes into a
        // buffer of 1000 leaves 700. The other buffers below are recognised by their first byte
        // alone.
        return MemoryPlan().m_nSaveBufSize - static_cast<DWORD>(buffer - saveBuf);
    }
    // For the driver's frame the capacity is the length the driver reported, not the length worked
    // out from the sensor's size.
    if (buffer == m_pFrame.load()) return m_dwFrameDelivered;
    if (buffer == m_reviewFile.bytes) return m_reviewFile.size;
    if (PictureTheme().IsTemplatePicture(buffer)) return PictureTheme().TemplatePictureBytes();
    if (buffer && buffer == Panorama().Canvas()) {
        const CamSize canvas = Panorama().CanvasSize();
        return static_cast<DWORD>(std::max(canvas.cx, 0)) * static_cast<DWORD>(std::max(canvas.cy, 0)) * 2;
    }
    // An unknown buffer has no room at all, so callers that compare sizes with this result refuse
    // it instead of writing blindly.
    return 0;
}

CamStillRoad::EncodeTarget CamStillRoad::JpegTargetFor(const BYTE* picture, DWORD pictureBytes, BYTE* other) const {
    const DWORD own = CaptureBufferCapacity(picture);
    const DWORD capacity = CaptureBufferCapacity(other);
    // The encoder reads the picture while it writes the JPEG, so the two must not share a byte. An
    // unknown picture buffer has an own capacity of 0 and fails the size test. The empty target
    // returned then tells SaveSnapImage not to encode.
    if (!picture || !other || pictureBytes > own || capacity == 0 || Overlap(picture, own, other, capacity)) {
        return {};
    }
    return {other, capacity};
}

// ---------------------------------------------------------------------------------------------
// The driver's thread

void CamStillRoad::CaptureCBFcn(BYTE* frame, DWORD length, DWORD length2) {
    CZuCameraApp& app = CZuCameraApp::Get();
    if (!frame || !length || !app.MemoryPlan().m_pSaveBuf || (app.Modes().m_dwOptions & OPT_POWER_KEY_RELEASED)) {
        Log(u"  (X) Invalid parameter");
        return;
    }
    Log(u" CaptureCBFcn + Add %x, nLen %d, nLen2 %d", static_cast<DWORD>(reinterpret_cast<UINT_PTR>(frame)), length,
        length2);
    DWORD flags = app.Modes().m_dwStateFlags;
    // The first callback of a capture sets STATE_FIRST_FRAME and clears the snapped bits in one
    // atomic step, so a change another thread makes to the other state bits is not lost. A failed
    // exchange reloads flags and the loop tries again; it ends without writing once the bit is
    // already set.
    while (!(flags & STATE_FIRST_FRAME) &&
           !app.Modes().m_dwStateFlags.compare_exchange_weak(
               flags, CamSetBits(flags, STATE_SNAPPED_SHIFT, 2, 0) | STATE_FIRST_FRAME)) {
    }
    // StartCaptureImage sets these bits after the second snap, so a further callback is turned
    // away before it can replace the frame being encoded.
    if (CamBits(app.Modes().m_dwStateFlags, STATE_SNAPPED_SHIFT, 2) != 0) {
        Log(u"(X) Already got the snapped image buffer");
        return;
    }
    // Two lengths are kept: what the sensor's size calls for, and what the driver really
    // delivered. StartCaptureImage2 compares them before it reads the full frame.
    app.StillRoad().m_dwFrameLength =
        LinePackedBytes(app.DriverConnection().m_sizeSensor.cx, app.DriverConnection().m_sizeSensor.cy);
    app.StillRoad().m_dwFrameDelivered = length;
    app.StillRoad().m_pFrame = frame;
    app.StillRoad().m_dwCaptureError = 0;
    app.StillRoad().m_bSaveFailed = 0;
    // The window thread may read the fields above as soon as this event is set, so they must all
    // be written first.
    SetEvent(app.StillRoad().m_hImgSnapEvent);
    // The toggle tells the two callbacks apart. The first finds 0, sets 1 and waits up to 10 s,
    // which keeps its frame in place while the window thread reads it and, with the software zoom,
    // writes it. The second finds 1, puts 0 back for the next capture and returns at once.
    if (!app.Modes().m_bCallbackWaitToggle) {
        Log(u"CaptureCB WaitForSingleObject CB sync");
        app.Modes().SetCallbackWaitToggle(1);
        WaitForSingleObject(app.StillRoad().m_hCbSyncEvent, kCbSyncWaitMs);
        Log(u"[Dir-IR] %d : capture cb", GetTickCount());
    } else {
        app.Modes().SetCallbackWaitToggle(0);
    }
    Log(u"CaptureCBFcn");
}

// ---------------------------------------------------------------------------------------------
// The window thread

void CamStillRoad::StartCaptureImage() {
    Log(u"  +StartCaptureImage");
    DWORD result = IDS_CAPTURE_ERROR;
    if (m_hImgSnapEvent && MemoryPlan().m_pSaveBuf) {
        const DWORD waited = WaitForSingleObject(m_hImgSnapEvent, kSnapWaitMs);
        // Counted before the wait's outcome is looked at, so a frame that never came still uses up
        // its snap.
        const LONG count = Modes().CountSnap();
        if (count >= 2) {
            CloseHandle(m_hImgSnapEvent);
            // With the event gone, another call for this capture takes the failure branch instead
            // of waiting on a closed handle.
            m_hImgSnapEvent = nullptr;
        }
        result = 0;
        if (waited != WAIT_OBJECT_0) {
            if (count == 1) {
                Log(u" SetEvent CB sync");
                // The driver's thread may be held in its callback, so it is let go before the run
                // is ended.
                SetEvent(m_hCbSyncEvent);
                Log(u"ERR_GET_IMAGEFRAME)");
            } else {
                // The first frame is only the review's: without the full frame there is no photo.
                Log(u"[Dir-IR] : Can't get image 2nd callback");
                Modes().SetStateField(STATE_SNAPPED_SHIFT, 2, kSnappedSecond);
            }
            m_dwCaptureError = IDS_NO_IMAGE_FRAME;
            DriverConnection().CameraEnd();
            result = IDS_NO_IMAGE_FRAME;
        } else if (count > 1) {
            // Set before the driver is stopped, so that a callback still arriving in the meantime
            // is refused.
            Modes().SetStateField(STATE_SNAPPED_SHIFT, 2, kSnappedSecond);
            DriverConnection().CameraEnd();
        } else if (Modes().m_bSuspendedByPower) {
            Log(u"[Camera-AP] : +++++++++StartCaptureImage() : Detect Power off++++++++");
            // A power-off is not a failure: the capture is marked as interrupted, the callback is
            // let go and no box is shown.
            Modes().SetInterruptedBySuspend(1);
            SetEvent(m_hCbSyncEvent);
            DriverConnection().CameraEnd();
            Log(u"[Camera-AP] :-------------StartCaptureImage() : Detect Power off----------");
            return;
        } else {
            // Reached on the first snap only, so one photo gives one shutter sound.
            Sounds().PlayShutterSound();
        }
        // On the first snap this call runs the second snap inside it. The inner StartCaptureImage
        // shows its own failure box and the outer one still gets 0, so a failure is reported once.
        if (result == 0) result = StartCaptureImage2();
        if (result == 0) {
            Log(u"  -StartCaptureImage()");
            return;
        }
    } else {
        // The still run begun for this capture does not outlive it.
        if (m_hCbSyncEvent) SetEvent(m_hCbSyncEvent);
        DriverConnection().CameraEnd();
    }
    Modes().OnLeaveRecImage();
    MainWindow().ShowSaveFailedBox(result);
}

DWORD CamStillRoad::StartCaptureImage2() {
    Log(u"  +StartCaptureImage2()");
    WaitCursorGuard cursor;
    const DWORD sizeCode = Settings().CurrentSizeCode();
    const CamSize frameSize = DriverConnection().m_sizeSensor;
    const CamSize output = Estimates().GetImageCaptureSize();
    // The field is atomic and written by the driver's thread; one read gives the whole snap the
    // same pointer.
    BYTE* const frame = m_pFrame;
    CaptureEncodeJob& job = m_CaptureEncodeJob;
    job = CaptureEncodeJob{static_cast<DWORD>(frameSize.cx), static_cast<DWORD>(frameSize.cy),
                           static_cast<DWORD>(output.cx),    static_cast<DWORD>(output.cy),
                           JOB_AT_OUTPUT_SIZE,               frame,
                           MemoryPlan().m_pSaveBuf};
    // Each snap starts from the format the driver delivers. It becomes planar further down only
    // when the frame is really split.
    Settings().SetFrameFormat(CAM_YUV420_LINE_PACKED);
    // A capture request of another program being served asks for a review too.
    const bool review = m_dibReview.pBits && ((Settings().m_prefs.dwWordA & PREFA_REVIEW) ||
                                              (Modes().CurrentMode() & CAMMODE_IPC));
    const LONG count = Modes().m_nSnapCount;

    if (count == 1) {
        const CamSize screen = DriverConnection().m_sizeScreenTurned;
        const auto release = [this] {
            Log(u" SetEvent CB sync");
            SetEvent(m_hCbSyncEvent);
        };
        // A review frame shorter than the turned screen needs is not read.
        if (!frame || m_dwFrameDelivered < LinePackedBytes(screen.cx, screen.cy)) {
            release();
            DriverConnection().CameraEnd();
            return IDS_NO_IMAGE_FRAME;
        }
        COrlixVoColorConv localConv;
        CVoColorConvBase& conv = ColorConv(App(), localConv);
        const DWORD planarBytes = LinePackedBytes(screen.cx, screen.cy);
        const CamSize reviewSize = review ? ReviewSize(App()) : screen;
        const bool screenShaped = reviewSize.cx == screen.cx && reviewSize.cy == screen.cy;
        // The scaled copy is needed for the zoom, or when the review has the screen's sides the
        // other way round. Otherwise the planar picture is used directly and scaledBytes stays 0.
        const bool rescale = DriverConnection().m_bSoftZoom || !screenShaped;
        const DWORD scaledBytes = rescale ? LinePackedBytes(reviewSize.cx, reviewSize.cy) : 0;
        const DWORD rgbBytes = Rgb565Bytes(reviewSize.cx, reviewSize.cy);
        // The RGB565 picture goes to the review buffer's second picture with a review, else after
        // the planar ones in the save buffer (only the software zoom needs it then).
        const DWORD reviewPicture =
            Rgb565Bytes(Painting().m_sizeOsdScreen.cx + m_dibReview.nPadding, Painting().m_sizeOsdScreen.cy);
        // The zoomed picture given back at the screen's size is fitted at the save buffer's start,
        // once the planar pictures are done with.
        const DWORD fittedBytes =
            DriverConnection().m_bSoftZoom && !screenShaped ? Rgb565Bytes(screen.cx, screen.cy) : 0;
        // The planar, scaled and RGB pictures lie one behind the other, so their sizes add up. For
        // a 640 x 480 screen with zoom and no review that is 460800 + 460800 + 614400 = 1536000
        // bytes. The fitted picture reuses the start of the buffer later, so it counts as an
        // alternative and not as an addition. The sum is made in 64 bits so that it cannot wrap.
        const unsigned long long saveNeed =
            std::max<unsigned long long>(static_cast<unsigned long long>(planarBytes) + scaledBytes +
                                             (review || !DriverConnection().m_bSoftZoom ? 0 : rgbBytes),
                                         fittedBytes);
        if (saveNeed > MemoryPlan().m_nSaveBufSize ||
            (review && (rgbBytes > reviewPicture || rgbBytes > MemoryPlan().m_nSaveBufSize))) {
            // Checked before the first write. With a review, the RGB picture has to fit the second
            // half of the review buffer, and also the save buffer, where it is turned later.
            release();
            DriverConnection().CameraEnd();
            return ERR_CAM_NO_MEMORY;
        }
        BYTE* planar = MemoryPlan().m_pSaveBuf;
        BYTE* scaled = planar + planarBytes;
        // With neither review nor zoom this address is worked out but nothing is written to it.
        BYTE* rgb = review ? static_cast<BYTE*>(m_dibReview.pBits) + reviewPicture : scaled + scaledBytes;
        const DWORD start = GetTickCount();

        Yuv420SemiToPlanarCopy(frame, planar, screen.cx, screen.cy);
        const BYTE* picture = planar;
        if (DriverConnection().m_bSoftZoom) {
            // The zoomed field of view: the centred crop of the zoom step, at the review size.
            const CamSize crop = DriverConnection().GetCropSize(Settings().m_prefs.byZoomStep, screen.cx, screen.cy);
            // The offsets are made even because 4:2:0 colour samples cover two pixels each way. A
            // crop 426 wide in 640 gives (640 - 426) / 2 = 107, rounded down to 106.
            conv.fnScaleCroppedFrame(planar, scaled, screen.cx, screen.cy, ((screen.cx - crop.cx) / 2) & ~1,
                                     ((screen.cy - crop.cy) / 2) & ~1, crop.cx, crop.cy, reviewSize.cx,
                                     reviewSize.cy, CAM_YUV420_PLANAR);
            picture = scaled;
        } else if (rescale) {
            conv.fnScaleFrame(planar, scaled, screen.cx, screen.cy, reviewSize.cx, reviewSize.cy, CAM_YUV420_PLANAR);
            picture = scaled;
        }
        if (review || DriverConnection().m_bSoftZoom) {
            conv.fnConvertRotateFrame(picture, rgb, CAM_YUV420_PLANAR, CAM_RGB565, reviewSize.cx, reviewSize.cy,
                                      reviewSize.cx, reviewSize.cy, CAM_ROTATE_NONE, 0, 0, 0);
        }
        if (DriverConnection().m_bSoftZoom) {
            // The driver shows the zoomed field of view it is given back, at the frame's size (a
            // scale that fails has told why and leaves the frame as it came).
            if (screenShaped) {
                // This overwrites the driver's own frame, so it has to happen before release()
                // lets the callback return with it.
                CamGFunc::IplRgb565ToLinePacked(rgb, frame, screen.cx, screen.cy);
            } else if (BYTE* fitted = MemoryPlan().m_pSaveBuf;
                       conv.fnScaleFrame(rgb, fitted, reviewSize.cx, reviewSize.cy, screen.cx, screen.cy, CAM_RGB565)) {
                CamGFunc::IplRgb565ToLinePacked(fitted, frame, screen.cx, screen.cy);
            }
        }
        if (!review) {
            Log(u"[Dir-IR] : Process thumb time : %d", static_cast<int>(GetTickCount() - start));
            // Let go before the next wait: the call below waits for the second callback, and the
            // driver's thread may still be held in the first.
            release();
            StartCaptureImage();
            Log(u"  -StartCaptureImage2()");
            return 0;
        }
        // The planar pictures are done with: the save buffer's start takes the turns.
        BYTE* turned = MemoryPlan().m_pSaveBuf;
        if (Settings().m_bChangeOsdOrientation && Settings().m_nOsdComponentRotation != 1) {
            conv.fnRotateRGB16(rgb, turned, reviewSize.cx, reviewSize.cy, reviewSize.cx, reviewSize.cy, CAM_ROTATE_180);
            // The turned picture is copied back because rgb is the source of the next turn, which
            // again uses the save buffer as its target.
            std::memcpy(rgb, turned, rgbBytes);
        }
        // From here on only copies are used, so the driver can have its frame back while the
        // review is still being put together.
        release();
        // Turned by the sensor's mounting to the preview's shape, then into the screen's review
        // frame at the preview rectangle.
        const int rotation = Settings().m_nSensorSourceRotation == 1 || Settings().m_nSensorSourceRotation == 3
                                 ? Settings().m_nSensorSourceRotation
                                 : 0;
        // Only 1 and 3, the quarter turns, are passed on. Any other mounting value is treated as
        // 0.
        CamGFunc::CopyRectRotate(rgb, turned, rotation, reviewSize.cx, reviewSize.cy, 16, reviewSize.cx,
                                 reviewSize.cy);
        const bool quarter = rotation == 1 || rotation == 3;
        // A quarter turn exchanges the sides: 640 x 480 is shown as 480 x 640.
        const LONG shownW = quarter ? reviewSize.cy : reviewSize.cx;
        const LONG shownH = quarter ? reviewSize.cx : reviewSize.cy;
        // Limited to the smaller of picture and preview rectangle, so the copy neither reads past
        // the turned picture nor spills over the rectangle.
        const LONG blockW = std::min(shownW, Estimates().m_rcPreview.Width());
        const LONG blockH = std::min(shownH, Estimates().m_rcPreview.Height());
        // The review frame's lock, when the window made it.
        if (m_hReviewFrameEvent) WaitForSingleObject(m_hReviewFrameEvent, INFINITE);
        CopySubRect(static_cast<BYTE*>(m_dibReview.pBits), Painting().m_sizeOsdScreen.cx + m_dibReview.nPadding,
                    Painting().m_sizeOsdScreen.cy, Estimates().m_rcPreview.left, Estimates().m_rcPreview.top, turned,
                    shownW, shownH, 0, 0, blockW, blockH, 2, 0);
        if (m_hReviewFrameEvent) SetEvent(m_hReviewFrameEvent);
        cursor.Restore();
        Commands().Repaint();
        {
            const CaptureProfile* profile = Settings().CurrentProfile();
            const bool quickContact = profile && profile->Kind() == CAPTYPE_CONTACT &&
                                      Settings().m_prefs.dwEnableQuickSendContact != 0;
            Review().Switch2Review(1, quickContact ? nullptr : static_cast<const BYTE*>(m_dibReview.pBits), 0);
        }
        Review().PromptQuickSendContact();
        // The second frame is waited for only now, so the review is already up while the full
        // frame arrives and is encoded.
        StartCaptureImage();
        Log(u"  -StartCaptureImage2()");
        return 0;
    }

    // The full frame.
    if (!frame || m_dwFrameDelivered < m_dwFrameLength ||
        m_dwFrameLength < LinePackedBytes(frameSize.cx, frameSize.cy)) {
        // Two things have to hold: the driver delivered as much as was expected at the callback,
        // and that expectation still covers the sensor size read for this job. If the size has
        // changed in between, the frame is refused and not read past its end.
        Log(u"  (X) Invalid parameter");
        return IDS_NO_IMAGE_FRAME;
    }
    // With the software zoom the frame stays whole: the driver's encoder cuts the zoom step's
    // field of view out of it (the crop does not fit the save buffer at the sizes that zoom).
    const bool resize = frameSize.cx != output.cx || frameSize.cy != output.cy;
    if (resize || (sizeCode == 4)) {
        // The in-place split uses half a luma plane of the save buffer.
        if (static_cast<DWORD>(frameSize.cx) * static_cast<DWORD>(frameSize.cy) / 2 > MemoryPlan().m_nSaveBufSize) {
            // For a 2048 x 1536 frame the split needs 2048 * 1536 / 2 = 1572864 bytes of work
            // space.
            return ERR_CAM_NO_MEMORY;
        }
        // The split rewrites the frame in place, so the recorded format must change with it:
        // EncodeImage and SaveSnapImage choose their path by that format. A frame that needs no
        // scaling stays line-packed for the driver's encoder, except at size code 4.
        Yuv420SemiToPlanar(frame, MemoryPlan().m_pSaveBuf, frameSize.cx, frameSize.cy);
        Settings().SetFrameFormat(CAM_YUV420_PLANAR);
    }
    job.pSource = frame;
    job.pWork = MemoryPlan().m_pSaveBuf;
    // Without this flag EncodeImage scales the picture to the output size before it is saved.
    if (resize) job.dwFlags &= ~JOB_AT_OUTPUT_SIZE;

    if (review) {
        // With a review on screen the encoding leaves the window thread. The 0 returned then means
        // only that the thread has started; a later failure arrives as WM_ENCODE_FAILED.
        if (!StartEncodeThread()) return IDS_CAPTURE_ERROR;
        Log(u"  -StartCaptureImage2()");
        return 0;
    }

    // Run inline, so the error field can be read straight afterwards.
    EncodeImage();
    if (m_dwCaptureError) {
        // The box names the file's own failure; any other failure of the step is the road's.
        return m_bSaveFailed ? static_cast<DWORD>(m_dwCaptureError) : IDS_CAPTURE_ERROR;
    }
    if (CaptureRequest().IsServing() && CaptureRequest().DataType() == 0) {
        // Looked up before the answer is given. If the requesting window is gone, the capture ends
        // like an ordinary one, through the review or the preview.
        const bool answered = IsWindow(CaptureRequest().WindowToNotify()) != 0;
        CaptureRequest().AnswerCaptured();
        if (answered) {
            Log(u"  -StartCaptureImage2()");
            return 0;
        }
    }
    cursor.Restore();
    if (!(Settings().m_prefs.dwWordA & PREFA_REVIEW)) {
        Review().PromptQuickSendContact();
        Estimates().UpdateRemainInfo();
        Modes().ReEnterPreview(0, 0);
    } else {
        Review().Switch2Review(1, nullptr, 0);
    }
    Log(u"  -StartCaptureImage2()");
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The encode step

bool CamStillRoad::StartEncodeThread() {
    if (m_htEncodeImage) {
        // Closing the handle does not end a thread; it only gives up the last capture's handle so
        // that the field can take the new one.
        CloseHandle(m_htEncodeImage);
        m_htEncodeImage = nullptr;
    }
    m_htEncodeImage = CreateThread(nullptr, 0, &CamStillRoad::EncodeImageThread, &App(), 0, nullptr);
    if (!m_htEncodeImage) return false;
    SetThreadPriority(m_htEncodeImage, kEncodeThreadPriority);
    return true;
}

DWORD CamStillRoad::EncodeImageThread(void* object) {
    CZuCameraApp& app = *static_cast<CZuCameraApp*>(object);
    CamRunGuarded(
        [&app] {
            app.StillRoad().EncodeImage();
            return DWORD{0};
        },
        1);
    if (app.StillRoad().m_dwCaptureError) {
        const DWORD id =
            app.StillRoad().m_bSaveFailed ? static_cast<DWORD>(app.StillRoad().m_dwCaptureError) : IDS_CAPTURE_ERROR;
        // The box (style 2) comes up on the window thread, the one the camera's box lives on.
        SendMessage(app.MainWindow().m_hWnd, WM_ENCODE_FAILED, id, 0);
    }
    return 0;
}

void CamStillRoad::EncodeImage(BYTE* destination, DWORD capacity) {
    Log(u"[Camera-AP] : +++++++++EncodeImage+++++++++++++");
    // A copy fixes the buffers and sizes for this run. The output size in the member is changed
    // too when the picture is turned, because SaveSnapImage reads it from there.
    const CaptureEncodeJob job = m_CaptureEncodeJob;
    const CaptureProfile* profile = Settings().CurrentProfile();
    const DWORD kind = KindOf(profile);
    const DWORD format = Settings().m_dwFrameFormat;
    const bool planar = format == CAM_YUV420_PLANAR;
    BYTE* source = job.pSource;
    BYTE* work = job.pWork;
    LONG frameW = static_cast<LONG>(job.dwFrameWidth), frameH = static_cast<LONG>(job.dwFrameHeight);
    LONG outW = static_cast<LONG>(job.dwOutputWidth), outH = static_cast<LONG>(job.dwOutputHeight);
    const DWORD frameBytes = LinePackedBytes(frameW, frameH);
    // Cleared first, so that after a failure nobody finds the previous photo's JPEG here.
    m_pLastJpeg = nullptr;
    m_dwLastJpegSize = 0;

    const auto fail = [this](DWORD id) {
        m_dwCaptureError = id;
        Log(u"[Camera-AP] : ---------------EncodeImage--------------------");
    };

    if (planar && kind != CAPTYPE_PANORAMA && Settings().m_bChangeOsdOrientation &&
        Settings().m_nOsdComponentRotation != 1) {
        if (!CamGFunc::RotateI420By180(source, work, CaptureBufferCapacity(work), frameW, frameH)) {
            return fail(ERR_CAM_NO_MEMORY);
        }
        // Copied back so that source keeps holding the picture and work stays free for the next
        // step.
        std::memcpy(source, work, frameBytes);
    }
    Panorama().ShowGoodAction(source, Recording().m_nKeySensorRotation);
    // The frame is turned upright for the way the phone was held at the capture key.
    const int turn = planar && kind != CAPTYPE_PANORAMA ? GSensor().CaptureRotationIndex() : 0;
    // Only a planar frame is turned here. A line-packed one keeps its layout and is turned by the
    // driver's encoder, from the same rotation index, in SaveSnapImage.
    if (turn != 0) {
        const DWORD room = CaptureBufferCapacity(work);
        // Index 1 is a turn by 90 degrees and 3 by 270; what is left, 2, is a half turn. Each
        // needs the whole picture's room in the work buffer, and a refusal ends the step with the
        // source untouched by the copy below.
        const int turned = turn == 1   ? CamGFunc::RotateI420By90(source, work, room, frameW, frameH)
                           : turn == 3 ? CamGFunc::RotateI420By270(source, work, room, frameW, frameH)
                                       : CamGFunc::RotateI420By180(source, work, room, frameW, frameH);
        if (!turned) return fail(ERR_CAM_NO_MEMORY);
        std::memcpy(source, work, frameBytes);
        // A quarter turn exchanges width and height of frame and output alike: 2048 x 1536 becomes
        // 1536 x 2048. The byte count stays the same, which is why frameBytes still fits. A half
        // turn changes no side.
        if (turn != 2) {
            std::swap(frameW, frameH);
            std::swap(outW, outH);
            std::swap(m_CaptureEncodeJob.dwOutputWidth, m_CaptureEncodeJob.dwOutputHeight);
        }
    }
    BYTE* reduced = MainWindow().m_pPreviewRgb;
    // The reduced picture needs 320 * 240 * 2 = 153600 bytes, so it is left out when the preview
    // buffer is smaller. A line-packed frame gets none either.
    if (reduced && SizeCodeOf(profile, Modes().ActiveCamera()) >= 0x80 &&
        Rgb565Bytes(MainWindow().m_sizePreview.cx, MainWindow().m_sizePreview.cy) >= Rgb565Bytes(320, 240) &&
        (format == CAM_YUV420_PLANAR || format == CAM_RGB565)) {
        COrlixVoColorConv localConv;
        CVoColorConvBase& conv = ColorConv(App(), localConv);
        if (format == CAM_YUV420_PLANAR) {
            conv.fnConvertRotateFrame(source, reduced, CAM_YUV420_PLANAR, CAM_RGB565, frameW, frameH, 320, 240,
                                      CAM_ROTATE_NONE, 0, 0, 0);
        } else {
            conv.fnScaleFrame(source, reduced, frameW, frameH, 320, 240, CAM_RGB565);
        }
    }

    if (planar && !(job.dwFlags & JOB_AT_OUTPUT_SIZE)) {
        const DWORD scaledBytes = LinePackedBytes(outW, outH);
        if (scaledBytes > CaptureBufferCapacity(work) || Overlap(source, frameBytes, work, scaledBytes)) {
            // Scaling reads one buffer while it fills the other, so a target that is too small or
            // overlaps the frame is refused before anything is written.
            return fail(ERR_CAM_NO_MEMORY);
        }
        COrlixVoColorConv localConv;
        CVoColorConvBase& conv = ColorConv(App(), localConv);
        int scaled = 0;
        if (DriverConnection().m_bSoftZoom) {
            // The zoom step's field of view, the centred crop of the frame, at the output size.
            const CamSize crop = DriverConnection().m_sizeSoftZoomCrop;
            // The crop is given in output pixels and has to be carried over to the frame: 1296 of
            // an output 2592 wide is 1296 * 2048 / 2592 = 1024 in a frame 2048 wide. The product
            // is made in 64 bits, the divisor is at least 1, and the result is made even and kept
            // within the frame.
            const LONG cropW = std::min<LONG>(frameW, static_cast<LONG>(static_cast<long long>(crop.cx) * frameW /
                                                                          std::max<LONG>(outW, 1)) & ~1L);
            const LONG cropH = std::min<LONG>(frameH, static_cast<LONG>(static_cast<long long>(crop.cy) * frameH /
                                                                          std::max<LONG>(outH, 1)) & ~1L);
            scaled = conv.fnScaleCroppedFrame(source, work, frameW, frameH, ((frameW - cropW) / 2) & ~1,
                                              ((frameH - cropH) / 2) & ~1, cropW, cropH, outW, outH,
                                              CAM_YUV420_PLANAR);
        } else {
            scaled = conv.fnScaleFrame(source, work, frameW, frameH, outW, outH, CAM_YUV420_PLANAR);
        }
        if (!scaled) return fail(IDS_CAPTURE_ERROR);
        // After the swap source is again the picture to encode, and the old frame becomes the work
        // buffer that can take the JPEG.
        std::swap(source, work);
    }

    // A caller that passes a destination gets the JPEG copied there and no file is written;
    // without one the file is the result.
    SaveSnapImage(source, LinePackedBytes(outW, outH), kind, work, format, destination == nullptr);
    if (destination && !m_dwCaptureError && m_pLastJpeg) {
        // Checked before the copy, so a JPEG that is too large leaves the caller's buffer as it
        // was.
        if (m_dwLastJpegSize > capacity) return fail(ERR_CAM_NO_MEMORY);
        std::memcpy(destination, m_pLastJpeg, m_dwLastJpegSize);
    }
    Log(u"[Camera-AP] : ---------------EncodeImage--------------------");
}

void CamStillRoad::SaveSnapImage(BYTE* source, DWORD length, DWORD driverKind, BYTE* work, DWORD format, BOOL write) {
    Log(u"  +SaveSnapImage()");
    CamString path;
    // The name comes first, so a storage problem ends the step before any time goes into encoding.
    const DWORD named = Storage().GetCaptureFileName(path, Storage().FilenameType(), FILETYPE_JPEG);
    if (named != 0) {
        m_dwCaptureError = named;
        return;
    }
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (IsSequenceKind(KindOf(profile))) Sequences().StoreName(Modes().m_nSequenceIndex, path);
    const DWORD sizeCode = SizeCodeOf(profile, Modes().ActiveCamera());
    const LONG outW = static_cast<LONG>(m_CaptureEncodeJob.dwOutputWidth);
    const LONG outH = static_cast<LONG>(m_CaptureEncodeJob.dwOutputHeight);
    if ((Modes().m_dwOptions & OPT_DATE_STAMP) && (Settings().m_prefs.dwWordA & PREFA_DATE_STAMP) && profile &&
        (profile->dwProperty & PROP_ENCODE_CHOICE) &&
        (format == CAM_YUV420_PLANAR || format == CAM_YUV420_LINE_PACKED || format == CAM_YUV422_Y0CbY1Cr)) {
        // The stamp is drawn into the picture itself, so it has to come before either encoder
        // reads it.
        DateStamp().PlaceDateStamp(source, work, outW, outH, format);
    }
    const BYTE quality = Settings().m_prefs.byJpegQuality;
    // Each of the three letters selects one bit; any other setting falls to 0x20. Only the
    // program's own encoder takes this mask, while the driver's gets the letter itself.
    const DWORD qualityMask = quality == 'A' ? 0x4 : quality == 'K' ? 0x8 : quality == 'Z' ? 0x40 : 0x20;
    const bool flash = profile && profile->IsStill() && (profile->dwProperty & PROP_FLASH_MAIN) &&
                       (DriverConnection().m_dwFlashBits & 0x1);

    Log(u"[Camera-AP] : Encode format : %d", format);
    BYTE* jpeg = nullptr;
    DWORD jpegSize = 0;
    int result = 0;
    // The driver's encoder takes the frame just as the driver delivered it. Everything else, a
    // split, scaled or RGB picture among them, goes through the program's own encoder below.
    if (format == CAM_YUV420_LINE_PACKED && sizeCode != 4) {
        JpegEncodeParam param{};
        param.dwSize = JPEG_ENCODE_PARAM_SIZE;
        static constexpr DWORD kTurnBits[] = {JPEG_ENCODE_ROTATE_0, JPEG_ENCODE_ROTATE_90, JPEG_ENCODE_ROTATE_180,
                                              JPEG_ENCODE_ROTATE_270};
        DWORD rotation = Settings().m_bChangeOsdOrientation && Settings().m_nSensorSourceRotation != 1
                             ? JPEG_ENCODE_ROTATE_180
                             : kTurnBits[GSensor().CaptureRotationIndex()];
        // With the software zoom the output is the crop's size, which leaves the cutting to the
        // driver's encoder.
        LONG encodeW = DriverConnection().m_bSoftZoom ? DriverConnection().m_sizeSoftZoomCrop.cx : outW;
        LONG encodeH = DriverConnection().m_bSoftZoom ? DriverConnection().m_sizeSoftZoomCrop.cy : outH;
        const bool portraitKind = driverKind == CAPTYPE_PHOTO || driverKind == CAPTYPE_PANORAMA ||
                                  driverKind == CAPTYPE_SPORT || driverKind == CAPTYPE_BURST ||
                                  driverKind == CAPTYPE_GPS_PHOTO;
        if (Settings().m_bEncodePortrait && portraitKind) {
            // The portrait setting replaces the rotation chosen above; it is not added to it.
            rotation = Settings().m_nSensorSourceRotation == 3 ? JPEG_ENCODE_ROTATE_90 : JPEG_ENCODE_ROTATE_270;
        }
        // A quarter turn gives the picture the frame's other shape.
        if (rotation == JPEG_ENCODE_ROTATE_90 || rotation == JPEG_ENCODE_ROTATE_270) std::swap(encodeW, encodeH);
        param.dwFlags = JPEG_ENCODE_FLAG | rotation;
        param.pFrame = source;
        // The frame's sides stay as delivered even for a quarter turn; only the output's are
        // exchanged. A 2048 x 1536 frame then asks for an output of 1536 x 2048.
        param.nFrameWidth = static_cast<LONG>(m_CaptureEncodeJob.dwFrameWidth);
        param.nFrameHeight = static_cast<LONG>(m_CaptureEncodeJob.dwFrameHeight);
        param.nOutputWidth = encodeW;
        param.nOutputHeight = encodeH;
        param.dwQuality = quality;
        param.pJpeg = nullptr;
        param.pdwJpegSize = &jpegSize;
        const DWORD start = GetTickCount();
        Log(u"    +Camera_EncodeJPEG()");
        // The JPEG buffer comes from the encoder through param.pJpeg. If the driver has no such
        // function, pointer and size stay empty and the test below treats it as a refusal.
        if (DriverConnection().m_pfnCameraEncodeJPEG) DriverConnection().m_pfnCameraEncodeJPEG(&param);
        Log(u"    -Camera_EncodeJPEG()");
        Log(u"Buf=%lu, size=%lu, time=%lu", static_cast<DWORD>(reinterpret_cast<UINT_PTR>(param.pJpeg)), jpegSize,
            GetTickCount() - start);
        jpeg = param.pJpeg;
        if (!jpeg || !jpegSize) result = CamGFunc::kPhotoEncoderRefused;
    } else {
        LONG pictureW = outW, pictureH = outH;
        const bool portraitKind = driverKind == CAPTYPE_PHOTO || driverKind == CAPTYPE_TEMPLATE ||
                                  driverKind == CAPTYPE_PANORAMA || driverKind == CAPTYPE_SPORT ||
                                  driverKind == CAPTYPE_BURST || driverKind == CAPTYPE_GPS_PHOTO;
        if (Settings().m_bEncodePortrait && portraitKind && (format == CAM_BGR24 || format == CAM_YUV420_PLANAR)) {
            const DWORD room = CaptureBufferCapacity(work);
            const int turned =
                format == CAM_BGR24
                    ? room >= static_cast<DWORD>(outW * outH * 3) &&
                          CamGFunc::CopyRectRotate(source, work, CAM_ROTATE_90, outW, outH, 24, outW, outH)
                    : CamGFunc::RotateI420By90(source, work, room, outW, outH);
            if (turned) {
                // The turned pixels go back into source, since work is about to take the JPEG. The
                // sides passed to the encoder are exchanged to match.
                std::memcpy(source, work, length);
                std::swap(pictureW, pictureH);
            } else {
                result = CamGFunc::kPhotoEncoderRefused;
            }
        }
        // The other kinds are marked 1, the Exif value for a picture stored upright. A panorama
        // skipped the turns in EncodeImage, so its tag has to say how to show it.
        const WORD exifOrientation = driverKind == CAPTYPE_PANORAMA ? GSensor().CaptureExifOrientation() : 1;
        ExifGpsPosition position{};
        const bool located = driverKind == CAPTYPE_GPS_PHOTO && Gps().ExifPosition(&position);
        const EncodeTarget target = JpegTargetFor(source, length, work);
        if (result != CamGFunc::kPhotoOk) {
            // The picture could not be turned: nothing is encoded.
        } else if (!target.jpeg) {
            result = CamGFunc::kPhotoBadArguments;
        } else {
            std::vector<BYTE> chunk(kChunkWorkBytes);
            result = CamGFunc::EncodeJpegWithExif(source, static_cast<DWORD>(pictureW), static_cast<DWORD>(pictureH),
                                                  flash, qualityMask, format, chunk.data(), 320, 240, kChunkWorkBytes,
                                                  target.jpeg, target.capacity, &jpegSize, located ? &position : nullptr,
                                                  exifOrientation);
            // Set whatever the encoder returned; the checks on result below keep a failed encode
            // from being used.
            jpeg = target.jpeg;
        }
    }
    if (result == CamGFunc::kPhotoBadArguments) {
        m_dwCaptureError = ERR_CAM_BAD_ARGUMENT;
        return;
    }
    if (result == CamGFunc::kPhotoEncoderRefused) {
        // A failed turn and a driver that gave no JPEG end here as well, under the same message as
        // a lack of memory.
        m_dwCaptureError = ERR_CAM_NO_MEMORY;
        return;
    }
    if (result != CamGFunc::kPhotoOk || jpegSize == 0) {
        // Nothing came out: there is nothing to save.
        m_dwCaptureError = IDS_CAPTURE_ERROR;
        return;
    }

    // The first comparison guards the unsigned subtraction, which would wrap to a huge number if
    // the JPEG were larger than the save buffer. What remains must then exceed 122880 bytes, the
    // room kept for the added segments.
    if (MemoryPlan().m_nSaveBufSize > jpegSize && MemoryPlan().m_nSaveBufSize - jpegSize > kSpmoRoom &&
        sizeCode >= 0x80) {
        // The segments are added in the save buffer; where the JPEG was made, it stays as it was
        // for a refusal (which leaves the save buffer's copy unchanged too).
        BYTE* saveBuf = MemoryPlan().m_pSaveBuf;
        // memmove, because the JPEG may already lie in the save buffer at another position and the
        // two ranges can overlap.
        if (jpeg != saveBuf) std::memmove(saveBuf, jpeg, jpegSize);
        const DWORD capacity = MemoryPlan().m_nSaveBufSize;
        DWORD withSpmo = jpegSize;
        const BOOL inserted = InsertSPVO2JPEGBuffer(saveBuf, &capacity, &withSpmo);
        Log(u"InsertSPVO2JPEGBuffer, ReturnCode = %d, imgsize = %lu, Diff = %lu", inserted, withSpmo,
            withSpmo - jpegSize);
        // Only an accepted insertion changes the pointer and size. After a refusal both still
        // describe the JPEG as it was encoded.
        if (inserted) {
            jpeg = saveBuf;
            jpegSize = withSpmo;
        } else {
            Log(u"[Dir-IR] : Use original JPEG without SPMO");
        }
    } else {
        // Size codes below 0x80 end up here as well, however much room there is.
        Log(u"Cannot perform InsertSPVO2JPEGBuffer, buffer size is too small");
    }

    if (write) {
        const CamGFunc::PhotoWriteResult saved = CamGFunc::WritePhotoFile(path.CStr(), jpeg, jpegSize);
        if (!saved) {
            if (saved.failedStep != CamGFunc::PhotoWriteStep::Open) Log(u"    Save Image failed %d", saved.messageId);
            m_dwCaptureError = saved.messageId;
            // Tells the callers that the error field holds the file's own message; without it they
            // show the general capture error.
            m_bSaveFailed = 1;
            return;
        }
    }
    // Published only after everything has succeeded. The pointer owns nothing: it refers to the
    // save buffer, the work buffer or the encoder's buffer, so it is good only until that buffer
    // is used again.
    m_pLastJpeg = jpeg;
    m_dwLastJpegSize = jpegSize;
    Storage().SetLastCapture(path);
    Log(u"    Save Image OK");
    Log(u"  -SaveSnapImage() Save Filename = %s", path);
}

void CamStillRoad::WaitCaptureThreads(BOOL cursor) {
    const DWORD kind = KindOf(Settings().CurrentProfile());
    const bool sequence = kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST;
    // A reference, so that closing and clearing below act on the member itself. The burst and
    // sport kinds are waited for through their own thread, the others through the encode thread.
    HANDLE& thread = sequence ? m_htBurstThread : m_htEncodeImage;
    if (!thread) return;
    WaitCursorGuard guard(cursor != FALSE);
    // Raised from the encode thread's 4 to 3, a lower number being more urgent, since the caller
    // can do nothing until the thread ends.
    SetThreadPriority(thread, kJoinPriority);
    Log(sequence ? u"    +WaitForSingleObject(m_htBurstThread)" : u"    +WaitForSingleObject(m_htEncodeImage)");
    WaitForSingleObject(thread, INFINITE);
    Log(sequence ? u"    -WaitForSingleObject(m_htBurstThread)" : u"    -WaitForSingleObject(m_htEncodeImage)");
    CloseHandle(thread);
    // Cleared with the close, so a second call returns at once instead of waiting on a closed
    // handle.
    thread = nullptr;
}
