// The desktop's picture, the Today screen: the time and date of the phone's clock, the storage
// cards that are in, the shortcuts of the Start Menu as labelled icons, and the lines the shell
// gives it (which key starts which program). It is drawn off the screen, so that the desktop
// puts it on the screen in one blit and only while it is in front.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace ce {

// Where the icon of the index-th shortcut (in name order) lies on a screen of that size: rows
// of up to three below the cards, or beside them on a turned screen. Its label runs below it.
RECT TodayIconRect(SIZE screen, std::size_t index);
// The icon with its label: what a tap hits.
RECT TodayShortcutArea(SIZE screen, std::size_t index);
// The black bar across the foot of the screen.
RECT TodaySoftKeyBar(SIZE screen);
// Where the texts lie: each line of the notes takes an equal share of `notes`.
struct TodayTexts {
    RECT time;
    RECT date;
    RECT cards;  // a heading, then a line a card (or one that there is none)
    RECT notes;
};
TodayTexts TodayTextRects(SIZE screen, std::size_t notes);

class TodayScreen {
public:
    TodayScreen() = default;
    ~TodayScreen();
    TodayScreen(const TodayScreen&) = delete;
    TodayScreen& operator=(const TodayScreen&) = delete;

    // Reads the clock, the cards and the Start Menu again and draws the picture at the screen's
    // size, with `notes` at the foot. False when the picture cannot be made.
    bool Render(SIZE screen, const std::vector<std::u16string>& notes);
    // A memory DC holding the picture; null until a Render succeeded.
    HDC Picture() const { return dc_; }
    // The shortcut file whose icon or label holds the point, as last drawn.
    std::optional<std::u16string> ShortcutAt(POINT point) const;

    // Milliseconds until the minute of the phone's local time changes.
    static DWORD UntilNextMinute();

private:
    bool Fit(SIZE screen);
    void Release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ stockBitmap_ = nullptr;
    SIZE size_{};
    std::vector<std::u16string> shortcuts_;
};

}  // namespace ce
