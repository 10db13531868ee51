// The recording callbacks the driver makes on its own thread, and the frame-rate overlay.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/painting.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "capture/cam_pixels.h"
#include "capture/cam_video_type.h"
#include "capture/jpeg_photo_file.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/start_record.h"
#include "foundation/cam_path.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "recording/av_recorder.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr DWORD kFramesPerFpsReading = 20;
// The driver's frames come line-packed (a Y plane, then interleaved chroma rows).
constexpr DWORD kFrameLinePacked = 0x20;
constexpr DWORD kRecordFormatAvi = 0;
constexpr DWORD kDrawRecFrameRestMs = 5;
// The motion-JPEG header is longer than the JFIF header it replaces by at most this.
constexpr DWORD kAvi1Growth = 64;

std::size_t PlanarBytes(CamSize size) {
    return size.cx > 0 && size.cy > 0 ? static_cast<std::size_t>(size.cx) * size.cy * 3 / 2 : 0;
}

DWORD LogAddress(const void* pointer) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer)); }

}  // namespace

void CamRecording::RecordCBFcn(BYTE* block, DWORD length, DWORD value) {
    CZuCameraApp& app = CZuCameraApp::Get();
    const DWORD start = GetTickCount();
    Log(u"(1) Got callback +++ %x %d %d", LogAddress(block), length, value);
    DWORD header[2] = {0, 0};
    if (block) std::memcpy(header, block, sizeof header);
    Log(u"(2) callback header %x %x", header[0], header[1]);
    if (!block || length == 0 || !app.MemoryPlan().m_pSaveBuf) {
        Log(u"[Dir-IR] : Video callback data error");
        return;
    }
    AVRecorder* recorder = app.Recording().m_pRecorder;
    if (!recorder) {
        Log(u"  (X) Video recording engine is not ready!");
        return;
    }
    if (!(app.Modes().m_dwStateFlags & STATE_FIRST_FRAME)) {
        Log(u"  Start the video recording");
        recorder->Record();
        app.Modes().AddState(STATE_FIRST_FRAME);
    }

    app.Recording().SetRecBlockLength(length);
    if (!app.Recording().m_bRecLimitMet) {
        MEMORYSTATUS memory{};
        GlobalMemoryStatus(&memory);
        if (memory.dwAvailPhys < app.Settings().m_dwRecMemLimit) {
            if (recorder->GetFrameCount() > 0) {
                Log(u"[Dir-IR] %d : Mem( %d ) is not enough during recording.", GetTickCount(), memory.dwAvailPhys);
                app.Recording().SetRecLimitMet(1);
                PostMessage(app.MainWindow().m_hWnd, camera::WM_RECORDER_LIMIT_REACHED,
                            static_cast<WPARAM>(AVREC_E_NOMEM), 0);
            } else {
                Log(u"[Dir-IR] %d : Mem( %d ) is not enough during recording. Just receive 1st callback",
                    GetTickCount(), memory.dwAvailPhys);
            }
        } else {
            ULARGE_INTEGER free{};
            if (!GetDiskFreeSpaceEx(CamPathAddSlash(app.Storage().m_strStoragePath), nullptr, nullptr, &free)) {
                free.QuadPart = 0;
            }
            if (free.QuadPart < app.Recording().m_qwDiskReserve) {
                Log(u"[Dir-IR] : Reserved meta data size is not enough : nDiskFree : %I64u, MetaData size : %I64u",
                    free.QuadPart, app.Recording().m_qwDiskReserve);
                app.Recording().SetRecLimitMet(1);
                PostMessage(app.MainWindow().m_hWnd, WM_COMMAND, camera::IDC_CMD_STOPCAPTURE, 0);
            }
        }
    }

    AVFrameInfo info;
    info.fileOffset = value;
    recorder->PutVideoFrame(block, length, &info);
    if (app.DriverConnection().m_dwFrameFlags & capture::FRAME_FLAG_RATE_INFO) app.Recording().DrawFPS(0);
    Log(u"[Dir-IR] : Recording callback processing time : %d", GetTickCount() - start);
}

void CamRecording::RecordEventCBFcn(DWORD type, DWORD value) {
    Log(u"Receive callback for recording, Type = %lu, Value = %lu", type, value);
    if (type == CAMERA_RECORD_EVENT_LIMIT && value == CAMERA_RECORD_EVENT_SIZE_LIMIT) {
        Log(u"[Dir-IR] : Recording size limit stop callback");
        PostMessage(CZuCameraApp::Get().MainWindow().m_hWnd, WM_COMMAND, camera::IDC_CMD_STOPCAPTURE, 0);
    }
}

void CamRecording::DrawFPS(DWORD count) {
    if (count == 0) {
        if (DriverConnection().CountFrame() < kFramesPerFpsReading) return;
    } else {
        DriverConnection().SetFrameCount(count);
    }
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - DriverConnection().m_dwFrameStartTick;
    const float fps =
        elapsed ? static_cast<float>(DriverConnection().m_dwFrameCount.load()) * 1000.0f / static_cast<float>(elapsed)
                : 0.0f;
    const std::u16string text = Format(u"FPS %2.1f", static_cast<double>(fps));
    if (const HDC dc = GetDC(MainWindow().m_hWnd)) {
        const HGDIOBJ previous = MainWindow().m_hFont ? SelectObject(dc, MainWindow().m_hFont) : nullptr;
        RECT rect{54, 238, 130, 260};
        DrawText(dc, text.c_str(), -1, &rect, DT_VCENTER | DT_SINGLELINE);
        if (previous) SelectObject(dc, previous);
        ReleaseDC(MainWindow().m_hWnd, dc);
    }
    DriverConnection().SetFrameCount(0);
    DriverConnection().SetFrameStartTick(now);
}

