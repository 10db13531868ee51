// The upload agent's binding and the upload indicator.
#include "app/upload_agent.h"

#include <cstdint>
#include <new>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/command_ids.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/video_share.h"
#include "app/message_ids.h"
#include "display/osd_msg_box.h"
#include "display/osd_command.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;
using namespace camera;

namespace {

constexpr const WCHAR kUploadAgentLibrary[] = u"Brisquel.dll";
constexpr int kIndicator = 7142;
constexpr int kIndicatorPlace = 7143;
// The indicator's frames: uploading, and queued.
constexpr int kFrameUploading = 0;
constexpr int kFrameQueued = 1;
constexpr int kThemeShiftY = -80;
constexpr UINT IDS_UPLOAD_TITLE = 35029;
constexpr UINT IDS_UPLOAD_NOTE_TITLE = 35013;
constexpr UINT IDS_UPLOAD_PREPARING = 36060;
constexpr UINT IDS_PHOTO_QUEUED_TITLE = 35059;
constexpr UINT IDS_VIDEO_QUEUED_TITLE = 35060;
constexpr UINT IDS_PHOTO_QUEUED = 36058;
constexpr UINT IDS_VIDEO_QUEUED = 36059;
constexpr UINT kCloseBoxMs = 3000;
// How long the agent has to take over the screen.
constexpr UINT kUploaderTakeOverMs = 5000;

DWORD PointerWord(const void* pointer) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer)); }

}  // namespace

void CZuUploadCallback::OnStatus(DWORD, DWORD status) {
    if (m_pUploader) m_pUploader->OnAgentStatus(status);
}

BOOL CZuUploader::Create(CZuCameraApp* owner) {
    Log(u"[Dir-IR][Upload] ++ Create uploader ");
    m_pOwner = owner;
    BOOL result = 0;
    bool readSilent = true;
    m_hLibrary = LoadLibrary(kUploadAgentLibrary);
    if (!m_hLibrary) {
        Log(u"[Dir-IR][Upload] Load Brisquel.dll Fail");
    } else if (const auto create = FromFarProc<PFN_CreateBrisquel>(GetProcAddress(m_hLibrary, u"CreateBrisquel"));
               !create) {
        Log(u"[Dir-IR][Upload] GetProcAddress Fail error code:%d", static_cast<int>(GetLastError()));
    } else if (m_pCallback = new (std::nothrow) CZuUploadCallback(this); !m_pCallback) {
        Log(u"[Dir-IR][Upload] Can't new uploader callback");
        readSilent = false;
    } else {
        Log(u"[Dir-IR][Upload] ++ pfnCreateUploader ");
        create(&m_pAgent);
        Log(u"[Dir-IR][Upload] -- pfnCreateUploader ");
        if (m_pAgent) {
            Log(u"[Dir-IR][Upload] Create Uploader success! Address:%x", PointerWord(m_pAgent));
            m_pAgent->SetCallback(m_pCallback);
            result = 1;
        }
    }
    if (readSilent) {
        DWORD silent = 0;
        if (CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\Image\\ShowUploadSilentMsg", &silent, HKEY_LOCAL_MACHINE)) {
            m_bSilentMsg = silent != 0 ? 1 : 0;
        }
    }
    if (!result) Log(u"[Dir-IR][Upload] Uploader Create Fail");
    m_bFileInQueue = GetTaskStatus();
    if (m_pOwner) m_pOwner->UploadAgent().RefreshUploadIcon();
    Log(u"[Dir-IR][Upload] -- Create uploader ");
    return result;
}

// The agent lets the callback go before the callback is deleted, so that no status report of
// an agent thread can reach a deleted callback.
void CZuUploader::Close() {
    Log(u"[Dir-IR][Upload] ++ Close Uploader %x", PointerWord(m_pAgent));
    if (m_pAgent) m_pAgent->SetCallback(nullptr);
    delete m_pCallback;
    m_pCallback = nullptr;
    if (m_hLibrary) {
        if (const auto release = FromFarProc<PFN_ReleaseBrisquel>(GetProcAddress(m_hLibrary, u"ReleaseBrisquel"))) {
            release(&m_pAgent);
        }
        m_pAgent = nullptr;
        FreeLibrary(m_hLibrary);
        m_hLibrary = nullptr;
    }
    Log(u"[Dir-IR][Upload] -- Close Uploader");
}

