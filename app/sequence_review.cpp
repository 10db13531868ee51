// The review of a burst or sport sequence: its pictures drawn into the review buffer one at a
// time, and deleted one by one or all together.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/painting.h"
#include "app/review.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "capture/cam_pixels.h"
#include "capture/cam_resample.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/review_decode.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;

namespace {

constexpr int kDeleteTries = 6;
constexpr DWORD kDeleteRetryMs = 100;

// Holds the burst kind's snap event, the lock between the burst thread's encoding and the
// review drawing, while it lives.
class SnapLock {
public:
    explicit SnapLock(HANDLE event) : event_(event) {
        if (event_) WaitForSingleObject(event_, INFINITE);
    }
    ~SnapLock() {
        if (event_) SetEvent(event_);
    }
    SnapLock(const SnapLock&) = delete;
    SnapLock& operator=(const SnapLock&) = delete;

private:
    HANDLE event_;
};

}  // namespace

CamSize CamSequences::ReviewPictureSize() const {
    const CamRect preview = Estimates().m_rcPreview;
    // As the still road lays its review frame: the sensor's view, turned by its mounting.
    const bool laidAsScreen = (Modes().m_dwSelfTimer & 0x3) == 1;
    return laidAsScreen ? CamSize(preview.Width(), preview.Height()) : CamSize(preview.Height(), preview.Width());
}

bool CamSequences::ShowInReview(const BYTE* picture, DWORD format, LONG width, LONG height) {
    const CamSize size = ReviewPictureSize();
    if (!picture || width < 2 || height < 2 || size.cx < 2 || size.cy < 2) return false;
    std::vector<BYTE> rgb(static_cast<std::size_t>(size.cx) * size.cy * 2);
    COrlixVoColorConv conv;
    if (!conv.fnConvertRotateFrame(picture, rgb.data(), format, CAM_RGB565, width, height, size.cx, size.cy,
                                   CAM_ROTATE_NONE, 0, 0, 0)) {
        return false;
    }
    return PlaceInReview(rgb.data());
}

bool CamSequences::PlaceInReview(const BYTE* rgb) {
    BYTE* const review = static_cast<BYTE*>(StillRoad().m_dibReview.pBits);
    const CamRect preview = Estimates().m_rcPreview;
    const CamSize size = ReviewPictureSize();
    if (!review || !rgb || preview.Width() < 2 || preview.Height() < 2) return false;
    const LONG reviewW = size.cx, reviewH = size.cy;
    std::vector<BYTE> turned(static_cast<std::size_t>(reviewW) * reviewH * 2);
    const int rotation = Settings().m_nSensorSourceRotation == 1 || Settings().m_nSensorSourceRotation == 3
                             ? Settings().m_nSensorSourceRotation
                             : 0;
    CamGFunc::CopyRectRotate(rgb, turned.data(), rotation, reviewW, reviewH, 16, reviewW, reviewH);
    const bool quarter = rotation == 1 || rotation == 3;
    const LONG shownW = quarter ? reviewH : reviewW, shownH = quarter ? reviewW : reviewH;
    const CamSize screen = Painting().m_sizeOsdScreen;
    CopySubRect(review, screen.cx + StillRoad().m_dibReview.nPadding, screen.cy, preview.left, preview.top,
                          turned.data(), shownW, shownH, 0, 0, std::min(shownW, preview.Width()),
                          std::min(shownH, preview.Height()), 2, 0);
    return true;
}

void CamSequences::DrawBurstImage(LONG index) {
    if (index < 0 || index >= Modes().m_nFrameCount || index >= MemoryPlan().m_apBurstBuf.Count()) return;
    const CamSize sensor = DriverConnection().m_sizeSensor;
    const DWORD bytes = static_cast<DWORD>(std::max<LONG>(sensor.cx, 0)) * static_cast<DWORD>(std::max<LONG>(sensor.cy, 0) / 2) * 3;
    if (bytes == 0 || bytes > CamMemoryPlan::kBurstFrameBytes) return;
    const SnapLock lock(StillRoad().m_hImgSnapEvent);
    const BYTE* frame = static_cast<const BYTE*>(MemoryPlan().m_apBurstBuf.Get(index));
    std::vector<BYTE> upright;
    if (Settings().m_bChangeOsdOrientation && Settings().m_nOsdComponentRotation != 1) {
        upright.resize(bytes);
        if (CamGFunc::RotateLinePacked420By180(frame, upright.data(), bytes, sensor.cx, sensor.cy)) frame = upright.data();
    }
    ShowInReview(frame, CAM_YUV420_LINE_PACKED, sensor.cx, sensor.cy);
}

