// The menu's operation: opening and closing, the list page, the option, adjust and information
// pages, keys and control commands, the rules between dependent items, the marquee, turning and
// repainting. Everything it shows goes through the menu set's manager.
#include <algorithm>

#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "display/osd_menu.h"
#include "display/osd_text.h"
#include "foundation/cam_registry.h"
#include "platform/format.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/window.h"

namespace {

constexpr int kCloseButton = 14000, kCloseLabel = 14071;
constexpr int kTitle = 15012;
constexpr int kRowBar = 14076;
constexpr int kSeparator = 14085;
constexpr int kPageUp = 14014, kPageDown = 14015;
constexpr int kOptionPrev = 14016, kOptionNext = 14017;
constexpr int kMark = 14004;
constexpr int kOptionCounter = 15000;
constexpr int kOk = 14072, kCancel = 14073, kOkLabel = 14074, kCancelLabel = 14075;
constexpr int kOptionBack = 14084;
constexpr int kLevelText = 15045;
constexpr int kBands = 15049;
constexpr int kInfoClose = 14060;
constexpr ce::COLORREF kLabelNormal = 0xFFFFFF, kLabelPressed = 0x262626;
constexpr ce::UINT kBeepDefault = 0xFFFFFFFF;
constexpr int kAdjustShift = 260, kAdjustWidth = 400;

bool IsCounter(int item) { return item == kMenuNextImage || item == kMenuNextVideo || item == kMenuNextGps; }

}  // namespace

int CZuOSDMenu::Cmd(int id, int command, int a, std::intptr_t b) const {
    return m_pManager ? m_pManager->SendCommand(id, command, a, b) : 0;
}
void CZuOSDMenu::Show(int id, bool show) const { Cmd(id, kOsdCmdShow, show ? 1 : 0); }
void CZuOSDMenu::ShowRange(int first, int count, bool show) const {
    for (int i = 0; i < count; ++i) Show(first + i, show);
}
void CZuOSDMenu::SetText(int id, const CamString& text) const {
    Cmd(id, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text.CStr()));
}
void CZuOSDMenu::Colour(int id, ce::COLORREF colour) const { Cmd(id, kOsdCmdTextColour, static_cast<int>(colour)); }

CamString CZuOSDMenu::Loaded(ce::UINT id) const {
    CamString text;
    text.LoadString(id);
    return text;
}

std::uint32_t CZuOSDMenu::FlagsOf(int item) const {
    if (item < 0 || item >= kMenuItemCount) return 0;
    const CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    return (m_dwOpenFlags & kMenuOpenIpc) ? it.ipcFlags : it.flags;
}
std::uint32_t& CZuOSDMenu::EditFlagsOf(int item) {
    CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    return (m_dwOpenFlags & kMenuOpenIpc) ? it.ipcFlags : it.flags;
}
bool CZuOSDMenu::IsRow(std::uint32_t flags) const {
    return (flags & (kMenuItemOptions | kMenuItemPage | kMenuItemCommand | kMenuItemDisabled)) != 0;
}
int CZuOSDMenu::Position() const { return std::clamp(m_Items[kMenuCaptureMode].option, 0, 9); }

int CZuOSDMenu::GroupEntries(int group) const {
    const Table& t = m_Working[static_cast<std::size_t>(group)];
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](std::int32_t e) { return e != -1; }));
}
int CZuOSDMenu::Pages() const { return (GroupEntries(m_nGroup) + 4) / 5; }

bool CZuOSDMenu::StorageIsCard() const {
    const int o = m_Items[kMenuStorage].option;
    if (o < 0 || o >= m_nStorageNames) return false;
    const ce::WCHAR* name = m_szStorages[o];
    return m_strCardFolder.CompareNoCase(name) == 0 || m_strCardFolder2.CompareNoCase(name) == 0;
}

// An option's own text: the lists' names, the profile names of the capture modes, or the string.
CamString CZuOSDMenu::OptionText(int item, int option) const {
    const CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    if (item == kMenuTemplate)
        return option >= 0 && option < m_nTemplates ? CamString(m_szTemplates[option]) : CamString();
    if (item == kMenuStorage)
        return option >= 0 && option < m_nStorageNames ? CamString(m_szStorages[option]) : CamString();
    if (item == kMenuCaptureMode && option >= 0 && option < kMenuProfiles && m_szProfileNames[option][0])
        return CamString(m_szProfileNames[option]);
    CamString text = Loaded(it.firstId + static_cast<ce::UINT>(option));
    if (item == kMenuRecordLimit && option == 0) {
        // A device may name its first record size itself: "name|..." replaces the first word.
        CamString list;
        CamRegReadString(CamString(u"SOFTWARE\\Orlix\\Camera\\Video\\RecordSizeList"), list, 0, u"",
                         ce::HKEY_LOCAL_MACHINE);
        if (!list.IsEmpty()) {
            const std::u16string all(list.CStr()), own(text.CStr());
            const std::u16string field = all.substr(0, all.find(u'|'));
            const std::size_t space = own.find(u' ');
            const std::u16string first = own.substr(0, space);
            const std::u16string rest = space == std::u16string::npos ? u"" : own.substr(space + 1);
            const std::u16string second = rest.substr(0, rest.find(u' '));
            if (CamString(field.c_str()).CompareNoCase(first.c_str()) != 0)
                text = CamString((field + u" " + second).c_str());
        }
    }
    return text;
}

CamString CZuOSDMenu::RowValue(int item) const {
    const std::uint32_t flags = FlagsOf(item);
    const CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    CamString text, out;
    if (flags & kMenuItemPage) return CamString(u"    ");
    if (flags & kMenuItemCommand) {
        GetItemText(item, text);
        out.Format(m_bRtl ? u"    %s    " : u"%s    ", text);
        return out;
    }
    if (item == kMenuTemplate || item == kMenuStorage)
        GetItemText(item, text);
    else if (IsCounter(item))
        text.Format(u"%d", it.option);
    else
        text = OptionText(item, it.option);
    out.Format(m_bRtl ? u"    %s    " : u"%s  ", text);
    return out;
}

