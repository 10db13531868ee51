// The program's windows and threads: the main window's classes and creation, the driver's
// binding, the event and power threads, the window procedure and the close (app/main_window.cpp,
// app/window_create.cpp, app/window_proc.cpp, app/shutdown.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "app/camera_area.h"
#include "app/preferences_record.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/types.h"

// m_dwAutoFocusState bits.
inline constexpr ce::DWORD AF_USABLE = 0x1;
inline constexpr ce::DWORD AF_FOCUSING = 0x4;
inline constexpr ce::DWORD AF_LOCK_A = 0x8;
inline constexpr ce::DWORD AF_LOCK_B = 0x10;
inline constexpr ce::DWORD AF_BUSY = 0x20;

class CamThreadLink;

class CamMainWindow : public CamArea {
public:
    using CamArea::CamArea;

    ce::DWORD AutoFocusState() const { return m_dwAutoFocusState; }

    // Program entry and the main window (app/entry.cpp, app/main_window.cpp). 0, -101 when a
    // class cannot be registered.
    int RegisterWindowClasses(ce::HINSTANCE instance, ce::HINSTANCE previous, const ce::WCHAR* commandLine);
    // 1 when both windows exist; 0 with nothing of them left.
    int InitInstance(const ce::WCHAR* commandLine, int show);
    // One start's overrides of the current profile from the command line.
    void ApplyCommandLine(const ce::WCHAR* commandLine);
    void ReleasePreviewBuffer();
    // The template folder's change notification, for the picture theme.
    void RegisterTemplateNotify();
    // The platform's box with resource texts (0 ids: caption "Camera", no text); its answer.
    int ShowSystemMessageBox(ce::HWND owner, ce::UINT titleId, ce::UINT textId, ce::UINT secondTextId,
                             const ce::WCHAR* extra, ce::UINT flags);
    // The on-screen boxes (app/message_box_front.cpp); the key handler acts on their answer with
    // the caller value. A message box of the button style (1, 2, 4, 64), with a second text and
    // an extra text; it replaces a box that is up only in review.
    void ShowMessageBox(ce::UINT titleId, ce::UINT textId, ce::UINT secondTextId, const ce::WCHAR* extra,
                        ce::UINT style, ce::LONG caller);
    // A selection box, or with `combo` a combo box, whose rows the caller value chooses (5 the
    // storages, 12 two send choices); never over another box or the menu.
    void ShowMessageBoxEx(ce::UINT titleId, ce::UINT textId, ce::UINT style, ce::LONG caller, bool plainCheckBox,
                          bool noCheckBox, bool combo);
    // Whether the camera's own box can come up: it exists, the main on-screen set is built and
    // its pictures are loaded.
    bool CanShowOwnBox();
    // A message under the camera's own box (style 2, caller 0) when it can come up, else the
    // platform's box, which is answered on return; true for the camera's box.
    bool ShowErrorBox(ce::UINT titleId, ce::UINT textId, ce::UINT secondTextId, const ce::WCHAR* extra);
    // 35000 / 30020 with the failure's code, whose answer goes back to the camera.
    void ShowSaveFailedBox(ce::DWORD result);
    // 35000 / 30051 with yes and no, the same way (true for the camera's box): yes starts the memory tool at exit (the
    // camera's box answers through the key handler with caller 8).
    bool ShowLowMemoryQuestion();
    // Which storage to save on, as a selection box of the storages (no check box); `once` when
    // the prompt is not asked again. True when the box is up.
    bool AskForStorage(bool newInnerStorageText, bool once);
    // After a box changed: the window invalidated and the OSD area copied to the frame buffer
    // while the main window is in front.
    void ShowBoxOnScreen();
    // The system's services on this area's words (app/system_glue.cpp). The backlight is held
    // at full power while the keep-backlight setting is on; a refused hold is tried again later.
    void KeepBackLight();
    void ReleaseBacklight();
    // 1 when the battery disabled the camera and it is being closed, else 0.
    int CheckVpdDisableCamera();
    static int IsInCall();
    static int IsNotInCall() { return IsInCall() ? 0 : 1; }
    // Asks the shell for the memory the camera needs, up to 15 times 200 ms apart.
    void FreeMemoryForCamera();

