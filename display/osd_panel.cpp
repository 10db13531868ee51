// The control panel's pages, display, keys and commands.
#include "display/osd_panel.h"

#include <algorithm>

#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "foundation/cam_registry.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/text.h"
#include "platform/window.h"

using namespace ce;

namespace {

constexpr const WCHAR* kLabelColourValue = u"SOFTWARE\\Orlix\\Camera\\OSDMenu\\ControlPanelTxt";

CZuControlPanelItem PageCell(bool next) {
    CZuControlPanelItem cell;
    cell.m_dwCommandId = next ? kPanelNextPage : kPanelPrevPage;
    cell.m_uPicture = next ? kPanelNextPicture : kPanelPrevPicture;
    cell.m_uLabel = next ? kPanelNextLabel : kPanelPrevLabel;
    cell.m_nFrames = 2;
    return cell;
}

CZuControlPanelItem EmptyCell() {
    CZuControlPanelItem cell;
    cell.m_bVisible = 0;
    return cell;
}

}  // namespace

int CZuControlPanel::Cmd(int id, int command, int a, std::intptr_t b) const {
    return m_pManager ? m_pManager->SendCommand(id, command, a, b) : 0;
}

void CZuControlPanel::ShowControl(int id, bool show) const { Cmd(id, kOsdCmdShow, show ? 1 : 0); }

bool CZuControlPanel::Init(CZuOSDManager* manager, const WCHAR* title, int rows, int columns,
                           const std::uint32_t* commandIds, const UINT* pictures, const std::int32_t* frames,
                           const UINT* labels, int count, int scrollId, int secondScrollId, bool focusMode) {
    if (!manager || rows <= 0 || columns <= 0 || !commandIds || !pictures || !frames || !labels || count <= 0)
        return false;
    m_nPageCount = 1;
    m_nCurPage = 1;
    m_nFocus = 0;
    m_nColumns = columns;
    m_nRows = rows;
    m_pManager = manager;
    m_nScrollId = scrollId;
    m_nScrollId2 = secondScrollId;
    m_bFocusMode = focusMode ? 1 : 0;
    m_szTitle[0] = 0;
    if (title) {
        const std::size_t length = std::min<std::size_t>(ce::wcslen(title), kPanelTitleChars - 1);
        std::copy_n(title, length, m_szTitle);
        m_szTitle[length] = 0;
    }
    m_Items = CZuPanelCells{};

    const int n = rows * columns;
    int page = 1, next = 0, cells = 0;
    const auto take = [&] {
        CZuControlPanelItem& cell = m_Items[static_cast<std::size_t>(cells)];
        cell.m_dwCommandId = commandIds[next];
        cell.m_uPicture = pictures[next];
        cell.m_nFrames = frames[next];
        cell.m_uLabel = labels[next];
        ++next;
    };
    // A next-page cell needs room for a page after it.
    while (next < count && cells < kPanelMaxCells) {
        const int slot = cells % n, left = count - next;
        if (n >= 2 && slot == n - 2 && page >= 2 && left > 1) {
            m_Items[static_cast<std::size_t>(cells)] = PageCell(false);
        } else if (slot == n - 1 && !(page == 1 && left == 1) && cells + 1 < kPanelMaxCells) {
            m_Items[static_cast<std::size_t>(cells)] = PageCell(true);
            ++page;
            ++m_nPageCount;
        } else {
            take();
        }
        ++cells;
    }
    // The last page is filled up to its previous-page cell.
    if (cells % n != 0) {
        while (cells % n <= n - 2 && cells < kPanelMaxCells) m_Items[static_cast<std::size_t>(cells++)] = EmptyCell();
        if (page > 1 && cells < kPanelMaxCells) m_Items[static_cast<std::size_t>(cells++)] = PageCell(false);
    }
    m_nCount = cells;

    DWORD colour = 0;
    if (!CamRegReadDword(kLabelColourValue, &colour, HKEY_LOCAL_MACHINE)) colour = 0;
    m_crLabel = colour;
    return true;
}

int CZuControlPanel::CellsOfPage(int page) const {
    const int n = SlotsPerPage();
    if (page <= 0 || page > m_nPageCount || n <= 0) return 0;
    return std::clamp(m_nCount - (page - 1) * n, 0, n);
}

