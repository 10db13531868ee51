// The recording callbacks the driver makes on its own thread, and the frame-rate overlay.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/storage.h"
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
    // Seam: the kept driver frame (the still road's frame pointer and length) is split and
    // turned as its flags say, shown once for the screen (ConvertPreviewFrame) until the first
    // block came, scaled to the capture size, encoded by m_pJpegEncoder with the AVI1 header
    // (CamGFunc::InsertAvi1Header) for AVI or passed planar otherwise, and handed to
    // AVRecorder::PutVideoFrame, once the still road keeps the frame and the preview
    // conversion exists.
}
