/*
 * Settles message boxes in code: MessageBox passes the call to the current device's host, which
 * takes the oldest queued answer, else asks the answerer, else picks the default button. The
 * finished box is then recorded for Shown. One mutex guards queue, answerer and record.
 */
#include "platform/window.h"

#include "platform/device.h"

namespace ce {

// Order matters: Show indexes this list by default-button number.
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

void MessageBoxHost::QueueAnswer(int button) {
    std::lock_guard lock(mutex_);
    queued_.push_back(button);
}

void MessageBoxHost::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

int MessageBoxHost::Show(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    MessageBoxRecord record{owner, text ? text : u"", caption ? caption : u"", type, 0};
    Answerer answerer;
    {
        std::lock_guard lock(mutex_);
        if (!queued_.empty()) {
            record.answer = queued_.front();
            queued_.pop_front();
        }
        // Copied so that the callback runs with the mutex released and can use this host itself.
        answerer = answerer_;
    }
    // 0 means unanswered, so a queued 0 is used up and still falls through to here.
    if (record.answer == 0 && answerer) record.answer = answerer(record);
    if (record.answer == 0) {
        const std::vector<int> buttons = MessageBoxButtons(type);
        // MB_YESNO | MB_DEFBUTTON2 is 0x104, giving index 1, IDNO; an index past the end picks the
        // first button.
        const std::size_t index = (type & MB_DEFMASK) >> 8;
        record.answer = buttons[index < buttons.size() ? index : 0];
    }
    std::lock_guard lock(mutex_);
    // Recorded only once answered, so a box the answerer itself shows is listed before this one.
    shown_.push_back(record);
    return record.answer;
}

std::vector<MessageBoxRecord> MessageBoxHost::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void MessageBoxHost::ClearShown() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

int MessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    return Device::Current().messageBoxes().Show(owner, text, caption, type);
}

// This phone has no windows yet.
BOOL IsWindow(HWND) { return FALSE; }
HWND GetActiveWindow() { return nullptr; }

}  // namespace ce
