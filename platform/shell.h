// The phone's shell: special folders, the user-interface language, shortcuts and
// ShellExecuteEx, the hardware-button map, full screen and the input panel, memory and idle
// requests, and change notifications: of files (SHChangeNotifyRegister) and of registry values
// (to a window or to a callback on the shell's notification thread).
//
// Shortcuts (".lnk") are text files: "<count>#<command>", the command a target path (quoted
// when it holds blanks before arguments) and its arguments; read in the system code page.
//
// The hardware-button map. Button keys are the local-machine keys
// "Software\Microsoft\Shell\Keys\40XX" (XX, two hexadecimal digits, the button's virtual key).
// The button of a program is that of the first such key, in the registry's order, whose
// "Default" or "ResetCmd" value names the program or a shortcut to it. A value names a program
// when its command's target does: the same file name without case (the same full path when the
// program is given with a folder), or a shortcut whose command's target does, a shortcut of a
// shortcut included.
//
// Notifications to a window post a message (ce::PostMessage, unless a test sets another
// poster); the window's thread takes it like any posted message.
//
// The desktop, once started (Shell::StartDesktop; the device's boot step starts it): a window
// of the screen's size at the bottom of the z-order, on a thread of the shell's own that
// belongs to no process. When the program in front goes (it ends, or its window is hidden or
// sent to the bottom) and no other program's window lies above the desktop, the desktop takes
// the foreground; the home key (VK_THOME) brings it forward. It is the Today screen (class
// "DesktopExplorerWindow", no title): the local time and date, the storage cards in, the
// shortcuts of the Start Menu (CSIDL_STARTMENU, not its sub-folders) as labelled icons, and a
// line for each button whose key the host names (Shell::SetButtonKeyName). It paints only while
// in front, never behind a program: when it comes to the front, when the minute of the clock
// changes, and on WM_DEVICECHANGE. A tap (the stylus down and up on one icon) brings the
// shortcut's program forward when it runs, as a button does, and else starts the shortcut (a
// failure is written to the debug output).
//
// From then on the shell also acts on the hardware buttons. A key down of a button (a key
// "Software\Microsoft\Shell\Keys\40XX" exists) goes to the program in front as usual when the
// foreground window belongs to the button's program: the program its "Default" command (else
// its "ResetCmd") starts, through shortcuts. Otherwise the shell takes the key, its repeats and
// its release: it brings the first window of that program forward when the program runs, and
// else carries out the command as ShellExecuteEx does (a failure is written to the debug output).
#pragma once

#include <bitset>

#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/types.h"

namespace ce {

using LANGID = WORD;
using HRESULT = LONG;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// ---------------------------------------------------------------------------------------------
// Special folders and the language.

inline constexpr int CSIDL_PROGRAMS = 0x0002;   // "\Windows\Start Menu\Programs"
inline constexpr int CSIDL_PERSONAL = 0x0005;   // "\My Documents"
inline constexpr int CSIDL_STARTUP = 0x0007;    // "\Windows\StartUp"
inline constexpr int CSIDL_STARTMENU = 0x000B;  // "\Windows\Start Menu"
inline constexpr int CSIDL_TEMPLATES = 0x0015;  // "\My Documents\Templates"

// path must hold MAX_PATH characters. With `create` a missing folder is made (every level).
// FALSE for a folder this phone does not know (ERROR_INVALID_PARAMETER), for one a test made
// fail, or when it cannot be made.
BOOL SHGetSpecialFolderPath(HWND owner, WCHAR* path, int csidl, BOOL create);
// 0x0409 on a fresh phone.
LANGID GetUserDefaultUILanguage();

// ---------------------------------------------------------------------------------------------
// Shortcuts and starting programs.

// The target of a shortcut file (quotes and arguments left out) into target, at most size
// characters with the terminator. FALSE when the file cannot be read or is no shortcut.
BOOL SHGetShortcutTarget(const WCHAR* shortcut, WCHAR* target, int size);
// Writes a shortcut to `target` (a command: quote a target holding blanks). FALSE when the
// file cannot be written whole (nothing is left of it then), for a target longer than MAX_PATH
// (ERROR_FILENAME_EXCED_RANGE), and for one the system code page cannot hold
// (ERROR_NO_UNICODE_TRANSLATION).
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
BOOL SHCreateShortcut(const WCHAR* shortcut, const WCHAR* target);

inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
// hInstApp after ShellExecuteEx: above 32 on success.
inline constexpr UINT_PTR SE_ERR_FNF = 2;
inline constexpr UINT_PTR SE_ERR_NOASSOC = 31;
inline constexpr UINT_PTR kShellExecuteOk = 33;

struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};

