// Windows of the device: classes, windows and their z-order, foreground and activation, one
// message queue per thread, sent and posted messages, timers, painting, input injected by the
// host or a test, the screen's metrics, and system message boxes.
//
// The free functions act on Device::Current().windows(). Windows are device-wide (a second
// process finds the first one's window); each belongs to the thread that created it, and its
// window procedure only ever runs on that thread.
//
// Queues. A thread's queue exists from its first use (a message call, a window, a post to it).
// GetMessage and PeekMessage first handle the messages sent to the thread by other threads,
// then return, in this order: posted messages (PostMessage, PostThreadMessage and input, one
// FIFO), WM_QUIT, WM_PAINT for a window with a damaged area, WM_TIMER for a timer that is due.
// A thread waiting in SendMessage, in GetMessage or in a message box handles messages sent to
// it meanwhile. All waits are platform waits, so on the virtual clock a thread idle in
// GetMessage lets time run to its next timer.
//
// Windows have no non-client area: the client rectangle is the window rectangle.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace ce {

// ---------------------------------------------------------------------------------------------
// Types.

using ATOM = WORD;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HDC__;
using HDC = HDC__*;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Stylus coordinates are signed 16-bit (a captured stylus can leave the window).
constexpr int GET_X_LPARAM(LPARAM value) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(value))); }
constexpr int GET_Y_LPARAM(LPARAM value) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(value))); }

// ---------------------------------------------------------------------------------------------
// Error codes of the window calls.

inline constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// ---------------------------------------------------------------------------------------------
// Messages.

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_WININICHANGE = WM_SETTINGCHANGE;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MOUSELAST = 0x020D;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_HIBERNATE = 0x03FF;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE states (low half of wParam).
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;

// Key flags of the stylus messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// WM_SETTINGCHANGE: what changed. SETTINGCHANGE_RESET follows a turn of the display.
inline constexpr WPARAM SETTINGCHANGE_RESET = 0x3002;

// WM_DEVICECHANGE events and device records.
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_VOLUME = 2;
inline constexpr DWORD DBT_DEVTYP_PORT = 3;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
// A device known by name ("DSK1:"); the name runs on past the record, terminated.
struct DEV_BROADCAST_PORT {
    DWORD dbcp_size;
    DWORD dbcp_devicetype;
    DWORD dbcp_reserved;
    WCHAR dbcp_name[1];
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12 && offsetof(DEV_BROADCAST_PORT, dbcp_name) == 12);

// ---------------------------------------------------------------------------------------------
// Virtual keys.

inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F3 = 0x72;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F5 = 0x74;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F7 = 0x76;
inline constexpr UINT VK_F8 = 0x77;
inline constexpr UINT VK_F9 = 0x78;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F11 = 0x7A;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_F13 = 0x7C;
inline constexpr UINT VK_F14 = 0x7D;
inline constexpr UINT VK_F15 = 0x7E;
inline constexpr UINT VK_F16 = 0x7F;
inline constexpr UINT VK_F17 = 0x80;
inline constexpr UINT VK_F18 = 0x81;
inline constexpr UINT VK_F19 = 0x82;
inline constexpr UINT VK_F20 = 0x83;
inline constexpr UINT VK_F21 = 0x84;
inline constexpr UINT VK_F22 = 0x85;
inline constexpr UINT VK_F23 = 0x86;
inline constexpr UINT VK_F24 = 0x87;
// The phone's own names for some of them.
inline constexpr UINT VK_TSOFT1 = VK_F1;
inline constexpr UINT VK_TSOFT2 = VK_F2;
inline constexpr UINT VK_TTALK = VK_F3;
inline constexpr UINT VK_TEND = VK_F4;
inline constexpr UINT VK_THOME = VK_LWIN;
inline constexpr UINT VK_TBACK = VK_ESCAPE;
inline constexpr UINT VK_TACTION = VK_RETURN;
inline constexpr UINT VK_TVOLUMEUP = VK_F6;
inline constexpr UINT VK_TVOLUMEDOWN = VK_F7;
inline constexpr UINT VK_TPOWER = VK_F18;

// keybd_event flags.
inline constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_SILENT = 0x0004;

// ---------------------------------------------------------------------------------------------
// Styles.

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// Get/SetWindowLong.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;

// SetWindowPos.
inline const HWND HWND_TOP = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0));
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xFFFF));
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// GetWindow.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// PeekMessage.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// Timers shorter than this run at this period.
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// ---------------------------------------------------------------------------------------------
// Records.

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// WM_COPYDATA's lParam. The receiver gets its own copy of the record and of the data; both
// live until its window procedure returns.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};

// ---------------------------------------------------------------------------------------------
// Classes.

