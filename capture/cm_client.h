// The client of the phone's concurrency manager, `Plovane.dll`: it asks whether a program of
// higher priority holds the camera hardware, hears the manager's request to give it back (the
// notify message, at a hidden work window), and tells the manager when the camera is released.
// Without the library or one of its exports there is no arbitration: the camera is free.
#pragma once

#include "device/exports/concurrency_manager_api.h"
#include "platform/modules.h"
#include "platform/types.h"
#include "platform/window.h"

inline constexpr const ce::WCHAR CM_LIBRARY[] = u"Plovane.dll";
inline constexpr const ce::WCHAR CM_WORK_CLASS[] = u"orlixCamera";

class CCMWorkerWindow {
public:
    explicit CCMWorkerWindow(ce::HWND owner) : m_hOwner(owner) {}
    ~CCMWorkerWindow();
    CCMWorkerWindow(const CCMWorkerWindow&) = delete;
    CCMWorkerWindow& operator=(const CCMWorkerWindow&) = delete;

    // The hidden work window hearing `notifyMessage`; null when it cannot be made.
    ce::HWND Create(ce::UINT notifyMessage);
    void Destroy();
    ce::HWND Window() const { return m_hWnd; }

    static ce::LRESULT WndProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);

private:
    ce::HWND m_hOwner;
    ce::HWND m_hWnd = nullptr;
    ce::UINT m_uNotifyMessage = 0;
};

class CCMClient {
public:
    // Loads the library by name and looks its exports up; takes the worker.
    CCMClient(CCMWorkerWindow* worker, ce::HWND main);
    ~CCMClient();
    CCMClient(const CCMClient&) = delete;
    CCMClient& operator=(const CCMClient&) = delete;

    // True when the camera must not be used; then the main window has been asked to close.
    bool IsHigherPriorityAPExist(ce::DWORD flag);
    // Tells the manager the hardware is free (when it can be told).
    void FinishRelease();
    // Destroys the work window and frees the library.
    void Close();

private:
    bool Complete() const { return m_pfnIsHigher && m_pfnGetNotify && m_pfnFinishRelease; }

    PFN_gCMIsHigherPriorityAPExist m_pfnIsHigher = nullptr;
    PFN_gCMGetNotifyMessage m_pfnGetNotify = nullptr;
    PFN_gCMFinishRelease m_pfnFinishRelease = nullptr;
    CCMWorkerWindow* m_pWorker;
    ce::HMODULE m_hLibrary = nullptr;
    ce::HWND m_hMain;
};