void CZuControlPanel::ShowPage() {
    if (!m_pManager) return;
    if (m_pHost) m_pHost->SetPanelHoldPaint(true);
    Cmd(kPanelTitle, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(m_szTitle));
    for (int id : {kPanelTitle, kPanelFrame, kPanelBackBar}) ShowControl(id, true);
    const int n = SlotsPerPage();
    const int first = (m_nCurPage - 1) * n;
    for (int i = 0; i < std::min(n, kPanelSlots); ++i) {
        const int index = first + i;
        const bool exists = index < m_nCount && index < kPanelMaxCells;
        const CZuControlPanelItem* cell = exists ? &m_Items[static_cast<std::size_t>(index)] : nullptr;
        const bool shown = cell && cell->m_bVisible;
        if (shown) {
            const int frame = cell->m_nState + (m_bFocusMode && i == m_nFocus ? 1 : 0);
            Cmd(kPanelCell + i, kOsdCmdSetFrameCount, cell->m_nFrames);
            Cmd(kPanelCell + i, kOsdCmdSetFrame, 0, frame);
            Cmd(kPanelCell + i, kOsdCmdSetImage, 0, static_cast<std::intptr_t>(cell->m_uPicture));
            CamString label;
            if (cell->m_uLabel) label.LoadString(cell->m_uLabel);
            Cmd(kPanelLabel + i, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(label.CStr()));
            Cmd(kPanelLabel + i, kOsdCmdTextColour, static_cast<int>(m_crLabel));
        }
        ShowControl(kPanelCell + i, shown);
        ShowControl(kPanelLabel + i, shown);
    }
    if (m_pHost) m_pHost->SetPanelHoldPaint(false);
}

void CZuControlPanel::ShiftScrollFrames(bool up) {
    if (!m_nScrollId) return;
    const int frame = Cmd(m_nScrollId, kOsdCmdGetFrame);
    const int half = Cmd(m_nScrollId, kOsdCmdGetFrameCount) / 2;
    const int shifted = up ? frame + half : frame - half;
    if (m_pHost) m_pHost->SetPanelHoldPaint(true);
    Cmd(m_nScrollId, kOsdCmdSetFrame, 0, shifted);
    if (m_nScrollId2) Cmd(m_nScrollId2, kOsdCmdSetFrame, 0, shifted);
    if (m_pHost) m_pHost->SetPanelHoldPaint(false);
}

void CZuControlPanel::HidePanelControls() {
    for (int id : {kPanelTitle, kPanelFrame, kPanelBackBar}) ShowControl(id, false);
    for (int i = 0; i < kPanelSlots; ++i) {
        ShowControl(kPanelCell + i, false);
        ShowControl(kPanelLabel + i, false);
    }
}

bool CZuControlPanel::Open(bool repaint) {
    Log(u"\"[Dir-IR] : ++Open Contorl Panel : CurrentMode : 0x%x\"", m_pHost ? m_pHost->PanelLogMode() : 0u);
    if (!m_pManager || !m_pHost) return false;
    if (m_pHost->CanOpenPanel()) {
        m_pHost->SetPanelMode(true);
        m_dwState |= kStateOpen;
        m_bShown = 1;
        ShiftScrollFrames(true);
        ShowPage();
        if (repaint) m_pHost->RepaintForPanel();
        m_pHost->SetTopmostExStyle(true);
        StartAutoHide();
    }
    Log(u"\"[Dir-IR] : --Open Contorl Panel\"");
    return true;
}

bool CZuControlPanel::Close(bool repaint) {
    Log(u"\"[Dir-IR] : ++Close Contorl Panel : CurrentMode : 0x%x\"", m_pHost ? m_pHost->PanelLogMode() : 0u);
    if (!m_pManager || !m_pHost) return false;
    if (m_pHost->IsPanelMode()) {
        m_pHost->SetTopmostExStyle(false);
        m_pHost->SetPanelMode(false);
        m_bShown = 0;
        m_dwState &= ~kStateOpen;
        m_pHost->OnPanelClosed();
        ShiftScrollFrames(false);
        m_pHost->SetPanelHoldPaint(true);
        HidePanelControls();
        m_pHost->SetPanelHoldPaint(false);
        if (repaint) m_pHost->RepaintForPanel();
        KillTimer(m_pHost->PanelWindow(), kPanelAutoHideTimer);
    }
    Log(u"\"[Dir-IR] : --Close Contorl Panel\"");
    return true;
}

