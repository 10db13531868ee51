// Estimates and limits: capture sizes, remaining shots and recording time, the recording limit
// lists (app/estimates.cpp).
#pragma once

#include "app/camera_area.h"
#include "foundation/cam_array.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

class CamEstimates : public CamArea {
public:
    using CamArea::CamArea;

    CamSize GetImageCaptureSize();
    CamRect GetScreenRect();
    void UpdatePreviewRect();
    ce::DWORD EstimateJpegSize(ce::BYTE quality, ce::DWORD sizeCode) const;
    // parameter 0 frame rate, 1 bit rate, 2 rate-control model.
    ce::DWORD GetRecParam(ce::DWORD recordFormat, ce::DWORD sizeCode, int parameter, bool videoShare) const;
    ce::DWORD EstimateRecordByteRate(ce::DWORD recordFormat, ce::DWORD sizeCode) const;
    // The recorder's audio and video write periods in ms.
    void LoadRecordTimeParams(ce::DWORD& audioPeriod, ce::DWORD& videoPeriod) const;
    // Remaining shots or recording seconds into m_dwRemainShots / m_dwRemainRecordSec and the
    // read-out's text into m_strRemainInfo.
    void UpdateRemainInfo();
    // The "%d/%d" shot counter (control 6003) of the kinds that take several shots
    // (app/shot_counter.cpp); also from the driver's thread during a sequence.
    void UpdateShotCounter();
    void LoadRecordLimitLists(int profileIndex);
    void ParseRecordLimitList(const ce::WCHAR* list, ce::DWORD currentLimit, int profileIndex);
    // The recording limit at an index of m_arrRecLimits.
    ce::DWORD RecLimitAt(int index) const;
    static ce::UINT RecorderErrorToMessageId(int error);
    static bool IsNonZero(ce::DWORD value) { return value != 0; }

    CamString m_strRemainInfo;        // the remaining read-out's text

    ce::DWORD m_dwRemainShots = 0;
    ce::DWORD m_dwRemainRecordSec = 0;
    CamPtrArray m_arrRecLimits;  // 32-bit values: sizes (KB) first, then times (s)
    ce::LONG m_nRecLimitSeparator = 0;
    ce::LONG m_nRecLimitIndex = 0;
    CamRect m_rcPreview{0, 0, 0, 0};
    // Where the preview sits for the display code: its left and top, the visible width and the
    // height, the crop when the preview is wider than the screen, and a second crop (always 0).
    struct PreviewPlacement {
        int left = 0, top = 0, visibleWidth = 0, height = 0, crop = 0, secondCrop = 0;
    };
    PreviewPlacement m_placement;

    // What other areas change; each sets one word of this area.
    void SetRecLimitIndex(ce::LONG value) { m_nRecLimitIndex = value; }
    // The preview area moved to start at `left`, its size kept.
    void MovePreviewLeft(int left) { m_rcPreview.Offset(left - m_rcPreview.left, 0); }
};
