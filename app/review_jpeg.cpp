// A stored photo decoded again into the capture buffers and saved as a new capture at another
// size (the reduced copy that goes by MMS). Window thread only.
#include <vector>

#include "app/camera_app.h"
#include "app/memory_plan.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/wait_cursor.h"
#include "capture/capture_kinds.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/review_decode.h"
#include "platform/debug.h"

using namespace ce;


int CamStillRoad::LoadReviewJpeg(const WCHAR* path, int width, int height, int reviewWidth, int reviewHeight) {
    const CamWaitCursor cursor;
    CamMemoryPlan& plan = MemoryPlan();
    if (!plan.m_pSaveBuf) return 8;
    // The panorama kind decodes into its canvas; every other kind into the save buffer.
    CamDecodeTarget420 target{plan.m_pSaveBuf, plan.m_nSaveBufSize, width, height};
    if (Settings().CurrentKind() == CAPTYPE_PANORAMA && plan.m_pPanoramaBuf) {
        target.buffer = plan.m_pPanoramaBuf;
        target.capacity = plan.PanoramaBytes();
    }
    // Seam: the picture theme's composition buffer is the target for kind 2 once the theme exists.
    COrlixVoColorConv localConv;
    CVoColorConvBase& conv = m_pColorConv ? *m_pColorConv : localConv;
    CamReviewFrame frame;
    const int loaded = LoadReviewJpegFile(path, width, height, reviewWidth, reviewHeight, target, conv, &frame);
    if (loaded != 0 || !frame.firstBuffer) return loaded;

    CaptureEncodeJob job;
    job.dwFrameWidth = job.dwOutputWidth = static_cast<DWORD>(reviewWidth);
    job.dwFrameHeight = job.dwOutputHeight = static_cast<DWORD>(reviewHeight);
    job.dwFlags = JOB_AT_OUTPUT_SIZE;
    job.pSource = frame.firstBuffer;
    job.pWork = frame.secondBuffer;
    m_CaptureEncodeJob = job;
    Settings().SetFrameFormat(frame.format);
    m_reviewFile = {frame.fileBuffer.data(), static_cast<DWORD>(frame.fileBuffer.size())};

    // The reduced copy carries no date stamp of its own.
    const DWORD wordA = Settings().m_prefs.dwWordA;
    Settings().EditPrefs().dwWordA = wordA & ~PREFA_DATE_STAMP;
    m_dwCaptureError = 0;
    m_bSaveFailed = 0;
    EncodeImage(nullptr);
    Settings().EditPrefs().dwWordA = wordA;
    m_reviewFile = {};
    // A copy that was not saved is a failure: the caller must not take the old photo for it.
    return static_cast<int>(m_dwCaptureError.load());
}
