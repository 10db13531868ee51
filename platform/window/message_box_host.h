// The phone's system message boxes (Device::messageBoxes()): answered by the host or a test,
// queued answers and failures, and the record of every box shown.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace ce {

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    int answer = 0;
    HWND window = nullptr;  // the box's own window while it is open
};

// The buttons a box of this type offers, in order.
std::vector<int> MessageBoxButtons(UINT type);
// The button a box of this type presses by default.
int MessageBoxDefaultButton(UINT type);

// How the system draws a box, in its client coordinates: a caption bar across the top (the
// caption in COLOR_CAPTIONTEXT on COLOR_ACTIVECAPTION), the text wrapped below it (COLOR_WINDOWTEXT
// on COLOR_WINDOW), the buttons in a row centred at the bottom (labels in COLOR_BTNTEXT on
// COLOR_BTNFACE, framed in COLOR_WINDOWFRAME, the default button twice) and a COLOR_WINDOWFRAME
// frame round it all. The box is kMessageBoxWidth wide (at most the screen), as high as its
// text needs (at most the screen), and centred on the screen. A tap that goes down and up on
// one button presses it.
inline constexpr LONG kMessageBoxWidth = 440;
inline constexpr LONG kMessageBoxCaptionHeight = 36;
// The buttons of a box of this type and size, in the order of MessageBoxButtons.
std::vector<RECT> MessageBoxButtonRects(UINT type, SIZE box);
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"; empty for another id.
std::u16string_view MessageBoxButtonLabel(int button);

// Every box is a window of class "Dialog" (title the caption, owned by the owner's top-level
// window, WS_EX_TOPMOST with MB_TOPMOST) that takes the foreground while it is up and hands it
// back when answered; the owner is disabled meanwhile.
class MessageBoxHost {
public:
    using Answerer = std::function<int(const MessageBoxRecord&)>;

    // A queued failure comes first, then queued answers one a box; without one the answerer
    // decides (0: it does not), and without that an interactive host leaves the box open until
    // Answer(), and any other host presses the default button.
    void QueueAnswer(int button);
    // The next box does not appear: MessageBox returns 0 with ERROR_NOT_ENOUGH_MEMORY.
    void QueueFailure();
    void SetAnswerer(Answerer answerer);
    void SetInteractive(bool interactive);
    bool Interactive() const;
    // Answers the newest open box, from any thread; false when no box is open or the button is
    // not one of its.
    bool Answer(int button);
    // Boxes open now, oldest first.
    std::vector<MessageBoxRecord> Open() const;
    // A platform wait until at least `count` boxes are open; false on time-out.
    bool WaitForOpen(DWORD ms, std::size_t count = 1);
    // Answered boxes, in the order they closed.
    std::vector<MessageBoxRecord> Shown() const;
    void ClearShown();

    int Show(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

private:
    struct OpenBox;
    mutable std::mutex mutex_;
    std::deque<int> queued_;
    int failures_ = 0;
    Answerer answerer_;
    bool interactive_ = false;
    std::vector<MessageBoxRecord> shown_;
    std::vector<std::shared_ptr<OpenBox>> open_;
    std::atomic<std::size_t> openCount_{0};
};

}  // namespace ce
