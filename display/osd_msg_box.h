// The program's own dialog. It owns no control: it shows, fills, colours and places the
// message-box group of the main OSD set through its manager, keeps the focusable items of the
// box that is up, moves the keyboard focus between them and turns Enter into an answer. It
// never calls back; the key and command handlers act on what OnEnter returns. Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "display/zu_object_base.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

class CZuOSDManager;

// The box's controls in the main set. Ranges are named by their first id.
inline constexpr int kMsgBoxTitle = 19000;
inline constexpr int kMsgBoxBody = 19004;
inline constexpr int kMsgBoxOptionRow = 19005;  // 4 option rows
inline constexpr int kMsgBoxCombo = 19010;
inline constexpr int kMsgBoxDropRow = 19011;  // 5 drop-down rows, a combo box uses 4
inline constexpr int kMsgBoxComboArrow = 19016;
inline constexpr int kMsgBoxDropBack = 19017;
inline constexpr int kMsgBoxListRow = 19018;  // 5 list rows
inline constexpr int kMsgBoxBand = 19023;     // 6 background bands
inline constexpr int kMsgBoxButton = 20000;   // 5 buttons
inline constexpr int kMsgBoxCheck = 20008;
inline constexpr int kMsgBoxOptionMark = 20009;  // option row + 1004
inline constexpr int kMsgBoxLabel = 20015;       // button + 15
inline constexpr int kMsgBoxDropMark = 20024;    // drop-down row + 1013
inline constexpr int kMsgBoxCheckMark = 20029;
inline constexpr int kMsgBoxSpareCheck = 20030;  // 3 check boxes and their 3 marks, never shown here
inline constexpr int kMsgBoxListMark = 20036;    // list row + 1018
inline constexpr int kMsgBoxLastControl = 20040;

inline constexpr int kMsgBoxOptionRows = 4;
inline constexpr int kMsgBoxDropRows = 5;
inline constexpr int kMsgBoxComboRows = 4;
inline constexpr int kMsgBoxListRows = 5;
inline constexpr int kMsgBoxBands = 6;
inline constexpr int kMsgBoxButtons = 5;

inline constexpr ce::UINT kMsgBoxArrowClosedImage = 1294;
inline constexpr ce::UINT kMsgBoxArrowOpenImage = 1296;

// Item kinds of the slots.
inline constexpr std::int32_t kMsgBoxItemRow = 1;  // list row or option row
inline constexpr std::int32_t kMsgBoxItemButton = 2;
inline constexpr std::int32_t kMsgBoxItemCheck = 3;
inline constexpr std::int32_t kMsgBoxItemCombo = 4;
inline constexpr std::int32_t kMsgBoxItemDropRow = 5;

// Box kinds.
inline constexpr std::int32_t kMsgBoxKindSelect = 1;
inline constexpr std::int32_t kMsgBoxKindMessage = 2;
inline constexpr std::int32_t kMsgBoxKindCombo = 3;

// OnEnter's answers that keep the box up; any other answer is a value.
inline constexpr int kMsgBoxMarkMoved = -1;
inline constexpr int kMsgBoxNowChecked = -2;
inline constexpr int kMsgBoxNowUnchecked = -3;
inline constexpr int kMsgBoxCloseList = -4;
inline constexpr int kMsgBoxOpenList = -5;

// SetFocusItem's modes.
inline constexpr int kMsgBoxFocusNext = 0;
inline constexpr int kMsgBoxFocusPrevious = 1;
inline constexpr int kMsgBoxFocusId = 2;

// A row, option or drop-down record; an empty text is no row.
struct CZuMsgBoxEntry {
    CamString text;
    std::int32_t value = 0;
};
using CZuMsgBoxRows = std::array<CZuMsgBoxEntry, 5>;
using CZuMsgBoxComboOptions = std::array<CZuMsgBoxEntry, 4>;
// Button values, the non-zero ones first; a value is also its label's string id.
using CZuMsgBoxButtonValues = std::array<ce::DWORD, 10>;

struct CZuMsgBoxItem {
    std::int32_t id = 0;  // 0: empty slot
    std::int32_t kind = 0;
    std::int32_t value = 0;
};

// Whether the user-interface language is written right to left (Hebrew and the Arabic ones).
bool ZuIsRtlLanguage(ce::WORD language);

class CZuOSDMsgBox : public CZuObjectBase {
public:
    static constexpr int kSlots = 10;
    static constexpr int kTextChars = 1024;
    static constexpr int kOptionChars = 260;

    // Reads the colours. The window is repainted on focus moves; the rotation, the application's
    // OSD component rotation, is read at each row layout (null reads 0). Both are borrowed.
    explicit CZuOSDMsgBox(ce::HWND mainWindow = nullptr, const ce::LONG* componentRotation = nullptr);

