// The Today screen's picture (today_screen.h).
#include "platform/shell/today_screen.h"

#include <algorithm>
#include <array>

#include "platform/clock.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/format.h"
#include "platform/shell.h"
#include "platform/text.h"

namespace ce {

namespace {

// Draws the Today picture into an off-screen bitmap and answers which shortcut lies under a point.
// Render fits the bitmap to the screen, then paints sky, soft-key bar, clock, date, storage cards,
// Start Menu icons and button notes in that order, each over what is already there. Drawing and
// hit testing take their places from the same functions, LayoutOf and CellOf, so a tap matches
// what was drawn. Render also keeps the shortcut list and the size that ShortcutAt relies on, so
// it has to run first.
constexpr LONG kTop = 72;  // below the taskbar
constexpr LONG kTimeHeight = 100;
constexpr LONG kDateHeight = 36;
constexpr LONG kCardsGap = 28;
constexpr LONG kLineHeight = 28;
constexpr int kCardLines = 4;  // the heading and three cards
constexpr LONG kMargin = 24;
constexpr LONG kCellWidth = 150;
constexpr LONG kCellHeight = 170;
constexpr LONG kIconSize = 96;
constexpr LONG kLabelGap = 8;
constexpr LONG kLabelHeight = 48;
constexpr LONG kNoteHeight = 30;
constexpr LONG kNoteGap = 12;
// The soft-key bar across the foot, black as on the phone: where a program's window stops short
// of the foot, the screen stays dark.
constexpr LONG kSoftKeyBarHeight = 68;

constexpr COLORREF kSkyTop = RGB(28, 64, 116);
constexpr COLORREF kSkyBottom = RGB(8, 22, 48);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr COLORREF kQuietText = RGB(196, 212, 236);
constexpr std::array<COLORREF, 4> kTileColours{RGB(226, 116, 34), RGB(58, 156, 82), RGB(146, 78, 186),
                                               RGB(36, 138, 198)};

struct Layout {
    RECT time;
    RECT date;
    RECT cards;
    POINT grid;   // the first icon cell's top-left
    LONG columns;
};

// Upright: everything stacked; turned: the icons beside the clock and the cards.
Layout LayoutOf(SIZE screen) {
    const bool turned = screen.cx > screen.cy;
    const LONG textWidth = turned ? screen.cx / 2 : screen.cx;
    Layout layout{};
    layout.time = {0, kTop, textWidth, kTop + kTimeHeight};
    layout.date = {0, layout.time.bottom, textWidth, layout.time.bottom + kDateHeight};
    const LONG cardsTop = layout.date.bottom + kCardsGap;
    layout.cards = {kMargin, cardsTop, textWidth - kMargin, cardsTop + kCardLines * kLineHeight};
    const LONG gridWidth = turned ? screen.cx - textWidth : screen.cx;
    // Between one and three columns; the lower bound also keeps CellOf from dividing by zero on a
    // very narrow screen.
    layout.columns = std::max<LONG>(1, std::min<LONG>(3, gridWidth / kCellWidth));
    layout.grid = {(turned ? textWidth : 0) + (gridWidth - layout.columns * kCellWidth) / 2,
                   turned ? kTop + kLineHeight : layout.cards.bottom + kCardsGap};
    return layout;
}

// Cells fill row by row. On 480 x 800, index 4 is column 1 of row 1: left 15 + 150 = 165, top 376
// + 170 = 546. The cell is 96 + 8 + 48 = 152 high while rows are 170 apart, so 18 pixels between
// rows belong to no shortcut.
RECT CellOf(SIZE screen, std::size_t index) {
    const Layout layout = LayoutOf(screen);
    const auto column = static_cast<LONG>(index % static_cast<std::size_t>(layout.columns));
    const auto row = static_cast<LONG>(index / static_cast<std::size_t>(layout.columns));
    const LONG left = layout.grid.x + column * kCellWidth;
    const LONG top = layout.grid.y + row * kCellHeight;
    return {left, top, left + kCellWidth, top + kIconSize + kLabelGap + kLabelHeight};
}

RECT LabelRect(SIZE screen, std::size_t index) {
    RECT label = CellOf(screen, index);
    label.top += kIconSize + kLabelGap;
    return label;
}

HFONT MakeFont(LONG height, LONG weight) {
    LOGFONT font{};
    // A negative height asks for the height of the characters themselves, without the internal
    // leading.
    font.lfHeight = -height;
    font.lfWeight = weight;
    // Seven characters: the six of the name and its terminating null.
    std::char_traits<WCHAR>::copy(font.lfFaceName, u"Tahoma", 7);
    return CreateFontIndirect(&font);
}

// Text in its own font; DT_NOPREFIX, as "&" is a character of names here.
void Write(HDC dc, std::u16string_view text, RECT rect, LONG height, LONG weight, COLORREF colour, UINT format) {
    HFONT font = MakeFont(height, weight);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, colour);
    // The length is passed because a string_view need not end in a null.
    DrawText(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
    // The font must be out of the device context before it is deleted.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
}

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Gradient vertices take 16-bit channels, so the 8-bit value moves to the high byte: 28 (0x1C)
// becomes 0x1C00.
COLOR16 Channel(BYTE value) { return static_cast<COLOR16>(value << 8); }

void PaintSky(HDC dc, SIZE size) {
    TRIVERTEX corners[2] = {
        {0, 0, Channel(GetRValue(kSkyTop)), Channel(GetGValue(kSkyTop)), Channel(GetBValue(kSkyTop)), 0},
        {size.cx, size.cy, Channel(GetRValue(kSkyBottom)), Channel(GetGValue(kSkyBottom)),
         Channel(GetBValue(kSkyBottom)), 0},
    };
    // The rectangle runs from vertex 0, the top-left corner, to vertex 1, the bottom-right; the
    // vertical mode blends the colours from top to bottom.
    const GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, corners, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

std::u16string TimeText(const SYSTEMTIME& now) { return Format(u"%u:%02u", now.wHour, now.wMinute); }

std::u16string DateText(const SYSTEMTIME& now) {
    static constexpr std::array<const WCHAR*, 7> kDays{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                       u"Thursday", u"Friday", u"Saturday"};
    static constexpr std::array<const WCHAR*, 12> kMonths{u"January", u"February", u"March",     u"April",
                                                          u"May",     u"June",     u"July",      u"August",
                                                          u"September", u"October", u"November", u"December"};
    // wMonth counts from 1, so January gives (1 + 11) % 12 = 0 and December 23 % 12 = 11. The
    // remainders also keep both indexes inside their tables for any value.
    return Format(u"%s, %s %u, %u", kDays[now.wDayOfWeek % 7], kMonths[(now.wMonth + 11) % 12], now.wDay, now.wYear);
}

// Cuts off rather than rounds. 1,610,612,736 bytes give 15 tenths and so "1.5 GB"; anything below
// 1 GB is shown in whole megabytes.
std::u16string SizeText(ULONGLONG bytes) {
    constexpr ULONGLONG kMB = 1024 * 1024;
    constexpr ULONGLONG kGB = 1024 * kMB;
    if (bytes >= kGB) {
        const ULONGLONG tenths = bytes * 10 / kGB;
        return Format(u"%I64u.%I64u GB", tenths / 10, tenths % 10);
    }
    return Format(u"%I64u MB", bytes / kMB);
}

std::u16string CardLine(const std::u16string& card) {
    const std::u16string root = u"\\" + card;
    ULARGE_INTEGER free{};
    // When the free space cannot be read, the card is still listed, by name alone.
    if (!GetDiskFreeSpaceEx(root.c_str(), &free, nullptr, nullptr)) return card;
    return Format(u"%s   %s free", card.c_str(), SizeText(free.QuadPart).c_str());
}

// The Start Menu's shortcuts, in name order.
std::vector<std::u16string> StartMenuShortcuts() {
    std::vector<std::u16string> shortcuts;
    WCHAR folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTMENU, FALSE)) return shortcuts;
    const std::u16string pattern = std::u16string(folder) + u"\\*.lnk";
    WIN32_FIND_DATA data{};
    const HANDLE find = FindFirstFile(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return shortcuts;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            shortcuts.push_back(std::u16string(folder) + u"\\" + data.cFileName);
        }
    } while (FindNextFile(find, &data));
    FindClose(find);
    return shortcuts;
}

