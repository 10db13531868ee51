// The still road (app/still_road.cpp): the driver's still callback, the two snaps, the encode
// step on the encode thread or inline, and the save.
#pragma once

#include <atomic>
#include <memory>

#include "app/camera_area.h"
#include "capture/cam_dib.h"
#include "capture/orlix_vo_color_conv.h"
#include "platform/kernel.h"
#include "platform/types.h"

class CamStillRoad : public CamArea {
public:
    using CamArea::CamArea;
    ~CamStillRoad();

    // Driver thread: keeps the frame and wakes the window thread; holds the first call until the
    // window thread is done with the review frame.
    static void CaptureCBFcn(ce::BYTE* frame, ce::DWORD length, ce::DWORD length2);
    // Window thread, once still capture is entered: takes one snap; failures end in the box.
    void StartCaptureImage();
    // 0, or a message id.
    ce::DWORD StartCaptureImage2();
    // Encodes the job's frame and saves it, or copies the JPEG to `destination` when given (of
    // `capacity` bytes: a larger JPEG is a capture error).
    void EncodeImage(ce::BYTE* destination = nullptr, ce::DWORD capacity = 0);
    void SaveSnapImage(ce::BYTE* source, ce::DWORD length, ce::DWORD driverKind, ce::BYTE* work, ce::DWORD format,
                       ce::BOOL write);
    // Decodes the photo at `path` (width x height) and saves it again at the review size as a
    // new capture, which becomes the last one. 0 done or no such file, 8 no save buffer or no
    // memory, 12 not decoded, else the capture's message id.
    int LoadReviewJpeg(const ce::WCHAR* path, int width, int height, int reviewWidth, int reviewHeight);
    // Adds the quick-preview segments to the JPEG of `*length` bytes in a buffer of `*capacity`:
    // TRUE with the new length, else FALSE with buffer and length as they were.
    ce::BOOL InsertSPVO2JPEGBuffer(ce::BYTE* jpeg, const ce::DWORD* capacity, ce::DWORD* length);
    // Joins the capture thread of the current kind (the wait cursor with `cursor`).
    void WaitCaptureThreads(ce::BOOL cursor);
    // The encode thread's body; the argument is the object.
    static ce::DWORD EncodeImageThread(void* app);
    // Runs the encode step on a new encode thread (the previous handle closed); false when the
    // thread could not start.
    bool StartEncodeThread();

    // What the capturing road hands the encode step: written before the step starts, read
    // only by it.
    struct CaptureEncodeJob {
        ce::DWORD dwFrameWidth = 0;  // what the source buffer holds
        ce::DWORD dwFrameHeight = 0;
        ce::DWORD dwOutputWidth = 0;  // the picture to save
        ce::DWORD dwOutputHeight = 0;
        ce::DWORD dwFlags = 0;  // JOB_AT_OUTPUT_SIZE
        ce::BYTE* pSource = nullptr;
        ce::BYTE* pWork = nullptr;
    };
    static constexpr ce::DWORD JOB_AT_OUTPUT_SIZE = 0x1;

    CaptureEncodeJob m_CaptureEncodeJob;

    // Where the encode step reads its picture and where the JPEG goes: the other of the two
    // capture buffers (the driver's frame and the save buffer), with that buffer's capacity.
    // Null `jpeg` when the two would overlap or the picture does not fit its own buffer.
    struct EncodeTarget {
        ce::BYTE* jpeg = nullptr;
        ce::DWORD capacity = 0;
    };
    EncodeTarget JpegTargetFor(const ce::BYTE* picture, ce::DWORD pictureBytes, ce::BYTE* other) const;
    // Bytes the buffer can hold: from a place in the save buffer to its end, the driver frame's
    // delivered length, the picture theme's template picture; 0 for any other.
    ce::DWORD CaptureBufferCapacity(const ce::BYTE* buffer) const;

    // Written by the still callback on the driver's thread.
    std::atomic<ce::BYTE*> m_pFrame{nullptr};
    std::atomic<ce::DWORD> m_dwFrameLength{0};     // the sensor mode's bytes
    std::atomic<ce::DWORD> m_dwFrameDelivered{0};  // what the driver says it delivered
    // A message id, 0 when all went well; read after EncodeImage.
    std::atomic<ce::DWORD> m_dwCaptureError{0};
    // Set with m_dwCaptureError when the file could not be written (the box names the file's id).
    std::atomic<ce::DWORD> m_bSaveFailed{0};
    // The file buffer of a photo being loaded again, one of the encode's two buffers meanwhile.
    struct LoadedFile {
        ce::BYTE* bytes = nullptr;
        ce::DWORD size = 0;
    };
    LoadedFile m_reviewFile;
    // The last JPEG made, in whichever buffer received it.
    ce::BYTE* m_pLastJpeg = nullptr;
    ce::DWORD m_dwLastJpegSize = 0;
    // The review buffer: two RGB565 pictures of m_sizeOsdScreen, one under the other; the first
    // is the screen's review frame. Review follows a capture only while it exists.
    CamDIB m_dibReview;
    // The driver's capture callback signals these on its own thread while the window thread may
    // close them.
    std::atomic<ce::HANDLE> m_hImgSnapEvent{nullptr};
    std::atomic<ce::HANDLE> m_hCbSyncEvent{nullptr};
    ce::HANDLE m_hReviewFrameEvent = nullptr;
    ce::DWORD m_bCaptureReady = 1;
    ce::HANDLE m_htBurstThread = nullptr;
    ce::HANDLE m_htEncodeImage = nullptr;
    COrlixVoColorConv* m_pColorConv = nullptr;
    // The converter the program made at its start (a test may point m_pColorConv elsewhere).
    std::unique_ptr<COrlixVoColorConv> m_pOwnColorConv;

    // What other areas change; each sets one word of this area.
    void SetCaptureReady(ce::DWORD value) { m_bCaptureReady = value; }
    void AdoptColorConv(std::unique_ptr<COrlixVoColorConv> conv);
    void SetCbSyncEvent(ce::HANDLE value) { m_hCbSyncEvent = value; }
    void SetImgSnapEvent(ce::HANDLE value) { m_hImgSnapEvent = value; }
    void SetReviewFrameEvent(ce::HANDLE value) { m_hReviewFrameEvent = value; }
    void SetBurstThread(ce::HANDLE value) { m_htBurstThread = value; }
    void SetCaptureEncodeJob(const CaptureEncodeJob& job) { m_CaptureEncodeJob = job; }
    void SetCaptureError(ce::DWORD value) { m_dwCaptureError = value; }
    // The driver's frame buffer, as a sequence's callback was given it.
    void SetFrame(ce::BYTE* frame, ce::DWORD delivered) {
        m_dwFrameDelivered = delivered;
        m_pFrame = frame;
    }
    // A picture of another road handed to the encode step, its errors cleared.
    void SetEncodeJob(const CaptureEncodeJob& job) {
        m_CaptureEncodeJob = job;
        m_dwCaptureError = 0;
        m_bSaveFailed = 0;
    }
};
