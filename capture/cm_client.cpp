/*
 * Arbitrates camera use through a library loaded at run time and a hidden popup window. The client
 * resolves the exports and creates the window on the first query that finds none. The window
 * procedure reaches its worker through the window's user data and turns the notify message into
 * close requests.
 */
#include "capture/cm_client.h"

#include "platform/debug.h"
#include "platform/kernel.h"

CCMWorkerWindow::~CCMWorkerWindow() { Destroy(); }

ce::HWND CCMWorkerWindow::Create(ce::UINT notifyMessage) {
    m_uNotifyMessage = notifyMessage;
    const ce::HINSTANCE instance = ce::GetModuleHandle(nullptr);
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &CCMWorkerWindow::WndProc;
    wc.hInstance = instance;
    wc.hCursor = ce::LoadCursor(nullptr, ce::IDC_ARROW);
    wc.lpszClassName = CM_WORK_CLASS;
    if (!ce::RegisterClass(&wc)) {
        const ce::DWORD error = ce::GetLastError();
        // The class stays registered after its window is destroyed, so a later Create meets this
        // error and carries on; other errors stop here.
        if (error != ce::ERROR_CLASS_ALREADY_EXISTS) {
            ce::Log(u"[Dir-IR] : Register work window exist : 0x%x", error);
            return nullptr;
        }
    }
    ce::WCHAR title[261] = {};
    if (m_hOwner) ce::GetWindowText(m_hOwner, title, 260);
    // Passing this makes it arrive as lpCreateParams in WM_CREATE, where WndProc stores it.
    m_hWnd = ce::CreateWindowEx(0, CM_WORK_CLASS, title, ce::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
    if (!m_hWnd) ce::Log(u"[Dir-IR] : Create work window failed");
    return m_hWnd;
}

void CCMWorkerWindow::Destroy() {
    // DestroyWindow sends WM_DESTROY before it returns, so WndProc clears m_hWnd as well.
    if (m_hWnd && ce::IsWindow(m_hWnd)) ce::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

ce::LRESULT CCMWorkerWindow::WndProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    if (message == ce::WM_CREATE) {
        const auto* create = reinterpret_cast<const ce::CREATESTRUCT*>(lParam);
        ce::SetWindowLongPtr(window, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    // Messages sent before WM_CREATE, such as WM_NCCREATE, find no pointer yet and fall through to
    // DefWindowProc.
    auto* self = reinterpret_cast<CCMWorkerWindow*>(ce::GetWindowLongPtr(window, ce::GWL_USERDATA));
    if (message == ce::WM_DESTROY && self && self->m_hWnd == window) {
        self->m_hWnd = nullptr;
    } else if (self && self->m_uNotifyMessage != 0 && message == self->m_uNotifyMessage) {
        // The manager wants the camera back: the program closes, and so does this window.
        if (self->m_hOwner) ce::PostMessage(self->m_hOwner, ce::WM_CLOSE, 0, 0);
        ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        return 0;
    }
    return ce::DefWindowProc(window, message, wParam, lParam);
}

CCMClient::CCMClient(CCMWorkerWindow* worker, ce::HWND main) : m_pWorker(worker), m_hMain(main) {
    m_hLibrary = ce::LoadLibrary(CM_LIBRARY);
    if (!m_hLibrary) return;
    m_pfnIsHigher = ce::FromFarProc<PFN_gCMIsHigherPriorityAPExist>(
        ce::GetProcAddress(m_hLibrary, u"gCMIsHigherPriorityAPExist"));
    m_pfnGetNotify = ce::FromFarProc<PFN_gCMGetNotifyMessage>(ce::GetProcAddress(m_hLibrary, u"gCMGetNotifyMessage"));
    m_pfnFinishRelease = ce::FromFarProc<PFN_gCMFinishRelease>(ce::GetProcAddress(m_hLibrary, u"gCMFinishRelease"));
}

CCMClient::~CCMClient() {
    Close();
    // The client owns the worker, which must come from new. Close has already destroyed the window
    // whose user data points to it.
    delete m_pWorker;
}

bool CCMClient::IsHigherPriorityAPExist(ce::DWORD flag) {
    if (!m_hLibrary || !Complete() || !m_pWorker) return false;
    const ce::UINT notify = m_pfnGetNotify();
    const ce::HWND work = m_pWorker->Window() ? m_pWorker->Window() : m_pWorker->Create(notify);
    ce::WCHAR title[261] = {};
    if (m_hMain) ce::GetWindowText(m_hMain, title, 260);
    // Only the answer 1 means the camera is taken. On other answers the work window stays up to
    // hear the notify message.
    if (m_pfnIsHigher(CM_WORK_CLASS, title, flag) != 1) return false;
    if (m_hMain) ce::PostMessage(m_hMain, ce::WM_CLOSE, 0, 0);
    if (work) m_pWorker->Destroy();
    return true;
}

void CCMClient::FinishRelease() {
    if (m_pfnFinishRelease) m_pfnFinishRelease();
}

void CCMClient::Close() {
    if (m_pWorker) m_pWorker->Destroy();
    if (m_hLibrary) ce::FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
    m_pfnIsHigher = nullptr;
    m_pfnGetNotify = nullptr;
    m_pfnFinishRelease = nullptr;
}
