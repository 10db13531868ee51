// The exposure panel: the control panel of the quick settings, whose exposure cell opens a row
// of five exposure steps with its two texts and step marks (on the screen and on the overlay).
#pragma once

#include "display/osd_panel.h"

// The exposure cell and the row's controls.
inline constexpr std::uint32_t kEvPanelExposureCell = 7128;
inline constexpr int kEvStepMark = 7123;         // 5 steps; their command gives the value
inline constexpr int kEvOverlayStepMark = 7136;  // 5 marks on the overlay
inline constexpr int kEvSteps = 5;
inline constexpr int kEvTitleText = 6057;
inline constexpr int kEvValueText = 6058;
inline constexpr int kEvOverlayTitleText = 6061;
inline constexpr int kEvOverlayValueText = 6062;
inline constexpr int kEvRowFrame = 7135;
inline constexpr int kEvOverlayRowFrame = 7134;
inline constexpr int kEvBrighter = 7015;
inline constexpr int kEvDarker = 7016;
inline constexpr ce::UINT kEvRowTitle = 35043;
inline constexpr ce::UINT kEvRowAutoHideMs = 5000;
inline constexpr std::int32_t kEvDefaultExposure = 4;  // 0.0

class CZuEVControlPanel : public CZuControlPanel {
public:
    using CZuControlPanel::CZuControlPanel;

    bool Open(bool repaint) override;
    bool Close(bool repaint) override;
    void SetItemState(std::uint32_t commandId, std::int32_t state, std::int32_t visible) override;
    int OnCommand(int id, int code, ce::HWND window, int* value) override;
    int OnKey(ce::UINT key) override;
    void StartAutoHide() override;

    // The text of an exposure state ("-2.0" .. "+2.0"; "0.0" outside 0..8) and its step mark.
    static const ce::WCHAR* ExposureText(std::int32_t state);
    static int ExposureStep(std::int32_t state);

    bool IsExposureRowOpen() const { return (m_dwState & kStateExposureRow) != 0; }
    std::int32_t GetExposure() const { return m_nExposure; }

private:
    void OpenExposureRow();
    void CloseExposureRow(bool repaint);
    void ShowRow(bool show);

    std::int32_t m_nExposure = kEvDefaultExposure;
};
