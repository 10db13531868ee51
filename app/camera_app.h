// CZuCameraApp: the camera program's one application object. It belongs to its process
// (CZuCameraApp::Get()), so a second instance on the same phone constructs its own.
//
// Every thread and driver callback reaches program state here. The window thread owns every
// mode change; the words other threads read or set are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/storage_list.h"
#include "capture/virtual_arena.h"
#include "capture/camera_driver_api.h"
#include "capture/cm_client.h"
#include "capture/cam_dib.h"
#include "capture/visualon_jpeg_encoder.h"
#include "display/frame_buffer.h"
#include "display/mdp_display.h"
#include "display/osd_draw_context.h"
#include "foundation/cam_array.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/types.h"
#include "recording/av_recorder_params.h"

// Classes of other subsystems the object points to; each is declared by its own library.
class AVRecorder;
class COrlixVoColorConv;
class CZuControlPanel;
class CZuOSDManager;
class CZuOSDMenu;
class CZuOSDMsgBox;

// ---------------------------------------------------------------------------------------------
// Bit fields of the object's words.

constexpr ce::DWORD CamBits(ce::DWORD word, int low, int count) {
    return (word >> low) & ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u));
}
constexpr ce::DWORD CamSetBits(ce::DWORD word, int low, int count, ce::DWORD value) {
    const ce::DWORD mask = ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u)) << low;
    return (word & ~mask) | ((value << low) & mask);
}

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

// m_dwFeatureFlags bits.
inline constexpr ce::DWORD FEAT_BIT1 = 0x2;  // cleared at every start
inline constexpr ce::DWORD FEAT_HAS_TEMPLATE_PROFILE = 0x4;
inline constexpr ce::DWORD FEAT_IMG_COUNTER = 0x8;
inline constexpr ce::DWORD FEAT_VDO_COUNTER = 0x10;
inline constexpr ce::DWORD FEAT_REVIEW_BITMAP = 0x20;

// m_dwAutoFocusState bits.
inline constexpr ce::DWORD AF_USABLE = 0x1;
inline constexpr ce::DWORD AF_FOCUSING = 0x4;
inline constexpr ce::DWORD AF_LOCK_A = 0x8;
inline constexpr ce::DWORD AF_LOCK_B = 0x10;
inline constexpr ce::DWORD AF_BUSY = 0x20;

// Capture kinds, the low four bits of a profile's kind word.
inline constexpr ce::DWORD CAPTYPE_PHOTO = 0;
inline constexpr ce::DWORD CAPTYPE_VIDEO = 1;
inline constexpr ce::DWORD CAPTYPE_TEMPLATE = 2;
inline constexpr ce::DWORD CAPTYPE_CONTACT = 3;
inline constexpr ce::DWORD CAPTYPE_MMS_VIDEO = 4;
inline constexpr ce::DWORD CAPTYPE_PANORAMA = 5;
inline constexpr ce::DWORD CAPTYPE_SPORT = 6;
inline constexpr ce::DWORD CAPTYPE_BURST = 7;
inline constexpr ce::DWORD CAPTYPE_GPS_PHOTO = 8;
inline constexpr ce::DWORD CAPTYPE_VIDEO_SHARE = 9;

// Profile Property bits.
inline constexpr ce::DWORD PROP_STILL = 0x1;
inline constexpr ce::DWORD PROP_VIDEO = 0x2;
inline constexpr ce::DWORD PROP_SELFTIMER = 0x4;
inline constexpr ce::DWORD PROP_CHECK_SPACE = 0x8;
inline constexpr ce::DWORD PROP_SIZE_CHANGEABLE = 0x10;
inline constexpr ce::DWORD PROP_ENCODE_CHOICE = 0x100;
inline constexpr ce::DWORD PROP_FLASH_MAIN = 0x200;
inline constexpr ce::DWORD PROP_FLASH_SECOND = 0x400;
inline constexpr ce::DWORD PROP_MENU_MASK2 = 0x800;
inline constexpr ce::DWORD PROP_MMS_LIMIT = 0x20000;
inline constexpr ce::DWORD PROP_NOT_PLAIN_STILL = 0x80000;
inline constexpr ce::DWORD PROP_TEMPLATES = 0x400000;
inline constexpr ce::DWORD PROP_NO_COUNTER = 0x1000000;
inline constexpr ce::DWORD PROP_WIDE_SCREEN = 0x2000000;
inline constexpr ce::DWORD PROP_TOUCH_FOCUS = 0x4000000;

// FindProfileByCaptureType's answer when no loaded profile has the kind.
inline constexpr int kNoProfileOfKind = 87;
inline constexpr int kMaxProfiles = 10;

// ---------------------------------------------------------------------------------------------
// The persisted settings record: REG_BINARY "Values" of the per-user section "Preferences",
// exactly 200 bytes, little-endian. Encode/Decode are the stored form; the struct's own layout
// matches it only so the offsets can be checked.

struct PreferencesRecord {
    static constexpr std::size_t kSize = 200;
    using Bytes = std::array<ce::BYTE, kSize>;

    ce::DWORD dwVideoFrameRate;       // 0x00
    ce::LONG nBrightnessMain;         // 0x04, 1..9
    ce::LONG nBrightnessSecond;       // 0x08, 1..9
    ce::LONG nDriverDefaults[6];      // 0x0C brightness, contrast, saturation, hue, gamma, sharpness; -1 unread
    ce::LONG nAdjust[6];              // 0x24 current values, same order
    ce::DWORD dwReserved3C;           // 0x3C
    ce::LONG nSavedAdjust[3];         // 0x40 contrast, saturation, hue set aside by the adjust page
    ce::DWORD dwReserved4C;           // 0x4C
    ce::LONG nSavedSharpness;         // 0x50
    ce::DWORD dwBurstInterval;        // 0x54, ms, kind 7
    ce::DWORD dwSportInterval;        // 0x58, ms, kind 6
    ce::DWORD dwAudioSampleRate;      // 0x5C
    ce::BYTE byRecordFormat;          // 0x60: 0 AVI, 1 MP4, 2 3GP, 3 3G2
    ce::BYTE byAudioBits;             // 0x61
    ce::BYTE byZoomStep;              // 0x62
    ce::BYTE byJpegQuality;           // 0x63: 'Z', 'U', 'K' or 'A'
    ce::BYTE byFlicker;               // 0x64: one-hot 1 automatic, 2, 4
    ce::BYTE byLastAdjustment;        // 0x65: 2 white balance, 10 effect
    ce::BYTE byWhiteBalance;          // 0x66: one-hot 1..16
    ce::BYTE byEffect;                // 0x67
    ce::DWORD dwNextImageNumber;      // 0x68, 1..999
    ce::DWORD dwNextGpsNumber;        // 0x6C
    ce::DWORD dwNextVideoNumber;      // 0x70
    ce::DWORD dwStillDateFolder;      // 0x74, 1..99999
    ce::DWORD dwVideoDateFolder;      // 0x78
    ce::DWORD dwDateFolderDate;       // 0x7C, yyyymmdd
    ce::WORD wStillSizeCode;          // 0x80
    ce::WORD wVideoSizeCode;          // 0x82
    ce::DWORD dwWordA;                // 0x84
    ce::DWORD dwWordB;                // 0x88
    ce::DWORD dwOverlapRatio;         // 0x8C, percent
    ce::DWORD dwWordC;                // 0x90
    ce::DWORD dwKeepBacklight;        // 0x94
    ce::DWORD dwMeteringMode;         // 0x98, bits 0..1
    ce::DWORD dwPositionMaximalAge;   // 0x9C, ms
    ce::DWORD dwEnableQuickSendContact;     // 0xA0
    ce::DWORD dwShootOption;                // 0xA4
    ce::DWORD dwEnableQuickSendVideoShare;  // 0xA8
    ce::DWORD dwEnableUpload;               // 0xAC
    ce::DWORD dwUploadOption[3];            // 0xB0, 0xB4, 0xB8
    ce::DWORD dwEnableNaviShootOption;      // 0xBC
    ce::DWORD dwEnableWideScreenCapture;    // 0xC0
    ce::DWORD dwEnableSelectiveFocus;       // 0xC4