void CamSequences::DrawBurstImage1(LONG index) {
    if (index < 0 || index >= MemoryPlan().m_apBurstBuf.Count() ||
        static_cast<std::size_t>(index) >= m_adwSportJpegSize.size()) {
        return;
    }
    const CamSize capture = Estimates().GetImageCaptureSize();
    const DWORD planarBytes =
        static_cast<DWORD>(std::max<LONG>(capture.cx, 0)) * static_cast<DWORD>(std::max<LONG>(capture.cy, 0)) * 3 / 2;
    if (planarBytes == 0) return;
    std::vector<BYTE> planar(planarBytes);
    CamVideoType type = 0;
    int stride = 0;
    const CamDecodeTarget420 target{planar.data(), planarBytes, capture.cx, capture.cy};
    if (!DecodeJpegVo(static_cast<const BYTE*>(MemoryPlan().m_apBurstBuf.Get(index)),
                      m_adwSportJpegSize[static_cast<std::size_t>(index)], target, &type, &stride) ||
        type != CAM_YUV420_PLANAR || stride != capture.cx) {
        return;
    }
    // Turned as the photo was, for the way the phone was held at the capture key.
    LONG width = capture.cx, height = capture.cy;
    const BYTE* picture = planar.data();
    std::vector<BYTE> upright;
    if (const int turn = GSensor().CaptureRotationIndex(); turn != 0) {
        upright.resize(planarBytes);
        const int done = turn == 1   ? CamGFunc::RotateI420By90(planar.data(), upright.data(), planarBytes, width, height)
                         : turn == 3 ? CamGFunc::RotateI420By270(planar.data(), upright.data(), planarBytes, width, height)
                                     : CamGFunc::RotateI420By180(planar.data(), upright.data(), planarBytes, width, height);
        if (!done) return;
        picture = upright.data();
        if (turn != 2) std::swap(width, height);
    }
    // Larger than the review: the program's own filter reduces and sharpens it.
    const CamSize size = ReviewPictureSize();
    if (width > size.cx || height > size.cy) {
        std::vector<BYTE> bgr(static_cast<std::size_t>(std::max<LONG>(size.cx, 0)) * std::max<LONG>(size.cy, 0) * 3);
        if (bgr.empty() || !CamGFunc::ResizeImage(picture, width, height, 0, 2, CAM_YUV420_PLANAR, nullptr, bgr.data(),
                                                  size.cx, size.cy, 0))
            return;
        CamGFunc::SharpenRGB24(bgr.data(), size.cx, size.cy, static_cast<int>(Settings().m_dwSharpnessDegree));
        std::vector<BYTE> rgb(static_cast<std::size_t>(size.cx) * size.cy * 2);
        CamGFunc::BGR24ToRGB565(bgr.data(), rgb.data(), size.cx, size.cy);
        PlaceInReview(rgb.data());
        return;
    }
    ShowInReview(picture, CAM_YUV420_PLANAR, width, height);
}

void CamSequences::DrawSequenceImage(LONG index) {
    const DWORD kind = Settings().CurrentKind();
    if (kind == CAPTYPE_BURST) DrawBurstImage(index);
    if (kind == CAPTYPE_SPORT) DrawBurstImage1(index);
}

bool CamSequences::DeleteShownPicture(bool draw) {
    const LONG index = Modes().m_nReviewIndex;
    const LONG count = Modes().m_nFrameCount;
    if (index < 0 || index >= count) return false;
    const CamString name = NameAt(index);
    if (!name.IsEmpty() && GetFileAttributes(name.CStr()) != INVALID_FILE_ATTRIBUTES) DeleteFile(name.CStr());
    EraseName(index);
    if (static_cast<std::size_t>(index) < m_adwSportJpegSize.size()) {
        m_adwSportJpegSize.erase(m_adwSportJpegSize.begin() + index);
    }
    MemoryPlan().RemoveBurstBlock(index);
    Modes().SetFrameCount(count - 1);
    const LONG shown = std::max<LONG>(0, index - 1);
    Modes().SetReviewIndex(shown);
    if (count - 1 <= 0) return false;
    Storage().SetLastCapture(NameAt(shown));
    if (draw) {
        Commands().SetDuringUpdateOsd(0);
        DrawSequenceImage(shown);
        InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
        Review().Switch2Review(FALSE, static_cast<const BYTE*>(StillRoad().m_dibReview.pBits), 0);
    }
    return true;
}

void CamSequences::DeleteAllPictures() {
    for (LONG i = 0; i < NameCount(); ++i) {
        const CamString name = NameAt(i);
        for (int attempt = 0; !name.IsEmpty() && attempt < kDeleteTries; ++attempt) {
            if (GetFileAttributes(name.CStr()) == INVALID_FILE_ATTRIBUTES || DeleteFile(name.CStr())) break;
            Sleep(kDeleteRetryMs);
        }
    }
}
