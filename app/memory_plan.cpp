// Memory planning: what the coming captures need, whether the phone has it, and the buffers
// taken from the capture arena so that they can all be dropped at once.
//
// Not here yet, each waiting for the code it calls:
// - the review-bitmap flag (FEAT_REVIEW_BITMAP) set with the review bitmap, and that bitmap
//   laid for the orientation (GetOrientedSize): until then the bitmap is the screen frame the
//   still road and review index, and the still road asks for the bitmap itself;
// - the capture size (GetImageCaptureSize), which the sport kind plans and allocates from: its
//   term of CalMemRequired and the sport conversion buffer;
// - the picture theme's template (SearchTemplateThread, LoadCaptureTemplate) after allocating;
// - closing the browser window (CloseBrowserWindow) for a second try when memory is short;
// - the on-screen low-memory box once the main on-screen set exists.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/date_stamp.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/panorama.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "capture/cam_dib.h"
#include "capture/panorama_stitch.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/window.h"

namespace {

using ce::DWORD;
using std::uint64_t;

bool IsOneOf(DWORD value, std::initializer_list<DWORD> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// A capture request served now that asks for data other than a file name.
bool ServingDataRequest(const CZuCameraApp& app) {
    return app.CaptureRequest().IsServing() && app.CaptureRequest().DataType() != 0;
}

DWORD BurstCount(const CZuCameraApp& app) {
    return CamBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6);
}

// The sport kind's conversion buffer: two bytes a pixel of the capture size.
uint64_t SportJpegBufBytes(CamSize capture) {
    return static_cast<uint64_t>(std::max(capture.cx, 0)) * 2 * static_cast<uint64_t>(std::max(capture.cy, 0));
}

DWORD ClampToDword(uint64_t value) {
    return static_cast<DWORD>(std::min<uint64_t>(value, std::numeric_limits<DWORD>::max()));
}

constexpr uint64_t kPreviewBitmapBytes = 768000;  // 480 x 800 at 16 bits
constexpr uint64_t kDriverBytes = 655360;
constexpr uint64_t kDriverBytes1M = 1966080;      // for size code 0x80
constexpr uint64_t kBurstFramePlanned = 614400;
constexpr uint64_t kBaseBytes = 972800;
constexpr uint64_t kPanoramaSpare = 51200;

}  // namespace

DWORD CamMemoryPlan::CalSaveBufferSize() {
    ce::RECT client{};
    if (!MainWindow().m_hWnd || !ce::GetClientRect(MainWindow().m_hWnd, &client)) client = {};
    const uint64_t w = static_cast<uint64_t>(std::max<ce::LONG>(client.right - client.left, 0));
    const uint64_t h = static_cast<uint64_t>(std::max<ce::LONG>(client.bottom - client.top, 0));
    const uint64_t half = w * (h / 2);
    const DWORD code = Settings().CurrentSizeCode();
    constexpr uint64_t kMin = 1536000;
    constexpr uint64_t kVideoFrame = 286 * 234 * 2;

    uint64_t size = 0;
    switch (Settings().CurrentKind()) {
    case CAPTYPE_PHOTO:
    case CAPTYPE_GPS_PHOTO: {
        const uint64_t computed = (half + (Modes().ActiveCamera() == 2 ? 50688 : 38400)) * 3;
        uint64_t least = 614400;
        if (IsOneOf(code, {0x80, 0x200, 0x400, 0x800})) {
            least = 1843200;
        } else if (IsOneOf(code, {4, 8, 0x10, 0x20, 0x40})) {
            least = kMin;
        }
        size = std::max(computed, least);
        break;
    }
    case CAPTYPE_TEMPLATE:
    case CAPTYPE_CONTACT:
        size = std::max((half + 38400) * 3, kMin);
        break;
    case CAPTYPE_PANORAMA:
        size = (code == 4 || code == 0x10) ? 921600 : 2457600;
        break;
    case CAPTYPE_SPORT:
    case CAPTYPE_BURST:
        size = std::max({(half + 204800) * 3, kMin, (half + 38400) * 3});
        break;
    case CAPTYPE_VIDEO:
    case CAPTYPE_MMS_VIDEO:
    case CAPTYPE_VIDEO_SHARE:
        size = std::max(kVideoFrame + std::max((h / 2) * w * 3, kVideoFrame), kMin);
        break;
    default:
        break;
    }
    return ClampToDword((size + 102400 + 4095) / 4096 * 4096);
}