    void Encode(Bytes& out) const;
    void Decode(const Bytes& in);
};
static_assert(sizeof(PreferencesRecord) == PreferencesRecord::kSize);
static_assert(offsetof(PreferencesRecord, nDriverDefaults) == 0x0C && offsetof(PreferencesRecord, nAdjust) == 0x24);
static_assert(offsetof(PreferencesRecord, nSavedAdjust) == 0x40 && offsetof(PreferencesRecord, nSavedSharpness) == 0x50);
static_assert(offsetof(PreferencesRecord, dwBurstInterval) == 0x54 && offsetof(PreferencesRecord, dwSportInterval) == 0x58);
static_assert(offsetof(PreferencesRecord, byRecordFormat) == 0x60 && offsetof(PreferencesRecord, byEffect) == 0x67);
static_assert(offsetof(PreferencesRecord, dwNextImageNumber) == 0x68 && offsetof(PreferencesRecord, dwDateFolderDate) == 0x7C);
static_assert(offsetof(PreferencesRecord, wStillSizeCode) == 0x80 && offsetof(PreferencesRecord, wVideoSizeCode) == 0x82);
static_assert(offsetof(PreferencesRecord, dwWordA) == 0x84 && offsetof(PreferencesRecord, dwWordC) == 0x90);
static_assert(offsetof(PreferencesRecord, dwPositionMaximalAge) == 0x9C && offsetof(PreferencesRecord, dwEnableUpload) == 0xAC);
static_assert(offsetof(PreferencesRecord, dwUploadOption) == 0xB0 && offsetof(PreferencesRecord, dwEnableSelectiveFocus) == 0xC4);

// Word A (offset 0x84).
inline constexpr int PREFA_STORAGE_SHIFT = 0;   // bits 0..2
inline constexpr int PREFA_CHANNELS_SHIFT = 3;  // bits 3..4
inline constexpr ce::DWORD PREFA_SHUTTER_SOUND = 0x40;
inline constexpr ce::DWORD PREFA_DATE_STAMP = 0x80;
inline constexpr ce::DWORD PREFA_REVIEW = 0x100;
inline constexpr ce::DWORD PREFA_RECORD_AUDIO = 0x1000;
inline constexpr int PREFA_PROFILE_SHIFT = 13;  // bits 13..20, signed
inline constexpr ce::DWORD PREFA_RESERVED21 = 0x200000;
inline constexpr int PREFA_TEMPLATE_LOCATION_SHIFT = 22;  // bits 22..24
// Word B (offset 0x88).
inline constexpr int PREFB_BURST_COUNT_SHIFT = 0;  // bits 0..5
inline constexpr ce::DWORD PREFB_AUTO_FLICKER = 0x40;
inline constexpr int PREFB_PANORAMA_DIRECTION_SHIFT = 7;  // bits 7..8
inline constexpr int PREFB_PANORAMA_SHOTS_SHIFT = 9;      // bits 9..13
inline constexpr ce::DWORD PREFB_AUTO_STITCH = 0x4000;
// Word C (offset 0x90).
inline constexpr ce::DWORD PREFC_LAST_STORAGE_EXISTS = 0x1;
inline constexpr int PREFC_REVIEW_TIME_SHIFT = 1;  // bits 1..2
inline constexpr int PREFC_FILENAME_TYPE_SHIFT = 3;  // bits 3..4
inline constexpr ce::DWORD PREFC_GRID = 0x2000;

// ---------------------------------------------------------------------------------------------
// One capture mode the device offers, loaded from SOFTWARE\Orlix\Camera\P1..P10. Stays in the
// process; 244 bytes.

struct CaptureProfile {
    ce::LONG nKeyIndex;           // n - 1 for the key Pn
    ce::WCHAR szName[32];         // display name
    ce::DWORD dwKind;             // bits 0..3 the capture kind
    ce::DWORD dwProperty;         // PROP_* bits
    ce::DWORD dwCaptureFormat;    // still: 1 bitmap, 2 JPEG; video: 8 AVI, 0x10 MP4, 0x20 3GP, 0x1000 3G2
    ce::DWORD dwLimitFlags;       // bit 0 EnableRecLimit, bit 1 RecLimitedType (1 seconds, 0 KB)
    ce::DWORD dwRecLimitSize;
    ce::DWORD dwEncodeFormat;     // mask of allowed file types
    ce::WCHAR szSaveFolder[64];   // empty: the default folder
    ce::DWORD dwSizeCode[3];      // per camera id: 1 main, 2 second, 0 unused
    ce::DWORD dwSupportedSizes[3];

    ce::DWORD Kind() const { return dwKind & 0xF; }
    bool IsStill() const { return (dwProperty & PROP_STILL) != 0; }
};
static_assert(sizeof(CaptureProfile) == 244);
static_assert(offsetof(CaptureProfile, szName) == 4);
static_assert(offsetof(CaptureProfile, dwKind) == 68);
static_assert(offsetof(CaptureProfile, dwEncodeFormat) == 88);
static_assert(offsetof(CaptureProfile, szSaveFolder) == 92);
static_assert(offsetof(CaptureProfile, dwSizeCode) == 220);
static_assert(offsetof(CaptureProfile, dwSupportedSizes) == 232);

// What a served capture request set aside.
struct IpcSavedState {
    PreferencesRecord prefs;
    ce::DWORD dwSelfTimer;    // bits 2..3 of m_dwSelfTimer
    ce::DWORD dwProfileKind;
    CamString strStoragePath;
    CamString strImagePrefix;
    CamString strVideoPrefix;
    CamString strLastCapture;
    CamString strTitle;
    ce::DWORD bEncodePortrait;
};