void CamRecording::DrawRecFrame() {
    // Only the newest frame counts: queued repeats go first.
    MSG msg{};
    while (
        PeekMessage(&msg, MainWindow().m_hWnd, camera::WM_DRAW_RECORD_FRAME, camera::WM_DRAW_RECORD_FRAME, PM_REMOVE)) {
    }
    if (!(Modes().m_dwCurrentMode & CAMMODE_RECORDING) || !m_pRecorder) return;
    BYTE* const frame = StillRoad().m_pFrame;
    BYTE* const save = MemoryPlan().m_pSaveBuf;
    const CamSize sensor = DriverConnection().m_sizeSensor;
    const CamSize capture = Estimates().GetImageCaptureSize();
    const DWORD flags = DriverConnection().m_dwFrameFlags;
    const std::size_t planarBytes = PlanarBytes(sensor);
    const std::size_t captureBytes = PlanarBytes(capture);
    const CamRect preview = Estimates().m_rcPreview;
    const std::size_t screenBytes = static_cast<std::size_t>(std::max(preview.Width(), 0)) *
                                    static_cast<std::size_t>(std::max(preview.Height(), 0)) * 2;
    // The save buffer: the turned frame, then the scaled frame, the encoder's output and the
    // motion-JPEG frame, where the screen's picture is made first.
    const std::size_t scaledAt = planarBytes, jpegAt = scaledAt + captureBytes;
    const std::size_t frameAt = jpegAt + m_dwJpegFrameRoom;
    const std::size_t end =
        scaledAt + std::max(captureBytes + 2 * std::size_t{m_dwJpegFrameRoom} + kAvi1Growth, screenBytes);
    if (!frame || !save || planarBytes == 0 || captureBytes == 0 || StillRoad().m_dwFrameLength < planarBytes ||
        end > MemoryPlan().m_nSaveBufSize) {
        Log(u"[Dir-IR] : No recording frame to draw");
        return;
    }
    const DWORD start = GetTickCount();
    COrlixVoColorConv local;
    CVoColorConvBase& conv =
        StillRoad().m_pColorConv ? static_cast<CVoColorConvBase&>(*StillRoad().m_pColorConv) : local;
    if (flags & kFrameLinePacked) Yuv420SemiToPlanar(frame, save, sensor.cx, sensor.cy);
    const BYTE* planar = frame;
    if (Settings().m_bChangeOsdOrientation && Settings().m_nOsdComponentRotation != 1) {
        conv.fnRotateRGB16(frame, save, CAM_YUV420_PLANAR, sensor.cx, sensor.cy, 0, 0, CAM_ROTATE_180);
        planar = save;
    }
    // Until the first block has come, the screen shows the frames the recording gets.
    if (!(Modes().m_dwStateFlags & STATE_FIRST_FRAME) && m_pRecDrawBuf && StillRoad().m_dibReview.pBits) {
        LONG w = 0, h = 0;
        if (ScreenPicture(planar, m_pRecDrawBuf, save + scaledAt, w, h)) {
            const CamDIB& review = StillRoad().m_dibReview;
            const CamSize osd = Painting().m_sizeOsdScreen;
            CopySubRect(static_cast<BYTE*>(review.pBits), osd.cx + review.nPadding, osd.cy, preview.left, preview.top,
                        m_pRecDrawBuf, w, h, 0, 0, std::min(w, preview.Width()), std::min(h, preview.Height()), 2, 0);
        }
    }
    Log(u"Draw rec frame time : %d", static_cast<int>(GetTickCount() - start));
    Sleep(kDrawRecFrameRestMs);
    if (sensor.cx != capture.cx || sensor.cy != capture.cy) {
        conv.fnScaleFrame(planar, save + scaledAt, sensor.cx, sensor.cy, capture.cx, capture.cy, CAM_YUV420_PLANAR);
        planar = save + scaledAt;
    }
    AVFrameInfo info;
    info.fileOffset = m_pRecorder->GetElapsedTime();
    if (Settings().m_prefs.byRecordFormat == kRecordFormatAvi) {
        if (!m_pJpegEncoder) return;
        DWORD length = m_dwJpegFrameRoom;
        if (m_pJpegEncoder->EncodeFrame(planar, static_cast<DWORD>(captureBytes), save + jpegAt, &length) != kJpegEncOk)
            return;
        if (CamGFunc::InsertAvi1Header(save + jpegAt, &length, save + frameAt, m_dwJpegFrameRoom + kAvi1Growth) !=
            CamGFunc::kPhotoOk)
            return;
        m_pRecorder->PutVideoFrame(save + frameAt, length, &info);
    } else {
        m_pRecorder->PutVideoFrame(planar, static_cast<std::uint32_t>(captureBytes), &info);
    }
    if (flags & capture::FRAME_FLAG_RATE_INFO) DrawFPS(0);
}