    // Window creation (app/window_create.cpp): 0, or -1 with what it made taken down again.
    int OnCreate(ce::HWND window);
    bool CreateWindowState(ce::HWND window);
    // The camera's own box and the settings menu, each once; false when the menu cannot be made.
    bool CreateBoxAndMenu();
    bool ReserveArena(ce::DWORD bytes);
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
    // A review frame of the screen's size turned half round in place, as the screen turned.
    void TurnReviewFrame(ce::BYTE* frame);
    void OnCaptureModeRequest();
    // lParam the point in window coordinates.
    void OnLButtonDown(ce::WPARAM wParam, ce::LPARAM lParam);
    void OnLButtonUp(ce::WPARAM wParam, ce::LPARAM lParam);
    void OnCancelMode();
    void OnOrientationSetting();
    // SetForegroundWindow with the main window's handle | 1.
    void BringToFront();
    bool IsInFront() const;

    // The window thread's part of a power suspend and resume, after the messages the power
    // thread posted before it (app/power_handling.cpp).
    void OnPowerSuspended();
    void OnPowerResumed();

    // The close (app/shutdown.cpp) and the releases a refused window shares with it. A thread
    // that does not end within its bound keeps what it uses: it is logged and left running.
    void OnClose();
    void StopEventThread();
    void CloseEventThreadEvents();
    void StopPowerThread();
    // The power notifications stopped and their queue closed, both handles cleared.
    void StopPowerQueue();
    void DeletePreviewLock();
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
    // The procedure's own words: the tick of the last tap no control took, and whether a close
    // has closed an open contact chooser first.
    ce::DWORD g_dwLastTapTick = 0;
    ce::DWORD g_bChooserClosed = 0;
    std::atomic<ce::LONG> m_nRequestedMode{-1};  // -1 none, 0..9 a kind, 255 a capture command

    ce::HWND m_hWnd = nullptr;
    ce::HWND m_hWndAgent = nullptr;
    CamRect m_rcWorkArea{0, 0, 0, 0};
    CamRect m_rcAgent{0, 0, 0, 0};
    CamRect m_rcScreen{0, 0, 0, 0};
    ce::BYTE* m_pPreviewRgb = nullptr;  // RGB565
    CamSize m_sizePreview{0, 0};
    ce::HFONT m_hFont = nullptr;
    ce::CRITICAL_SECTION m_csPreview{};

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
    // The power thread's way to this object, let go when a close gives up on the thread.
    std::shared_ptr<CamThreadLink> m_pPowerLink;
    ce::HMODULE m_hResourceDll = nullptr;

    ce::DWORD m_bLaunchMemoryToolAtExit = 0;
    ce::HANDLE m_hLCDPower = nullptr;
    std::atomic<ce::DWORD> m_bBacklightKeeped{0};  // read by the power thread at a suspend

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

    // The focus state's bits (AF_*), as other areas change them.
    void AddFocusState(ce::DWORD bits) { m_dwAutoFocusState |= bits; }
    void RemoveFocusState(ce::DWORD bits) { m_dwAutoFocusState &= ~bits; }
    void SetFocusState(ce::DWORD state) { m_dwAutoFocusState = state; }

    // What other areas change; each sets one word of this area.
    void SetLaunchMemoryToolAtExit(ce::DWORD value) { m_bLaunchMemoryToolAtExit = value; }
    void SetPreview(const CamSize& value) { m_sizePreview = value; }
    void SetScreen(const CamRect& value) { m_rcScreen = value; }
    void SetResourceDll(ce::HMODULE value) { m_hResourceDll = value; }
};