// OrlixCameraUtility.dll: the MMS video size limit in bytes.
using PFN_mmsGetMOVideoSizeLimit = ce::DWORD (*)();


// ---------------------------------------------------------------------------------------------

class CZuCameraApp {
public:
    CZuCameraApp();
    virtual ~CZuCameraApp();
    CZuCameraApp(const CZuCameraApp&) = delete;
    CZuCameraApp& operator=(const CZuCameraApp&) = delete;

    // The calling thread's process's object.
    static CZuCameraApp& Get() { return ce::ProcessGlobal<CZuCameraApp>(); }

    ce::DWORD CurrentMode() const { return m_dwCurrentMode; }
    bool IsCameraView() const { return (m_dwStateFlags & STATE_CAMERA_VIEW) != 0; }
    // Bits 13..20 of word A, signed.
    int Profile() const { return static_cast<std::int8_t>(CamBits(m_prefs.dwWordA, PREFA_PROFILE_SHIFT, 8)); }
    void SetProfile(int index) {
        m_prefs.dwWordA = CamSetBits(m_prefs.dwWordA, PREFA_PROFILE_SHIFT, 8, static_cast<ce::DWORD>(index) & 0xFF);
    }
    // The current profile, or null when the index names no loaded one.
    const CaptureProfile* CurrentProfile() const {
        const int index = Profile();
        if (index < 0 || index >= m_nProfileCount || index >= kMaxProfiles) return nullptr;
        return &m_profiles[index];
    }
    ce::DWORD AutoFocusState() const { return m_dwAutoFocusState; }
    // Bits 22..23 of m_dwOptions: 1 main camera, 2 second.
    int ActiveCamera() const { return static_cast<int>(CamBits(m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2)); }

    // --- Settings (app/settings.cpp) ---
    // Per-user values under m_szRegRoot\section\value; nothing is read or written while the root
    // is empty.
    void GetRegString(CamString& result, const ce::WCHAR* section, const ce::WCHAR* value,
                      const ce::WCHAR* defaultText);
    bool SetRegString(const ce::WCHAR* section, const ce::WCHAR* value, const ce::WCHAR* text);
    // True only for a REG_BINARY of exactly size bytes.
    bool GetRegBinary(const ce::WCHAR* section, const ce::WCHAR* value, void* buffer, ce::DWORD size);
    bool SetRegBinary(const ce::WCHAR* section, const ce::WCHAR* value, const void* data, ce::DWORD size);
    // The record alone, in its stored form; false (m_prefs untouched) when it is missing, of
    // another type or size.
    bool ReadPrefsRecord();
    bool WritePrefsRecord();
    int LoadSettings();
    void SaveSettings();
    // Common\ProMemLimit4Recording into m_dwRecMemLimit (0x80000..0x500000, else 0x80000).
    void LoadRecMemLimit();
    // The video size-code range of a record format.
    void ResetCaptureConfig(ce::DWORD recordFormat);

    // --- Capture profiles (app/capture_profiles.cpp) ---
    void LoadCaptureProfiles(CaptureProfile* table);
    // Normalises each loaded entry's capture format in place, then writes the changeable values.
    void SaveCaptureProfiles(CaptureProfile* table);
    int ProfileIndexFromMenuPos(int position) const;
    int FindProfileByCaptureType(ce::DWORD kind) const;
    // The kind's menu position and display-name message id (kinds 10..15 as 0).
    static int MenuPosOfKind(ce::DWORD kind);
    static ce::UINT NameIdOfKind(ce::DWORD kind);
    // The kind at a menu position (the inverse of MenuPosOfKind; any other position 0).
    static ce::DWORD KindAtMenuPos(int position);

    // =========================================================================================
    // Entry, main window and window procedure: functions and any further members go here.
    // (Program entry, window creation and driver binding, window procedure and close.)
    // BEGIN entry-window block

    // Program entry and the main window (app/entry.cpp, app/main_window.cpp). 0, -101 when a
    // class cannot be registered.
    int RegisterWindowClasses(ce::HINSTANCE instance, ce::HINSTANCE previous, const ce::WCHAR* commandLine);
    // 1 when both windows exist; 0 with nothing of them left.
    int InitInstance(const ce::WCHAR* commandLine, int show);
    // One start's overrides of the current profile from the command line.
    void ApplyCommandLine(const ce::WCHAR* commandLine);
    void ReleasePreviewBuffer();
    // The platform's box with resource texts (0 ids: caption "Camera", no text); its answer.
    int ShowSystemMessageBox(ce::HWND owner, ce::UINT titleId, ce::UINT textId, ce::UINT secondTextId,
                             const ce::WCHAR* extra, ce::UINT flags);

    // Window creation (app/window_create.cpp): 0, or -1 with what it made taken down again.
    int OnCreate(ce::HWND window);
    bool CreateWindowState(ce::HWND window);
    bool ReserveArena(ce::DWORD bytes);
    bool BindCameraDriver();
    void BindMmsMenu();
    bool StartPowerThread();
    bool StartEventThread();
    void UndoCreate();
    static constexpr std::size_t kEventThreadEventCount = 6;
    // The event thread's events in its wait order.
    std::array<ce::HANDLE*, kEventThreadEventCount> EventThreadEvents();

    // Window procedure (app/window_proc.cpp).
    ce::LRESULT OnWindowMessage(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);
    ce::LRESULT OnOwnMessage(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);
    // lParam the COPYDATASTRUCT.
    ce::LRESULT OnCopyData(ce::LPARAM lParam);
    void OnReviewPicture(ce::LPARAM lParam);
    void OnCaptureModeRequest();
    void OnLButtonDown(ce::WPARAM wParam);
    void OnLButtonUp();
    void OnCancelMode();
    void OnOrientationSetting();
    // SetForegroundWindow with the main window's handle | 1.
    void BringToFront();
    bool IsInFront() const;

    // The close (app/shutdown.cpp) and the releases a refused window shares with it. A thread
    // that does not end within its bound keeps what it uses: it is logged and left running.
    void OnClose();
    void StopEventThread();
    void CloseEventThreadEvents();
    void StopPowerThread();
    void DeletePreviewLock();
    void FreeCameraDriver();
    void ReleaseArena();
    static void CloseRegistryNotify(ce::HANDLE& notify);
    static void CloseEventIfOpen(ce::HANDLE& event);