CamSize CamMemoryPlan::PanoramaCanvas(CamSize shot, DWORD shots, DWORD ratio, DWORD direction) {
    return camera::PanoramaCanvasSize(shot.cx, shot.cy, shots, ratio, direction);
}

bool CamMemoryPlan::CalMemRequired(ce::BOOL driver, DWORD mask, DWORD* total) {
    ce::Log(u"  +CalMemRequired(%d)", driver);
    const DWORD kind = Settings().CurrentKind();

    const uint64_t saveBuf = (mask & BUF_SAVE) ? CalSaveBufferSize() : 0;
    const uint64_t preview = (mask & BUF_BACK) ? kPreviewBitmapBytes : 0;
    const uint64_t review = (mask & BUF_REVIEW)
                                ? static_cast<uint64_t>(std::max(Estimates().m_rcPreview.Width(), 0)) *
                                      static_cast<uint64_t>(std::max(Estimates().m_rcPreview.Height(), 0)) * 4
                                : 0;
    uint64_t dating = 0;
    if ((mask & BUF_STAMP) && DateStamp().IsDateStampPlanned()) {
        CamSize box;
        DateStamp().GetStampSize(box);
        dating = static_cast<uint64_t>(box.cx) * static_cast<uint64_t>(box.cy) * 3;
    }
    uint64_t driverNeed = 0;
    if (driver) {
        driverNeed =
            (!ServingDataRequest(App()) && Settings().CurrentSizeCode() == 0x80) ? kDriverBytes1M : kDriverBytes;
    }
    // The sport kind plans its conversion buffer and ten JPEGs of half a byte a pixel.
    uint64_t burst = 0;
    if (kind == CAPTYPE_BURST) {
        burst = uint64_t{BurstCount(App())} * kBurstFramePlanned;
    } else if (kind == CAPTYPE_SPORT) {
        const CamSize capture = Estimates().GetImageCaptureSize();
        burst = SportJpegBufBytes(capture) + static_cast<uint64_t>(std::max(capture.cx, 0)) *
                                                 static_cast<uint64_t>(std::max(capture.cy, 0)) / 2 * 10;
    }
    uint64_t panorama = 0;
    if (kind == CAPTYPE_PANORAMA) {
        const ce::DWORD wordB = Settings().m_prefs.dwWordB;
        const CamSize canvas =
            PanoramaCanvas(Estimates().GetImageCaptureSize(), CamBits(wordB, PREFB_PANORAMA_SHOTS_SHIFT, 5),
                           Settings().m_prefs.dwOverlapRatio, CamBits(wordB, PREFB_PANORAMA_DIRECTION_SHIFT, 2));
        m_nPanoramaWidth = canvas.cx;
        m_nPanoramaHeight = canvas.cy;
        panorama = (static_cast<uint64_t>(canvas.cx) * static_cast<uint64_t>(canvas.cy) + kPanoramaSpare) * 2;
    }

    const uint64_t sum = saveBuf + preview + review + dating + driverNeed + burst + panorama + kBaseBytes;
    if (total) *total = ClampToDword(sum);

    ce::MEMORYSTATUS status{};
    ce::GlobalMemoryStatus(&status);
    ce::Log(u"[Dir-IR] : nSaveBuSize : %d, nbmpPreview : %d, nbmpMV : %d, nbmpDating : %d", saveBuf, preview,
            review, dating);
    ce::Log(u"[Dir-IR] : Profile() : %d, nDriverRequired : %d, nBurstRequired : %d, nPanoramaRequired : %d",
            Settings().Profile(), driverNeed, burst, panorama);
    ce::Log(u"  -CalMemRequired() %d %d", status.dwAvailPhys, ClampToDword(sum));
    if (sum > status.dwAvailPhys) {
        ce::Log(u"  -CalMemRequired() = FALSE");
        return false;
    }
    return true;
}

