// System message boxes: each a window of the system's own "Dialog" class, modal on the thread
// that shows it, drawn with the caption, text and buttons, answered at once, by a tap on a
// button, or by the host or a test.
#include <algorithm>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "platform/window/window_core.h"
#include "platform/window/windows.h"

namespace ce {

// Runs a message box from opening to answer on the thread that calls Show. A queued answer, the
// answerer or, when not interactive, the default button settles it at once; otherwise Show pumps
// messages until an answer arrives. That answer is an atomic that is 0 while the box waits, and
// the first change from 0 wins, whether BoxWindowProc makes it or Answer from another thread. The
// window finds its content through a pointer to a local of Show, which therefore destroys the
// window before returning. The host's mutex is released before windows are made, the answerer is
// called or messages are pumped.
struct MessageBoxHost::OpenBox {
    MessageBoxRecord record;
    DWORD thread = 0;
    std::atomic<int> answer{0};
};

// The order is that of the buttons from left to right, and the rectangles and the default button's
// index follow it. The list is never empty: an unknown type gets OK alone.
std::vector<int> MessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

int MessageBoxDefaultButton(UINT type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    // The shift turns the default-button bits into an index. MB_YESNO with MB_DEFBUTTON2 gives
    // 0x100 >> 8 = 1, so IDNO; with MB_DEFBUTTON3 index 2 lies beyond the two buttons, and the
    // first, IDYES, is used.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0];
}

namespace {

constexpr LONG kMargin = 16;
constexpr LONG kButtonWidth = 120;
constexpr LONG kButtonHeight = 40;
constexpr LONG kButtonGap = 12;
constexpr LONG kBottomMargin = 14;
constexpr LONG kFontHeight = 18;

}  // namespace

// Both PaintBox and ButtonAt take their rectangles from here, so a tap hits what was drawn. In a
// box of 300 by 200 two buttons need 2 * 120 + 12 = 252, so they start at 24 and 156, with their
// top at 200 - 14 - 40 = 146.
std::vector<RECT> MessageBoxButtonRects(UINT type, SIZE box) {
    const auto count = static_cast<LONG>(MessageBoxButtons(type).size());
    const LONG row = count * kButtonWidth + (count - 1) * kButtonGap;
    const LONG top = box.cy - kBottomMargin - kButtonHeight;
    std::vector<RECT> rects;
    for (LONG i = 0; i < count; ++i) {
        const LONG left = (box.cx - row) / 2 + i * (kButtonWidth + kButtonGap);
        rects.push_back({left, top, left + kButtonWidth, top + kButtonHeight});
    }
    return rects;
}

std::u16string_view MessageBoxButtonLabel(int button) {
    switch (button) {
        case IDOK: return u"OK";
        case IDCANCEL: return u"Cancel";
        case IDABORT: return u"Abort";
        case IDRETRY: return u"Retry";
        case IDIGNORE: return u"Ignore";
        case IDYES: return u"Yes";
        case IDNO: return u"No";
        default: return u"";
    }
}

namespace detail {

namespace {

// Also refuses 0, which no type lists; callers can pass 0 for "no button" and nothing happens.
bool Offers(UINT type, int button) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

// What the box's window shows and whom it answers; GWL_USERDATA points to it while the
// window lives.
struct BoxContent {
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
    // The open box's answer, while the box waits for one.
    std::atomic<int>* answer = nullptr;
    // The button the stylus went down on, 0 for none.
    int pressed = 0;
};

// The box's window, owned by the owner's top-level window, which it disables meanwhile.
struct BoxWindow {
    HWND window = nullptr;
    // Set only when this box did the disabling, so a window that was disabled beforehand stays so
    // after the box closes.
    HWND disabledOwner = nullptr;
};

// A negative height asks for characters of that height rather than line cells. The caller deletes
// the font.
HFONT BoxFont(LONG weight) {
    LOGFONT font{};
    font.lfHeight = -kFontHeight;
    font.lfWeight = weight;
    // Six letters and the terminating null.
    std::char_traits<WCHAR>::copy(font.lfFaceName, u"Tahoma", 7);
    return CreateFontIndirect(&font);
}

// The text's place between the caption bar and the buttons.
RECT TextRect(SIZE box) {
    // OpenBoxWindow adds up the same margins and heights to size the box, so a change here must be
    // made there as well.
    return {kMargin, kMessageBoxCaptionHeight + kMargin, box.cx - kMargin,
            box.cy - kBottomMargin - kButtonHeight - kMargin};
}

// The height of the wrapped text at this box width.
LONG TextHeight(const std::u16string& text, LONG width) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = BoxFont(FW_NORMAL);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    // The width is that of TextRect, so the text wraps here exactly where it will when drawn.
    RECT rect{0, 0, width - 2 * kMargin, 0};
    const int height = dc ? DrawText(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX) : 0;
    // The font must be out of the DC before it is deleted.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    if (dc) DeleteDC(dc);
    // Empty text or a failed measurement still gets the height of one line.
    return std::max<LONG>(height, kFontHeight);
}

// Reads the shared state in one locked stretch and calls the window functions after it, without
// the lock.
BoxWindow OpenBoxWindow(HWND owner, BoxContent& content) {
    WindowState& state = State();
    BoxWindow box;
    std::shared_ptr<WindowClass> boxClass;
    HWND top = nullptr;
    SIZE screen{};
    {
        Lock lock = state.kernel.Lock();
        for (const auto& windowClass : state.classes) {
            if (windowClass->system && windowClass->name == kBoxClass) boxClass = windowClass;
        }
        if (owner) top = state.TopLevelOf(owner);
        screen = state.ScreenSizeLocked();
    }
    if (top && IsWindowEnabled(top)) {
        EnableWindow(top, FALSE);
        box.disabledOwner = top;
    }
    const LONG width = std::min<LONG>(screen.cx, kMessageBoxWidth);
    const LONG needed = kMessageBoxCaptionHeight + kMargin + TextHeight(content.text, width) + kMargin + kButtonHeight +
                        kBottomMargin;
    // Long text makes the box grow only up to the screen's height.
    const LONG height = std::min<LONG>(screen.cy, needed);
    const DWORD exStyle = (content.type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
    box.window = CreateWindowOf(boxClass, exStyle, content.caption.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                (screen.cx - width) / 2, (screen.cy - height) / 2, width, height, top, nullptr,
                                nullptr, nullptr, Device::Current().windows().ProcessOfThread(Me()));
    // These are set after creation, so messages handled during it find no content; BoxWindowProc
    // and PaintBox therefore accept a null pointer.
    if (box.window) {
        SetWindowLongPtr(box.window, 0, static_cast<LONG_PTR>(content.type));
        SetWindowLongPtr(box.window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&content));
    }
    return box;
}

// Also serves when the window could not be made: the owner may already be disabled and must be
// enabled again.
void CloseBoxWindow(const BoxWindow& box) {
    // The owner takes input again before the box hands it the foreground.
    if (box.disabledOwner) EnableWindow(box.disabledOwner, TRUE);
    if (box.window) DestroyWindow(box.window);
}

void FillWith(HDC dc, const RECT& rect, int colour) {
    HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void FrameWith(HDC dc, const RECT& rect, int colour) {
    HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The length is passed because a view need not end in a null. DT_NOPREFIX shows an ampersand as it
// is instead of underlining the next letter.
void Label(HDC dc, std::u16string_view text, RECT rect, int colour, UINT format) {
    SetTextColor(dc, GetSysColor(colour));
    DrawText(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
}

void PaintBox(HWND window, const BoxContent* content) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    RECT client{};
    GetClientRect(window, &client);
    const SIZE size{client.right, client.bottom};
    FillWith(dc, client, COLOR_WINDOW);
    const RECT bar{0, 0, size.cx, kMessageBoxCaptionHeight};
    FillWith(dc, bar, COLOR_ACTIVECAPTION);
    // Without content, the box is still filled and framed, with an empty caption bar.
    if (content) {
        SetBkMode(dc, TRANSPARENT);
        HFONT bold = BoxFont(FW_BOLD);
        HFONT normal = BoxFont(FW_NORMAL);
        // Keeps the DC's own font, which goes back in before the two made here are deleted.
        HGDIOBJ old = bold ? SelectObject(dc, bold) : nullptr;
        Label(dc, content->caption, {kMargin, 0, size.cx - kMargin, kMessageBoxCaptionHeight}, COLOR_CAPTIONTEXT,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        if (normal) SelectObject(dc, normal);
        Label(dc, content->text, TextRect(size), COLOR_WINDOWTEXT, DT_WORDBREAK);
        const std::vector<int> buttons = MessageBoxButtons(content->type);
        const std::vector<RECT> rects = MessageBoxButtonRects(content->type, size);
        const int byDefault = MessageBoxDefaultButton(content->type);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            RECT face = rects[i];
            FillWith(dc, face, COLOR_BTNFACE);
            FrameWith(dc, face, COLOR_WINDOWFRAME);
            // The default button is marked by a second frame one pixel inside the first.
            if (buttons[i] == byDefault) {
                InflateRect(&face, -1, -1);
                FrameWith(dc, face, COLOR_WINDOWFRAME);
            }
            Label(dc, MessageBoxButtonLabel(buttons[i]), rects[i], COLOR_BTNTEXT, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        }
        if (old) SelectObject(dc, old);
        if (bold) DeleteObject(bold);
        if (normal) DeleteObject(normal);
    }
    // Drawn last, since the caption bar would otherwise cover the top of the frame.
    FrameWith(dc, client, COLOR_WINDOWFRAME);
    EndPaint(window, &paint);
}

// The button at a point of the box, 0 for none.
int ButtonAt(const BoxContent& content, HWND window, LPARAM point) {
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<int> buttons = MessageBoxButtons(content.type);
    const std::vector<RECT> rects = MessageBoxButtonRects(content.type, {client.right, client.bottom});
    // The coordinates keep their sign, so a stylus that has left the box at the top or left gives
    // negative values and hits nothing.
    const POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (PtInRect(&rects[i], at)) return buttons[i];
    return 0;
}

}  // namespace

LRESULT BoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* content = reinterpret_cast<BoxContent*>(GetWindowLongPtr(window, GWL_USERDATA));
    const UINT type = static_cast<UINT>(GetWindowLongPtr(window, 0));
    // Does nothing unless Show is waiting for an answer and the box has that button. The exchange
    // succeeds only from 0, so a later press cannot replace an earlier answer.
    const auto press = [&](int button) {
        int expected = 0;
        if (content && content->answer && Offers(type, button)) content->answer->compare_exchange_strong(expected, button);
    };
    switch (message) {
        case WM_PAINT:
            PaintBox(window, content);
            return 0;
        case WM_LBUTTONDOWN:
            if (content) content->pressed = ButtonAt(*content, window, lParam);
            return 0;
        case WM_LBUTTONUP:
            // The stylus must come up on the button it went down on; sliding off before lifting it
            // cancels the press.
            if (content && content->pressed && ButtonAt(*content, window, lParam) == content->pressed) {
                press(content->pressed);
            }
            if (content) content->pressed = 0;
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) press(MessageBoxDefaultButton(type));
            // Has no effect on a box without a Cancel button, because press refuses buttons that
            // are not offered.
            if (wParam == VK_ESCAPE) press(IDCANCEL);
            return 0;
        case WM_CLOSE:
            // Closing is cancelling, where the box can be cancelled; a single button closes too.
            press(Offers(type, IDCANCEL) ? IDCANCEL : MessageBoxButtons(type).size() == 1 ? IDOK : 0);
            return 0;
        default: return DefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace detail

// Each box takes one answer, in queue order, without a check against its buttons. A queued 0 uses
// up its place but counts as no answer.
void MessageBoxHost::QueueAnswer(int button) {
    std::lock_guard lock(mutex_);
    queued_.push_back(button);
}

// Failures are used up before answers: the next Show fails and leaves the queued answers for the
// boxes after it.
void MessageBoxHost::QueueFailure() {
    std::lock_guard lock(mutex_);
    ++failures_;
}

// Show copies the answerer under the mutex and calls it after letting go, so it may call back into
// the host.
void MessageBoxHost::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

void MessageBoxHost::SetInteractive(bool interactive) {
    std::lock_guard lock(mutex_);
    interactive_ = interactive;
}

bool MessageBoxHost::Interactive() const {
    std::lock_guard lock(mutex_);
    return interactive_;
}

// Reaches only the box opened last. False means that none is open, that it lacks this button, or
// that it already has an answer.
bool MessageBoxHost::Answer(int button) {
    std::shared_ptr<OpenBox> box;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        // Shared ownership keeps the box's record valid even if Show finishes and removes it from
        // the list meanwhile.
        box = open_.back();
    }
    if (!detail::Offers(box->record.type, button)) return false;
    int expected = 0;
    if (!box->answer.compare_exchange_strong(expected, button)) return false;
    detail::WindowState& state = detail::State();
    detail::Lock lock = state.kernel.Lock();
    // Storing the answer does not end the sleep in Pump; this wake makes the box's thread test it.
    state.Wake(lock, box->thread);
    return true;
}

std::vector<MessageBoxRecord> MessageBoxHost::Open() const {
    std::lock_guard lock(mutex_);
    std::vector<MessageBoxRecord> out;
    for (const auto& box : open_) out.push_back(box->record);
    return out;
}

bool MessageBoxHost::WaitForOpen(DWORD ms, std::size_t count) {
    Kernel& kernel = Device::Current().kernel();
    detail::Lock lock = kernel.Lock();
    // Reads the atomic count rather than the list, so the host's mutex is not taken while the
    // kernel lock is held.
    const std::function<bool()> ready = [&] { return openCount_.load() >= count; };
    return kernel.WaitUntil(lock, ready, kernel.clock().DeadlineAfter(ms));
}

std::vector<MessageBoxRecord> MessageBoxHost::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void MessageBoxHost::ClearShown() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

int MessageBoxHost::Show(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    MessageBoxRecord record{owner, text ? text : u"", caption ? caption : u"", type, 0, nullptr};
    Answerer answerer;
    bool interactive = false;
    {
        std::lock_guard lock(mutex_);
        if (failures_ > 0) {
            --failures_;
            // Nothing was opened, so nothing is added to the shown list either.
            return detail::Fail(ERROR_NOT_ENOUGH_MEMORY, 0);
        }
        if (!queued_.empty()) {
            record.answer = queued_.front();
            queued_.pop_front();
        }
        answerer = answerer_;
        interactive = interactive_;
    }
    detail::BoxContent content{record.caption, record.text, type};
    const detail::BoxWindow box = detail::OpenBoxWindow(owner, content);
    if (!box.window) {
        detail::CloseBoxWindow(box);
        return 0;
    }
    record.window = box.window;
    // The answerer sees the box up, as a person would.
    if (record.answer == 0 && answerer) record.answer = answerer(record);
    if (record.answer == 0 && !interactive) record.answer = MessageBoxDefaultButton(type);
    if (record.answer == 0) {
        auto open = std::make_shared<OpenBox>();
        open->record = record;
        open->thread = GetCurrentThreadId();
        // Only from here on can taps and keys answer the box.
        content.answer = &open->answer;
        {
            std::lock_guard lock(mutex_);
            open_.push_back(open);
        }
        {
            Kernel& kernel = Device::Current().kernel();
            detail::Lock lock = kernel.Lock();
            // Raised after the box has joined the list, so a caller released by WaitForOpen finds
            // it with Open or Answer.
            ++openCount_;
            kernel.Notify(lock);
        }
        // Modal: this thread's windows keep working until the answer comes.
        const std::function<bool()> answered = [&] { return open->answer.load() != 0; };
        bool quit = false;
        WPARAM quitCode = 0;
        while (!answered()) {
            MSG msg{};
            // Here false can only mean that the answer has arrived; the loop condition then ends
            // the loop.
            if (!detail::Pump(&msg, detail::Filter{}, true, true, &answered)) continue;
            // The quit is meant for the thread's outer loop. It ends the box with answer 0 and is
            // posted again below, once the loop is over.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        record.answer = quit ? 0 : open->answer.load();
        // The atomic goes away with this block while the window still exists; a message during its
        // destruction must not write to it.
        content.answer = nullptr;
        {
            std::lock_guard lock(mutex_);
            std::erase(open_, open);
        }
        --openCount_;
        if (quit) PostQuitMessage(static_cast<int>(quitCode));
    }
    detail::CloseBoxWindow(box);
    std::lock_guard lock(mutex_);
    // Recorded after closing, with the final answer; the window handle in the record is no longer
    // live by then.
    shown_.push_back(record);
    return record.answer;
}

int MessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    if (owner && !IsWindow(owner)) return detail::Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    return Device::Current().messageBoxes().Show(owner, text, caption, type);
}

}  // namespace ce