BOOL CZuUploader::AddTask(bool video, const WCHAR* path) {
    if (!m_pAgent) return 0;
    Log(video ? u"[Dir-IR][Upload] ++AddUploadVideoTasks %x" : u"[Dir-IR][Upload] ++AddUploadPhotoTasks %x",
        PointerWord(m_pAgent));
    const int result = video ? m_pAgent->AddUploadVideoTasks(path, 1) : m_pAgent->AddUploadPhotoTasks(path, 1);
    Log(video ? u"[Dir-IR][Upload] --AddUploadVideoTasks" : u"[Dir-IR][Upload] --AddUploadPhotoTasks");
    return result == 0 ? 1 : 0;
}

BOOL CZuUploader::AddUploadPhotoTasks(const WCHAR* path) { return AddTask(false, path); }

BOOL CZuUploader::AddUploadVideoTasks(const WCHAR* path) { return AddTask(true, path); }

BOOL CZuUploader::GetTaskStatus() {
    if (!m_hLibrary || !m_pAgent) return 0;
    Log(u"[Dir-IR][Upload] ++GetTaskStatus %x ", PointerWord(m_pAgent));
    DWORD status = BRISQUEL_TASK_IDLE;
    m_pAgent->GetTaskStatus(&status);
    Log(u"[Dir-IR][Upload] --GetTaskStatus");
    if (status == BRISQUEL_TASK_WAITING) {
        Log(u"[Dir-IR][Upload] Current status is  TASK_WAITING");
    } else if (status == BRISQUEL_TASK_UPLOADING) {
        Log(u"[Dir-IR][Upload] Current status is  TASK_UPLOADING");
    }
    return status == BRISQUEL_TASK_WAITING || status == BRISQUEL_TASK_UPLOADING ? 1 : 0;
}

BOOL CZuUploader::ShouldShowSilentMsg(int kind) {
    if (kind != kUploadNotePhoto && kind != kUploadNoteVideo) return 0;
    DWORD showUi = 0;
    CamRegReadDword(u"Software\\Orlix\\Uploader\\ShowUI", &showUi, HKEY_LOCAL_MACHINE);
    return showUi == 0 && m_bSilentMsg ? 1 : 0;
}

void CZuUploader::OnAgentStatus(DWORD status) {
    switch (status) {
        case BRISQUEL_STATUS_UPLOADING:
            m_bFileInQueue = 1;
            m_bUploading = 1;
            Log(u"[Dir-IR][Upload] Receive Uploader UPLOADING callback ");
            break;
        case BRISQUEL_STATUS_PENDING:
        case BRISQUEL_STATUS_UPLOADED:
            m_bFileInQueue = GetTaskStatus();
            m_bUploading = 0;
            Log(status == BRISQUEL_STATUS_PENDING ? u"[Dir-IR][Upload] Receive Uploader PENDING callback "
                                                  : u"[Dir-IR][Upload] Receive Uploader UPLOADED callback ");
            break;
        default:
            break;
    }
    if (m_pOwner) m_pOwner->UploadAgent().RefreshUploadIcon();
}

void CamUploadAgent::UploaderTick() {
    const HWND window = MainWindow().m_hWnd;
    if (GetForegroundWindow() != window) return;
    KillTimer(window, kTimerIpcIdle);
    const std::u16string message = ProgramNotStartedText(u" Uploader ");
    if ((Modes().m_dwCurrentMode & CAMMODE_MSGBOX) && Commands().m_pMsgBox) Commands().m_pMsgBox->Hide();
    InvalidateRect(window, nullptr, FALSE);
    MainWindow().ShowMessageBox(IDS_UPLOAD_TITLE, 0, 0, message.c_str(), kStyleSingle, 0);
    PostMessage(window, WM_COMMAND, IDC_CMD_LEAVE_REVIEW, 0);
}

