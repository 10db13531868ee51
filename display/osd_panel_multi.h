// The multi panel: the control panel of the capture modes that have a profile, with a second
// cell set for the second camera.
#pragma once

#include <functional>

#include "display/osd_panel.h"

// The mode cells' command ids (the capture kind is id - first).
inline constexpr std::uint32_t kMultiPanelFirstMode = 4008;
inline constexpr std::uint32_t kMultiPanelLastMode = 4017;
inline constexpr int kMultiPanelMaxModes = 10;

// OnPageCommand's ids; their own numbers, not control ids.
inline constexpr int kMultiPageScrollFrame = 7013;  // a: the scroll controls' frame
inline constexpr int kMultiPageCellSet = 7014;      // a: 1 the main camera's cells, 2 the second's

// Profile bit: the capture kind exists on the second camera.
inline constexpr ce::DWORD kMultiPanelSecondCameraProperty = 0x800;

class CZuMultiControlPanel : public CZuControlPanel {
public:
    // The Property word of the profile of a capture kind, or false when no profile has it.
    using ProfileLookup = std::function<bool(ce::DWORD kind, ce::DWORD* property)>;

    CZuMultiControlPanel(CZuControlPanelHost* host, ProfileLookup profiles, std::function<bool()> secondCamera,
                         std::function<bool()> secondCameraMenu)
        : CZuControlPanel(host),
          m_profiles(std::move(profiles)),
          m_secondCamera(std::move(secondCamera)),
          m_secondCameraMenu(std::move(secondCameraMenu)) {}

    // Only the mode cells with a profile; false when none is left.
    bool Init(CZuOSDManager* manager, const ce::WCHAR* title, int rows, int columns, const std::uint32_t* commandIds,
              const ce::UINT* pictures, const std::int32_t* frames, const ce::UINT* labels, int count, int scrollId,
              int secondScrollId, bool focusMode) override;
    void OnPageCommand(int id, int a);

    int GetCellSet() const { return m_nCellSet; }

private:
    struct SavedSet {
        CZuPanelCells cells{};
        std::int32_t count = 1;
        std::int32_t pageCount = 1;
        std::int32_t currentPage = 1;
    };
    void Save(SavedSet& set) const;
    void Restore(const SavedSet& set);

    SavedSet m_Set1;
    SavedSet m_Set2;
    int m_nCellSet = 1;
    ProfileLookup m_profiles;
    std::function<bool()> m_secondCamera;
    std::function<bool()> m_secondCameraMenu;
};
