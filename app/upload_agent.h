// The upload agent's binding (CZuUploader over "Brisquel.dll") and the upload indicator of the
// preview screen (app/upload_agent.cpp). The agent's status callback may come on a thread of
// the agent's: it sets the two flags (atomic) and has the window thread redraw the indicator.
#pragma once

#include <atomic>

#include "app/camera_area.h"
#include "device/exports/upload_agent_api.h"
#include "platform/modules.h"
#include "platform/types.h"

class CZuUploader;

class CZuUploadCallback final : public IBrisquelCallback {
public:
    explicit CZuUploadCallback(CZuUploader* uploader) : m_pUploader(uploader) {}
    void OnStatus(ce::DWORD task, ce::DWORD status) override;

    CZuUploader* m_pUploader;
};

// The note kinds of ShouldShowSilentMsg.
inline constexpr int kUploadNotePhoto = 3;
inline constexpr int kUploadNoteVideo = 4;

class CZuUploader final {
public:
    CZuUploader() = default;
    ~CZuUploader() { Close(); }
    CZuUploader(const CZuUploader&) = delete;
    CZuUploader& operator=(const CZuUploader&) = delete;

    // Binds the agent; 1 when it was made. The owner's indicator is refreshed either way.
    virtual ce::BOOL Create(CZuCameraApp* owner);
    virtual void Close();
    virtual ce::BOOL IsFileInQueue() { return m_bFileInQueue.load(); }
    // Whether the note that a file was queued may show (kind 3 photo, 4 video).
    virtual ce::BOOL ShouldShowSilentMsg(int kind);

    // 1 when the agent took the file.
    ce::BOOL AddUploadPhotoTasks(const ce::WCHAR* path);
    ce::BOOL AddUploadVideoTasks(const ce::WCHAR* path);
    // 1 while a task waits or is being uploaded.
    ce::BOOL GetTaskStatus();
    ce::BOOL IsUploading() const { return m_hLibrary ? m_bUploading.load() : 0; }
    // The agent's report (CZuUploadCallback::OnStatus).
    void OnAgentStatus(ce::DWORD status);

    CZuCameraApp* m_pOwner = nullptr;
    ce::HMODULE m_hLibrary = nullptr;
    ce::DWORD m_bSilentMsg = 0;
    std::atomic<ce::DWORD> m_bUploading{0};
    std::atomic<ce::DWORD> m_bFileInQueue{0};
    IBrisquel* m_pAgent = nullptr;
    CZuUploadCallback* m_pCallback = nullptr;

private:
    ce::BOOL AddTask(bool video, const ce::WCHAR* path);
};

class CamUploadAgent : public CamArea {
public:
    using CamArea::CamArea;

    // At the start: with uploading on, the agent is bound once; when it cannot be, uploading
    // is switched off. Without uploading the indicator is off.
    void SetupUploader();
    // The indicator (7142, 7143) from the uploader's flags and the screen's state; off the
    // window thread it is handed to the window thread (WM_UPLOAD_REFRESH).
    void RefreshUploadIcon();
    // Timer 151, started when a file was handed to the agent: the agent did not take over the
    // screen in time, so the failure box shows and review ends.
    void UploaderTick();
    // The review's last capture handed to the agent (send commands 4157, 4158); the notes,
    // or the uploader timer, end review later. 0.
    int QueueLastCapture(bool video);

    CZuUploader m_Uploader;
    // The indicator's shift for the picture-theme kind is in force.
    ce::DWORD m_bIndicatorShifted = 0;
    ce::DWORD m_bUploaderSetUp = 0;
};