int CamUploadAgent::QueueLastCapture(bool video) {
    const HWND window = MainWindow().m_hWnd;
    const CamString& path = Storage().m_strLastCapture;
    CZuOSDMsgBox* box = Commands().m_pMsgBox;
    if (!video && m_Uploader.ShouldShowSilentMsg(kUploadNotePhoto)) {
        MainWindow().ShowMessageBox(IDS_UPLOAD_NOTE_TITLE, IDS_UPLOAD_PREPARING, 0, nullptr, kStyleClose, 0);
    }
    const BOOL added = video ? m_Uploader.AddUploadVideoTasks(path.CStr()) : m_Uploader.AddUploadPhotoTasks(path.CStr());
    if (!added) {
        Log(u"[Dir-IR][Upload] Add task %s fail", path.CStr());
        if (box) box->Hide();
        Modes().RemoveMode(CAMMODE_MSGBOX);
        Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
        return 0;
    }
    Log(u"[Dir-IR][Upload] Add task %s success", path.CStr());
    if (m_Uploader.ShouldShowSilentMsg(video ? kUploadNoteVideo : kUploadNotePhoto)) {
        if (box && (Modes().m_dwCurrentMode & CAMMODE_MSGBOX)) box->Hide();
        MainWindow().ShowMessageBox(video ? IDS_VIDEO_QUEUED_TITLE : IDS_PHOTO_QUEUED_TITLE,
                                    video ? IDS_VIDEO_QUEUED : IDS_PHOTO_QUEUED, 0, nullptr, kStyleClose, 0);
        // The close-box timer hides the box under it.
        Commands().SetDuringUpdateOsd(1);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        SetTimer(window, kTimerCloseBox, kCloseBoxMs, nullptr);
    } else {
        SetTimer(window, kTimerIpcIdle, kUploaderTakeOverMs, nullptr);
    }
    return 0;
}

void CamUploadAgent::SetupUploader() {
    if (m_bUploaderSetUp) return;
    m_bUploaderSetUp = 1;
    if (Settings().m_prefs.dwEnableUpload && !m_Uploader.Create(&App())) Settings().EditPrefs().dwEnableUpload = 0;
    if (!Settings().m_prefs.dwEnableUpload) Settings().SetShowUploadIndicator(0);
}

void CamUploadAgent::RefreshUploadIcon() {
    const HWND window = MainWindow().m_hWnd;
    if (window && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        PostMessage(window, WM_UPLOAD_REFRESH, 0, 0);
        return;
    }
    const BOOL queued = m_Uploader.IsFileInQueue();
    const BOOL uploading = m_Uploader.IsUploading();
    if (!Settings().m_prefs.dwEnableUpload) return;
    Log(u"[Dir-IR][Upload] refresh icon status IsFileInQueue = %d, IsUploading = %d", queued, uploading);
    CZuOSDManager& osd = OsdScreen().m_OsdMainMgr;
    osd.SendCommand(kIndicator, kOsdCmdSetFrame, 0, uploading ? kFrameUploading : kFrameQueued);
    const DWORD kind = Settings().CurrentKind();
    if (kind == CAPTYPE_TEMPLATE) {
        if (!m_bIndicatorShifted) {
            osd.SendCommand(kIndicatorPlace, kOsdCmdShift, 0, kThemeShiftY);
            m_bIndicatorShifted = 1;
        }
    } else if (m_bIndicatorShifted) {
        osd.SendCommand(kIndicatorPlace, kOsdCmdUnshift, 0, 0);
        m_bIndicatorShifted = 0;
    }
    const bool kindShows = kind <= CAPTYPE_GPS_PHOTO && kind != CAPTYPE_CONTACT && kind != CAPTYPE_MMS_VIDEO;
    const bool screenShows = !(Modes().m_dwCurrentMode &
                               (CAMMODE_REVIEW | CAMMODE_SUSPENDED | CAMMODE_MSGBOX | CAMMODE_CONTROL_PANEL));
    if (kindShows && screenShows && Commands().m_nOsdShowState != 0 && Settings().m_bShowUploadIndicator) {
        osd.SendCommand(kIndicator, kOsdCmdShow, queued ? 1 : 0, 0);
    }
}