int CZuOSDMenu::Open(ce::DWORD flags) {
    if (!m_pManager) return 0;
    m_dwOpenFlags = flags;
    const Colours& c = m_Colours;
    Show(kCloseButton, true);
    Show(kTitle, true);
    SetText(kCloseLabel, Loaded(35045));
    Colour(kCloseLabel, c.buttonText);
    Show(kCloseLabel, true);
    for (int i = 0; i < 3; ++i) Cmd(kSeparator + i, kOsdCmdBackground, 0);
    Cmd(kCloseButton, kOsdCmdLinkLabel, kCloseLabel, static_cast<std::intptr_t>(c.buttonText));
    Cmd(kCloseButton, kOsdCmdLabelColours, static_cast<int>(kLabelNormal), kLabelPressed);
    const ce::COLORREF bands[3] = {c.lowerBar, c.middleBar, c.upperBar};
    for (int i = 0; i < 3; ++i) {
        Cmd(kBands + i, kOsdCmdSetColours, static_cast<int>(bands[i]), static_cast<std::intptr_t>(bands[i]));
        Show(kBands + i, true);
    }
    Colour(kTitle, c.title);
    ShowRange(m_nTitleBase, 5, true);
    ShowRange(m_nValueBase, 5, true);
    ShowRange(kRowBar, 5, false);
    Colour(m_nValueBase + 4, c.title);
    Colour(15024, c.title);
    for (int i = 0; i < 4; ++i) Colour(m_nOptionBase + i, c.optionUnfocus);
    for (int id : {15001, 15002}) {
        Colour(id, c.softKey);
        Show(id, true);
    }
    Colour(m_nTitleBase, c.focus);
    Colour(m_nValueBase, c.valueFocus);

    // The file-name item is forced while the storage or the capture mode decides it; the close
    // puts back what the user had.
    CZuOSDMenuItem& naming = m_Items[kMenuFileName];
    m_n15518Saved = naming.option;
    if (Position() == 9) {
        naming.option = 1;
        naming.flags = kMenuItemDisabled;
    } else if (!m_bDcim || !StorageIsCard()) {
        naming.flags = kMenuItemEnabled;
    } else {
        naming.option = 0;
        naming.flags = kMenuItemDisabled;
    }

    SetupGroups(Position(), false);
    m_nRow = 0;
    CheckOnOpen();
    SwitchGroup(2, m_nGroup);
    m_dwState = kMenuStateList;
    m_bActive = 1;
    MoveRow(2, 0);
    return 1;
}

int CZuOSDMenu::Close() {
    if (!m_pManager) return 0;
    if (m_dwState & kMenuStateItemPage) CloseItemPage(true);
    for (int id : {kCloseLabel, kCloseButton, kBands, kBands + 1, kBands + 2, kTitle, 14051, 14052, 14053, 14002, 14003,
                   kPageUp, kPageDown, 14059})
        Show(id, false);
    for (int i = 0; i < 5; ++i) {
        Cmd(m_nTitleBase + i, kOsdCmdRestoreColourKey);
        Cmd(m_nValueBase + i, kOsdCmdRestoreColourKey);
        Show(m_nTitleBase + i, false);
        Show(m_nValueBase + i, false);
        Show(kRowBar + i, false);
    }
    m_bActive = 0;
    m_dwState = 0;
    m_Items[kMenuFileName].option = m_n15518Saved;
    return 1;
}

int CZuOSDMenu::ShowPage(int group, int rowChoice) {
    if (!m_pManager) return 0;
    SetText(kTitle, Loaded(m_Groups[static_cast<std::size_t>(group)].titleId));
    ShowRange(kSeparator, 3, false);
    const int page = m_nPage[static_cast<std::size_t>(group)];
    for (int r = 0; r < 5; ++r) {
        const int item = ItemAt(group, page, r);
        const int title = m_nTitleBase + r, value = m_nValueBase + r;
        Show(kPageUp, false);
        Show(kPageDown, false);
        if (item >= 0 && item < kMenuItemCount && m_Items[static_cast<std::size_t>(item)].option != -1) {
            Show(title, true);
            Show(value, true);
            const std::uint32_t flags = FlagsOf(item);
            if (IsRow(flags)) {
                CamString text;
                text.Format(m_bRtl ? u"  %s  " : u"  %s", Loaded(m_Items[static_cast<std::size_t>(item)].titleId));
                SetText(title, text);
                if (r < 3) Show(kSeparator + r, true);
                Cmd(title, kOsdCmdRestoreColourKey);
                Cmd(value, kOsdCmdRestoreColourKey);
                const bool grey = (flags & kMenuItemDisabled) != 0;
                Colour(title, grey ? m_Colours.gray : m_Colours.unfocus);
                Colour(value, grey ? m_Colours.gray : m_Colours.valueUnfocus);
                SetText(value, RowValue(item));
            } else if (flags & kMenuItemPageEnd) {
                Show(title, false);
                const int pages = Pages();
                CamString text;
                text.Format(u"%d / %d", page + 1, pages);
                SetText(value, text);
                if (pages >= 1) {
                    Show(kPageUp, true);
                    Show(kPageDown, true);
                }
            }
            m_nRowPresent[static_cast<std::size_t>(r)] = 1;
        } else {
            SetText(title, CamString());
            SetText(value, CamString());
            Show(title, false);
            Show(value, false);
            m_nRowPresent[static_cast<std::size_t>(r)] = -1;
        }
    }
    if (rowChoice == 1) return MoveRow(2, 0);
    if (rowChoice == 0) return MoveRow(2, 5);
    return MoveRow(2, m_nRow);
}

void CZuOSDMenu::Unhighlight(int row) {
    if (row < 0 || row > 4) return;
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], row);
    const std::uint32_t flags = FlagsOf(item);
    if (flags & kMenuItemPageEnd) {
        Colour(m_nTitleBase + row, m_Colours.unfocus);
    } else if (IsRow(flags)) {
        Cmd(m_nTitleBase + row, kOsdCmdRestoreColourKey);
        Cmd(m_nValueBase + row, kOsdCmdRestoreColourKey);
        Show(kRowBar + row, false);
        const bool grey = (flags & kMenuItemDisabled) != 0;
        Colour(m_nTitleBase + row, grey ? m_Colours.gray : m_Colours.unfocus);
        Colour(m_nValueBase + row, grey ? m_Colours.gray : m_Colours.valueUnfocus);
    }
}

