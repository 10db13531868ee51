#include "display/osd_msg_box.h"

#include <algorithm>
#include <iterator>

#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "display/osd_text.h"
#include "foundation/cam_registry.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace {

constexpr ce::COLORREF kNone = CZuOSDText::kNoColour;
constexpr ce::COLORREF kLabelNormal = 0xFFFFFF;
constexpr ce::COLORREF kLabelPressed = 0x262626;
constexpr ce::COLORREF kComboFocusText = 0xFFFFFF;
constexpr ce::COLORREF kListCheckFrame = 0x000000;
constexpr ce::COLORREF kMiddleLine2 = 0x373737;
constexpr ce::COLORREF kMiddleLine3 = 0x3C3C3C;
constexpr std::uint32_t kShadowStyle = 0x40000000;

constexpr int kBodyWidth = 720;
constexpr int kBodyHeight = 240;
constexpr int kComboBodyHeight = 120;
constexpr int kComboBodyShift = -120;

// Frames of a button: focused and not.
constexpr int kButtonFocused = 0;
constexpr int kButtonUnfocused = 1;

const ce::WCHAR kPlain[] = u"%s";
const ce::WCHAR kIndented[] = u"     %s";
const ce::WCHAR kIndentedRtl[] = u"     %s    ";
const ce::WCHAR kEmptyRow[] = u"  ";

bool IsButton(int id) { return id >= kMsgBoxButton && id < kMsgBoxButton + kMsgBoxButtons; }
bool IsDropRow(int id) { return id >= kMsgBoxDropRow && id < kMsgBoxDropRow + kMsgBoxDropRows; }
bool IsListRow(int id) { return id >= kMsgBoxListRow && id < kMsgBoxListRow + kMsgBoxListRows; }
bool IsOptionRow(int id) { return id >= kMsgBoxOptionRow && id < kMsgBoxOptionRow + kMsgBoxOptionRows; }

ce::COLORREF ReadColour(const ce::WCHAR* name, ce::COLORREF fallback) {
    ce::DWORD value = fallback;
    CamRegReadDword(CamString(u"SOFTWARE\\Orlix\\Camera\\OSDMenu\\") + name, &value, ce::HKEY_LOCAL_MACHINE);
    return value;
}

CamString Loaded(ce::UINT id) {
    CamString text;
    if (id != 0) text.LoadString(id);
    return text;
}

int CountNonEmpty(const CZuMsgBoxEntry* entries, int count) {
    return static_cast<int>(
        std::count_if(entries, entries + count, [](const CZuMsgBoxEntry& e) { return !e.text.IsEmpty(); }));
}

// The initial focus or option falls back to the first when it lies beyond the entries.
int ClampInitial(int initial, int entries) { return initial < 0 || initial > entries - 1 ? 0 : initial; }

// Which buttons and labels each count uses.
struct ButtonLayout {
    int first;
    int count;
};
ButtonLayout LayoutFor(int buttons) {
    switch (buttons) {
        case 1:
            return {kMsgBoxButton + 2, 1};
        case 2:
            return {kMsgBoxButton + 3, 2};
        case 3:
            return {kMsgBoxButton, 3};
        default:
            return {kMsgBoxButton, 0};
    }
}

}  // namespace

bool ZuIsRtlLanguage(ce::WORD language) {
    constexpr ce::WORD kHebrew = 0x040D;
    constexpr ce::WORD kArabic = 0x0001;  // primary language; sixteen sublanguages
    return language == kHebrew || ((language & 0x3FF) == kArabic && (language >> 10) >= 1 && (language >> 10) <= 16);
}