    void SetManager(CZuOSDManager* manager) { m_pManager = manager; }
    CZuOSDManager* GetManager() const { return m_pManager; }
    void SetMainWindow(ce::HWND window) { m_hMainWnd = window; }

    // Message box: the body is the texts of both ids and the extra text, wrapped to the box's width.
    void Show(ce::UINT titleId, ce::UINT textId, ce::UINT secondTextId, const ce::WCHAR* extraText,
              const CZuMsgBoxButtonValues& buttons, ce::UINT checkTextId, bool plainCheckBox, int initialFocus);
    // Selection box of list rows; callers pass the non-empty rows first.
    void ShowButtons(ce::UINT titleId, const CZuMsgBoxRows& rows, const CZuMsgBoxButtonValues& buttons);
    // Selection box of a body text and up to four option rows.
    void ShowWithList(ce::UINT titleId, ce::UINT textId, int initialFocus, const CZuMsgBoxRows& options,
                      const CZuMsgBoxButtonValues& buttons, ce::UINT checkTextId, bool noOptions, bool plainCheckBox);
    void ShowCombo(ce::UINT titleId, ce::UINT textId, int initialOption, const CZuMsgBoxComboOptions& options,
                   const CZuMsgBoxButtonValues& buttons, ce::UINT checkTextId, bool focusFirstButton);
    void Hide();

    void SetFocusItem(int mode, int id);
    int OnEnter();
    int UpdateFocusMarks();
    void OpenList();
    void CloseList();
    void Rotate(int screenWidth, int screenHeight, int rotation, bool changed);
    void ApplyColors();

    bool IsShown() const { return m_bShown != 0; }
    std::int32_t GetKind() const { return m_nKind; }
    int GetCheckState() const { return m_nCheckState; }
    bool IsListOpen() const { return m_bListOpen != 0; }
    int GetFocusIndex() const { return m_nFocusIndex; }
    int GetSelectedIndex() const { return m_nSelectedIndex; }
    const CZuMsgBoxItem& GetItem(int slot) const { return m_Items[static_cast<std::size_t>(slot)]; }
    const CamRect& GetRect() const { return m_rcBox; }
    const ce::WCHAR* GetOptionText(int option) const { return m_szOptions[option]; }

private:
    struct Colours {
        ce::COLORREF bk, title, text, checkFrame, upperBar, middleBar, lowerBar, middleLine, optionTxtFocus,
            optionTxtUnfocus, optionBkFocus, comboTxtFocus, buttonTxt;
    };

    int Cmd(int id, int command, int a = 0, std::intptr_t b = 0) const;
    void ShowControl(int id, bool show) const;
    void ShowRange(int first, int count, bool show) const;
    // Through the text buffer, so that every text is cut at kTextChars - 1.
    void SetText(int id, const ce::WCHAR* format, const ce::WCHAR* text);
    void ShowTitle(ce::UINT titleId);
    // The buttons from slot `first`; the count of buttons laid out (0 when none or too many).
    int PlaceButtons(const CZuMsgBoxButtonValues& buttons, int first);
    // The check box in the slot, focusable only when `focusable`; shown with its text and mark.
    void PlaceCheckBox(int slot, ce::UINT checkTextId, const CamString& text, bool focusable);
    int FirstSlotOfKind(std::int32_t kind) const;
    bool Eligible(const CZuMsgBoxItem& item) const;
    void Unhighlight(int id);
    void Highlight(int id);

    void ClearItems();
    void SaveStyles();
    void RestoreStyles();
    void LayoutRow(const int* ids, int n, int x, int y, int size, int gap);
    void ShowFrame() const { ShowRange(kMsgBoxBand, kMsgBoxBands, true); }
    void HideFrame() const { ShowRange(kMsgBoxBand, kMsgBoxBands, false); }

    CamRect m_rcBox{60, 40, 420, 600};
    std::int32_t m_bListOpen = 0;
    ce::WCHAR m_szOptions[kMsgBoxComboRows][kOptionChars]{};
    CZuOSDManager* m_pManager = nullptr;
    std::int32_t m_nSelectedIndex = 0;
    std::int32_t m_nFocusIndex = 0;
    std::array<CZuMsgBoxItem, kSlots> m_Items{};
    ce::WCHAR m_szText[kTextChars]{};
    std::int32_t m_nKind = 0;
    std::int32_t m_bShown = 0;
    std::int32_t m_nCheckState = 0;
    std::uint32_t m_dwSavedStyles[5]{};
    Colours m_Colours{};
    ce::HWND m_hMainWnd = nullptr;
    const ce::LONG* m_pComponentRotation = nullptr;
};