int CamMemoryPlan::AllocateBuffer(DWORD mask) {
    ce::Log(u"  +AllocateBuffer()");
    const DWORD kind = Settings().CurrentKind();
    m_pSportJpegBuf.reset();
    m_nSportJpegBufSize = 0;

    if (mask & BUF_SAVE) {
        m_nSaveBufSize = CalSaveBufferSize();
        if (m_pSaveBuf) return 0;
        m_pSaveBuf = static_cast<ce::BYTE*>(m_arena.Commit(m_nSaveBufSize));
        if (!m_pSaveBuf) return 0;
    }
    if (mask & BUF_BACK) {
        ce::Log(u"  +PrepareBitmapBuffer 1++ %dx%d", 480, 800);
        Painting().m_MDPDisplay.CreateBackBuffer();
        ce::Log(u"  +PrepareBitmapBuffer 1-- %dx%d", 480, 800);
    }
    if (mask & BUF_REVIEW) {
        // Two frames of the screen: the picture as taken, and the one the paint lays its
        // controls over.
        const CamSize frame = Painting().m_sizeOsdScreen;
        ce::Log(u"    SendBmpToMV() = %d", 1);
        const int created = CamGFunc::CreateDIB(frame.cx, frame.cy * 2, &StillRoad().m_dibReview, 16, 0);
        ce::Log(u"    bmpMV = %d %d", frame.cx, frame.cy * 2);
        if (!created) {
            ce::Log(u"    PrepareBitmapBuffer fail %d %d", frame.cx, frame.cy * 2);
            return 0;
        }
    }
    if ((mask & BUF_STAMP) && DateStamp().IsDateStampPlanned()) {
        CamSize box;
        DateStamp().GetStampSize(box);
        if (!CamGFunc::CreateDIB(box.cx, box.cy, &DateStamp().m_dibStamp, 24, 1)) return 0;
    }

    if (kind == CAPTYPE_BURST && (mask & BUF_BURST)) {
        const DWORD count = BurstCount(App());
        for (DWORD i = 0; i < count; ++i) {
            ce::Log(u"sport  +malloc%d(%lu)++", i, static_cast<DWORD>(kBurstFramePlanned));
            void* frame = m_arena.Commit(kBurstFrameBytes);
            ce::Log(u"sport  +malloc%d(%lu)--", i, static_cast<DWORD>(kBurstFramePlanned));
            if (!frame) return 0;
            ce::Log(u"sport  +m_apBurstBuf.Add(%d)++", i);
            m_apBurstBuf.Append(frame);
            ce::Log(u"sport  +m_apBurstBuf.Add(%d)--", i);
        }
    }
    if (kind == CAPTYPE_SPORT) {
        const uint64_t bytes = SportJpegBufBytes(Estimates().GetImageCaptureSize());
        if (bytes > std::numeric_limits<DWORD>::max()) return 0;
        if (bytes > 0) {
            m_pSportJpegBuf.reset(new (std::nothrow) ce::BYTE[bytes]);
            if (!m_pSportJpegBuf) return 0;
            m_nSportJpegBufSize = static_cast<DWORD>(bytes);
        }
    }

    if (kind == CAPTYPE_PANORAMA) {
        m_pPanoramaBuf = nullptr;
        const DWORD bytes = PanoramaBytes();
        if (bytes == 0) return 0;
        ce::Log(u"m_pPanoramaBuf  +malloc(%lu)++", static_cast<DWORD>(bytes));
        m_pPanoramaBuf = static_cast<ce::BYTE*>(m_arena.Commit(static_cast<DWORD>(bytes)));
        ce::Log(u"m_pPanoramaBuf  +malloc(%lu)--", static_cast<DWORD>(bytes));
        if (!m_pPanoramaBuf) return 0;
    }

    ce::Log(u"  -AllocateBuffer() = TRUE");
    return 1;
}