// Names compare without case; a class belongs to the process that registers it, and a second
// registration of a name in one process fails with ERROR_CLASS_ALREADY_EXISTS. The name may be
// an atom (a value below 0x10000) wherever a class name is taken.
ATOM RegisterClass(const WNDCLASS* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCWSTR className, WNDCLASS* wc);

// Icons and cursors by resource id (a value below 0x10000): the handle names the resource.
HICON LoadIcon(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name);
inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512));
inline const LPCWSTR IDC_WAIT = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32514));

// ---------------------------------------------------------------------------------------------
// Windows.

// WS_CHILD needs a parent; without WS_CHILD a parent names the owner (its top-level window).
// CW_USEDEFAULT for a top-level window's position gives the work area's corner, for its size
// the rest of the work area. WM_CREATE is sent inside the call (lParam the CREATESTRUCT); -1
// refuses the window: it is destroyed (WM_DESTROY) and the call returns null with
// ERROR_CANCELLED. WS_VISIBLE shows the window after WM_CREATE and WM_SIZE: a top-level window
// then comes to the top and becomes the foreground window unless disabled or WS_EX_NOACTIVATE.
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Only on the window's own thread (else ERROR_ACCESS_DENIED). Windows it owns go first; a
// foreground window hands the foreground on (WM_ACTIVATE); then WM_DESTROY to the window and to
// its children, after which none of the handles is valid. Its timers and queued messages go.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// The window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsChild(HWND parent, HWND window);
// A child's parent, or a popup's owner; null for other top-level windows.
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
// Top-level windows in z-order, front first; stops when the callback returns FALSE (and then
// returns FALSE).
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
// A top-level window by class and/or title (null matches any; names compare without case).
HWND FindWindow(LPCWSTR className, LPCWSTR windowName);
// The deepest visible, enabled window at a screen point.
HWND WindowFromPoint(POINT point);
int GetClassName(HWND window, LPWSTR buffer, int size);
int GetWindowText(HWND window, LPWSTR buffer, int size);
int GetWindowTextLength(HWND window);
BOOL SetWindowText(HWND window, LPCWSTR text);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Position in the parent's coordinates (the screen's for a top-level window). A new size sends
// WM_SIZE; repaint invalidates the window.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// `after` may be HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a sibling. Without
// SWP_NOACTIVATE a visible top-level window not sent to the bottom is activated. The foreground
// window sent to the bottom hands the foreground on as a hidden one does (when another window
// can take it).
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// Indices: GWL_STYLE, GWL_EXSTYLE, GWL_USERDATA, GWL_ID, GWL_WNDPROC, or a byte offset into the
// class's window extra bytes. Set returns the previous value; failures return 0 with
// ERROR_INVALID_WINDOW_HANDLE or ERROR_INVALID_INDEX. The LONG forms cut values to 32 bits:
// pointers go through the Ptr forms.
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
// The window's thread id; *processId (when given) the process of that thread.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Foreground, activation, focus, capture.

HWND GetForegroundWindow();
// A handle with its low bit set is taken as the handle without it (the owned windows come to
// the front with it, as always). A child stands for its top-level window. On a change the old
// foreground window gets WM_ACTIVATE (WA_INACTIVE, lParam the new one) and the new one
// WM_ACTIVATE (WA_ACTIVE, lParam the old one), each on its own thread. A window raised from under
// others that covered it is damaged whole, so that it paints itself again.
BOOL SetForegroundWindow(HWND window);
// The foreground window when it belongs to the calling thread, else null.
HWND GetActiveWindow();
// Keys go to the focus window when it is the foreground window or inside it, else to the
// foreground window.
HWND SetFocus(HWND window);
HWND GetFocus();
// Stylus messages go to the capture window while there is one.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// ---------------------------------------------------------------------------------------------
// Messages and queues.

// 1 with a message, 0 with WM_QUIT, -1 (ERROR_INVALID_WINDOW_HANDLE) for a filter window that
// is not one of the calling thread's, or ERROR_INVALID_PARAMETER without msg. A filter window
// takes its own and its children's messages; minimum and maximum 0 take every message.
BOOL GetMessage(MSG* msg, HWND window, UINT minimum, UINT maximum);
// As GetMessage without waiting; FALSE when nothing matches. WM_PAINT stays until the window
// is validated, whatever the flags.
BOOL PeekMessage(MSG* msg, HWND window, UINT minimum, UINT maximum, UINT flags);
// Waits until the calling thread's queue has something new.
BOOL WaitMessage();
// WM_KEYDOWN of a character key posts WM_CHAR ahead of the rest of the queue.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (a WM_TIMER with a timer procedure calls that instead); 0 for a
// thread message or a window of another thread.
LRESULT DispatchMessage(const MSG* msg);
// A null window posts to the calling thread; HWND_BROADCAST to every top-level window.
// WM_COPYDATA cannot be posted (ERROR_MESSAGE_SYNC_ONLY).
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The message waits in that thread's queue, made by the post when the thread has not read yet
// (a thread may be posted to before it first calls GetMessage). ERROR_INVALID_THREAD_ID for 0.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Synchronous: to a window of another thread, the message waits for that thread to take it,
// and the caller handles messages sent to its own thread meanwhile. WM_COPYDATA hands the
// receiver a copy of the record and the data. HWND_BROADCAST sends to every top-level window.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage, but to another thread's window it returns at once.
BOOL SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Timers, on the device's clock.

