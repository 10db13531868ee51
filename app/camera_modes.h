// The camera-mode state machine and the mode words every area reads: entering and leaving the
// camera view, preview, still capture and review (app/camera_modes.cpp); window thread only.
#pragma once

#include <atomic>

#include "app/bit_fields.h"
#include "app/camera_area.h"
#include "device/exports/camera_driver_api.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/types.h"

// CurrentMode() bits; several at once, never IDLE and PREVIEW together.
inline constexpr ce::DWORD CAMMODE_IDLE = 0x1;
inline constexpr ce::DWORD CAMMODE_PREVIEW = 0x2;
inline constexpr ce::DWORD CAMMODE_RECORDING = 0x8;
inline constexpr ce::DWORD CAMMODE_CAPTURING = 0x10;
inline constexpr ce::DWORD CAMMODE_SELFTIMER = 0x20;
inline constexpr ce::DWORD CAMMODE_IPC = 0x200;
inline constexpr ce::DWORD CAMMODE_REVIEW = 0x400;
inline constexpr ce::DWORD CAMMODE_LOWMEM_BOX = 0x800;  // the memory planner's low-memory box
inline constexpr ce::DWORD CAMMODE_MSGBOX = 0x1000;
inline constexpr ce::DWORD CAMMODE_MENU = 0x8000;
inline constexpr ce::DWORD CAMMODE_SUSPENDED = 0x10000;
inline constexpr ce::DWORD CAMMODE_FILE_REVIEW = 0x40000;
inline constexpr ce::DWORD CAMMODE_CONTROL_PANEL = 0x80000;
inline constexpr ce::DWORD CAMMODE_ZOOMBAR_PAINT = 0x200000;  // the zoom bar is being repainted

// m_dwStateFlags bits.
inline constexpr ce::DWORD STATE_CAMERA_VIEW = 0x1;          // IsCameraView()
inline constexpr ce::DWORD STATE_UNUSED_MASK = 0x1E;         // bits 1..4, kept by a settings load
inline constexpr int STATE_CAPTURE_PATH_SHIFT = 5;           // bits 5..12: kind of the capture path
inline constexpr ce::DWORD STATE_PAINT_ALLOWED = 0x2000;     // bit 13
inline constexpr ce::DWORD STATE_CLOSE_REQUESTED = 0x4000;   // bit 14
inline constexpr ce::DWORD STATE_STARTED = 0x8000;           // bit 15
inline constexpr int STATE_DRIVER_MODE_SHIFT = 16;           // bits 16..19: 0 preview, 2 still, 3 video
inline constexpr int STATE_SNAPPED_SHIFT = 20;               // bits 20..21
inline constexpr ce::DWORD STATE_FIRST_FRAME = 0x800000;     // bit 23
inline constexpr ce::DWORD STATE_FAST_BEEP = 0x1000000;      // bit 24
inline constexpr ce::DWORD STATE_OSD_NO_MEMORY = 0x2000000;  // bit 25
inline constexpr int STATE_IPC_END_REASON_SHIFT = 26;        // bits 26..29
inline constexpr ce::DWORD STATE_FLASH_AVAILABLE = 0x40000000;  // bit 30
inline constexpr ce::DWORD STATE_SAVE_SAME_NAME = 0x80000000;   // bit 31

// m_dwOptions bits.
inline constexpr ce::DWORD OPT_CAPKEY_DELAY = 0x1;
inline constexpr ce::DWORD OPT_DATE_STAMP = 0x2;
inline constexpr int OPT_PANORAMA_SHOTS_SHIFT = 2;  // bits 2..6
inline constexpr ce::DWORD OPT_PANORAMA_SHOTS_MASK = 0x7C;
inline constexpr ce::DWORD OPT_DATE_FOLDER = 0x100;
inline constexpr ce::DWORD OPT_POWER_KEY_RELEASED = 0x200;
inline constexpr ce::DWORD OPT_FIRST_ACTIVATION = 0x400;
inline constexpr ce::DWORD OPT_COVERED_SCREEN = 0x800;
inline constexpr ce::DWORD OPT_FRAME_RATE_INFO = 0x1000;
inline constexpr int OPT_IPC_FORM_SHIFT = 13;       // bits 13..15
inline constexpr int OPT_REVIEW_CONFIRM_SHIFT = 16; // bits 16..21, signed 6 bits
inline constexpr int OPT_ACTIVE_CAMERA_SHIFT = 22;  // bits 22..23: 1 main, 2 second
inline constexpr ce::DWORD OPT_MSGBOX_EX = 0x1000000;

class CamModes : public CamArea {
public:
    using CamArea::CamArea;

    ce::DWORD CurrentMode() const { return m_dwCurrentMode; }
    bool IsCameraView() const { return (m_dwStateFlags & STATE_CAMERA_VIEW) != 0; }
    // While ExitCameraView runs: a box it answers on the way out does not enter the view again.
    bool LeavingCameraView() const { return m_bLeavingView != 0; }
    // Bits 22..23 of m_dwOptions: 1 main camera, 2 second.
    int ActiveCamera() const { return static_cast<int>(CamBits(m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2)); }

    // 0, 30030 when only the flicker property was refused, -103 without a main window, -104
    // when the start-up animation or the on-screen sets failed, else the failing step's code.
    int ToCameraView();
    // Leaves whatever runs and ends the driver.
    void ExitCameraView();
    void LeaveCurrentMode();
    void ReEnterPreview(ce::BOOL refreshMenu, ce::BOOL refreshMsg);
    // 0 started or already running, 1 refused or failed.
    int OnEnterPreview();
    void OnLeavePreview();
    // Failures end in the message box the still start shows; nothing is returned.
    void OnEnterRecImage();
    void OnLeaveRecImage();
    void FreeThumbnailList();
    void OnFileChangeNotify(const ce::FILECHANGENOTIFY* notify);
    // Lets the start-up animation finish, asks it to stop after a while and waits again; a
    // thread that still runs is left running. True when it ended (or none ran).
    bool WaitAnimationThread();