void CZuControlPanel::SetItemState(std::uint32_t commandId, std::int32_t state, std::int32_t visible) {
    const auto found = std::find_if(m_Items.begin(), m_Items.end(),
                                    [commandId](const CZuControlPanelItem& cell) { return cell.m_dwCommandId == commandId; });
    if (found == m_Items.end()) return;
    const int index = static_cast<int>(found - m_Items.begin());
    const std::int32_t oldState = found->m_nState, oldVisible = found->m_bVisible;
    found->m_nState = m_bFocusMode ? state * 2 : state;
    found->m_bVisible = visible;
    if (!m_bShown || !m_pHost || !m_pHost->IsPanelMode()) return;
    const int n = SlotsPerPage();
    // A cell of another page has no control now; its page shows it when it comes.
    if (n <= 0 || index / n != m_nCurPage - 1) return;
    const int slot = index % n;
    if (m_bFocusMode) {
        if (slot == m_nFocus) Cmd(kPanelCell + slot, kOsdCmdSetFrame, 0, found->m_nState + 1);
        return;
    }
    if (found->m_nState != oldState) Cmd(kPanelCell + slot, kOsdCmdSetFrame, 0, found->m_nState);
    if ((found->m_bVisible != 0) != (oldVisible != 0)) {
        ShowControl(kPanelCell + slot, found->m_bVisible != 0);
        ShowControl(kPanelLabel + slot, found->m_bVisible != 0);
    }
}

int CZuControlPanel::OnCommand(int id, int, HWND window, int*) {
    if (!Usable()) return 0;
    if (id >= kPanelCell && id <= kPanelLastCell) {
        const int slot = id - kPanelCell;
        const int index = (m_nCurPage - 1) * SlotsPerPage() + slot;
        if (slot >= SlotsPerPage() || index >= m_nCount) return 0;
        const CZuControlPanelItem& cell = m_Items[static_cast<std::size_t>(index)];
        if (!cell.m_bVisible) return 0;
        if (m_bFocusMode && !cell.IsPageCell()) MoveFocus(slot);
        PostMessage(window, WM_COMMAND, cell.m_dwCommandId, reinterpret_cast<LPARAM>(window));
        return 1;
    }
    if (id == static_cast<int>(kPanelNextPage) || id == static_cast<int>(kPanelPrevPage)) {
        const bool next = id == static_cast<int>(kPanelNextPage);
        if (next ? m_nCurPage >= m_nPageCount : m_nCurPage <= 1) return 1;
        m_nCurPage += next ? 1 : -1;
        m_nFocus = 0;
        ShowPage();
        m_pHost->UpdatePendingPaint();
        return 1;
    }
    return 0;
}

void CZuControlPanel::MoveFocus(int to) {
    if (to == m_nFocus) return;
    Cmd(kPanelCell + m_nFocus, kOsdCmdSetFrame, 0, Cmd(kPanelCell + m_nFocus, kOsdCmdGetFrame) - 1);
    m_nFocus = to;
    Cmd(kPanelCell + m_nFocus, kOsdCmdSetFrame, 0, Cmd(kPanelCell + m_nFocus, kOsdCmdGetFrame) + 1);
}

int CZuControlPanel::OnKey(UINT key) {
    if (!Usable()) return 0;
    const int onPage = CellsOfPage(m_nCurPage);
    switch (key) {
        case VK_RETURN:
            if (!m_bFocusMode) {
                Close(true);
                return kPanelKeyClosed;
            }
            OnCommand(kPanelCell + m_nFocus, 0, m_pHost->PanelWindow(), nullptr);
            return 1;
        case VK_LEFT:
        case VK_RIGHT: {
            if (!m_bFocusMode || onPage <= 0) return 1;
            const int start = m_nFocus - m_nFocus % m_nColumns;
            const int length = std::min(m_nColumns, onPage - start);
            if (length <= 0) return 1;
            const int step = key == VK_LEFT ? length - 1 : 1;
            MoveFocus(start + (m_nFocus - start + step) % length);
            return 1;
        }
        case VK_UP:
            if (!m_bFocusMode || onPage <= 0) return 1;
            if (m_nFocus == 0) {
                MoveFocus(onPage - 1);
            } else if (m_nFocus >= m_nColumns) {
                MoveFocus(m_nFocus - m_nColumns);
            }
            return 1;
        case VK_DOWN:
            if (!m_bFocusMode || onPage <= 0) return 1;
            if (m_nFocus == onPage - 1) {
                MoveFocus(0);
            } else if (m_nFocus + m_nColumns < onPage) {
                MoveFocus(m_nFocus + m_nColumns);
            }
            return 1;
        default:
            return 0;
    }
}

void CZuControlPanel::StartAutoHide() {
    if (!m_pHost) return;
    SetTimer(m_pHost->PanelWindow(), kPanelAutoHideTimer, kPanelAutoHideMs, nullptr);
}

void CZuControlPanel::OnLButtonUp() {
    if (m_bShown) StartAutoHide();
}
