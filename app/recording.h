// The capture key and the recording's begin and end (app/capture_key.cpp, app/recording.cpp),
// and the recording callbacks the driver makes on its own thread (app/record_callbacks.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/camera_area.h"
#include "capture/capture_profile.h"
#include "capture/visualon_jpeg_encoder.h"
#include "device/exports/camera_driver_api.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/types.h"
#include "recording/av_recorder_params.h"

// Classes of other subsystems the area points to; each is declared by its own library.
class AVRecorder;

class CamRecording : public CamArea {
public:
    using CamArea::CamArea;

    void OnCaptureButton();
    // Idle only; a failure leaves the recording again, discarded, after its box.
    void OnEnterRecVideo();
    void OnLeaveRecVideo();
    // Driver thread, while recording: a container block or motion-JPEG frame for the recorder.
    static void RecordCBFcn(ce::BYTE* block, ce::DWORD length, ce::DWORD value);
    // Driver thread: the size limit (32, 34) stops the recording; other events are logged.
    static void RecordEventCBFcn(ce::DWORD type, ce::DWORD value);
    // 0 counts one frame; else the driver's frame count.
    void DrawFPS(ce::DWORD count);
    void DrawRecFrame();
    // A planar 4:2:0 frame of the sensor size into RGB565 of the target turned (scaled when
    // asked, turned by the sensor's rotation when asked and the frames are turned); works in
    // the save buffer and the second buffer (the save buffer when null). 1.
    int ConvertPreviewFrame(ce::BYTE* destination, const ce::BYTE* source, ce::BOOL scale, int targetWidth,
                            int targetHeight, ce::BOOL turn, ce::BYTE* secondBuffer);
    // The driver's last recorded frame drawn into the review buffer's screen frame; false when
    // there is none or no room to make it (app/preview_frame.cpp).
    bool MakeLastFrameReview();
    // A planar sensor frame as the screen shows it: RGB565 of the preview's shape in `picture`,
    // its size out; the scratch takes as much. False without a preview rectangle.
    bool ScreenPicture(const ce::BYTE* planar, ce::BYTE* picture, ce::BYTE* scratch, ce::LONG& width,
                       ce::LONG& height);

    // What a record format (the settings' byte 0x60) records with.
    struct RecordFormatInfo {
        std::uint16_t writerType;     // AVRecorder::Open
        std::uint16_t writerSubtype;
        ce::DWORD fileType;           // the capture file's type
        std::uint16_t recorderFormat; // AVRecorderParams::format
        ce::DWORD driverFlag;         // RECORD_FLAG_MP4, _3GP or _AVI
    };
    // Formats above 3 record as MP4.
    static const RecordFormatInfo& RecordFormatInfoOf(ce::DWORD recordFormat);
    // The limits of one recording, for the recorder and for the driver. Computed in 64 bits;
    // what does not fit 32 bits saturates.
    struct RecordLimits {
        std::uint16_t recorderType = 0;  // AVREC_LIMIT_TIME or AVREC_LIMIT_SIZE
        std::uint32_t recorderValue = 0;
        ce::DWORD driverType = 0;        // RECORD_LIMIT_TIME or RECORD_LIMIT_SIZE
        ce::DWORD driverValue = 0;
        ce::ULONGLONG freeBytes = 0;     // the storage's free bytes less the 1024000-byte margin
    };
    // Whether a recording that the recorder ended with this error keeps its file.
    static bool KeepsFileAfterError(int error) {
        return error == -31 || error == -1 || error == -114 || error == -115 || error == -151;
    }
    static RecordLimits ComputeRecordLimits(const CaptureProfile& profile, ce::ULONGLONG totalFree);
    // The recorder's block for the current settings and profile.
    AVRecorderParams FillRecorderParams(CamSize size, const RecordLimits& limits) const;
    // The driver's record; its frame-size pointer is m_dwRecFrameSize, its out word cleared.
    void FillRecordParam(RecordParam& param, CamSize size, const RecordLimits& limits, const CamString& root);
    // The current storage's root with its trailing backslash ("\" for main memory).
    CamString StorageRoot() const;
    // Deletes what recordings that never finished left under their temporary names, in the
    // save folders of every storage; the number deleted. Not while recording.
    int RemoveInterruptedRecordings();

    // The sensor-source rotation taken at the capture key, for the capture code.
    ce::LONG m_nKeySensorRotation = 1;
    // Bytes of a 4:2:0 frame of the preview rectangle, which the driver's record points to.
    ce::DWORD m_dwRecFrameSize = 0;
    // A memory or meta-data limit was met in this recording: the callback reports it once.
    std::atomic<ce::DWORD> m_bRecLimitMet{0};
    // The length of the last recording block.
    std::atomic<ce::DWORD> m_dwRecBlockLength{0};
    // The motion-JPEG encoder of an AVI recording, and the output room of one frame.
    std::unique_ptr<CVisualOnJpegEncoder> m_pJpegEncoder;
    ce::DWORD m_dwJpegFrameRoom = 0;
    AVRecorder* m_pRecorder = nullptr;
    CamString m_strRecError;

    CamString m_strRecFile;
    ce::LONG m_nIsStopRecByUser = 0;
    ce::DWORD m_bAbortSave = 0;
    ce::BYTE* m_pRecDrawBuf = nullptr;
    ce::BYTE* m_pRecLastFrame = nullptr;
    ce::ULONGLONG m_qwDiskReserve = 0;
    ce::DWORD m_bRecBlinkOn = 0;
    ce::DWORD m_dwSavedKeepBacklight = 0;
    ce::DWORD m_dwLastRecordMs = 0;
    ce::DWORD m_dwSelfTimerStart = 0;
    // The last recording's end drew its last frame into the review buffer.
    ce::DWORD m_bLastFrameReview = 0;

    // What other areas change; each sets one word of this area.
    void SetRecBlinkOn(ce::DWORD value) { m_bRecBlinkOn = value; }
    void SetAbortSave(ce::DWORD value) { m_bAbortSave = value; }
    void SetIsStopRecByUser(ce::LONG value) { m_nIsStopRecByUser = value; }
    void SetRecBlockLength(ce::DWORD value) { m_dwRecBlockLength = value; }
    void SetRecLimitMet(ce::DWORD value) { m_bRecLimitMet = value; }
    void SetSavedKeepBacklight(ce::DWORD value) { m_dwSavedKeepBacklight = value; }
};
