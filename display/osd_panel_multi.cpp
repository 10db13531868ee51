// The multi panel's mode cells and its two cell sets.
#include "display/osd_panel_multi.h"

#include <array>

#include "display/osd_command.h"
#include "display/osd_manager.h"

using namespace ce;

bool CZuMultiControlPanel::Init(CZuOSDManager* manager, const WCHAR* title, int rows, int columns,
                                const std::uint32_t* commandIds, const UINT* pictures, const std::int32_t* frames,
                                const UINT* labels, int count, int scrollId, int secondScrollId, bool focusMode) {
    if (!commandIds || !pictures || !frames || !labels) return false;
    struct List {
        std::array<std::uint32_t, kMultiPanelMaxModes> ids{};
        std::array<UINT, kMultiPanelMaxModes> pictures{};
        std::array<std::int32_t, kMultiPanelMaxModes> frames{};
        std::array<UINT, kMultiPanelMaxModes> labels{};
        int count = 0;
        void Add(std::uint32_t id, UINT picture, std::int32_t frame, UINT label) {
            ids[count] = id;
            pictures[count] = picture;
            frames[count] = frame;
            labels[count] = label;
            ++count;
        }
    } main, second;
    for (int i = 0; i < count && main.count < kMultiPanelMaxModes; ++i) {
        if (commandIds[i] < kMultiPanelFirstMode || commandIds[i] > kMultiPanelLastMode) continue;
        DWORD property = 0;
        if (!m_profiles || !m_profiles(commandIds[i] - kMultiPanelFirstMode, &property)) continue;
        main.Add(commandIds[i], pictures[i], frames[i], labels[i]);
        if (property & kMultiPanelSecondCameraProperty) second.Add(commandIds[i], pictures[i], frames[i], labels[i]);
    }
    if (main.count == 0) return false;
    const auto init = [&](const List& list) {
        return CZuControlPanel::Init(manager, title, rows, columns, list.ids.data(), list.pictures.data(),
                                     list.frames.data(), list.labels.data(), list.count, scrollId, secondScrollId,
                                     focusMode);
    };
    if (!init(main)) return false;
    Save(m_Set1);
    if (m_secondCamera && m_secondCamera() && init(second)) {
        Save(m_Set2);
        Restore(m_Set1);
    }
    m_nCellSet = 1;
    return true;
}

void CZuMultiControlPanel::Save(SavedSet& set) const {
    set.cells = m_Items;
    set.count = m_nCount;
    set.pageCount = m_nPageCount;
    set.currentPage = m_nCurPage;
}

void CZuMultiControlPanel::Restore(const SavedSet& set) {
    m_Items = set.cells;
    m_nCount = set.count;
    m_nPageCount = set.pageCount;
    m_nCurPage = set.currentPage;
}

void CZuMultiControlPanel::OnPageCommand(int id, int a) {
    if (id == kMultiPageScrollFrame) {
        if (!m_nScrollId) return;
        const int frame = m_bShown ? a + Cmd(m_nScrollId, kOsdCmdGetFrameCount) / 2 : a;
        Cmd(m_nScrollId, kOsdCmdSetFrame, 0, frame);
        if (m_nScrollId2) Cmd(m_nScrollId2, kOsdCmdSetFrame, 0, frame);
        return;
    }
    if (id != kMultiPageCellSet) return;
    // Switching to the set in force would overwrite the other set with it.
    if (a == 1 && m_nCellSet == 2) {
        Save(m_Set2);
        Restore(m_Set1);
        m_nCellSet = 1;
    } else if (a == 2 && m_nCellSet == 1 && !(m_secondCameraMenu && m_secondCameraMenu())) {
        Save(m_Set1);
        Restore(m_Set2);
        m_nCellSet = 2;
    }
}