    // Other bodies for the threads window creation starts (null: ProcEvents and
    // Proc4Powerhandling, app/camera_threads.h), each with the object as its argument; for tests.
    ce::LPTHREAD_START_ROUTINE m_pfnPowerThread = nullptr;
    ce::LPTHREAD_START_ROUTINE m_pfnEventThread = nullptr;
    ce::DWORD m_bFileNotifyRegistered = 0;
    ce::DWORD m_bPreviewLockReady = 0;
    ce::DWORD m_bPowerThreadOutlived = 0;
    ce::DWORD m_bEventThreadOutlived = 0;
    // The buffer a handed-in picture is copied to for review, kept by the still road; a picture
    // larger than it is refused.
    ce::BYTE* m_pReviewBuffer = nullptr;
    ce::DWORD m_dwReviewBufferSize = 0;
    ce::DWORD m_dwReviewBufferUsed = 0;
    // The procedure's own words: the tick of the last tap no control took, and whether a close
    // has closed an open contact chooser first.
    ce::DWORD g_dwLastTapTick = 0;
    ce::DWORD g_bChooserClosed = 0;

    // END entry-window block
    // =========================================================================================

    // =========================================================================================
    // Memory planning and arena: CalSaveBufferSize, CalMemRequired, AllocateBuffer,
    // PrepareBuffer and the CVirtualArena member m_arena go here.
    // BEGIN arena block

    // --- Memory planning (app/memory_plan.cpp); window thread only ---
    // Buffer masks of PrepareBuffer and AllocateBuffer.
    static constexpr ce::DWORD BUF_SAVE = 0x1;    // the save buffer (arena)
    static constexpr ce::DWORD BUF_BACK = 0x2;    // the display's 480 x 800 back buffer
    static constexpr ce::DWORD BUF_REVIEW = 0x4;  // the review bitmap, two frames
    static constexpr ce::DWORD BUF_STAMP = 0x8;   // the date-stamp bitmap
    static constexpr ce::DWORD BUF_BURST = 0x10;  // the burst frames (arena)

    // The save buffer's size in bytes for the current profile's kind, size code and camera.
    ce::DWORD CalSaveBufferSize();
    // Whether what the mask's buffers (BUF_*), the driver (with `driver`) and the kind's
    // sequence buffers need, with a fixed base, fits into the free physical memory; the total
    // goes to *total when given.
    bool CalMemRequired(ce::BOOL driver, ce::DWORD mask, ce::DWORD* total = nullptr);
    // Takes the mask's buffers and those of the kind: 1, or 0 when one cannot be had.
    int AllocateBuffer(ce::DWORD mask);
    // Lets the mask's buffers go, plans again and allocates: 0, or 46040 when memory is short
    // (the low-memory box has then been shown and the program is to close).
    int PrepareBuffer(ce::BOOL driver, ce::DWORD mask);
    // The canvas of `shots` shots of `shot` overlapping by `ratio` percent, side by side for
    // directions 0 and 1, one under the other for 2 and 3 (else 0 x 0).
    static CamSize PanoramaCanvas(CamSize shot, ce::DWORD shots, ce::DWORD ratio, ce::DWORD direction);

    CVirtualArena m_arena;
    ce::DWORD m_nSaveBufSize = 0;
    ce::BYTE* m_pSaveBuf = nullptr;      // an arena block of m_nSaveBufSize bytes
    CamPtrArray m_apBurstBuf;            // arena blocks: burst frames, or sport JPEGs
    ce::BYTE* m_pPanoramaBuf = nullptr;  // an arena block
    ce::LONG m_nPanoramaWidth = 0;       // the canvas, set by CalMemRequired
    ce::LONG m_nPanoramaHeight = 0;
    std::unique_ptr<ce::BYTE[]> m_pSportJpegBuf;  // the sport kind's conversion buffer

    // END arena block
    // =========================================================================================

    // =========================================================================================
    // Driver connection and arbitration, capture geometry (crop, wide screen, preview size).
    // BEGIN driver-connection block

    // --- Driver connection (app/driver_connection.cpp); window thread only ---
    // 0 ready (also when already), -104 refused or failed, 4 out of memory, or the driver's own
    // error code when Camera_Init succeeded but reported one.
    int CameraInit();
    // Ends the connection and gives the hardware back.
    void CameraDeinit();
    // 0 started, or 30025 after the last try.
    int CameraBegin();
    void CameraEnd();
    // The start record of the current mode; also sets the sizes the frame roads work in.
    void FillCameraParameter(CameraStartParam& param);
    // Mode 2 defaults, 3 previous settings with all adjustments, 5 previous white balance or
    // effect. Nothing unless the camera is initialised.
    void ApplyCameraProperties(int mode, int warn);
    // Closes the browser's window; true when one was found and went away.
    bool CloseBrowserWindow();

    // --- Capture geometry (app/capture_geometry.cpp); any thread ---
    CamSize GetCropSize(int step, ce::LONG width, ce::LONG height);
    CamSize GetWideScreenSize(ce::LONG width, ce::LONG height);
    CamSize GetPreviewSize() const;
    // Wide-screen capture is on and the current profile takes it.
    bool IsWideScreenCapture() const;

    std::unique_ptr<CCMClient> m_pCMClient;
    // Written before Camera_Begin, read by the driver's callbacks until Camera_End.
    CamSize m_sizeSensor{0, 0};
    CamSize m_sizeSensorCopy{0, 0};
    CamSize m_sizeSoftZoomCrop{0, 0};
    ce::DWORD m_bSoftZoom = 0;
    CamSize m_sizeScreenTurned{0, 0};  // the screen rectangle's height, then its width
    std::atomic<ce::DWORD> m_dwFrameFlags{0};
    std::atomic<ce::DWORD> m_dwFrameCount{0};  // the frame-rate overlay's
    ce::DWORD m_dwFrameStartTick = 0;

    // END driver-connection block
    // =========================================================================================

    // =========================================================================================
    // Camera-mode state machine: entering and leaving the camera view, preview, still capture and review.
    // BEGIN mode block

    // --- Camera-mode state machine (app/camera_modes.cpp); window thread only ---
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

    // END mode block
    // =========================================================================================

    // =========================================================================================
    // Keyboard and activation.
    // BEGIN keys block

    // --- Keys and activation (app/keys.cpp, app/activation.cpp); window thread only ---
    ce::LRESULT OnKeyDown(ce::UINT key, ce::UINT repeat, ce::UINT flags);
    ce::LRESULT OnKeyUp(ce::UINT key, ce::UINT repeat, ce::UINT flags);
    // state WA_INACTIVE deactivates, any other state activates.
    void OnActivate(ce::UINT state, ce::UINT minimized, ce::HWND other);
    // The on-screen box's answer r (Enter with CAMMODE_MSGBOX) and its check box.
    void OnMessageBoxAnswer(int result, bool checked);
    // From the current storage upward, the first that takes a probe file becomes
    // m_strStorageName; none: main memory, index 0.
    void FindWritableStorage();
    // An arrow key turned to the screen: the display angle (m_nOSAngle) and the OSD rotation.
    static ce::UINT RemapArrowKey(ce::UINT key, ce::LONG osAngle, ce::LONG rotation);