void CZuOSDMenu::Highlight(int row) {
    if (row < 0 || row > 4) return;
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], row);
    const std::uint32_t flags = FlagsOf(item);
    if (flags & kMenuItemPageEnd) {
        Colour(m_nTitleBase + row, m_Colours.focus);
    } else if (IsRow(flags)) {
        Cmd(m_nTitleBase + row, kOsdCmdSetColourKey, static_cast<int>(m_Colours.keyFocus));
        Cmd(m_nValueBase + row, kOsdCmdSetColourKey, static_cast<int>(m_Colours.keyFocus));
        Cmd(kRowBar + row, kOsdCmdSetColours, static_cast<int>(m_Colours.focusBk),
            static_cast<std::intptr_t>(m_Colours.focusBk2));
        Show(kRowBar + row, true);
        const bool grey = (flags & kMenuItemDisabled) != 0;
        Colour(m_nTitleBase + row, grey ? m_Colours.gray : m_Colours.focus);
        Colour(m_nValueBase + row, grey ? m_Colours.gray : m_Colours.valueFocus);
    }
}

int CZuOSDMenu::MoveRow(int direction, int row) {
    if (!m_pManager) return 0;
    Unhighlight(m_nRow);
    const int page = m_nPage[static_cast<std::size_t>(m_nGroup)];
    int r = row;
    if (direction != 2 && m_nRow > 4) {
        r = 0;  // from no row the first arrow focuses the first row
    } else if (direction == 0) {
        r = m_nRow + 1;
        if (r > 3) {
            if (ItemAt(m_nGroup, page + 1, 0) == -1) {
                m_nRow = 3;
                return 0;
            }
            m_nRow = 0;
            ChangePage(0);
            r = 0;
        } else if (m_nRowPresent[static_cast<std::size_t>(r)] != 1) {
            m_nRow = r - 1;
            return 0;
        }
    } else if (direction == 1) {
        r = m_nRow - 1;
        if (r < 0) {
            if (page == 0) {
                m_nRow = 0;
                return 0;
            }
            m_nRow = 3;
            ChangePage(1);
            r = 3;
        } else if (m_nRowPresent[static_cast<std::size_t>(r)] != 1) {
            m_nRow = 0;
            return 0;
        }
    }
    m_nRow = r;
    if (r > 4) return 1;
    Highlight(r);
    m_dwState = kMenuStateList;
    return 1;
}

int CZuOSDMenu::ChangePage(int direction) {
    if (GroupEntries(m_nGroup) < 6) return 0;
    const int pages = Pages();
    int& page = m_nPage[static_cast<std::size_t>(m_nGroup)];
    if (direction == 1)
        page = page == 0 ? pages - 1 : page - 1;
    else if (direction == 0)
        page = page + 1 >= pages ? 0 : page + 1;
    else
        page = 0;
    ShowPage(m_nGroup, 2);
    return 1;
}

int CZuOSDMenu::SwitchGroup(int direction, int group) {
    if (direction == 2) {
        m_nGroup = std::clamp(group, 0, kMenuGroups - 1);
        m_dwState = kMenuStateGroupChosen;
    } else {
        int g = m_nGroup;
        for (int step = 0; step < kMenuGroups; ++step) {
            g = (g + (direction == 0 ? 1 : kMenuGroups - 1)) % kMenuGroups;
            if (m_Groups[static_cast<std::size_t>(g)].shown) break;
        }
        m_nGroup = g;
    }
    ShowPage(m_nGroup, 0);
    ChangePage(2);
    return 1;
}