// From any thread; WM_TIMER (wParam the id, lParam the procedure) comes on the window's thread
// every `elapse` ms (at least USER_TIMER_MINIMUM), never more than one at a time. Setting an id
// again restarts it with the new period. A null window makes a thread timer of the calling
// thread: a fresh id, unless `id` is one of its own, which is re-armed. Returns the id (so an id
// of 0 reads as failure), 0 with the last error on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---------------------------------------------------------------------------------------------
// Painting. Damaged areas are kept per window as one bounding rectangle in client coordinates.

// A null rectangle is the whole client area; a null window damages every top-level window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Sends WM_PAINT now when the window is visible and damaged.
BOOL UpdateWindow(HWND window);
// Takes the damaged area (rcPaint, empty when none) and validates it; the DC draws only there.
// With erase pending WM_ERASEBKGND is sent first; fErase is TRUE when it did not erase.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A DC over the window's client area; a null window gives the screen's DC.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
// 1 for a DC that GetDC gave, 0 otherwise.
int ReleaseDC(HWND window, HDC dc);

// ---------------------------------------------------------------------------------------------
// The screen, system values, sounds and the cursor.

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
// 480 x 800 with the display upright or upside down, 800 x 480 turned; unknown indices 0.
int GetSystemMetrics(int index);

inline constexpr UINT SPI_GETWORKAREA = 48;
inline constexpr UINT SPI_GETPLATFORMTYPE = 257;
inline constexpr UINT SPI_GETOEMINFO = 258;
// SPI_GETWORKAREA fills a RECT; the two texts go into a buffer of uiParam bytes
// (ERROR_INSUFFICIENT_BUFFER when they do not fit). Other actions: ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

// System colours; an index may carry SYS_COLOR_INDEX_FLAG.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int SYS_COLOR_INDEX_FLAG = 0x40000000;
// 0 for an unknown index.
COLORREF GetSysColor(int index);

// The display's orientation (DEVMODE's dmDisplayOrientation).
inline constexpr DWORD DMDO_0 = 0;
inline constexpr DWORD DMDO_90 = 1;
inline constexpr DWORD DMDO_180 = 2;
inline constexpr DWORD DMDO_270 = 4;
inline constexpr DWORD DM_DISPLAYORIENTATION = 0x00800000;
inline constexpr DWORD DM_DISPLAYQUERYORIENTATION = 0x01000000;
inline constexpr DWORD CDS_TEST = 0x00000002;
inline constexpr DWORD CDS_RESET = 0x40000000;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_BADFLAGS = -4;
inline constexpr LONG DISP_CHANGE_BADPARAM = -5;
inline constexpr LONG DISP_CHANGE_BADMODE = -2;

struct DEVMODE {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmDisplayOrientation;
};

// Only the display orientation: with CDS_TEST, DM_DISPLAYORIENTATION reads it and
// DM_DISPLAYQUERYORIENTATION the angles offered (a mask of the DMDO values); without CDS_TEST,
// DM_DISPLAYORIENTATION turns the display (see Windows::SetDisplayOrientation).
LONG ChangeDisplaySettingsEx(LPCWSTR device, DEVMODE* mode, HWND window, DWORD flags, LPVOID param);

// Recorded (Windows::Beeps), nothing heard.
BOOL MessageBeep(UINT type);

// Returns the previous cursor; LoadCursor(nullptr, IDC_WAIT) is the wait cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Injects a key as the keyboard would (KEYEVENTF_KEYUP for a release); recorded as well.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
// The high bit is set while the key is down.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// ---------------------------------------------------------------------------------------------
// Message boxes.

// Message-box types: buttons in the low four bits, icon in the next four.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
inline constexpr UINT MB_APPLMODAL = 0x00000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The owner, when given, must be a window (else 0 with ERROR_INVALID_WINDOW_HANDLE). Modal: the
// calling thread keeps dispatching its messages until the box is answered. WM_QUIT ends the
// box with 0 and is posted again.
int MessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

}  // namespace ce