CZuOSDMsgBox::CZuOSDMsgBox(ce::HWND mainWindow, const ce::LONG* componentRotation)
    : m_hMainWnd(mainWindow), m_pComponentRotation(componentRotation) {
    m_Colours.bk = ReadColour(u"MsgBoxBK", 0xE4BB9B);
    m_Colours.title = ReadColour(u"MsgBoxTxtTile", 0xFFFFFF);
    m_Colours.text = ReadColour(u"MsgBoxTxt", 0xFFFFFF);
    m_Colours.checkFrame = ReadColour(u"MsgBoxCheckBoxFrame", 0x000000);
    m_Colours.upperBar = ReadColour(u"MsgBoxBKUpperBar", 0x313431);
    m_Colours.middleBar = ReadColour(u"MsgBoxBKMiddleBar", 0xEFEFEF);
    m_Colours.lowerBar = ReadColour(u"MsgBoxBKLowerBar", 0xE7E7E7);
    m_Colours.middleLine = ReadColour(u"MsgBoxBKMiddleLine", 0xAAAAAA);
    m_Colours.optionTxtFocus = ReadColour(u"MsgBoxOptionTxtFocus", 0xFFFFFF);
    m_Colours.optionTxtUnfocus = ReadColour(u"MsgBoxOptionTxtUnfocus", 0x000000);
    m_Colours.optionBkFocus = ReadColour(u"MsgBoxOptionBKFocus", 0xABABAB);
    m_Colours.comboTxtFocus = ReadColour(u"KCLRMsgBoxComboTxtFocus", 0x009A52);
    m_Colours.buttonTxt = ReadColour(u"MsgBoxButtonTxt", 0xAE4F05);
}

int CZuOSDMsgBox::Cmd(int id, int command, int a, std::intptr_t b) const {
    return m_pManager ? m_pManager->SendCommand(id, command, a, b) : 0;
}

void CZuOSDMsgBox::ShowControl(int id, bool show) const { Cmd(id, kOsdCmdShow, show ? 1 : 0); }

void CZuOSDMsgBox::ShowRange(int first, int count, bool show) const {
    for (int id = first; id < first + count; ++id) ShowControl(id, show);
}

void CZuOSDMsgBox::SetText(int id, const ce::WCHAR* format, const ce::WCHAR* text) {
    ce::swprintf(m_szText, std::size(m_szText), format, text);
    Cmd(id, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(m_szText));
}

void CZuOSDMsgBox::ShowTitle(ce::UINT titleId) {
    const CamString title = Loaded(titleId);
    Cmd(kMsgBoxTitle, kOsdCmdTextColour, static_cast<int>(m_Colours.title));
    SetText(kMsgBoxTitle, kPlain, title);
}

int CZuOSDMsgBox::PlaceButtons(const CZuMsgBoxButtonValues& buttons, int first) {
    const int count = static_cast<int>(std::count_if(buttons.begin(), buttons.end(), [](ce::DWORD v) { return v != 0; }));
    const ButtonLayout layout = LayoutFor(count);
    for (int button = kMsgBoxButton; button < kMsgBoxButton + kMsgBoxButtons; ++button) {
        const bool used = button >= layout.first && button < layout.first + layout.count;
        ShowControl(button, used);
        ShowControl(button + (kMsgBoxLabel - kMsgBoxButton), used);
    }
    for (int k = 0; k < layout.count; ++k) {
        const int button = layout.first + k;
        const int label = button + (kMsgBoxLabel - kMsgBoxButton);
        const ce::DWORD value = buttons[static_cast<std::size_t>(k)];
        SetText(label, kPlain, Loaded(value));
        Cmd(label, kOsdCmdTextColour, static_cast<int>(m_Colours.buttonTxt));
        Cmd(button, kOsdCmdSetFrame, 0, kButtonUnfocused);
        Cmd(button, kOsdCmdLinkLabel, label, m_Colours.buttonTxt);
        Cmd(button, kOsdCmdLabelColours, static_cast<int>(kLabelNormal), kLabelPressed);
        m_Items[static_cast<std::size_t>(first + k)] = {button, kMsgBoxItemButton, static_cast<std::int32_t>(value)};
    }
    return layout.count;
}

void CZuOSDMsgBox::PlaceCheckBox(int slot, ce::UINT checkTextId, const CamString& text, bool focusable) {
    if (slot >= kSlots) return;
    m_Items[static_cast<std::size_t>(slot)] = {focusable ? kMsgBoxCheck : 0, kMsgBoxItemCheck,
                                              static_cast<std::int32_t>(checkTextId)};
    ShowControl(kMsgBoxCheck, true);
    ShowControl(kMsgBoxCheckMark, true);
    Cmd(kMsgBoxCheckMark, kOsdCmdSetFrame, 0, 0);
    SetText(kMsgBoxCheck, kPlain, text);
}