void CZuOSDMenu::OpenItem() {
    Show(kOptionPrev, false);
    Show(kOptionNext, false);
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    if (item < 0 || item >= kMenuItemCount) return;
    const std::uint32_t flags = FlagsOf(item);
    CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    if (flags & kMenuItemCommand) {
        if (it.id == 15550) Post(ce::WM_COMMAND, 15550);
        return;
    }
    if ((flags & kMenuItemDisabled) || (flags & kMenuItemPageEnd) ||
        ((flags & kMenuItemOptions) && OptionCount() <= 1)) {
        ce::MessageBeep(kBeepDefault);
        return;
    }
    m_dwState |= kMenuStateItemPage;
    ShowRange(m_nValueBase, 5, false);
    for (int id : {kCloseButton, kCloseLabel, kSeparator, kSeparator + 1, kSeparator + 2, kPageUp, kPageDown})
        Show(id, false);
    ShowRange(m_nOptionBase, 4, true);
    ShowRange(kRowBar, 4, false);
    for (int i = 0; i < 4; ++i) {
        Cmd(m_nOptionBase + i, kOsdCmdRestoreColourKey);
        if (item != kMenuInfo) Colour(m_nOptionBase + i, m_Colours.optionUnfocus);
    }
    m_nOption = IsCounter(item) ? 0 : it.option;

    if (item == kMenuInfo) {
        m_dwState |= kMenuStateInfo;
        ShowRange(kBands, 3, false);
        ShowRange(m_nOptionBase, 4, false);
        ShowRange(m_nTitleBase, 5, false);
        for (int id : {kTitle, 14048, 14050}) Show(id, false);
        Show(kInfoClose, true);
        for (int i = 0; i < 8; ++i) SetText(m_nOptionBase + i, CamString(u"   "));
        CamString title = Loaded(35040);
        if (title.IsEmpty()) title = Loaded(35000);
        SetText(15005, title);
        SetText(15025, title);
        Show(15005, true);
        ShowRange(15006, 6, true);
        ce::WCHAR platform[64] = {};
        const bool pocketPc = ce::SystemParametersInfo(ce::SPI_GETPLATFORMTYPE, sizeof platform, platform, 0) &&
                              CamString(platform) == u"PocketPC";
        SetText(15006, Loaded(pocketPc ? 13374 : 13378));
        CamString version;
        version.Format(u"%s %d.%d (%s %d)", Loaded(13379), 6, 6, Loaded(13380),
                       static_cast<int>(m_Items[kMenuInfo].option & 0xFFFF));
        SetText(15007, version);
        SetText(15008, CamString());
        SetText(15010, Loaded(13383));
        SetText(15011, Loaded(13382));
        m_nOptionCount = 0;
        InvalidateTurned(m_rcScreen2);
        return;
    }
    if (item == kMenuAdjust) {
        SetText(kTitle, Loaded(it.titleId));
        Colour(14068, m_Colours.buttonText);
        Colour(14069, m_Colours.buttonText);
        for (int id : {14048, 14050}) Show(id, false);
        ShowRange(m_nValueBase, 5, false);
        ShowRange(m_nTitleBase, 5, false);
        ShowRange(kLevelText, 4, false);
        ShowRange(m_nOptionBase + 4, 4, false);
        for (int i = 0; i < 4; ++i) {
            Cmd(m_nOptionBase + i, kOsdCmdShift, kAdjustShift, 0);
            Cmd(m_nOptionBase + i, kOsdCmdResize, kAdjustWidth, Cmd(m_nOptionBase + i, kOsdCmdGetHeight));
        }
        Cmd(kOptionBack, kOsdCmdBackground, 0x800);
        Show(kOptionBack, true);
        const int labels[2] = {14068, 14069};
        const ce::UINT texts[2] = {35008, 35007};
        for (int i = 0; i < 2; ++i) {
            Show(14066 + i, true);
            Cmd(14066 + i, kOsdCmdSetFrame, 0, 0);
            SetText(labels[i], Loaded(texts[i]));
            Show(labels[i], true);
            Cmd(14066 + i, kOsdCmdLinkLabel, labels[i], static_cast<std::intptr_t>(m_Colours.buttonText));
            Cmd(14066 + i, kOsdCmdLabelColours, static_cast<int>(kLabelNormal), kLabelPressed);
        }
        m_dwState |= kMenuStateAdjust;
        m_nOption = 0;
        m_nLevels[0] = std::min<ce::LONG>(m_nLevels[0], 4);
        for (int id : {14019, 14064, 14065}) Show(id, true);
        for (int id : {14020, 14021, 15042, 15043, 15044}) Show(id, false);
        CamRect adjust = m_rcAdjust;
        RepaintRect(&adjust, false);
    } else {
        SetText(kTitle, Loaded(it.titleId));
        if (item == kMenuEffect) {
            Cmd(kOptionBack, kOsdCmdBackground, 0x800);
            Show(kOptionBack, true);
        }
        ShowRange(m_nValueBase, 5, false);
        ShowRange(m_nTitleBase, 5, false);
        const int buttons[2] = {kOk, kCancel}, labels[2] = {kOkLabel, kCancelLabel};
        const ce::UINT texts[2] = {35012, 35007};
        for (int i = 0; i < 2; ++i) {
            Show(buttons[i], true);
            SetText(labels[i], Loaded(texts[i]));
            Colour(labels[i], m_Colours.buttonText);
            Show(labels[i], true);
            Cmd(buttons[i], kOsdCmdLinkLabel, labels[i], static_cast<std::intptr_t>(m_Colours.buttonText));
            Cmd(buttons[i], kOsdCmdLabelColours, static_cast<int>(kLabelNormal), kLabelPressed);
        }
        if (OptionCount() > 4) {
            Show(kOptionPrev, true);
            Show(kOptionNext, true);
        }
    }

    // The option rows, four to a page.
    static constexpr int kMarkX[4] = {363, 283, 203, 123};
    for (int i = 0; i < 4; ++i) {
        Cmd(kMark + i, kOsdCmdMoveVariant0, kMarkX[i], Cmd(kMark + i, kOsdCmdGetY));
        Show(kMark + i, false);
        if (item == kMenuEffect) Cmd(m_nOptionBase + i, kOsdCmdShift, kAdjustShift, 0);
    }
    if (m_bRebuild) BuildOptionList();
    FindOptionPage(OptionPosition(m_nOption), m_nOptionPage, m_nOptionRow, m_nOptionRows);
    if (m_nOptionCount > 4) {
        CamString counter;
        counter.Format(u"%d/%d", m_nOptionPage, (m_nOptionCount + 3) / 4);
        SetText(kOptionCounter, counter);
        Colour(kOptionCounter, m_Colours.title);
        Show(kOptionCounter, true);
    }
    if (m_bRebuild) {
        m_nCurrentPage = m_nOptionPage;
        m_nCurrentRow = m_nOptionRow;
        m_nOpenedOption = it.option;
        m_bRebuild = 0;
    }
    m_nCurrentRowOnPage = 0xFFFF;
    for (int i = 0; i < m_nOptionRows; ++i) {
        const int row = m_nOptionBase + i;
        if (i < 3) Show(kSeparator + i, true);
        const int option = OptionIndexAt(m_nOptionPage, i + 1);
        CamString text = OptionText(item, option);
        Show(kMark + i, true);
        Cmd(kMark + i, kOsdCmdSetFrame, 0, 0);
        if (IsCounter(item)) {
            if (i == 0) text.Format(u"%d", it.option);
            Show(kMark + i, false);
        } else if (item == kMenuAdjust) {
            CamString level;
            level.Format(u"+%d", static_cast<int>(m_nLevels[i < 2 ? i : i + 1]) + 1);
            SetText(kLevelText + i, level);
            Colour(kLevelText + i, m_Colours.title);
            Cmd(kLevelText + i, kOsdCmdBackground, 0);
            Show(kLevelText + i, true);
        } else if (m_nOptionPage == m_nCurrentPage && i + 1 == m_nCurrentRow) {
            m_nCurrentRowOnPage = i;
        }
        CamString shown;
        shown.Format(m_bRtl ? u"%c%c%s%c%c%c%c" : u"%c%c%s", u' ', u' ', text, u' ', u' ', u' ', u' ');
        Cmd(row, kOsdCmdEnable, 1);
        SetText(row, shown);
    }
    for (int i = m_nOptionRows; i < 4; ++i) {
        SetText(m_nOptionBase + i, CamString(u"    "));
        Cmd(m_nOptionBase + i, kOsdCmdEnable, 0);
    }
    m_nOption = m_nOptionRow - 1;
    FocusOption(2, m_nOption, true);
}