    // The tick of the last arrow key that acted (the repeat gate).
    ce::DWORD m_dwLastArrowTick = 0;
    // Paints reset by every activation change (the first-paint counter).
    ce::LONG m_nFirstPaintCount = 0;

    // END keys block
    // =========================================================================================

    // =========================================================================================
    // Command dispatcher.
    // BEGIN commands block

    // --- Command dispatcher (app/commands.cpp, app/command_steps.cpp); window thread only ---
    // 0 when acted on or refused by a gate, 1 when the id is not handled or is refused while a
    // message box is up. The code is the high word of WM_COMMAND's wParam.
    int OnCommand(ce::UINT id, ce::UINT code, ce::LPARAM lParam = 0);
    // WM_RECORDER_ERROR and WM_RECORDER_LIMIT_REACHED: the recording is stopped by 4022.
    void OnEncoderMessage(ce::UINT message, int wParam);
    // What the settings menu's OnCommand answered (2, 4, 8, 0x20, 0x40; others nothing).
    void OnMenuResult(int result);

    // The steps of the larger commands.
    int OnCaptureCommand();
    int OnStopCaptureCommand();
    int OnLeaveReviewCommand();
    void OnCancelSelfTimerCommand();
    // Index i of the loaded profiles; the code is the search switch.
    int SwitchProfile(int index, ce::UINT code);
    void OnOpenMenuCommand();
    void OnSwitchStorageCommand(ce::UINT code);
    void OnShutterCommand(ce::UINT code);
    void OnShowOsdCommand();
    void OnMessageBoxControl(ce::UINT id);
    void OnHelpCommand();
    // 4061 .. 4061 + n: whether the id was one (the code names the profile).
    bool OnRecordLimitCommand(ce::UINT id, ce::UINT code);

    // Bits 16..21 of m_dwOptions, signed.
    int ConfirmAction() const;
    void SetConfirmAction(int action);
    // dwAllowChangeParams of the served capture request.
    ce::DWORD IpcAllowChangeParams() const;
    // Held paint: the hold-paint flag around `work`, then the window updated.
    template <class Work>
    void HeldPaint(Work&& work) {
        m_nDuringUpdateOsd = 1;
        work();
        EndHeldPaint();
    }
    void EndHeldPaint();
    // The whole main window invalidated and updated.
    void Repaint();

    // END commands block
    // =========================================================================================

    // =========================================================================================
    // Storage list and file naming, storage estimates and limits, small shared helpers.
    // BEGIN storage block

    // --- Save folder (app/save_path.cpp) ---
    // Storage step 1 moves to the next storage, 0 keeps it, -1 keeps it and rebuilds the
    // folder even while a capture request is served.
    void SetupSavePath(int storageStep);
    // The dated folder "base\yyyy-mm-dd nnnnn" of the current profile, created when missing.
    CamString MakeDateFolder(const CamString& base, ce::DWORD fileCounter);
    // Creates a file under a new name in the storage's root and deletes it again: 0 when that
    // worked, else the error of the step that failed.
    ce::DWORD ProbeStorageWritable(const CamString& storageRoot);

    // --- Capture file names (app/file_naming.cpp) ---
    // 0 with the next capture's full path, 30032 when its folder cannot be made, 30005 when no
    // number is free. dateMode is FilenameType (0 numbered, 1 dated, 2 dated with the time).
    ce::DWORD GetCaptureFileName(CamString& path, int dateMode, ce::DWORD fileType);
    // Whether a free name exists for the next capture; kinds 6 and 7 also count the free names
    // into m_nBurstNamesFree and m_bBurstNamesShort.
    bool MakeNextFileName();
    // The predicted next photo name for the EXIF writer.
    void SaveNextFileName();
    // FilenameType of the settings record.
    int FilenameType() const { return static_cast<int>(CamBits(m_prefs.dwWordC, PREFC_FILENAME_TYPE_SHIFT, 2)); }
    int StorageIndex() const { return static_cast<int>(CamBits(m_prefs.dwWordA, PREFA_STORAGE_SHIFT, 3)); }
    void SetStorageIndex(int index) {
        m_prefs.dwWordA = CamSetBits(m_prefs.dwWordA, PREFA_STORAGE_SHIFT, 3, static_cast<ce::DWORD>(index));
    }

    // --- Estimates and limits (app/estimates.cpp) ---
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
    void LoadRecordLimitLists(int profileIndex);
    void ParseRecordLimitList(const ce::WCHAR* list, ce::DWORD currentLimit, int profileIndex);
    // The recording limit at an index of m_arrRecLimits.
    ce::DWORD RecLimitAt(int index) const;
    static ce::UINT RecorderErrorToMessageId(int error);
    static bool IsNonZero(ce::DWORD value) { return value != 0; }

    // --- Storage cards (app/storage_cards.cpp) ---
    int ApplyStorageSuggestion();
    int GetSuggestedStorage(ce::DWORD suggestion);
    // WM_DEVICECHANGE.
    void OnDeviceChange(ce::WPARAM event, ce::LPARAM record);

    CStorageList m_storageList;
    CamString m_strNextCaptureName;   // the file name GetCaptureFileName chose last
    CamString m_strRemainInfo;        // the remaining read-out's text
    ce::DWORD m_bDcimLayout = 0;
    ce::LONG m_nBurstNamesFree = 0;
    ce::DWORD m_bBurstNamesShort = 0;
    ce::DWORD m_bWriteProtectWarned = 0;

    // END storage block

    // =========================================================================================
    // BEGIN painting block
    // The main window's paint (app/painting.cpp) and the display objects it draws through.

    void OnPaint(ce::HDC dc, const ce::PAINTSTRUCT* paint);
    // The compose bitmap (480 x 800) and the two scratch images (800 x 480, 480 x 800, both
    // cleared), each replaced when it exists; false at the first that cannot be made.
    bool AllocAnimationDibs();
    void FreeAnimationDibs();
    // Opens the frame buffer for the main window into m_FrameBuffer; false when no way works.
    bool OpenFrameBuffer();
    void CloseFrameBuffer();
    bool IsFrameBufferMapped() const { return m_nGapiMode != ZUGAPI_NONE && m_FrameBuffer.pFramePointer; }

    // The overlay, its bitmap and the display processor's service.
    CMDPDisplay m_MDPDisplay;
    CZuFrameBufferInfo m_FrameBuffer{};
    int m_nGapiMode = ZUGAPI_NONE;
    // The paint bitmaps: the compose bitmap (the back buffer every paint builds) and the
    // scratch images of the controls' drawing path.
    CamDIB m_dibCompose;
    CamDIB m_dibScratch;
    CamDIB m_dibTurned;
    // What the OSD manager's Draw gets; cleared before each paint.
    CZuOSDDrawContext m_DrawContext;
    // Damaged while painting was held: repainted when the hold ends.
    CamRect m_rcPendingPaint{0, 0, 0, 0};
    // Set by review's send menu: the next paint covers the whole screen.
    ce::DWORD m_bForceFullScreen = 0;
    // END painting block
    // =========================================================================================

