// The burst and sport sequences: frames kept on the driver's thread, encoded and saved by the
// burst thread once the driver stopped, and the window's end of the sequence.
#include <algorithm>
#include <cstring>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "app/wait_cursor.h"
#include "capture/cam_pixels.h"
#include "capture/photo_file_write.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_file.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// EndDriverRun() sleeps this long before CameraEnd(). Both callbacks raise the end event before
// they set the capture-done flag, so the driver's thread can still be inside a callback when the
// burst thread wakes.
constexpr DWORD kStopSettleMs = 300;
constexpr DWORD kPlanarOffset = 102400;  // where the burst thread puts the planar frame
// While the thread waits for the window's first review picture, it looks this often whether the
// window still can draw one.
constexpr DWORD kHandBackLookMs = 100;

// Size of a 4:2:0 frame of width × height × 3/2, with an odd last line dropped and negative sides
// counted as 0. 640x480 gives 640 * 240 * 3 = 460800.
DWORD LinePackedBytes(LONG width, LONG height) {
    return static_cast<DWORD>(std::max<LONG>(width, 0)) * static_cast<DWORD>(std::max<LONG>(height, 0) / 2) * 3;
}

// Holds the name table's section for a scope, so the early returns in NameAt() and StoreName()
// leave it too. A copy would leave the section twice for one entry, hence no copying.
class NamesLock {
public:
    explicit NamesLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~NamesLock() { LeaveCriticalSection(&section_); }
    NamesLock(const NamesLock&) = delete;
    NamesLock& operator=(const NamesLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

bool Cancelled(const CZuCameraApp& app) { return app.Modes().m_bCancelSequence != 0; }

// Takes null as nothing to close. It can't clear the caller's field, so the caller has to
// overwrite the handle afterwards; StartBurstThread() uses it for a thread handle as well.
void CloseEvent(HANDLE event) {
    if (event) CloseHandle(event);
}

}  // namespace

CamSequences::CamSequences(CZuCameraApp& app) : CamArea(app) { InitializeCriticalSection(&m_csNames); }

CamSequences::~CamSequences() { DeleteCriticalSection(&m_csNames); }

// ---------------------------------------------------------------------------------------------
// The driver's thread

void CamSequences::CountShot() {
    // The count doubles as the index of the next free block, so raising it is what makes a frame
    // part of the sequence.
    Sounds().PlayBurstSound();
    Modes().SetFrameCount(Modes().m_nFrameCount + 1);
}

// Copies raw frames into preallocated blocks and leaves the encoding to CaptureBurst(). A frame is
// either kept, skipped because it came too early, or taken as the signal that the sequence is
// over.
void CamSequences::BurstShotCBFcn(BYTE* frame, DWORD length) {
    CZuCameraApp& app = CZuCameraApp::Get();
    CamModes& modes = app.Modes();
    // Once the end is signalled the burst thread uses the driver's frame buffer as work space, so
    // late frames must change nothing here.
    if (modes.m_bCaptureDone) return;
    modes.AddState(STATE_FIRST_FRAME);
    const bool inFront = app.MainWindow().IsInFront();
    if (inFront && !Cancelled(app)) {
        // The last frame stays the driver's frame buffer, which the burst thread works in.
        app.StillRoad().SetFrame(frame, length);
        const LONG count = modes.m_nFrameCount;
        CamPtrArray& blocks = app.MemoryPlan().m_apBurstBuf;
        // The end shows only on the frame after the last one kept: with 5 blocks and 9 free names,
        // frames 0 to 4 are copied and the sixth falls through to the event.
        if (count < app.Storage().m_nBurstNamesFree && count < blocks.Count() && !modes.m_bStopSequence) {
            const DWORD now = GetTickCount();
            // Unsigned subtraction stays right when the tick count wraps. The interval must be
            // exceeded: at 200, a frame 200 ms after the last is skipped and one at 201 ms is
            // kept. Skipping neither counts nor ends anything.
            if (now - app.Sequences().m_dwLastShotTick <= app.Settings().m_prefs.dwBurstInterval) return;
            app.Sequences().m_dwLastShotTick = now;
            // A frame larger than the block keeps what the block holds.
            if (frame) std::memcpy(blocks.Get(count), frame, std::min(length, CamMemoryPlan::kBurstFrameBytes));
            app.Sequences().CountShot();
            // Asked again because the window's thread may have lost the front or cancelled while
            // the frame was copied.
            if (app.MainWindow().IsInFront() && !Cancelled(app)) {
                app.Timers().SetShotCounterBusy(1);
                app.Estimates().UpdateShotCounter();
                app.Timers().SetShotCounterBusy(0);
            }
            return;
        }
    } else {
        // The window is not there to finish its review picture: the thread must not wait for it,
        // and the sequence ends now.
        if (modes.m_hBurstFinishEvent) SetEvent(modes.m_hBurstFinishEvent);
    }
    // Reached with the blocks or names used up, on a stop, and when the window is gone or the
    // sequence cancelled. EndDriverRun() waits for this event without a time limit, so an ending
    // that skipped it would leave the burst thread waiting.
    SetEvent(app.StillRoad().m_hImgSnapEvent);
    modes.SetCaptureDone(1);
}

// Unlike the burst kind, encodes each kept frame here on the driver's thread and stores just the
// JPEG, so CaptureBurst1() only has files to write.
void CamSequences::BurstShotCBFcn1(BYTE* frame, DWORD length) {
    CZuCameraApp& app = CZuCameraApp::Get();
    CamModes& modes = app.Modes();
    // CaptureBurst1() closes the event and sets it to null, so a null handle means there is no
    // sequence to feed.
    if (modes.m_bCaptureDone || !app.StillRoad().m_hImgSnapEvent) return;
    modes.AddState(STATE_FIRST_FRAME);
    app.Settings().SetFrameFormat(CAM_YUV420_PLANAR);
    const LONG count = modes.m_nFrameCount;
    // Releasing the key ends the sequence only after one picture: with count still 0 the frame is
    // taken all the same, so a short press yields a photo.
    const bool take = app.MainWindow().IsInFront() && !Cancelled(app) && count < app.Storage().m_nBurstNamesFree &&
                      (!modes.m_bSportKeyReleased || count == 0) && !modes.m_bStopSequence && frame;
    const auto end = [&] {
        SetEvent(app.StillRoad().m_hImgSnapEvent);
        modes.SetCaptureDone(1);
    };
    if (!take) return end();
    const DWORD now = GetTickCount();
    if (now - app.Sequences().m_dwLastShotTick <= app.Settings().m_prefs.dwSportInterval) return;
    app.Sequences().m_dwLastShotTick = now;

    CamMemoryPlan& plan = app.MemoryPlan();
    const CamSize sensor = app.DriverConnection().m_sizeSensor;
    const CamSize output = app.Estimates().GetImageCaptureSize();
    app.StillRoad().SetFrame(frame, length);
    app.StillRoad().SetCaptureError(0);
    // Such frames are rearranged in place, with the save buffer as scratch for half a byte per
    // pixel. At 640x480 the frame must bring 460800 bytes and the scratch space 153600; anything
    // less ends the sequence before a byte is moved.
    if (app.DriverConnection().m_dwFrameFlags & 0x20) {
        if (LinePackedBytes(sensor.cx, sensor.cy) > length ||
            static_cast<DWORD>(sensor.cx) * static_cast<DWORD>(sensor.cy) / 2 > plan.m_nSaveBufSize) {
            Log(u"  (X) Invalid parameter");
            return end();
        }
        Yuv420SemiToPlanar(frame, plan.m_pSaveBuf, sensor.cx, sensor.cy);
    }
    app.StillRoad().SetCaptureEncodeJob({static_cast<DWORD>(sensor.cx), static_cast<DWORD>(sensor.cy),
                                         static_cast<DWORD>(output.cx), static_cast<DWORD>(output.cy), 0, frame,
                                         plan.m_pSaveBuf});
    // The JPEG's size is known only after encoding, so it goes to a fixed buffer first and the
    // arena then gives up exactly that many bytes.
    app.StillRoad().EncodeImage(plan.m_pSportJpegBuf.get(), plan.m_nSportJpegBufSize);
    const DWORD size = app.StillRoad().m_dwLastJpegSize;
    // Nothing has been counted yet for this frame, so a failed encoding ends the sequence with the
    // earlier pictures intact.
    if (app.StillRoad().m_dwCaptureError || !size) return end();

    // Committed before CountShot(), so a spent arena can't leave a counted picture without a
    // block.
    void* block = plan.m_arena.Commit(size);
    if (!block) {
        Log(u"Fail to allocate memory at BurstShotCBFcn1()");
        // The arena is spent: the frames taken are the sequence.
        return end();
    }
    app.Sequences().CountShot();
    app.Storage().SaveNextFileName();
    if (app.MainWindow().IsInFront() && !Cancelled(app)) {
        app.Timers().SetShotCounterBusy(1);
        app.Estimates().UpdateShotCounter();
        app.Timers().SetShotCounterBusy(0);
    }
    std::memcpy(block, plan.m_pSportJpegBuf.get(), size);
    plan.AddBurstBlock(block);
    const LONG index = modes.m_nSequenceIndex;
    std::vector<DWORD>& sizes = app.Sequences().m_adwSportJpegSize;
    // Sizes below the index are kept and longer leftovers of an older sequence are cut: the first
    // picture, index 0, shrinks the list to one entry.
    sizes.resize(static_cast<std::size_t>(index) + 1);
    sizes[static_cast<std::size_t>(index)] = size;
    modes.SetSequenceIndex(index + 1);
}

// ---------------------------------------------------------------------------------------------
// The burst thread

bool CamSequences::StartBurstThread() {
    // A handle from the previous run is given up before the field is overwritten, or it would
    // leak. Closing it doesn't stop a thread.
    CloseEvent(StillRoad().m_htBurstThread);
    StillRoad().SetBurstThread(CreateThread(nullptr, 0, &CamSequences::BurstCaptureThread, &App(), 0, nullptr));
    return StillRoad().m_htBurstThread != nullptr;
}

// Reads the kind on the new thread, so the kind must not change between StartBurstThread() and
// this point. The result of the guarded call is dropped and the exit code is 1 either way.
DWORD CamSequences::BurstCaptureThread(void* object) {
    CZuCameraApp& app = *static_cast<CZuCameraApp*>(object);
    CamRunGuarded(
        [&app] {
            if (app.Settings().CurrentKind() == CAPTYPE_BURST) {
                app.Sequences().CaptureBurst();
            } else {
                app.Sequences().CaptureBurst1();
            }
            return DWORD{0};
        },
        1);
    return 1;
}

namespace {

// Step 1 of both bodies: waits for the sequence's end and stops the driver; false after a power
// stop, for which command 4023 has been posted.
bool EndDriverRun(CZuCameraApp& app) {
    Log(u"    +WaitForSingleObject(m_hImgSnapEvent)");
    WaitForSingleObject(app.StillRoad().m_hImgSnapEvent, INFINITE);
    Log(u"    -WaitForSingleObject(m_hImgSnapEvent)");
    Sleep(kStopSettleMs);
    // The driver has to be stopped before either body goes on, since CaptureBurst() writes into
    // the driver's frame buffer.
    app.DriverConnection().CameraEnd();
    // Restored ahead of the power-stop test, so both ways out put the preference back.
    app.Settings().EditPrefs().dwKeepBacklight = app.Recording().m_dwSavedKeepBacklight;
    if (!app.Modes().m_bStopSequence) return true;
    Log(u"[Dir-IR %u] : CaptureBurst detect power off", GetTickCount());
    // Cleared here, as a flag left set would make the callbacks end the next sequence at its first
    // frame.
    app.Modes().SetStopSequence(0);
    // Posted, not sent: the burst thread ends without waiting for the window to act. Both bodies
    // return on false, so the frames of a stopped sequence are not saved.
    PostMessage(app.MainWindow().m_hWnd, WM_COMMAND, IDC_CMD_LEAVE_REVIEW, 0);
    return false;
}

}  // namespace

// Encodes the raw blocks one by one after the driver has stopped, while the window may already be
// drawing the review from the same frame buffer.
void CamSequences::CaptureBurst() {
    if (!EndDriverRun(App())) return;
    // Leaving the review forgets the count; the frames taken are still to be saved.
    const LONG taken = Modes().m_nFrameCount;
    const HANDLE snap = StillRoad().m_hImgSnapEvent;
    // The wait in EndDriverRun() used up the signal. Raising it again starts the event's second
    // role as a free lock, which the loop below takes for each picture.
    SetEvent(snap);
    const CamSize frameSize = DriverConnection().m_sizeSensor;
    const CamSize output = Estimates().GetImageCaptureSize();
    if (MainWindow().IsInFront() && !Cancelled(App())) {
        // OnFinishBurst() raises the finish event on both of its branches. When the window is not
        // in front nothing is posted, and the wait is skipped with it.
        PostMessage(MainWindow().m_hWnd, WM_BURST_FINISHED, 0, 0);
        // The window gives it back once its first review picture is drawn; a window gone from
        // the front draws none.
        while (WaitForSingleObject(Modes().m_hBurstFinishEvent, kHandBackLookMs) == WAIT_TIMEOUT) {
            if (!MainWindow().IsInFront() || Cancelled(App())) break;
        }
    }
    CloseEvent(Modes().m_hBurstFinishEvent);
    Modes().SetBurstFinishEvent(nullptr);

    Settings().SetFrameFormat(CAM_YUV420_PLANAR);
    const DWORD flags = frameSize.cx == output.cx && frameSize.cy == output.cy ? CamStillRoad::JOB_AT_OUTPUT_SIZE : 0;
    Modes().SetSequenceIndex(0);
    // At 1280x720 this is 1382400 bytes; with the offset the save buffer must hold 1484800.
    const DWORD planarBytes = static_cast<DWORD>(frameSize.cx) * static_cast<DWORD>(frameSize.cy) * 3 / 2;
    BYTE* const saveBuf = MemoryPlan().m_pSaveBuf;
    for (LONG i = 0; i < taken && i < MemoryPlan().m_apBurstBuf.Count(); ++i) {
        // Held for one picture at a time, so the window can get in between two encodings.
        WaitForSingleObject(snap, INFINITE);
        BYTE* const driverFrame = StillRoad().m_pFrame;
        const DWORD driverBytes = StillRoad().m_dwFrameDelivered;
        const BYTE* block = static_cast<const BYTE*>(MemoryPlan().m_apBurstBuf.Get(i));
        if (!driverFrame || !saveBuf || planarBytes > driverBytes || planarBytes > CamMemoryPlan::kBurstFrameBytes ||
            kPlanarOffset + planarBytes > MemoryPlan().m_nSaveBufSize) {
            StillRoad().SetCaptureError(IDS_CAPTURE_ERROR);
            // The lock is given back before leaving the loop; otherwise a window waiting to draw
            // would never get it.
            SetEvent(snap);
            break;
        }
        // The conversion works in place, so it runs on a copy in the driver's buffer and the block
        // keeps its raw frame.
        if (DriverConnection().m_dwFrameFlags & 0x20) {
            std::memcpy(driverFrame, block, planarBytes);
            Yuv420SemiToPlanar(driverFrame, saveBuf, frameSize.cx, frameSize.cy);
            block = driverFrame;
        }
        // Moving the picture out of the driver's buffer frees that buffer to serve as the
        // encoder's second one. The sport callback has the two the other way round.
        std::memcpy(saveBuf + kPlanarOffset, block, planarBytes);
        StillRoad().SetCaptureEncodeJob({static_cast<DWORD>(frameSize.cx), static_cast<DWORD>(frameSize.cy),
                                         static_cast<DWORD>(output.cx), static_cast<DWORD>(output.cy), flags,
                                         saveBuf + kPlanarOffset, driverFrame});
        StillRoad().EncodeImage();
        SetEvent(snap);
        Modes().SetSequenceIndex(i + 1);
    }
}

// Tries the save folder, tells the window, then writes the finished JPEGs to their names. The
// driver has stopped by then, so blocks and sizes no longer grow.
void CamSequences::CaptureBurst1() {
    if (!EndDriverRun(App())) return;
    const LONG taken = Modes().m_nFrameCount;
    bool folderOk = true;
    if (taken > 0) {
        const CamWaitCursor waiting;
        // The folder is tried with the first name; the try leaves no empty photo behind.
        const CamString first = NameAt(0);
        CamFile probe;
        if (probe.Open(first.CStr(), CAM_FILE_CREATE | CAM_FILE_READ_WRITE, nullptr)) {
            probe.Abort();
            DeleteFile(first.CStr());
        } else {
            Log(u"[Camera-AP] : Capture burst save location don't exist");
            folderOk = false;
        }
    }
    CloseEvent(StillRoad().m_hImgSnapEvent);
    StillRoad().SetImgSnapEvent(nullptr);
    if (MainWindow().IsInFront() && !Cancelled(App())) {
        // Fewer pictures than free names means something else ended the sequence: 3 taken of 10
        // clears the flag, 10 of 10 leaves it. It has to precede the message, whose handler reads
        // the flag.
        if (taken < Storage().m_nBurstNamesFree) Storage().SetBurstNamesShort(0);
        // Goes out before the files are written, so the window need not wait for the loop below.
        PostMessage(MainWindow().m_hWnd, WM_BURST_FINISHED, folderOk ? 1 : 0, 0);
    }
    if (!folderOk) return;
    for (LONG i = 0; i < taken && i < MemoryPlan().m_apBurstBuf.Count(); ++i) {
        const CamString name = NameAt(i);
        const DWORD size = static_cast<std::size_t>(i) < m_adwSportJpegSize.size()
                               ? m_adwSportJpegSize[static_cast<std::size_t>(i)]
                               : 0;
        const CamGFunc::PhotoWriteResult saved =
            CamGFunc::WritePhotoFile(name.CStr(), static_cast<const BYTE*>(MemoryPlan().m_apBurstBuf.Get(i)), size);
        // The first failed write ends the saving; later pictures stay unwritten and the error's
        // message id is kept.
        if (!saved) {
            StillRoad().SetCaptureError(saved.messageId);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The window thread

void CamSequences::LeaveForPreview() {
    // The command runs before the box is raised, so the box comes up after the view has been left.
    if (Modes().IsCameraView()) Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
    if (Storage().m_bBurstNamesShort) {
        Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
        MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_SAVE_FAILED, IDS_NO_FREE_NAME, nullptr);
    }
}

void CamSequences::ReviewFirstPicture() {
    Modes().SetReviewIndex(0);
    // Has to come before Switch2Review(), which is handed the review bitmap's pixels.
    DrawSequenceImage(0);
    Commands().Repaint();
    Review().Switch2Review(1, static_cast<const BYTE*>(StillRoad().m_dibReview.pBits), 0);
}

void CamSequences::OnFinishBurst() {
    Log(u"    +OnFinishBurst()");
    const HANDLE handBack = Modes().m_hBurstFinishEvent;
    if (!(Settings().m_prefs.dwWordA & PREFA_REVIEW) || Storage().m_bBurstNamesShort) {
        // Without a review nothing is drawn, so the burst thread is released before the box for
        // missing names can appear.
        if (handBack) SetEvent(handBack);
        LeaveForPreview();
    } else {
        ReviewFirstPicture();
        // Raised only after the drawing, because CaptureBurst() starts to reuse the shared buffers
        // as soon as it sees the event.
        if (handBack) SetEvent(handBack);
    }
    Log(u"    -OnFinishBurst()");
}

void CamSequences::OnFinishBurst1(BOOL folderOk) {
    Log(u"    +OnFinishBurst1()");
    if (!folderOk) {
        Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
        MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_SAVE_FAILED, ERR_CAM_FILE_IO, nullptr);
    } else if (Modes().m_nFrameCount == 0) {
        // With no picture taken there is no picture 0 to review, so this test stands ahead of the
        // review branches.
        Modes().ReEnterPreview(1, 1);
    } else if (!(Settings().m_prefs.dwWordA & PREFA_REVIEW) || Storage().m_bBurstNamesShort) {
        LeaveForPreview();
    } else {
        ReviewFirstPicture();
    }
    // Cleared on each branch: left set, it would make BurstShotCBFcn1() end the next sequence
    // after one picture.
    Modes().SetSportKeyReleased(0);
    Log(u"    -OnFinishBurst1()");
}

// ---------------------------------------------------------------------------------------------
// The name table

CamString CamSequences::NameAt(LONG index) const {
    const NamesLock lock(m_csNames);
    if (index < 0 || static_cast<std::size_t>(index) >= m_astrNames.size()) return CamString();
    // The returned string is built before the lock's destructor runs, so a concurrent StoreName()
    // can't change the entry midway.
    return m_astrNames[static_cast<std::size_t>(index)];
}

// Sets the table's length to index + 1: storing 2 in a table of five leaves three names, storing 3
// in an empty one puts three empty names before it. Negative indexes are ignored.
void CamSequences::StoreName(LONG index, const CamString& path) {
    if (index < 0) return;
    const NamesLock lock(m_csNames);
    // A sequence names its pictures in order: what lies past the new one is an older sequence's.
    m_astrNames.resize(static_cast<std::size_t>(index) + 1);
    m_astrNames[static_cast<std::size_t>(index)] = path;
}

// Only names move up here; the blocks and JPEG sizes keep their places. An index outside the table
// does nothing.
void CamSequences::EraseName(LONG index) {
    const NamesLock lock(m_csNames);
    if (index >= 0 && static_cast<std::size_t>(index) < m_astrNames.size()) m_astrNames.erase(m_astrNames.begin() + index);
}

LONG CamSequences::NameCount() const {
    const NamesLock lock(m_csNames);
    return static_cast<LONG>(m_astrNames.size());
}