void CZuOSDMenu::StopMarquee() {
    if (!m_bScrolling) return;
    Cmd(m_nOptionBase + m_nOption, kOsdCmdStopMarquee, static_cast<int>(m_nScrollTimer));
    m_bScrolling = 0;
}

void CZuOSDMenu::SetLevelTexts() {
    for (int s = 0; s < 3; ++s) {
        CamString level;
        level.Format(u"+%d", static_cast<int>(m_nLevels[s < 2 ? s : s + 1]) + 1);
        SetText(kLevelText + s, level);
    }
}

int CZuOSDMenu::FocusOption(int direction, int option, bool mark) {
    if (!m_pManager || !(m_dwState & kMenuStateItemPage) || m_nOptionCount == 0 || m_nOptionRows == 0) return 0;
    const int rows = m_nOptionRows;
    if ((direction == 0 && m_nOption >= rows - 1) || (direction == 1 && m_nOption <= 0)) return 0;
    const int o = m_nOption;
    Show(kRowBar + o, false);
    if (mark)
        for (int i = 0; i < std::min(m_nOptionCount, 4); ++i) {
            Show(kMark + i, true);
            Cmd(kMark + i, kOsdCmdSetFrame, 0, 1);
        }
    Cmd(m_nOptionBase + o, kOsdCmdRestoreColourKey);
    Colour(m_nOptionBase + o, m_Colours.optionUnfocus);
    StopMarquee();
    if (direction == 0)
        m_nOption = (o + 1) % rows;
    else if (direction == 1)
        m_nOption = (o + rows - 1) % rows;
    else
        m_nOption = std::clamp(option, 0, rows - 1);
    const int n = m_nOption;
    Cmd(kRowBar + n, kOsdCmdSetColours, static_cast<int>(m_Colours.optionFocusBk),
        static_cast<std::intptr_t>(m_Colours.optionFocusBk2));
    Show(kRowBar + n, true);
    if (mark) {
        Cmd(kMark + n, kOsdCmdSetFrame, 0, 0);
        m_nMarked = n;
    }
    Cmd(m_nOptionBase + n, kOsdCmdSetColourKey, static_cast<int>(m_Colours.keyOptionFocus));
    Colour(m_nOptionBase + n, m_Colours.optionFocus);
    if (m_nScrollTimer && m_nScrollStep && m_nScrollPeriod) {
        Cmd(m_nOptionBase + n, kOsdCmdStartMarquee, static_cast<int>(m_nScrollTimer), m_nScrollPeriod);
        m_bScrolling = 1;
    }
    if (m_dwState & kMenuStateAdjust) {
        ce::LONG& level = m_nLevels[n < 2 ? n : n + 1];
        level = std::min<ce::LONG>(level, 4);
    }
    SetLevelTexts();
    return 1;
}

void CZuOSDMenu::ChangeLevel(int direction) {
    ce::LONG& level = m_nLevels[m_nOption < 2 ? std::max(m_nOption, 0) : std::min(m_nOption + 1, 3)];
    if (direction == 0)
        level = std::min<ce::LONG>(level + 1, 4);
    else
        level = std::max<ce::LONG>(level - 1, 0);
    SetLevelTexts();
}

void CZuOSDMenu::CloseItemPage(bool cancel) {
    StopMarquee();
    for (int id : {kOptionPrev, kOptionNext, kOk, kCancel, kOkLabel, kCancelLabel, kOptionBack}) Show(id, false);
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    if (item < 0 || item >= kMenuItemCount) return;
    CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    const int oldPosition = Position();
    if (cancel) {
        it.option = m_nOpenedOption;
        if (item == kMenuTemplate) m_dwTemplateState[0] = m_dwTemplateState[1] = 255;
    } else if (IsCounter(item)) {
        if (m_nOption == 1) it.option = 1;
    } else if (item != kMenuInfo) {
        it.option = OptionIndexAt(m_nOptionPage, m_nOption + 1);
        if (item == kMenuTemplate) m_nSelectedTemplate = it.option;
    }
    if (m_dwState & kMenuStateAdjust) {
        ShowRange(m_nValueBase, 5, true);
        ShowRange(m_nTitleBase, 5, true);
        for (int i = 0; i < 4; ++i) {
            Cmd(m_nOptionBase + i, kOsdCmdRestorePositions);
            Cmd(m_nOptionBase + i, kOsdCmdRestoreSize);
        }
        ShowRange(14064, 6, false);
    }
    Show(kTitle, true);
    for (int id : {14048, 14050, 15003, 14042, 14043, 14044, 12000, 15042}) Show(id, false);
    ApplyDependency(item, oldPosition);
    SetText(kCloseLabel, Loaded(35045));
    Show(kCloseLabel, true);
    Show(kCloseButton, true);
    m_dwState &= ~(kMenuStateItemPage | kMenuStateAdjust | kMenuStateInfo);
    for (int id : {15042, 14019, 14020, 14021, 15043, 15044, 13050, 15005, 15025, kOptionCounter}) Show(id, false);
    ShowRange(15006, 6, false);
    for (int i = 0; i < 4; ++i) {
        Show(m_nOptionBase + i, false);
        Show(kMark + i, false);
        Show(kLevelText + i, false);
    }
    Cmd(m_nOptionBase + m_nOption, kOsdCmdFrameColour, static_cast<int>(m_Colours.optionUnfocusFrame));
    Colour(m_nOptionBase + m_nOption, m_Colours.optionUnfocus);
    if (m_nOption != m_nRow) Show(kRowBar + m_nOption, false);
    if (item == kMenuTemplateLocation) {
        m_nTemplatesVisible = it.option == 0 ? m_nTemplatesOffCard : m_nTemplates;
        if (m_nSelectedTemplate >= m_nTemplatesVisible) {
            m_nSelectedTemplate = 0;
            m_Items[kMenuTemplate].option = 0;
            m_nOption = 0;
            m_nTemplatePage = 1;
        }
    }
    m_bRebuild = 1;
}

void CZuOSDMenu::Force15518ForStorage() {
    CZuOSDMenuItem& naming = m_Items[kMenuFileName];
    if (Position() == 9) {
        naming.option = 1;
        naming.flags = kMenuItemDisabled;
    } else if (!m_bDcim || !StorageIsCard()) {
        naming.option = m_n15518Saved;
        naming.flags = kMenuItemEnabled;
    } else {
        naming.option = 0;
        naming.flags = kMenuItemDisabled;
    }
}