    // =========================================================================================
    // BEGIN still-road block
    // The still road (app/still_road.cpp): the driver's still callback, the two snaps, the encode
    // step on the encode thread or inline, and the save.

    // Driver thread: keeps the frame and wakes the window thread; holds the first call until the
    // window thread is done with the review frame.
    static void CaptureCBFcn(ce::BYTE* frame, ce::DWORD length, ce::DWORD length2);
    // Window thread, once still capture is entered: takes one snap; failures end in the box.
    void StartCaptureImage();
    // 0, or a message id.
    ce::DWORD StartCaptureImage2();
    // Encodes the job's frame and saves it, or copies the JPEG to `destination` when given.
    void EncodeImage(ce::BYTE* destination = nullptr);
    void SaveSnapImage(ce::BYTE* source, ce::DWORD length, ce::DWORD driverKind, ce::BYTE* work, ce::DWORD format,
                       ce::BOOL write);
    // Joins the capture thread of the current kind (the wait cursor with `cursor`).
    void WaitCaptureThreads(ce::BOOL cursor);
    // The encode thread's body; the argument is the object.
    static ce::DWORD EncodeImageThread(void* app);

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
    // Bytes the buffer can hold: the save buffer's size, the driver frame's delivered length; 0
    // for any other.
    ce::DWORD CaptureBufferCapacity(const ce::BYTE* buffer) const;

    // Written by the still callback on the driver's thread.
    std::atomic<ce::BYTE*> m_pFrame{nullptr};
    std::atomic<ce::DWORD> m_dwFrameLength{0};     // the sensor mode's bytes
    std::atomic<ce::DWORD> m_dwFrameDelivered{0};  // what the driver says it delivered
    // A message id, 0 when all went well; read after EncodeImage.
    std::atomic<ce::DWORD> m_dwCaptureError{0};
    // Set with m_dwCaptureError when the file could not be written (the box names the file's id).
    std::atomic<ce::DWORD> m_bSaveFailed{0};
    // The last JPEG made, in whichever buffer received it.
    ce::BYTE* m_pLastJpeg = nullptr;
    ce::DWORD m_dwLastJpegSize = 0;
    // The review buffer: two RGB565 pictures of m_sizeOsdScreen, one under the other; the first
    // is the screen's review frame. Review follows a capture only while it exists.
    CamDIB m_dibReview;

    // END still-road block
    // =========================================================================================

    // =========================================================================================
    // BEGIN date-stamp block
    // The date stamp (app/date_stamp.cpp); on whichever thread encodes.

    // The stamp box of the current size code: 100, 200 or 400 x 50.
    void GetStampSize(CamSize& size);
    // Draws the local date and time into a 24-bit bitmap of width x height, in the main
    // window's font at `fontHeight`, placed by m_dwStampLocation with the margins (any other
    // location: the top-left corner without margins). StampTxtColor and StampFormat are read
    // each time; a format that is not at most three integer conversions is replaced by
    // "%04d/%02d/%02d".
    void DrawDateStamp(ce::HBITMAP bitmap, ce::LONG width, ce::LONG height, int fontHeight, int xMargin,
                       int yMargin);
    // Stamps a picture of the frame format (0x10001, 0x20001 and 0x40002; others are left) before
    // it is encoded. `temp` holds at least the stamp box at 24 bits. The stamp is clipped to the
    // picture, so a picture smaller than the box, or placed as a taller one, is never written past.
    void PlaceDateStamp(ce::BYTE* picture, ce::BYTE* temp, ce::LONG width, ce::LONG height, ce::DWORD format);
    // The same with the G-sensor's rotation index of the capture (0..3), which turns the stamp
    // and picks the corner of a 0x10001 frame.
    void PlaceDateStampTurned(ce::BYTE* picture, ce::BYTE* temp, ce::LONG width, ce::LONG height, ce::DWORD format,
                              int rotationIndex);
    // The device supports the stamp, the setting is on and the current kind stamps its pictures
    // (photo, picture theme, sport, burst, GPS photo): the stamp bitmap is planned and made.
    bool IsDateStampPlanned() const;

    // The stamp bitmap (BUF_STAMP): the stamp box at 24 bits, made by AllocateBuffer.
    CamDIB m_dibStamp;

    // END date-stamp block
    // =========================================================================================

    // =========================================================================================
    // BEGIN setting-cyclers block
    // The setting cyclers (app/setting_cyclers.cpp); window thread only.

    // With `step` the next supported capture size (`sizeCode` first when not 0); always the
    // record's size codes and, for a video profile, its frame rate follow the profile.
    void ChangeResolution(ce::BOOL step, ce::DWORD sizeCode);

    // END setting-cyclers block
    // =========================================================================================

    // =========================================================================================
    // BEGIN review block
    // Review of the last capture (app/review.cpp); window thread only.

    // Enters review with a new picture (m_sizeOsdScreen, RGB565; none keeps the stored one),
    // starting the review time with `startTimer`.
    void Switch2Review(ce::BOOL startTimer, const ce::BYTE* picture, int osdFlag);

    const ce::BYTE* m_pReviewFrame = nullptr;

    // END review block
    // =========================================================================================

    // =========================================================================================
    // BEGIN capture-key block
    // The capture key and the recording's begin and end (app/capture_key.cpp, app/recording.cpp),
    // and the recording callbacks the driver makes on its own thread (app/record_callbacks.cpp).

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
    static RecordLimits ComputeRecordLimits(const CaptureProfile& profile, ce::ULONGLONG totalFree);
    // The recorder's block for the current settings and profile.
    AVRecorderParams FillRecorderParams(CamSize size, const RecordLimits& limits) const;
    // The driver's record; its frame-size pointer is m_dwRecFrameSize, its out word cleared.
    void FillRecordParam(RecordParam& param, CamSize size, const RecordLimits& limits, const CamString& root);
    // The current storage's root with its trailing backslash ("\" for main memory).
    CamString StorageRoot() const;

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

    // END capture-key block
    // =========================================================================================

    // =========================================================================================
    // BEGIN timers block
    // The main window's timers (app/timers.cpp); window thread only.

    // One tick of the timer `id`; an id the program does not arm does nothing. Always 0.
    ce::LRESULT OnTimer(ce::UINT id);

    // The countdown's text, as the countdown control shows it.
    CamString m_strSelfTimerText;
    // Flips on every focus-blink tick: the focus indicator is shown on alternate ticks.
    ce::DWORD m_bFocusBlinkOn = 0;

    // END timers block
    // =========================================================================================

