// Windows of the device. For now a phone without windows: system message boxes answered by the
// host or a test, and the window queries in their true form for that phone.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"

namespace ce {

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

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    int answer = 0;
};

// The buttons a box of this type offers, in order.
std::vector<int> MessageBoxButtons(UINT type);

class MessageBoxHost {
public:
    using Answerer = std::function<int(const MessageBoxRecord&)>;

    // Queued answers are taken one a box; without one the answerer decides, and without that
    // the box's default button is pressed.
    void QueueAnswer(int button);
    void SetAnswerer(Answerer answerer);
    int Show(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
    std::vector<MessageBoxRecord> Shown() const;
    void ClearShown();

private:
    mutable std::mutex mutex_;
    std::deque<int> queued_;
    Answerer answerer_;
    std::vector<MessageBoxRecord> shown_;
};

int MessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

BOOL IsWindow(HWND window);
HWND GetActiveWindow();

}  // namespace ce