void CZuOSDMenu::SetVideoSizesFor(ce::DWORD kind, int formatItem, int size1Item, int size2Item, bool onOpen) {
    const Profile* profile = ProfileOfKind(kind);
    if (!profile) return;
    const auto fit = [](ce::DWORD s, ce::DWORD& size, ce::DWORD& mask) {
        size = (s & 0x20) ? 32 : (s & 0x8) ? 8 : (s & 0x2) ? 2 : 0;
        mask = ((s & 0x20) ? 8u : 0u) | ((s & 0x8) ? 2u : 0u) | ((s & 0x2) ? 1u : 0u);
    };
    const int items[2] = {size1Item, size2Item};
    const ce::DWORD words[2] = {profile->size1, profile->size2};
    for (int c = 0; c < 2; ++c) {
        const ce::DWORD value = GetItemValue(items[c]);
        if (GetItemValue(formatItem) == 32) {
            if (value & 0x2A) continue;
            ce::DWORD size = 0, mask = 0;
            fit(words[c], size, mask);
            SetItemValue(items[c], size, mask);
        } else if (onOpen) {
            SetItemValue(items[c], value, SizeOptionMask(c + 1, kind));
        }
    }
}

void CZuOSDMenu::ApplyDependency(int item, int oldPosition) {
    const auto enable = [this](int target, bool on, bool normalColumn) {
        std::uint32_t& flags = normalColumn ? m_Items[static_cast<std::size_t>(target)].flags : EditFlagsOf(target);
        flags = on ? flags & ~kMenuItemDisabled : flags | kMenuItemDisabled;
    };
    switch (item) {
        case kMenuEffect:
            enable(kMenuWhiteBalance, GetItemValue(kMenuEffect) == 1, false);
            enable(kMenuAdjust, GetItemValue(kMenuEffect) == 1, false);
            for (int i = 0; i < 4; ++i) Cmd(m_nOptionBase + i, kOsdCmdUnshift);
            break;
        case kMenuUpload1:
            enable(kMenuUpload0, GetItemValue(kMenuUpload1) == 0, true);
            enable(kMenuReviewTime, GetItemValue(kMenuUpload1) == 0, true);
            break;
        case kMenuCaptureMode: {
            const int position = Position();
            SetupGroups(position, false);
            if (!m_bDcim && oldPosition != 9) m_n15518Saved = m_Items[kMenuFileName].option;
            Force15518ForStorage();
            SwitchGroup(2, m_nGroup);
            MoveRow(2, 0);
            return;
        }
        case kMenuCamera:
            if (m_Items[kMenuCamera].option == 0) {
                if (m_dwOpenFlags & kMenuOpenSecondCamera) {
                    m_dwOpenFlags = (m_dwOpenFlags & ~kMenuOpenSecondCamera) | kMenuOpenMainCamera;
                    SetupGroups(Position(), true);
                }
            } else if (m_dwOpenFlags & kMenuOpenMainCamera) {
                m_dwOpenFlags = (m_dwOpenFlags & ~kMenuOpenMainCamera) | kMenuOpenSecondCamera;
                SetupGroups(Position(), true);
            }
            break;
        case kMenuStorage: Force15518ForStorage(); break;
        case kMenuFileName: m_n15518Saved = m_Items[kMenuFileName].option; break;
        case kMenuInfo:
            Show(kInfoClose, false);
            ShowRange(kBands, 3, true);
            ce::InvalidateRect(m_hOwner, nullptr, ce::TRUE);
            ce::UpdateWindow(m_hOwner);
            break;
        case kMenuVideoFormat: SetVideoSizesFor(1, kMenuVideoFormat, kMenuVideoSize, kMenuVideoSize2, false); break;
        case kMenuShareFormat: SetVideoSizesFor(9, kMenuShareFormat, kMenuShareSize, kMenuShareSize2, false); break;
        default: break;
    }
    ShowPage(m_nGroup, 2);
}

void CZuOSDMenu::CheckOnOpen() {
    if (const Profile* photo = ProfileOfKind(0)) {
        const ce::DWORD size = GetItemValue(kMenuPhotoSize);
        if (size == 128 || size == 512)
            SetItemValue(kMenuPhotoFormat, 2, 1);
        else
            SetItemValue(kMenuPhotoFormat, GetItemValue(kMenuPhotoFormat), (photo->format & 0x1) ? 3 : 1);
    }
    const bool plain = GetItemValue(kMenuEffect) == 1;
    for (int target : {static_cast<int>(kMenuWhiteBalance), static_cast<int>(kMenuAdjust)}) {
        std::uint32_t& flags = EditFlagsOf(target);
        flags = plain ? flags & ~kMenuItemDisabled : flags | kMenuItemDisabled;
    }
    SetVideoSizesFor(1, kMenuVideoFormat, kMenuVideoSize, kMenuVideoSize2, true);
    SetVideoSizesFor(9, kMenuShareFormat, kMenuShareSize, kMenuShareSize2, true);
    std::copy(m_nLevels, m_nLevels + 4, m_nSavedLevels);
}

void CZuOSDMenu::CheckOnClose() {
    if (ProfileOfKind(0) && GetItemValue(kMenuPhotoFormat) == 1 && !(GetItemValue(kMenuPhotoSize) & 0x54))
        SetItemValue(kMenuPhotoFormat, 2, 1);
    if (ProfileOfKind(1) && GetItemValue(kMenuVideoFormat) == 32)
        SetVideoSizesFor(1, kMenuVideoFormat, kMenuVideoSize, kMenuVideoSize2, false);
    if (ProfileOfKind(9) && GetItemValue(kMenuShareFormat) == 32)
        SetVideoSizesFor(9, kMenuShareFormat, kMenuShareSize, kMenuShareSize2, false);
    m_Items[kMenuWhiteBalance].flags = GetItemValue(kMenuEffect) == 1 ? kMenuItemEnabled : kMenuItemDisabled;
    SetItemRange(kMenuCaptureMode, 13269, 13279, 65535, GetItemValue(kMenuCamera) != 1 ? m_dwModeMask2 : m_dwModeMask);
}

