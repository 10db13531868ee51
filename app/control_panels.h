// The control panels (app/control_panels.cpp): the exposure panel and the multi panel, set up
// once a run over the main set, opened, swapped and closed into Commands().m_pControlPanel, and
// the program's side of what a panel asks for. Window thread only.
#pragma once

#include <cstdint>

#include "app/camera_area.h"
#include "display/osd_panel.h"
#include "display/osd_panel_ev.h"
#include "display/osd_panel_multi.h"
#include "platform/types.h"

// The title bar's OK button while a panel or the menu is up.
// The exposure panel's size cell.
inline constexpr std::uint32_t kEvPanelSizeCell = 7008;

inline constexpr ce::LONG kExStyleCaptionOkButton = static_cast<ce::LONG>(0x80000000u);

class CamControlPanels : public CamArea, private CZuControlPanelHost {
public:
    explicit CamControlPanels(CZuCameraApp& app);

    // Once a run; later calls do nothing.
    void SetupControlPanels();
    // The OK button in the title bar while a panel or the menu is up.
    void SetTopmostExStyle(ce::BOOL on);
    // The multi panel (7121, 7133) or the exposure panel (7122, 7132) opened, swapped for the
    // open one, or the open one closed.
    void TogglePanel(ce::UINT id);
    // The open panel closed, none open after.
    void CloseOpenPanel(bool repaint);
    // The size cell's frame for a size code of a profile with the Property word.
    static std::int32_t SizeIcon(ce::DWORD sizeCode, ce::DWORD property);

    CZuEVControlPanel m_EVControlPanel;
    CZuMultiControlPanel m_MultiControlPanel;
    ce::DWORD m_bPanelsSetUp = 0;

private:
    ce::HWND PanelWindow() const override;
    ce::DWORD PanelLogMode() const override;
    bool IsPanelMode() const override;
    void SetPanelMode(bool open) override;
    bool CanOpenPanel() const override;
    void SetPanelHoldPaint(bool hold) override;
    void RepaintForPanel() override;
    void UpdatePendingPaint() override;
    void SetTopmostExStyle(bool on) override { SetTopmostExStyle(on ? ce::TRUE : ce::FALSE); }
    void OnPanelClosed() override;
    // Opens the panel into m_pControlPanel; none when the state refused it.
    void OpenPanel(CZuControlPanel* panel);
};