// "Camera" of "\Windows\Start Menu\Camera.lnk".
std::u16string LabelOf(const std::u16string& shortcut) {
    const std::size_t slash = shortcut.find_last_of(u'\\');
    std::u16string name = shortcut.substr(slash == std::u16string::npos ? 0 : slash + 1);
    // Drops the four characters of ".lnk"; a name of four characters or fewer stays whole, so the
    // label is not emptied.
    if (name.size() > 4) name.resize(name.size() - 4);
    return name;
}

// A tile in its colour with the label's first letter, as a program without a picture of its
// own is shown.
void PaintIcon(HDC dc, const RECT& icon, std::size_t index, const std::u16string& label) {
    // The colours repeat after four tiles, so index 5 gets the colour of index 1.
    Fill(dc, icon, kTileColours[index % kTileColours.size()]);
    HBRUSH edge = CreateSolidBrush(kText);
    RECT inner = icon;
    InflateRect(&inner, -3, -3);
    FrameRect(dc, &inner, edge);
    DeleteObject(edge);
    const std::u16string letter = label.empty() ? u"" : std::u16string(1, towupper(label[0]));
    Write(dc, letter, icon, kIconSize / 2, FW_BOLD, kText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

// Centres the icon across its cell with (150 - 96) / 2 = 27 pixels on either side; on 480 x 800
// the first icon spans 42 to 138 and 376 to 472.
RECT TodayIconRect(SIZE screen, std::size_t index) {
    const RECT cell = CellOf(screen, index);
    const LONG left = cell.left + (kCellWidth - kIconSize) / 2;
    return {left, cell.top, left + kIconSize, cell.top + kIconSize};
}

RECT TodayShortcutArea(SIZE screen, std::size_t index) { return CellOf(screen, index); }

RECT TodaySoftKeyBar(SIZE screen) { return {0, screen.cy - kSoftKeyBarHeight, screen.cx, screen.cy}; }

TodayTexts TodayTextRects(SIZE screen, std::size_t notes) {
    const Layout layout = LayoutOf(screen);
    const auto count = static_cast<LONG>(notes);
    // The notes stand on a fixed bottom edge and grow upwards. On 480 x 800 that edge is 800 - 68
    // - 12 = 720, so two notes start at 660.
    const LONG notesBottom = screen.cy - kSoftKeyBarHeight - kNoteGap;
    return {layout.time, layout.date, layout.cards,
            {kMargin, notesBottom - count * kNoteHeight, screen.cx - kMargin, notesBottom}};
}

TodayScreen::~TodayScreen() { Release(); }

// The bitmap is swapped out of the device context first, because GDI does not delete a bitmap that
// is still selected. Fields go back to null, so a second call does nothing, and a bitmap left
// without a context is freed as well.
void TodayScreen::Release() {
    if (dc_) {
        SelectObject(dc_, stockBitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    stockBitmap_ = nullptr;
    size_ = {};
}

bool TodayScreen::Fit(SIZE screen) {
    // An unchanged size keeps the bitmap, so the minute-by-minute redraws allocate no new one.
    if (dc_ && size_.cx == screen.cx && size_.cy == screen.cy) return true;
    Release();
    // Laid out like BITMAPINFO, but with room for the three colour masks that BI_BITFIELDS reads
    // right after the header.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = screen.cx;
    // A negative height makes the rows run from the top down.
    info.header.biHeight = -screen.cy;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = bitmap_ ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dc_) {
        Release();
        return false;
    }
    stockBitmap_ = SelectObject(dc_, bitmap_);
    size_ = screen;
    return true;
}

bool TodayScreen::Render(SIZE screen, const std::vector<std::u16string>& notes) {
    // On failure the previous shortcut list stays, but Release has reset size_ and Picture has no
    // new content to offer; the caller gets false and can try again.
    if (!Fit(screen)) return false;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const TodayTexts texts = TodayTextRects(screen, notes.size());
    PaintSky(dc_, screen);
    Fill(dc_, TodaySoftKeyBar(screen), RGB(0, 0, 0));
    // Text is drawn without a background box, so the sky shows between the letters.
    SetBkMode(dc_, TRANSPARENT);
    Write(dc_, TimeText(now), texts.time, kTimeHeight * 4 / 5, FW_NORMAL, kText,
          DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Write(dc_, DateText(now), texts.date, kDateHeight * 2 / 3, FW_NORMAL, kQuietText,
          DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    RECT line{texts.cards.left, texts.cards.top, texts.cards.right, texts.cards.top + kLineHeight};
    Write(dc_, u"Storage cards", line, kLineHeight * 5 / 7, FW_BOLD, kText, DT_SINGLELINE | DT_VCENTER);
    const std::vector<std::u16string> cards = Device::Current().files().Cards();
    std::vector<std::u16string> cardLines;
    for (const std::u16string& card : cards) cardLines.push_back(CardLine(card));
    if (cardLines.empty()) cardLines.push_back(u"No storage card");
    // Keeps at most three lines, the room left below the heading; with five cards the last two are
    // not shown.
    cardLines.resize(std::min<std::size_t>(cardLines.size(), kCardLines - 1));
    for (const std::u16string& text : cardLines) {
        // Moves down before writing, as line still lies on the heading at the first pass.
        OffsetRect(&line, 0, kLineHeight);
        Write(dc_, text, line, kLineHeight * 5 / 7, FW_NORMAL, kQuietText,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }

    // Read anew at each render and kept, so ShortcutAt answers for the icons now in the picture.
    shortcuts_ = StartMenuShortcuts();
    for (std::size_t i = 0; i < shortcuts_.size(); ++i) {
        const std::u16string label = LabelOf(shortcuts_[i]);
        PaintIcon(dc_, TodayIconRect(screen, i), i, label);
        Write(dc_, label, LabelRect(screen, i), kLineHeight * 5 / 7, FW_NORMAL, kText,
              DT_CENTER | DT_WORDBREAK);
    }

    RECT note{texts.notes.left, texts.notes.top, texts.notes.right, texts.notes.top + kNoteHeight};
    for (const std::u16string& text : notes) {
        Write(dc_, text, note, kLineHeight * 5 / 7, FW_NORMAL, kText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        OffsetRect(&note, 0, kNoteHeight);
    }
    return true;
}

// Tests the whole cell, label included, against the size last rendered. On 480 x 800 the point
// (200, 600) falls in cell 4, which spans 165 to 315 and 546 to 698. PtInRect leaves out the right
// and bottom edges, so neighbouring cells never both match.
std::optional<std::u16string> TodayScreen::ShortcutAt(POINT point) const {
    for (std::size_t i = 0; i < shortcuts_.size(); ++i) {
        const RECT area = TodayShortcutArea(size_, i);
        if (PtInRect(&area, point)) return shortcuts_[i];
    }
    return std::nullopt;
}

// Milliseconds to the next full minute: at 56.5 seconds past, 60000 - 56500 = 3500. For seconds 0
// to 59 the result runs from 1 to 60000, so the timer never gets a zero delay.
DWORD TodayScreen::UntilNextMinute() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return 60000u - (now.wSecond * 1000u + now.wMilliseconds);
}

}  // namespace ce