    // --- Mode and state words ---
    std::atomic<ce::DWORD> m_dwCurrentMode{0};
    std::atomic<ce::DWORD> m_dwStateFlags{0};
    std::atomic<ce::DWORD> m_dwOptions{0};
    ce::DWORD m_dwSelfTimer = 0;     // bits 2..3: 0 off, 1 two seconds, 2 ten seconds
    ce::LONG m_nMsgBoxAction = 0;    // 2005..2008, 0 none
    std::atomic<ce::LONG> m_nRequestedMode{-1};  // -1 none, 0..9 a kind, 255 a capture command
    ce::DWORD m_bFirstLaunch = 0;
    ce::DWORD m_bLaunchedForIpc = 0;
    ce::LONG m_nCmdLineSavedProfile = 0;
    // What command-line overrides replaced, restored with the saved profile.
    ce::DWORD m_dwCmdLineSavedFormat = 0;
    ce::DWORD m_dwCmdLineSavedSize = 0;
    ce::DWORD m_dwCmdLineSavedAudio = 0;
    ce::DWORD m_dwCmdLineSavedQuality = 0;
    ce::LONG m_nOSAngle = 0;         // 1 for 0 degrees, 2 for 90, 4 for 180, 3 for 270
    ce::DWORD m_dwFlashBits = 0;     // bit 0 still flash, bit 1 video light

    // --- Settings, read at every start ---
    PreferencesRecord m_prefs{};
    ce::BYTE m_byLastAdjustmentStored = 0;  // record byte 0x65 as read, put back on saving
    ce::DWORD m_dwCaptureTimer = 0;
    ce::DWORD m_dwSuspendTime = 0;
    ce::DWORD m_dwGpsInitTime = 0;
    ce::COLORREF m_crHighlight = 0;
    ce::DWORD m_dwDefBurstCount = 0;
    ce::DWORD m_bFes = 0;
    ce::DWORD m_dwVolume = 0;
    ce::DWORD m_dwContinueKeyInterval = 0;
    ce::DWORD m_dwContinueKeyInterval2 = 0;
    ce::DWORD m_dwTextAnimationSpeed = 0;
    ce::DWORD m_bTextLeftToRight = 0;  // 0 for a right-to-left interface language
    ce::DWORD m_bFavesClientUI = 0;
    ce::DWORD m_dwTimer4OsdShowMode = 0;
    ce::DWORD m_dwTimer4ShowCamMode = 0;
    ce::DWORD m_dwSelectNoForDefault = 0;
    ce::DWORD m_dwFeatureFlags = 0;
    ce::DWORD m_dwFrameFormat = 0;
    ce::DWORD m_dwSharpnessDegree = 0;
    ce::DWORD m_bEncodePortrait = 0;
    ce::DWORD m_bChangeOsdOrientation = 0;
    ce::DWORD m_bDynamicOsdOrientation = 0;
    ce::LONG m_nOsdComponentRotation = 0;
    ce::LONG m_nOsdCoordinateType = 0;
    ce::LONG m_nSensorSourceRotation = 0;
    ce::DWORD m_dwSportSpeedSlow = 0;
    ce::DWORD m_dwSportSpeedMedium = 0;
    ce::DWORD m_dwSportSpeedFast = 0;
    ce::DWORD m_bEnableDCIM = 0;
    ce::DWORD m_bChangeMp4Suffix = 0;
    ce::DWORD m_dwDisableOsdShowMode = 0;
    ce::DWORD m_bShowUIAfterLaunch = 0;
    ce::DWORD m_bShowUploadIndicator = 0;
    ce::DWORD m_bShowPromptWord = 1;
    ce::DWORD m_dwStampLocation = 0;
    ce::DWORD m_dwCapKeyDelayTime = 0;
    CamString m_strSnapSound;
    ce::DWORD m_dwReviewTime = 0;    // 0, 3000 or 10000 ms
    ce::DWORD m_dwRecMemLimit = 0;   // bytes
    ce::DWORD m_dwOsdAlphaLevel = 10;
    ce::DWORD m_dwOsdAlpha4AS = 0;
    ce::DWORD m_dwOsdAlpha4PV = 0x646464;
    ce::COLORREF m_crZoomBar = 0xFFFFFF;

    // --- Capture profiles and saved state ---
    ce::LONG m_nProfileCount = 0;
    CaptureProfile m_profiles[kMaxProfiles]{};
    CaptureProfile m_savedProfiles[kMaxProfiles]{};
    ce::DWORD m_dwKindMenuMask = 0;   // bit p: a loaded profile's kind sits at menu position p
    ce::DWORD m_dwKindMenuMask2 = 0;  // the same for profiles with PROP_MENU_MASK2
    IpcSavedState m_ipcSaved{};
    ce::BYTE m_ipcRequest[1604]{};
    ce::DWORD m_dwReceiveMsg = 0;     // 47000 or 47003, 0 none
    CamString m_strIpcFolder;

    // --- Names, paths and identity ---
    ce::WCHAR m_szRegRoot[261]{};     // Software\Orlix\Camera\6.06
    ce::WCHAR m_szModulePath[261]{};  // also scratch text after start-up
    ce::DWORD m_dwSensorType = 0;     // bit 0x1000: a second camera
    CamString m_strTitle;
    CamString m_strStorageName;
    CamString m_strStoragePath;
    CamString m_strImagePrefix;
    CamString m_strVideoPrefix;
    CamString m_strGpsPrefix;
    CamString m_strLastCapture;
    CamString m_strFrameFile;
    CamString m_strTemplateFolder;
    CamString m_strDefTemplateFolder;
    CamString m_strMyDocuments;

    // --- Windows and geometry ---
    ce::HWND m_hWnd = nullptr;
    ce::HWND m_hWndAgent = nullptr;
    CamRect m_rcWorkArea{0, 0, 0, 0};
    CamRect m_rcAgent{0, 0, 0, 0};
    CamRect m_rcScreen{0, 0, 0, 0};
    CamSize m_sizeOsdScreen{480, 800};
    CamRect m_rcOsdScreen{0, 0, 480, 800};
    ce::BYTE* m_pPreviewRgb = nullptr;  // RGB565
    CamSize m_sizePreview{0, 0};
    ce::HFONT m_hFont = nullptr;