void CZuOSDMenu::CancelAdjust() {
    std::copy(m_nSavedLevels, m_nSavedLevels + 4, m_nLevels);
    CloseItemPage(true);
}

void CZuOSDMenu::Post(ce::UINT message, ce::WPARAM wParam) const { ce::PostMessage(m_hOwner, message, wParam, 0); }

bool CZuOSDMenu::ArrowTooSoon() const {
    const ce::DWORD last = m_pLastArrowTick ? *m_pLastArrowTick : m_dwOwnArrowTick;
    const ce::DWORD interval = m_pArrowInterval ? *m_pArrowInterval : 0;
    return ce::GetTickCount() - last < interval;
}

int CZuOSDMenu::OnKeyDown(int key, ce::LONG* busy, CamRect* dirty) {
    if (!m_bActive) return 0;
    if (busy) *busy = 1;
    int result = kMenuHandled;
    const bool itemPage = (m_dwState & kMenuStateItemPage) != 0;
    const auto stamp = [this] {
        const ce::DWORD now = ce::GetTickCount();
        if (m_pLastArrowTick)
            *m_pLastArrowTick = now;
        else
            m_dwOwnArrowTick = now;
    };
    switch (key) {
        case ce::VK_RETURN: {
            const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
            if (itemPage) {
                if (!(m_dwState & (kMenuStateAdjust | kMenuStateInfo)) && m_nOption != m_nMarked) {
                    FocusOption(2, m_nOption, true);
                    if (item == kMenuEffect) {
                        m_Items[kMenuEffect].option = OptionIndexAt(m_nOptionPage, m_nMarked + 1);
                        result = kMenuValueChanged;
                    }
                } else {
                    CloseItemPage(false);
                    CheckOnClose();
                    result = kMenuValueChanged;
                }
            } else if (m_dwState == kMenuStateList) {
                CheckOnOpen();
                if (item == kMenuAdjust && !(m_pEffect && *m_pEffect == 1))
                    ce::MessageBeep(kBeepDefault);
                else
                    OpenItem();
                result = (m_dwState & kMenuStateAdjust) ? kMenuAdjustOpened : kMenuHandled;
            }
            break;
        }
        case ce::VK_UP:
        case ce::VK_DOWN: {
            if (ArrowTooSoon()) break;
            const int direction = key == ce::VK_DOWN ? 0 : 1;
            if (itemPage) {
                if (!FocusOption(direction, 0, false))
                    Post(ce::WM_COMMAND, static_cast<ce::WPARAM>(direction == 0 ? kOptionNext : kOptionPrev));
            } else {
                if (direction == 0 && m_dwState == kMenuStateGroupChosen) m_dwState = kMenuStateList;
                if (!MoveRow(direction, m_nRow)) MoveRow(2, m_nRow);
            }
            stamp();
            break;
        }
        case ce::VK_LEFT:
        case ce::VK_RIGHT: {
            if (ArrowTooSoon()) break;
            const bool left = key == ce::VK_LEFT;
            if (m_dwState & kMenuStateAdjust)
                Post(ce::WM_COMMAND, left ? 15044 : 15043);
            else if (!(m_dwState & kMenuStateInfo))
                Post(ce::WM_COMMAND, static_cast<ce::WPARAM>(left ? (itemPage ? kOptionPrev : kPageUp)
                                                                  : (itemPage ? kOptionNext : kPageDown)));
            stamp();
            break;
        }
        default: result = key >= '1' && key <= '9' ? 0 : kMenuHandled; break;
    }
    if (busy) *busy = 0;
    RepaintRect(dirty, false);
    return result;
}