    // The capture sequence's state that entering preview and still capture reset.
    // The frame and snap counts are also counted by the driver's callbacks.
    std::atomic<ce::LONG> m_nFrameCount{0};
    ce::LONG m_nReviewIndex = 0;
    std::atomic<ce::LONG> m_nSnapCount{0};
    ce::LONG m_nSequenceIndex = 0;
    std::atomic<ce::DWORD> m_bSportKeyReleased{0};
    std::atomic<ce::DWORD> m_bInterruptedBySuspend{0};
    std::atomic<ce::DWORD> m_bCancelSequence{0};
    std::atomic<ce::DWORD> m_bCaptureDone{0};
    std::atomic<ce::DWORD> m_bCallbackWaitToggle{0};
    ce::HANDLE m_hBurstFinishEvent = nullptr;  // "EVENT_FOR_FINISH_BURST", kind 7
    // The still capture's owner record as last handed to the driver.
    ExifInfoParam m_exifInfo{};

    // The mode words every area reads: CAMMODE_*, STATE_* and OPT_* bits.
    std::atomic<ce::DWORD> m_dwCurrentMode{0};
    std::atomic<ce::DWORD> m_dwStateFlags{0};
    std::atomic<ce::DWORD> m_dwOptions{0};
    ce::DWORD m_dwSelfTimer = 0;     // bits 2..3: 0 off, 1 two seconds, 2 ten seconds
    ce::DWORD m_bFirstLaunch = 0;
    ce::DWORD m_bLaunchedForIpc = 0;
    ce::LONG m_nOSAngle = 0;         // 1 for 0 degrees, 2 for 90, 4 for 180, 3 for 270
    std::atomic<ce::DWORD> m_bSuspendedByPower{0};
    std::atomic<ce::DWORD> m_bStopSequence{0};

    ce::DWORD m_bMirror = 0;
    ce::DWORD m_bIpcViewEntry = 0;
    ce::DWORD m_bLeavingView = 0;
    ce::DWORD m_dwPreviewStartTick = 0;
    std::atomic<ce::DWORD> m_bStopTemplateSearch{0};

    // The mode words, as other areas change them: bits set or cleared, a word replaced, or a
    // bit field of it (low bit, count) set.
    void AddMode(ce::DWORD bits) { m_dwCurrentMode |= bits; }
    void RemoveMode(ce::DWORD bits) { m_dwCurrentMode &= ~bits; }
    void SetMode(ce::DWORD mode) { m_dwCurrentMode = mode; }
    void AddState(ce::DWORD bits) { m_dwStateFlags |= bits; }
    void RemoveState(ce::DWORD bits) { m_dwStateFlags &= ~bits; }
    void SetState(ce::DWORD flags) { m_dwStateFlags = flags; }
    void SetStateField(int low, int count, ce::DWORD value) {
        m_dwStateFlags = CamSetBits(m_dwStateFlags, low, count, value);
    }
    void AddOption(ce::DWORD bits) { m_dwOptions |= bits; }
    void RemoveOption(ce::DWORD bits) { m_dwOptions &= ~bits; }
    void SetOption(ce::DWORD options) { m_dwOptions = options; }
    void SetOptionField(int low, int count, ce::DWORD value) {
        m_dwOptions = CamSetBits(m_dwOptions, low, count, value);
    }
    void SetSelfTimer(ce::DWORD value) { m_dwSelfTimer = value; }
    void SetSelfTimerField(int low, int count, ce::DWORD value) {
        m_dwSelfTimer = CamSetBits(m_dwSelfTimer, low, count, value);
    }

    // One more snap of the still capture; the count it makes.
    ce::LONG CountSnap() { return ++m_nSnapCount; }

    // What other areas change; each sets one word of this area.
    void SetCallbackWaitToggle(ce::DWORD value) { m_bCallbackWaitToggle = value; }
    void SetFirstLaunch(ce::DWORD value) { m_bFirstLaunch = value; }
    void SetMirror(ce::DWORD value) { m_bMirror = value; }
    void SetFrameCount(ce::LONG value) { m_nFrameCount = value; }
    void SetInterruptedBySuspend(ce::DWORD value) { m_bInterruptedBySuspend = value; }
    void SetSuspendedByPower(ce::DWORD value) { m_bSuspendedByPower = value; }
    void SetStopSequence(ce::DWORD value) { m_bStopSequence = value; }
    void SetStopTemplateSearch(ce::DWORD value) { m_bStopTemplateSearch = value; }
    void SetLaunchedForIpc(ce::DWORD value) { m_bLaunchedForIpc = value; }
    void SetIpcViewEntry(ce::DWORD value) { m_bIpcViewEntry = value; }
    void SetOSAngle(ce::LONG value) { m_nOSAngle = value; }
    void SetReviewIndex(ce::LONG value) { m_nReviewIndex = value; }
    void SetSportKeyReleased(ce::DWORD value) { m_bSportKeyReleased = value; }
    void SetSequenceIndex(ce::LONG value) { m_nSequenceIndex = value; }
    void SetCaptureDone(ce::DWORD value) { m_bCaptureDone = value; }
    void SetCancelSequence(ce::DWORD value) { m_bCancelSequence = value; }
    void SetBurstFinishEvent(ce::HANDLE value) { m_hBurstFinishEvent = value; }
};