void CZuOSDMsgBox::Show(ce::UINT titleId, ce::UINT textId, ce::UINT secondTextId, const ce::WCHAR* extraText,
                        const CZuMsgBoxButtonValues& buttons, ce::UINT checkTextId, bool plainCheckBox,
                        int initialFocus) {
    m_bShown = 1;
    m_nKind = kMsgBoxKindMessage;
    m_nCheckState = 0;
    ShowControl(kMsgBoxCombo, false);
    ShowControl(kMsgBoxComboArrow, false);
    ShowRange(kMsgBoxDropRow, kMsgBoxDropRows, false);
    ShowRange(kMsgBoxDropMark, kMsgBoxDropRows, false);
    ShowFrame();
    ShowTitle(titleId);

    CamString body;
    for (ce::UINT id : {textId, secondTextId}) body += Loaded(id);
    if (extraText) body += extraText;
    Cmd(kMsgBoxBody, kOsdCmdWrapText, m_rcBox.Width(), reinterpret_cast<std::intptr_t>(&body));
    SetText(kMsgBoxBody, kPlain, body);

    ClearItems();
    SaveStyles();
    Cmd(kMsgBoxBody, kOsdCmdShift, 0, 0);
    Cmd(kMsgBoxBody, kOsdCmdResize, kBodyWidth, kBodyHeight);
    Cmd(kMsgBoxBody, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
    ShowControl(kMsgBoxBody, true);
    ShowControl(kMsgBoxTitle, true);
    ShowRange(kMsgBoxListMark, kMsgBoxListRows, false);
    ShowRange(kMsgBoxListRow, kMsgBoxListRows, false);

    const int placed = PlaceButtons(buttons, 0);
    int used = placed;
    const CamString checkText = Loaded(checkTextId);
    if (!checkText.IsEmpty()) {
        PlaceCheckBox(placed, checkTextId, checkText, placed != 0);
        if (placed == 1 && plainCheckBox) Cmd(kMsgBoxCheck, kOsdCmdBackground, static_cast<int>(kNone));
        ++used;
    }

    m_nSelectedIndex = m_nFocusIndex = ClampInitial(initialFocus, used);
    SetFocusItem(kMsgBoxFocusId, m_Items[static_cast<std::size_t>(m_nFocusIndex)].id);
    UpdateFocusMarks();
}

void CZuOSDMsgBox::ShowButtons(ce::UINT titleId, const CZuMsgBoxRows& rows, const CZuMsgBoxButtonValues& buttons) {
    m_bShown = 1;
    ClearItems();
    SaveStyles();
    m_nKind = kMsgBoxKindSelect;
    ShowTitle(titleId);
    ShowControl(kMsgBoxCombo, false);
    ShowControl(kMsgBoxComboArrow, false);
    ShowRange(kMsgBoxDropRow, kMsgBoxDropRows, false);
    ShowRange(kMsgBoxDropMark, kMsgBoxDropRows, false);
    for (int i = 0; i < kMsgBoxListRows; ++i)
        Cmd(kMsgBoxListRow + i, kOsdCmdTextColour, static_cast<int>(m_Colours.optionTxtUnfocus));
    ShowFrame();
    ShowControl(kMsgBoxBody, false);
    ShowControl(kMsgBoxTitle, true);

    const int n = CountNonEmpty(rows.data(), kMsgBoxListRows);
    ShowControl(kMsgBoxListMark, true);
    ShowRange(kMsgBoxListMark + 1, kMsgBoxListRows - 1, false);
    for (int i = 0; i < kMsgBoxListRows; ++i) ShowControl(kMsgBoxListRow + i, i < n);

    int slot = 0;
    int rowIds[kMsgBoxListRows]{};
    int markIds[kMsgBoxListRows]{};
    for (int i = 0; i < kMsgBoxListRows; ++i) {
        const CZuMsgBoxEntry& row = rows[static_cast<std::size_t>(i)];
        if (row.text.IsEmpty()) continue;
        SetText(kMsgBoxListRow + i, kIndented, row.text);
        m_Items[static_cast<std::size_t>(slot)] = {kMsgBoxListRow + i, kMsgBoxItemRow, row.value};
        rowIds[slot] = kMsgBoxListRow + i;
        markIds[slot] = kMsgBoxListMark + slot;
        ++slot;
    }
    LayoutRow(rowIds, n, 300, 40, 40, 4);
    LayoutRow(markIds, n, 303, 43, 40, 4);

    PlaceButtons(buttons, slot);
    m_nSelectedIndex = m_nFocusIndex = 0;
    SetFocusItem(kMsgBoxFocusId, m_Items[0].id);
}

void CZuOSDMsgBox::ShowWithList(ce::UINT titleId, ce::UINT textId, int initialFocus, const CZuMsgBoxRows& options,
                                const CZuMsgBoxButtonValues& buttons, ce::UINT checkTextId, bool noOptions,
                                bool plainCheckBox) {
    m_bShown = 1;
    m_nCheckState = 0;
    ClearItems();
    SaveStyles();
    m_nKind = kMsgBoxKindSelect;
    ShowControl(kMsgBoxCombo, false);
    ShowControl(kMsgBoxComboArrow, false);
    ShowRange(kMsgBoxDropRow, kMsgBoxDropRows, false);
    ShowTitle(titleId);
    ShowControl(kMsgBoxTitle, true);
    SetText(kMsgBoxBody, kPlain, Loaded(textId));
    ShowControl(kMsgBoxBody, true);
    Cmd(kMsgBoxBody, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
    Cmd(kMsgBoxCheck, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
    ShowRange(kMsgBoxDropMark, kMsgBoxComboRows, false);
    ShowFrame();

    const int n = CountNonEmpty(options.data(), static_cast<int>(options.size()));
    initialFocus = ClampInitial(initialFocus, n);

    int slot = 0;
    if (!noOptions) {
        ShowControl(kMsgBoxOptionMark, true);
        ShowRange(kMsgBoxOptionMark + 1, kMsgBoxOptionRows - 1, false);
        ShowRange(kMsgBoxOptionRow, std::min(n, kMsgBoxOptionRows), true);
        const ce::WCHAR* format = ZuIsRtlLanguage(ce::GetUserDefaultUILanguage()) ? kIndentedRtl : kIndented;
        for (int i = 0; i < kMsgBoxOptionRows; ++i) {
            const CZuMsgBoxEntry& option = options[static_cast<std::size_t>(i)];
            if (option.text.IsEmpty()) continue;
            SetText(kMsgBoxOptionRow + i, format, option.text);
            m_Items[static_cast<std::size_t>(slot++)] = {kMsgBoxOptionRow + i, kMsgBoxItemRow, option.value};
        }
    }

    const int placed = PlaceButtons(buttons, slot);
    m_nSelectedIndex = m_nFocusIndex = 0;
    const CamString checkText = Loaded(checkTextId);
    if (!checkText.IsEmpty()) {
        PlaceCheckBox(slot + placed, checkTextId, checkText, placed != 0);
        if (placed == 1 && plainCheckBox) {
            Cmd(kMsgBoxCheck, kOsdCmdBackground, static_cast<int>(kNone));
            if (m_pManager)
                m_pManager->SetItemStyle(kMsgBoxCheck, m_pManager->GetItemStyle(kMsgBoxCheck) | kShadowStyle);
        }
    }

    m_nFocusIndex = initialFocus;
    SetFocusItem(kMsgBoxFocusId, m_Items[static_cast<std::size_t>(m_nFocusIndex)].id);
}

void CZuOSDMsgBox::ShowCombo(ce::UINT titleId, ce::UINT textId, int initialOption,
                             const CZuMsgBoxComboOptions& options, const CZuMsgBoxButtonValues& buttons,
                             ce::UINT checkTextId, bool focusFirstButton) {
    m_bShown = 1;
    m_nCheckState = 0;
    m_bListOpen = 0;
    ClearItems();
    SaveStyles();
    m_nKind = kMsgBoxKindCombo;
    ShowControl(kMsgBoxCombo, true);
    ShowControl(kMsgBoxComboArrow, true);
    ShowTitle(titleId);
    ShowControl(kMsgBoxTitle, true);
    SetText(kMsgBoxBody, kPlain, Loaded(textId));
    ShowControl(kMsgBoxBody, true);
    Cmd(kMsgBoxBody, kOsdCmdShift, 0, kComboBodyShift);
    Cmd(kMsgBoxBody, kOsdCmdResize, kBodyWidth, kComboBodyHeight);
    Cmd(kMsgBoxBody, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
    Cmd(kMsgBoxCheck, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
    Cmd(kMsgBoxCombo, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
    ShowFrame();

    for (int i = 0; i < kMsgBoxComboRows; ++i)
        ce::swprintf(m_szOptions[i], std::size(m_szOptions[i]), kPlain, options[static_cast<std::size_t>(i)].text);
    ShowRange(kMsgBoxListMark, kMsgBoxListRows, false);
    ShowRange(kMsgBoxOptionMark, kMsgBoxOptionRows, false);
    ShowRange(kMsgBoxOptionRow, kMsgBoxOptionRows, false);

    initialOption = ClampInitial(initialOption, CountNonEmpty(options.data(), kMsgBoxComboRows));
    SetText(kMsgBoxCombo, kPlain, m_szOptions[initialOption]);

    int slot = 0;
    m_Items[static_cast<std::size_t>(slot++)] = {kMsgBoxCombo, kMsgBoxItemCombo, kMsgBoxCombo};
    for (int i = 0; i < kMsgBoxComboRows; ++i) {
        const int row = kMsgBoxDropRow + i;
        Cmd(row, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
        ShowControl(row + (kMsgBoxDropMark - kMsgBoxDropRow), false);
        ShowControl(row, false);
        if (i == initialOption) m_nSelectedIndex = slot;
        const CZuMsgBoxEntry& option = options[static_cast<std::size_t>(i)];
        if (option.text.IsEmpty()) {
            SetText(row, kEmptyRow, nullptr);
            continue;
        }
        SetText(row, kPlain, option.text);
        m_Items[static_cast<std::size_t>(slot++)] = {row, kMsgBoxItemDropRow, option.value};
    }

    const CamString checkText = Loaded(checkTextId);
    if (!checkText.IsEmpty()) PlaceCheckBox(slot++, checkTextId, checkText, true);
    PlaceButtons(buttons, slot);

    m_nFocusIndex = 0;
    if (focusFirstButton) {
        const int first = FirstSlotOfKind(kMsgBoxItemButton);
        if (first >= 0) m_nFocusIndex = first;
    }
    SetFocusItem(kMsgBoxFocusId, m_Items[static_cast<std::size_t>(m_nFocusIndex)].id);
}

void CZuOSDMsgBox::Hide() {
    Cmd(m_Items[static_cast<std::size_t>(m_nFocusIndex)].id, kOsdCmdBackground, static_cast<int>(m_Colours.bk));
    ShowControl(kMsgBoxTitle, false);
    ShowControl(kMsgBoxBody, false);
    ShowRange(kMsgBoxListMark, kMsgBoxListRows, false);
    ShowRange(kMsgBoxListRow, kMsgBoxListRows, false);
    ShowRange(kMsgBoxLabel, kMsgBoxButtons, false);
    ShowRange(kMsgBoxButton, kMsgBoxButtons, false);
    ShowRange(kMsgBoxCheck, kMsgBoxOptionMark + kMsgBoxOptionRows - kMsgBoxCheck, false);
    ShowRange(kMsgBoxOptionRow, kMsgBoxOptionRows, false);
    Cmd(kMsgBoxBody, kOsdCmdRestoreSize);
    Cmd(kMsgBoxBody, kOsdCmdUnshift);
    HideFrame();
    if (m_nKind == kMsgBoxKindCombo) {
        ShowControl(kMsgBoxCombo, false);
        ShowControl(kMsgBoxComboArrow, false);
        Cmd(kMsgBoxBody, kOsdCmdUnshift);
        ShowRange(kMsgBoxDropRow, kMsgBoxComboRows, false);
        ShowRange(kMsgBoxDropMark, kMsgBoxComboRows, false);
        ShowControl(kMsgBoxDropBack, false);
    }
    ShowRange(kMsgBoxCheckMark, kMsgBoxListMark - kMsgBoxCheckMark, false);
    m_bShown = 0;
    m_nCheckState = 0;
    m_nFocusIndex = 0;
    m_nSelectedIndex = 0;
    Cmd(kMsgBoxCheck, kOsdCmdSetChecked, 0);
    ClearItems();
    RestoreStyles();
}

int CZuOSDMsgBox::FirstSlotOfKind(std::int32_t kind) const {
    const auto it = std::find_if(m_Items.begin(), m_Items.end(), [kind](const CZuMsgBoxItem& i) { return i.kind == kind; });
    return it == m_Items.end() ? -1 : static_cast<int>(it - m_Items.begin());
}

bool CZuOSDMsgBox::Eligible(const CZuMsgBoxItem& item) const {
    if (item.id == 0) return false;
    if (m_nKind != kMsgBoxKindCombo) return true;
    return (item.kind == kMsgBoxItemDropRow) == (m_bListOpen != 0);
}

void CZuOSDMsgBox::Unhighlight(int id) {
    if (IsButton(id)) {
        Cmd(id, kOsdCmdSetFrame, 0, kButtonUnfocused);
    } else if (IsDropRow(id)) {
        Cmd(id, kOsdCmdTextColour, static_cast<int>(m_Colours.optionTxtUnfocus));
        Cmd(id, kOsdCmdRestoreColourKey);
        ShowControl(id + (kMsgBoxDropMark - kMsgBoxDropRow), false);
    } else if (id == kMsgBoxCheck) {
        Cmd(id, kOsdCmdFrameColour, static_cast<int>(kNone));
    } else if (IsListRow(id)) {
        Cmd(id, kOsdCmdTextColour, static_cast<int>(m_Colours.optionTxtUnfocus));
        Cmd(id, kOsdCmdBackground, static_cast<int>(kNone));
    } else if (id == kMsgBoxCombo) {
        Cmd(id, kOsdCmdTextColour, static_cast<int>(m_Colours.text));
        Cmd(kMsgBoxComboArrow, kOsdCmdSetFrame, 0, 0);
    } else {
        const bool comboOpen = m_nKind == kMsgBoxKindCombo && m_bListOpen;
        Cmd(comboOpen ? kMsgBoxCombo : id, kOsdCmdBackground, static_cast<int>(kNone));
    }
}

void CZuOSDMsgBox::Highlight(int id) {
    if (m_nKind == kMsgBoxKindMessage || IsButton(id)) {
        Cmd(id, kOsdCmdSetFrame, 0, kButtonFocused);
        return;
    }
    if (m_nKind == kMsgBoxKindSelect) {
        if (id == kMsgBoxCheck) {
            Cmd(id, kOsdCmdFrameColour, static_cast<int>(kListCheckFrame));
        } else if (IsListRow(id)) {
            Cmd(id, kOsdCmdTextColour, static_cast<int>(m_Colours.optionTxtFocus));
            Cmd(id, kOsdCmdBackground, static_cast<int>(m_Colours.optionBkFocus));
        }
    } else if (m_nKind == kMsgBoxKindCombo) {
        if (IsDropRow(id)) {
            Cmd(id, kOsdCmdTextColour, static_cast<int>(m_Colours.optionTxtFocus));
            Cmd(id, kOsdCmdSetColourKey, static_cast<int>(m_Colours.comboTxtFocus));
            ShowControl(id + (kMsgBoxDropMark - kMsgBoxDropRow), true);
        } else if (id == kMsgBoxCheck) {
            Cmd(id, kOsdCmdFrameColour, static_cast<int>(m_Colours.checkFrame));
        } else if (id == kMsgBoxCombo) {
            Cmd(id, kOsdCmdTextColour, static_cast<int>(kComboFocusText));
            Cmd(kMsgBoxComboArrow, kOsdCmdSetFrame, 0, 1);
        }
    }
}

void CZuOSDMsgBox::SetFocusItem(int mode, int id) {
    Unhighlight(m_Items[static_cast<std::size_t>(m_nFocusIndex)].id);
    if (m_hMainWnd) ce::InvalidateRect(m_hMainWnd, nullptr, ce::FALSE);
    if (mode == kMsgBoxFocusId) {
        const auto it = std::find_if(m_Items.begin(), m_Items.end(), [id](const CZuMsgBoxItem& i) { return i.id == id; });
        if (it != m_Items.end()) m_nFocusIndex = static_cast<std::int32_t>(it - m_Items.begin());
    } else if (mode == kMsgBoxFocusNext || mode == kMsgBoxFocusPrevious) {
        const int step = mode == kMsgBoxFocusNext ? 1 : kSlots - 1;
        for (int k = 1, slot = m_nFocusIndex; k <= kSlots; ++k) {
            slot = (slot + step) % kSlots;
            if (!Eligible(m_Items[static_cast<std::size_t>(slot)])) continue;
            m_nFocusIndex = slot;
            break;
        }
    }
    Highlight(m_Items[static_cast<std::size_t>(m_nFocusIndex)].id);
}

int CZuOSDMsgBox::UpdateFocusMarks() {
    const int id = m_Items[static_cast<std::size_t>(m_nFocusIndex)].id;
    int first = 0, count = 0, k = 0;
    if (IsListRow(id)) {
        first = kMsgBoxListMark;
        count = kMsgBoxListRows;
        k = id - kMsgBoxListRow;
    } else if (IsOptionRow(id)) {
        first = kMsgBoxOptionMark;
        count = kMsgBoxOptionRows;
        k = id - kMsgBoxOptionRow;
    } else {
        return 0;
    }
    for (int i = 0; i < count; ++i) ShowControl(first + i, i == k);
    m_nSelectedIndex = m_nFocusIndex;
    return 1;
}

int CZuOSDMsgBox::OnEnter() {
    const CZuMsgBoxItem& item = m_Items[static_cast<std::size_t>(m_nFocusIndex)];
    if (item.kind == kMsgBoxItemCheck) {
        m_nCheckState = m_nCheckState ? 0 : 1;
        Cmd(kMsgBoxCheck, kOsdCmdSetChecked, m_nCheckState);
        Cmd(kMsgBoxCheckMark, kOsdCmdSetFrame, 0, m_nCheckState);
        return m_nCheckState ? kMsgBoxNowChecked : kMsgBoxNowUnchecked;
    }
    if (m_nKind == kMsgBoxKindMessage) return item.value;
    if (m_nKind == kMsgBoxKindSelect && item.kind == kMsgBoxItemRow) {
        if (m_nFocusIndex == m_nSelectedIndex) return item.value;
        UpdateFocusMarks();
        return kMsgBoxMarkMoved;
    }
    if (m_nKind == kMsgBoxKindCombo && (item.kind == kMsgBoxItemCombo || item.kind == kMsgBoxItemDropRow))
        return m_bListOpen ? kMsgBoxCloseList : kMsgBoxOpenList;
    // The last button answers for itself; the ones before it confirm the chosen row.
    if (item.id == kMsgBoxButton + 2 || item.id == kMsgBoxButton + 4) return item.value;
    if (IsButton(item.id)) return m_Items[static_cast<std::size_t>(m_nSelectedIndex)].value;
    return item.value;
}

void CZuOSDMsgBox::OpenList() {
    if (m_nKind != kMsgBoxKindCombo) return;
    ShowControl(kMsgBoxDropBack, true);
    Cmd(kMsgBoxComboArrow, kOsdCmdSetImage, 0, kMsgBoxArrowOpenImage);
    ShowRange(kMsgBoxDropRow, kMsgBoxComboRows, true);
    // Without any option the selected slot is no row: the combo field keeps the focus, so
    // that Enter closes the list again.
    const CZuMsgBoxItem& selected = m_Items[static_cast<std::size_t>(m_nSelectedIndex)];
    SetFocusItem(kMsgBoxFocusId, selected.kind == kMsgBoxItemDropRow ? selected.id : kMsgBoxCombo);
    m_bListOpen = 1;
}

void CZuOSDMsgBox::CloseList() {
    if (m_nKind != kMsgBoxKindCombo) return;
    ShowControl(kMsgBoxDropBack, false);
    Cmd(kMsgBoxComboArrow, kOsdCmdSetImage, 0, kMsgBoxArrowClosedImage);
    ShowRange(kMsgBoxDropMark, kMsgBoxComboRows, false);
    ShowRange(kMsgBoxDropRow, kMsgBoxComboRows, false);
    // Empty options take no slot, so the row's own id names the option, not its slot.
    const int focused = m_Items[static_cast<std::size_t>(m_nFocusIndex)].id;
    if (focused >= kMsgBoxDropRow && focused < kMsgBoxDropRow + kMsgBoxComboRows) {
        m_nSelectedIndex = m_nFocusIndex;
        SetText(kMsgBoxCombo, kPlain, m_szOptions[focused - kMsgBoxDropRow]);
    }
    const int combo = FirstSlotOfKind(kMsgBoxItemCombo);
    if (combo >= 0) m_nFocusIndex = combo;
    SetFocusItem(kMsgBoxFocusId, m_Items[static_cast<std::size_t>(m_nFocusIndex)].id);
    m_bListOpen = 0;
}

void CZuOSDMsgBox::Rotate(int screenWidth, int screenHeight, int rotation, bool changed) {
    if (!changed) return;
    const CamRect old = m_rcBox;
    switch (rotation) {
        case 0:
            m_rcBox = CamRect(old.top, screenWidth - old.left - old.Width(), old.top + old.Height(),
                              screenWidth - old.left);
            break;
        case 3:
            m_rcBox = CamRect(screenWidth - old.right, screenHeight - old.bottom, screenWidth - old.left,
                              screenHeight - old.top);
            break;
        case 1:
            m_rcBox = CamRect(60, 40, 420, 600);
            break;
        default:
            break;
    }
}

void CZuOSDMsgBox::ApplyColors() {
    if (!m_pManager) return;
    const ce::COLORREF colours[kMsgBoxBands] = {m_Colours.lowerBar,
                                                m_Colours.middleLine,
                                                m_Colours.middleLine + kMiddleLine2,
                                                m_Colours.middleLine + kMiddleLine3,
                                                m_Colours.middleBar,
                                                m_Colours.upperBar};
    // A band is one colour: both ends of its fill get it.
    for (int i = 0; i < kMsgBoxBands; ++i) Cmd(kMsgBoxBand + i, kOsdCmdSetColours, static_cast<int>(colours[i]), colours[i]);
}

void CZuOSDMsgBox::ClearItems() {
    m_Items.fill({});
    m_nCheckState = 0;
}

namespace {
// The controls whose styles a box changes, and the controls each saved word goes back to.
struct StyleGroup {
    int saved;
    int first;
    int count;
};
constexpr StyleGroup kStyleGroups[5] = {{kMsgBoxBody, kMsgBoxBody, 1},
                                        {kMsgBoxListRow, kMsgBoxListRow, kMsgBoxListRows},
                                        {kMsgBoxButton, kMsgBoxButton, kMsgBoxButtons},
                                        {kMsgBoxCheck, kMsgBoxCheck, 1},
                                        {kMsgBoxOptionRow, kMsgBoxOptionRow, kMsgBoxOptionRows}};
}  // namespace

void CZuOSDMsgBox::SaveStyles() {
    if (!m_pManager) return;
    for (int i = 0; i < 5; ++i) m_dwSavedStyles[i] = m_pManager->GetItemStyle(kStyleGroups[i].saved);
}

void CZuOSDMsgBox::RestoreStyles() {
    if (!m_pManager) return;
    for (int i = 0; i < 5; ++i) {
        for (int id = kStyleGroups[i].first; id < kStyleGroups[i].first + kStyleGroups[i].count; ++id)
            m_pManager->SetItemStyle(id, m_dwSavedStyles[i]);
    }
}

void CZuOSDMsgBox::LayoutRow(const int* ids, int n, int x, int y, int size, int gap) {
    if (!ids || n == 0) return;
    const ce::LONG r = m_pComponentRotation ? *m_pComponentRotation : 0;
    const int halfGap = gap >> 1;
    const int halfRow = (n * size) >> 1;
    if (r != 0) {
        const int command = r == 3 ? kOsdCmdMoveVariant2 : kOsdCmdMoveVariant0;
        const int step = r == 3 ? size + gap : -(size + gap);
        int xi = r == 3 ? x - (n - 1) * halfGap - halfRow : x + (n - 1) * halfGap + halfRow - size;
        for (int i = 0; i < n; ++i, xi += step) Cmd(ids[i], command, xi, y);
    } else {
        int yi = y + (n - 1) * halfGap + halfRow;
        for (int i = 0; i < n; ++i, yi += size + gap) Cmd(ids[i], kOsdCmdMoveVariant1, x, yi);
    }
}