DWORD CamMemoryPlan::PanoramaBytes() const {
    const uint64_t bytes = (static_cast<uint64_t>(std::max(m_nPanoramaWidth, 0)) *
                                static_cast<uint64_t>(std::max(m_nPanoramaHeight, 0)) +
                            kPanoramaSpare) *
                           2;
    return bytes > std::numeric_limits<DWORD>::max() ? 0 : static_cast<DWORD>(bytes);
}

void CamMemoryPlan::FreeReviewBitmap() {
    Review().ForgetReviewFrameIn(StillRoad().m_dibReview);
    CamGFunc::DeleteDIB(&StillRoad().m_dibReview);
}

int CamMemoryPlan::PrepareBuffer(ce::BOOL driver, DWORD mask) {
    const DWORD kind = Settings().CurrentKind();
    const bool sequenceInReview = IsSequenceKind(kind) && (Modes().CurrentMode() & CAMMODE_REVIEW);

    if (mask & BUF_STAMP) CamGFunc::DeleteDIB(&DateStamp().m_dibStamp);
    if (mask & BUF_REVIEW) FreeReviewBitmap();
    if (mask & BUF_BACK) Painting().m_MDPDisplay.FreeBackBuffer();
    if (mask & BUF_SAVE) {
        m_arena.FreeBlock(m_pSaveBuf);
        m_pSaveBuf = nullptr;
    }
    if (kind != CAPTYPE_PANORAMA) m_pPanoramaBuf = nullptr;

    const auto forgetBurstFrames = [this] {
        for (int i = 0; i < m_apBurstBuf.Count(); ++i) m_arena.FreeBlock(m_apBurstBuf.Get(i));
        m_apBurstBuf.SetCount(0);
        m_apBurstBuf.Shrink();
    };
    if (!sequenceInReview) {
        forgetBurstFrames();
        mask |= BUF_BURST;
    }
    if ((mask & BUF_SAVE) || !sequenceInReview) {
        m_arena.Free(0);
        // Nothing that lived in the range outlives it; shots stitched on the canvas went with it.
        m_pSaveBuf = nullptr;
        m_pPanoramaBuf = nullptr;
        if (kind == CAPTYPE_PANORAMA) Panorama().ResetPanorama();
        if (m_apBurstBuf.Count() > 0) {
            forgetBurstFrames();
            mask |= BUF_BURST;
        }
    }

    if (!CalMemRequired(driver, mask, nullptr)) {
        ce::Log(u"[Dir-IR] : PrepareBuffer : Memory is not enough");
    } else if (AllocateBuffer(mask)) {
        if (kind != CAPTYPE_TEMPLATE || PictureTheme().IsLoaded()) return 0;
        PictureTheme().StartSearchTemplateThread();
        if (PictureTheme().LoadTemplateSize()) return 0;
        // The template's own box has told why and left the theme; the camera stays.
        return ERR_CAM_NO_MEMORY;
    } else {
        ce::Log(u"[Dir-IR] : Doesn't allocate memory");
    }

    // A second try after closing the browser window joins here once that exists.
    Modes().AddState(STATE_CLOSE_REQUESTED);
    ce::Log(u"[Camera]: Low memory and can't launch camera");
    Commands().SetMsgBoxAction(camera::kMsgBoxCloseCamera);
    // The platform's box is modal: activation keeps away from the camera view meanwhile.
    Modes().AddMode(CAMMODE_LOWMEM_BOX);
    MainWindow().ShowLowMemoryQuestion();
    Modes().RemoveMode(CAMMODE_LOWMEM_BOX);
    return ERR_CAM_NO_MEMORY;
}