int CZuOSDMenu::OnCommand(int id, ce::LONG* busy, CamRect* dirty) {
    if (!m_bActive) return 0;
    if (busy) *busy = 1;
    const bool itemPage = (m_dwState & kMenuStateItemPage) != 0;
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    const bool optionPage = itemPage && !(m_dwState & (kMenuStateAdjust | kMenuStateInfo));
    int result = kMenuHandled;
    const auto focusRowAndEnter = [&](int row) {
        MoveRow(2, row);
        m_dwState = kMenuStateList;
        Post(ce::WM_KEYDOWN, ce::VK_RETURN);
    };
    const auto toGroup = [&](int group, int direction) {
        if (itemPage) CloseItemPage(true);
        m_nTitleBase = 15013, m_nValueBase = 15019, m_nOptionBase = 15034;
        MoveRow(2, 0);
        if (direction != 2 || m_Groups[static_cast<std::size_t>(group)].shown) SwitchGroup(direction, group);
        MoveRow(2, 0);
    };
    if (id == 1) {
        if (itemPage)
            Post(ce::WM_KEYDOWN, ce::VK_RETURN);
        else
            Post(ce::WM_COMMAND, kCloseButton);
    } else if (id == 4140 || id == 4141 || id == kTitle) {
    } else if (id == kCloseButton) {
        result = kMenuClosed;
    } else if (id == 14002 || id == 14003) {
        toGroup(m_nGroup, id == 14002 ? 1 : 0);
    } else if ((id >= kMark && id <= 14011) || (id >= 15034 && id <= 15041)) {
        const int i = id >= 15034 ? id - 15034 : id - kMark;
        if (optionPage && i < 4) {
            if (Cmd(m_nOptionBase + i, kOsdCmdIsEnabled)) {
                FocusOption(2, i, true);
                if (item == kMenuEffect) {
                    m_Items[kMenuEffect].option = OptionIndexAt(m_nOptionPage, i + 1);
                    result = kMenuValueChanged;
                }
            } else {
                ce::MessageBeep(1);
            }
        }
    } else if (id == kPageUp) {
        ChangePage(1);
        int last = 0;
        for (int r = 0; r < 4; ++r)
            if (m_nRowPresent[static_cast<std::size_t>(r)] == 1) last = r;
        MoveRow(2, last);
    } else if (id == kPageDown || id == 15024) {
        ChangePage(0);
        MoveRow(2, 0);
    } else if (id == kOptionPrev || id == kOptionNext) {
        if (m_nOptionCount > 4 && item >= 0) {
            const int pages = (m_nOptionCount + 3) / 4;
            int page = 0, row = 0;
            if (id == kOptionPrev) {
                page = m_nOptionPage == 1 ? pages : m_nOptionPage - 1;
                row = m_nOptionPage == 1 ? m_nOptionCount - (pages - 1) * 4 : 4;
            } else {
                page = m_nOptionPage >= pages ? 1 : m_nOptionPage + 1;
                row = 1;
            }
            m_Items[static_cast<std::size_t>(item)].option = OptionIndexAt(page, row);
            OpenItem();
        } else {
            ce::MessageBeep(kBeepDefault);
        }
    } else if (id == 14019) {
        std::copy(m_nLevelDefaults, m_nLevelDefaults + 4, m_nLevels);
        FocusOption(2, 0, false);
        result = kMenuLevelsReset;
    } else if (id == 14020 || id == 14066) {
        std::copy(m_nLevels, m_nLevels + 4, m_nSavedLevels);
        CloseItemPage(true);
    } else if (id == 14021 || id == 14067) {
        CancelAdjust();
        result = kMenuAdjustCancelled;
    } else if (id >= 14022 && id <= 14026) {
        if (itemPage) CloseItemPage(true);
    } else if (id == 14027 || id == 14033) {
        if (!itemPage) {
            Unhighlight(m_nRow);
            m_nRow = 5;
            ChangePage(id == 14027 ? 1 : 0);
        }
    } else if (id >= 14028 && id <= 14032) {
        if (!itemPage) Post(ce::WM_COMMAND, static_cast<ce::WPARAM>(id + 985));
    } else if (id >= 14045 && id <= 14054) {
        const int tab = id == 14054 || id == 14053 ? 14046 : id == 14051 || id == 14052 ? 14045 : id;
        toGroup(tab - 14045, 2);
    } else if (id == 14055) {
        toGroup(m_nGroup, 0);
    } else if (id == kInfoClose) {
        Post(ce::WM_KEYDOWN, ce::VK_RETURN);
    } else if (id == 14064 || id == 15043) {
        ChangeLevel(0);
        result = kMenuLevelChanged;
    } else if (id == 14065 || id == 15044) {
        ChangeLevel(1);
        result = kMenuLevelChanged;
    } else if (id == kOk || id == kCancel) {
        if (optionPage) {
            CloseItemPage(id == kCancel);
            CheckOnClose();
        }
        result = kMenuValueChanged;
    } else if (id >= 15013 && id <= 15017) {
        if (itemPage)
            CloseItemPage(true);
        else
            focusRowAndEnter(id - 15013);
    } else if (id >= 15019 && id <= 15022) {
        if (!itemPage) focusRowAndEnter(id - 15019);
    } else {
        result = 0;
    }
    if (busy) *busy = 0;
    RepaintRect(dirty, false);
    return result;
}

int CZuOSDMenu::ScrollTick() {
    const int result = Cmd(m_nOptionBase + m_nOption, kOsdCmdMarqueeStep, m_nScrollStep, m_nScrollMode);
    if (result == 0) m_bScrolling = 0;
    return result;
}

void CZuOSDMenu::PauseScroll(bool stop) {
    if (!m_bScrolling) return;
    if (stop)
        Cmd(m_nOptionBase + m_nOption, kOsdCmdStopMarquee, static_cast<int>(m_nScrollTimer));
    else
        Cmd(m_nOptionBase + m_nOption, kOsdCmdStartMarquee, static_cast<int>(m_nScrollTimer), m_nScrollPeriod);
}

void CZuOSDMenu::Rotate(int width, int height, int rotation, bool changed, CZuOSDCommonRecord* records, int count) {
    if (!changed) return;
    CamRect* rects[] = {&m_rcMenu, &m_rcOption, &m_rcScreen, &m_rcScreen2, &m_rcAdjust};
    if (rotation == 1) {
        m_rcMenu.Set(42, 18, 393, 622);
        m_rcOption.Set(32, 296, 436, 624);
        m_rcScreen.Set(0, 0, 480, 800);
        m_rcScreen2.Set(0, 0, 480, 800);
        m_rcAdjust.Set(32, 20, 356, 620);
        return;
    }
    if (rotation == 0) {
        for (CamRect* r : rects) {
            const CamRect old = *r;
            r->Set(old.top, width - old.left - old.Width(), old.top + old.Height(), width - old.left);
        }
        for (int i = 0; records && i < count; ++i) {
            records[i].x1 = records[i].y0;
            records[i].y1 = width - records[i].x0 - records[i].height;
        }
    } else if (rotation == 3) {
        for (CamRect* r : rects) {
            const CamRect old = *r;
            r->Set(width - old.right, height - old.bottom, width - old.left, height - old.top);
        }
        for (int i = 0; records && i < count; ++i) {
            records[i].x2 = width - records[i].x0 - records[i].height;
            records[i].y2 = height - records[i].y0 - records[i].width;
        }
    }
}

void CZuOSDMenu::PaintFrame(ce::HDC dc) const {
    if ((m_dwState & kMenuStateItemPage) && (m_dwState & kMenuStateInfo)) CamFillRect(dc, m_rcScreen2, 0xFFFFFF);
}

void CZuOSDMenu::RepaintRect(CamRect* rect, bool whole) const {
    if (!rect) return;
    if (whole) rect->Set(0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN));
    if (ce::IsRectEmpty(rect)) return;
    ce::InvalidateRect(m_hOwner, rect, ce::FALSE);
    ce::UpdateWindow(m_hOwner);
    rect->SetEmpty();
}

void CZuOSDMenu::InvalidateTurned(const CamRect& rect) const {
    CamRect r = rect;
    const ce::LONG angle = m_pAngle ? *m_pAngle : 0;
    const int s1 = m_nScreenWidth, s2 = m_nScreenHeight;
    if (angle == 2)
        r.Set(s2 - rect.bottom, rect.left, s2 - rect.top, rect.right);
    else if (angle == 3)
        r.Set(rect.top, s1 - rect.right, rect.bottom, s1 - rect.left);
    ce::InvalidateRect(m_hOwner, &r, ce::FALSE);
    ce::UpdateWindow(m_hOwner);
}