// Starts a registered program, directly or through a shortcut (its arguments first, then
// lpParameters), with nShow as its show command. With SEE_MASK_NOCLOSEPROCESS hProcess
// receives the process handle. FALSE with ERROR_FILE_NOT_FOUND (hInstApp SE_ERR_FNF) when
// neither a program nor a shortcut is there, ERROR_NO_ASSOCIATION (SE_ERR_NOASSOC) for any
// other file, ERROR_INVALID_PARAMETER for a wrong cbSize or no file.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// ---------------------------------------------------------------------------------------------
// The hardware-button map (rule above): the button's virtual key, 0 for none.

BYTE SHGetAppKeyAssoc(const WCHAR* program);

// ---------------------------------------------------------------------------------------------
// Full screen, input panel, memory, idle.

inline constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
inline constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
inline constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
inline constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
inline constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

// A bitmap from a BMP file on the phone (uncompressed 16 or 24 bits, or 16 bits with bit
// fields), as a DIB section; null when the file is missing or not such a bitmap.
HBITMAP SHLoadDIBitmap(const WCHAR* path);

// Shows or hides the taskbar, the input-panel button and the start icon for the window (a
// show and a hide of the same part: the hide wins). FALSE with ERROR_INVALID_WINDOW_HANDLE for
// a null window. (aygshell ordinal 65)
BOOL SHFullScreen(HWND window, DWORD state);

// The menu bar of a window; null when it has none, which on this phone is always: the shell
// makes no menu bars. (aygshell ordinal 188)
HWND SHFindMenuBar(HWND window);

inline constexpr DWORD SIPF_OFF = 0x00000000;
inline constexpr DWORD SIPF_ON = 0x00000001;
inline constexpr DWORD SIPF_DOCKED = 0x00000002;
inline constexpr DWORD SIPF_LOCKED = 0x00000004;

struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;  // the screen below the taskbar and above the panel when it is up
    RECT rcSipRect;         // where the panel is (docked at the bottom)
    DWORD dwImDataSize;
    void* pvImData;
};

enum SIPSTATE : int { SIP_UP = 0, SIP_DOWN = 1, SIP_FORCEDOWN = 2, SIP_UNCHANGED = 3, SIP_INPUTDIALOG = 4 };

// SIPF_ON shows the panel, SIPF_OFF hides it; FALSE for other flags.
BOOL SipShowIM(DWORD flags);
// cbSize must be sizeof(SIPINFO) (ERROR_INVALID_PARAMETER).
BOOL SipGetInfo(SIPINFO* info);
// A window's wish for the panel: up, down (forced or not) or unchanged; recorded.
BOOL SHSipPreference(HWND window, SIPSTATE state);
// Asks the shell to make `bytes` of memory available by closing programs: TRUE when that much
// is free (Shell::SetAvailableMemory). (aygshell ordinal 10)
BOOL SHCloseApps(DWORD bytes);
// The shell's own idle-timer reset, recorded (Shell::IdleTimerResets). (aygshell ordinal 2006)
void SHIdleTimerReset();

// ---------------------------------------------------------------------------------------------
// File change notifications.