    // --- Driver binding and capture resources ---
    ce::HMODULE m_hCameraDll = nullptr;
    ce::HMODULE m_hUtilityDll = nullptr;
    PFN_Camera_Init m_pfnCameraInit = nullptr;
    PFN_Camera_Deinit m_pfnCameraDeinit = nullptr;
    PFN_Camera_Begin m_pfnCameraBegin = nullptr;
    PFN_Camera_End m_pfnCameraEnd = nullptr;
    PFN_Camera_GetProperty m_pfnCameraGetProperty = nullptr;
    PFN_Camera_SetProperty m_pfnCameraSetProperty = nullptr;
    PFN_Camera_FlashLight m_pfnCameraFlashLight = nullptr;
    PFN_Camera_SetStillImgParams m_pfnCameraSetStillImgParams = nullptr;
    PFN_Camera_EncodeJPEG m_pfnCameraEncodeJPEG = nullptr;
    PFN_Camera_JPEG_EXIF_INFO m_pfnCameraJpegExifInfo = nullptr;
    PFN_Camera_SetRecordParams m_pfnCameraSetRecordParams = nullptr;
    PFN_mmsGetMOVideoSizeLimit m_pfnMmsSizeLimit = nullptr;
    ce::HANDLE m_hImgSnapEvent = nullptr;
    ce::HANDLE m_hCbSyncEvent = nullptr;
    AVRecorder* m_pRecorder = nullptr;
    ce::DWORD m_dwMmsLimitKB = 0;
    ce::CRITICAL_SECTION m_csPreview{};
    ce::HANDLE m_hReviewFrameEvent = nullptr;
    ce::DWORD m_bCaptureReady = 1;
    ce::HANDLE m_htBurstThread = nullptr;
    ce::HANDLE m_htEncodeImage = nullptr;
    ce::DWORD m_dwMinVideoSize = 0;
    ce::DWORD m_dwMaxVideoSize = 0;

    // --- Threads and events ---
    ce::HANDLE m_htEventThread = nullptr;
    ce::HANDLE m_hExitThreadEvent = nullptr;
    ce::HANDLE m_hVpdDisableCameraEvent = nullptr;
    ce::HANDLE m_hAfPressedEvent = nullptr;
    ce::HANDLE m_hAfReleaseEvent = nullptr;
    ce::HANDLE m_hAfLockEvent = nullptr;
    ce::HANDLE m_hAfFailedEvent = nullptr;
    std::atomic<ce::DWORD> m_dwAutoFocusState{0};
    ce::HANDLE m_htPowerHandling = nullptr;
    ce::HANDLE m_hPowerExitEvent = nullptr;
    ce::HANDLE m_hPowerMsgQueue = nullptr;
    ce::HANDLE m_hPowerNotify = nullptr;
    ce::HMODULE m_hResourceDll = nullptr;
    ce::HANDLE m_htAnimation = nullptr;
    std::atomic<ce::DWORD> m_bStopAnimation{0};

    // --- Storage, estimates and limits ---
    ce::DWORD m_dwRemainShots = 0;
    ce::DWORD m_dwRemainRecordSec = 0;
    CamPtrArray m_arrRecLimits;  // 32-bit values: sizes (KB) first, then times (s)
    ce::LONG m_nRecLimitSeparator = 0;
    ce::LONG m_nRecLimitIndex = 0;
    CamRect m_rcPreview{0, 0, 0, 0};

    // --- Timers ---
    ce::HWND m_hStartMenuWnd = nullptr;
    ce::DWORD m_bAfterStartMenu = 0;
    ce::DWORD m_bOnExternalPower = 0;
    ce::DWORD m_bStorageChecked = 0;
    ce::DWORD m_bStoragePromptDone = 0;
    ce::DWORD m_dwReviewStart = 0;
    ce::DWORD m_dwLastKeepAlive = 0;
    ce::DWORD m_dwGpsWaitStart = 0;
    ce::DWORD m_bShotCounterBusy = 0;

    // --- Activation ---
    bool IsActivate() const { return m_bActivate != 0; }
    ce::DWORD m_bActivate = 0;
    ce::DWORD m_bSkipNextEnter = 0;
    ce::DWORD m_bViewerLaunched = 0;
    ce::DWORD m_dwSavedWaveVolume = 0;
    CamString m_strResizeFile;

    // --- Commands ---
    CZuControlPanel* m_pControlPanel = nullptr;
    ce::DWORD m_bOsdTapShown = 0;
    ce::LONG m_nOsdShowState = 0;
    ce::LONG m_nSelfTimerLeft = 0;
    ce::DWORD m_bTemplatesSearched = 0;
    ce::LONG m_nTemplateIndex = 0;
    ce::LONG m_nMsgBoxCaller = 0;
    ce::DWORD m_bShowOsdOnMenuClose = 1;
    CamString m_strRecError;

    // --- System glue, power, painting, picture theme ---
    ce::DWORD m_bLaunchMemoryToolAtExit = 0;
    std::atomic<ce::DWORD> m_bSuspendedByPower{0};
    std::atomic<ce::DWORD> m_bStopSequence{0};
    ce::HANDLE m_hLCDPower = nullptr;
    ce::DWORD m_bBacklightKeeped = 0;
    ce::COLORREF m_crOsdText = 0;
    ce::HANDLE m_htLoadRc = nullptr;
    ce::LONG m_nCurLayer = 0;

    // --- Window creation ---
    ce::HANDLE m_hSlideKeyNotify = nullptr;
    ce::DWORD m_bSlideKeyHandled = 0;
    ce::HANDLE m_hDisableNotify = nullptr;
    ce::HMODULE m_hMmsMenuDll = nullptr;
    void* m_pfnMmsMenuInfo = nullptr;     // Quindral.dll "Quindral"
    void* m_pfnMmsMenuCommand = nullptr;  // Quindral.dll "doMMSCtxMenuCommand"
    CamString m_strMmsMenuText1;
    CamString m_strMmsMenuText2;
    ce::DWORD m_bMmsMenuText1Empty = 0;
    ce::DWORD m_bMmsMenuText2Empty = 0;
    ce::HANDLE m_hAlbumSyncEvent = nullptr;

    // --- Mode transitions ---
    ce::DWORD m_bMirror = 0;
    ce::LONG m_nDuringUpdateOsd = 1;
    ce::DWORD m_bIpcViewEntry = 0;
    ce::DWORD m_dwPreviewStartTick = 0;
    std::atomic<ce::DWORD> m_bStopTemplateSearch{0};

    // --- Recording ---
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

    // --- Owned objects of other subsystems ---
    CZuOSDManager* m_pOsdMgr = nullptr;  // the on-screen set in use
    CZuOSDMsgBox* m_pMsgBox = nullptr;   // owned
    CZuOSDMenu* m_pMenu = nullptr;       // owned
    COrlixVoColorConv* m_pColorConv = nullptr;
    // Joined by their subsystems as they exist: the overlay display object, the three
    // on-screen sets and their resource manager, GPS, video share, uploader, the send agents,
    // the G-sensor, the two control panels, touch focus, the storage list and the embedded
    // JPEG encoder.

private:
    // Reads the device value SOFTWARE\Orlix\Camera\<section>\<name>; false when missing.
    static bool ReadDevice(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD& value);
    ce::DWORD ReadDeviceOr(const ce::WCHAR* section, const ce::WCHAR* name, ce::DWORD fallback) const;
    void SetFirstLaunchValues();
    void LoadEveryStartValues();
    void ValidateRecord();
    void LoadNamesAndFolders();
};
