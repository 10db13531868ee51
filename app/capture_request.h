// Capture requests of other programs: the agent window takes a request record, the camera
// takes over the settings it asks for, and the answer goes back to the requester's window
// before the camera's own settings return (app/capture_request.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "app/preferences_record.h"
#include "device/exports/capture_request_api.h"
#include "foundation/cam_string.h"
#include "platform/types.h"
#include "platform/window.h"

// The request forms in bits 13..15 of m_dwOptions.
inline constexpr ce::DWORD IPC_FORM_SHORT = 0;
inline constexpr ce::DWORD IPC_FORM_EX = 1;
inline constexpr ce::DWORD IPC_FORM_FULL = 2;

// Answers of a request.
inline constexpr int IPC_RESULT_CAPTURED = 0;
inline constexpr int IPC_RESULT_NOTHING = 1;
inline constexpr int IPC_RESULT_BAD_KIND = 2;
inline constexpr int IPC_RESULT_NO_VIEW = 3;
inline constexpr int IPC_RESULT_REFUSED = 4;
inline constexpr int IPC_RESULT_NO_REPLY = 6;
inline constexpr int IPC_RESULT_LEFT_REVIEW = 7;

// What a served capture request set aside.
struct IpcSavedState {
    PreferencesRecord prefs;
    ce::DWORD dwSelfTimer;    // bits 2..3 of m_dwSelfTimer
    ce::DWORD dwProfileKind;  // the capture path's kind, bits 5..12 of m_dwStateFlags
    CamString strStoragePath;
    CamString strImagePrefix;
    CamString strVideoPrefix;
    CamString strLastCapture;
    CamString strTitle;
    ce::DWORD bEncodePortrait;
};

class CamCaptureRequest : public CamArea {
public:
    using CamArea::CamArea;

    // WM_COPYDATA to the agent window: 1 when the record was taken, 0 when refused.
    ce::LRESULT OnAgentCopyData(const ce::COPYDATASTRUCT* copy);
    // ZUM_RECEIVE_REQUIRE: applies the pending request.
    void OnReceiveRequire();
    // 0, or 4 for refused parameters; may rewrite nResolution.
    int CheckRequireParameter();
    // Ends the request being served with the result, answers it and restores the settings.
    void ReturnIpcResult(int result);
    // The camera was started by the platform's contact chooser.
    bool IsContactChooserCaller() const;

    // The request's words as the other areas read them.
    bool IsServing() const;
    ce::DWORD DataType() const { return m_ipcRequest.nDataType; }
    ce::DWORD AllowChangeParams() const { return m_ipcRequest.dwAllowChangeParams; }
    ce::HWND WindowToNotify() const;
    // The fixed file name the request asks for, when it is a bare valid name in the folder.
    CamString FixedFileName(const ce::WCHAR* folder) const;
    // The capture key's answer to a request of data type 0: 0 while the requester's window is
    // there, else 1 (logged).
    void AnswerCaptured();

    IPC_REQUIRE_DATA m_ipcRequest{};
    ce::DWORD m_dwReceiveMsg = 0;  // 47000 or 47003, 0 none
    IpcSavedState m_ipcSaved{};
    // CircloChangeIPCIcon as read for the request being served; the set-up's accept picture.
    ce::DWORD m_bFavesIpcIcon = 0;
    // A request taken whose ZUM_RECEIVE_REQUIRE has not applied it yet.
    ce::DWORD m_bRequestPending = 0;
    // The camera's own settings are in m_ipcSaved and m_savedProfiles.
    ce::DWORD m_bSettingsSaved = 0;

private:
    // The request's folder is a folder on one of the storages (or none is asked for).
    bool IsSafeSaveFolder(const ce::WCHAR* folder) const;
    void SaveCurrentSettings();
    void ApplyRequest();
    void RestoreSettings();
    void SendReply(int result);
};

// EnumWindows callbacks of a second instance: the contact chooser owned by the window given
// as lParam is closed, its own dialogs first.
ce::BOOL CloseContactChooser(ce::HWND window, ce::LPARAM owner);
ce::BOOL CloseChooserDialogs(ce::HWND window, ce::LPARAM chooser);