inline constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
inline constexpr LONG SHCNE_CREATE = 0x00000002;
inline constexpr LONG SHCNE_DELETE = 0x00000004;
inline constexpr LONG SHCNE_MKDIR = 0x00000008;
inline constexpr LONG SHCNE_RMDIR = 0x00000010;
inline constexpr LONG SHCNE_MEDIAINSERTED = 0x00000020;
inline constexpr LONG SHCNE_MEDIAREMOVED = 0x00000040;
inline constexpr LONG SHCNE_ATTRIBUTES = 0x00000800;
inline constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
inline constexpr LONG SHCNE_UPDATEITEM = 0x00002000;
inline constexpr LONG SHCNE_RENAMEFOLDER = 0x00020000;
inline constexpr LONG SHCNE_ALLEVENTS = 0x7FFFFFFF;
inline constexpr ULONG SHCNF_PATH = 0x0001;

// The message of a file change: lParam points to the FILECHANGENOTIFY, which the receiver
// frees with SHChangeNotifyFree.
inline constexpr UINT WM_FILECHANGEINFO = 0x8101;

struct SHCHANGENOTIFYENTRY {
    DWORD dwEventMask;
    LPWSTR pszWatchDir;  // null: every folder
    BOOL fRecursive;     // the folder's sub-folders too
};

struct FILECHANGEINFO {
    DWORD cbSize;
    LONG wEventId;
    ULONG uFlags;
    // Paths (const WCHAR*): the item, and for a rename item 1 the old path and item 2 the new.
    UINT_PTR dwItem1;
    UINT_PTR dwItem2;
    DWORD dwAttributes;  // of the item as it is now; 0 when it is gone
    FILETIME ftModified;
    ULONG nFileSize;
};

struct FILECHANGENOTIFY {
    DWORD dwRefCount;
    FILECHANGEINFO fci;
};

// Events in the mask, for items in the folder (and below it with fRecursive), come to the
// window as WM_FILECHANGEINFO. A window registers once; registering again replaces its entry.
// FALSE for a null window or entry. (aygshell ordinal 113)
BOOL SHChangeNotifyRegister(HWND window, SHCHANGENOTIFYENTRY* entry);
// FALSE when the window had no registration. (aygshell ordinal 114)
BOOL SHChangeNotifyDeregister(HWND window);
// (aygshell ordinal 115)
void SHChangeNotifyFree(FILECHANGENOTIFY* notify);

// ---------------------------------------------------------------------------------------------
// Registry change notifications, and the shell's registry reads.

struct HREGNOTIFY__;
using HREGNOTIFY = HREGNOTIFY__*;
// data/size: the value's bytes after the change; null and 0 once it is deleted.
using REGISTRYNOTIFYCALLBACK = void (*)(HREGNOTIFY notify, DWORD userData, const BYTE* data, UINT size);

// Conditions on the new value are not built: only a null condition is taken.
struct NOTIFICATIONCONDITION;

// Every write of the value (and its deletion, also with its key) posts `message` to the window
// with wParam the new value when it is a DWORD (else 0) and lParam the user data. The key is a
// hive or an open key, with subKey below it (may be null); the key must exist; a null value
// name is the key's default value. E_INVALIDARG for a null window, handle or a condition,
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing key. (aygshell ordinal 339)
HRESULT RegistryNotifyWindow(HKEY key, const WCHAR* subKey, const WCHAR* valueName, HWND window, UINT message,
                             DWORD userData, NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify);
// As RegistryNotifyWindow, the callback called on the shell's notification thread, one change
// at a time in the order they were made.
HRESULT RegistryNotifyCallback(HKEY key, const WCHAR* subKey, const WCHAR* valueName, REGISTRYNOTIFYCALLBACK callback,
                               DWORD userData, NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify);
// After it returns no call of the notification runs or starts (unless it is called from that
// very callback). E_INVALIDARG for a handle that is not a notification.
HRESULT RegistryCloseNotification(HREGNOTIFY notify);
// A REG_SZ value into buffer (size in characters, the terminator included); the buffer is
// always terminated, and empty on failure. HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a
// missing key or value, E_INVALIDARG for a value of another type or a bad argument,
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when it does not fit.
HRESULT RegistryGetString(HKEY key, const WCHAR* subKey, const WCHAR* valueName, WCHAR* buffer, UINT size);
HRESULT RegistryGetDWORD(HKEY key, const WCHAR* subKey, const WCHAR* valueName, DWORD* value);

}  // namespace ce
