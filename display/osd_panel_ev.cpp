// The exposure panel's row of exposure steps.
#include "display/osd_panel_ev.h"

#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "foundation/cam_string.h"
#include "platform/window.h"

using namespace ce;

namespace {

// The screen's controls that the row replaces while it is open.
constexpr int kRowHides[] = {7007, 7130, 7121, 7133, 7122, 7132};

}  // namespace

const WCHAR* CZuEVControlPanel::ExposureText(std::int32_t state) {
    static constexpr const WCHAR* kTexts[] = {u"-2.0", u"-1.5", u"-1.0", u"-0.5", u"0.0",
                                              u"+0.5", u"+1.0", u"+1.5", u"+2.0"};
    return state >= 0 && state <= 8 ? kTexts[state] : u"0.0";
}

int CZuEVControlPanel::ExposureStep(std::int32_t state) {
    switch (state) {
        case 0: case 1: return 0;
        case 2: case 3: return 1;
        case 5: case 6: return 3;
        case 7: case 8: return 4;
        default: return 2;
    }
}

bool CZuEVControlPanel::Open(bool repaint) {
    m_nCurPage = 1;
    m_nFocus = 0;
    return CZuControlPanel::Open(repaint);
}

bool CZuEVControlPanel::Close(bool repaint) {
    CloseExposureRow(false);
    return CZuControlPanel::Close(repaint);
}

void CZuEVControlPanel::SetItemState(std::uint32_t commandId, std::int32_t state, std::int32_t visible) {
    if (commandId != kEvPanelExposureCell) {
        CZuControlPanel::SetItemState(commandId, state, visible);
        return;
    }
    const int oldStep = ExposureStep(m_nExposure), step = ExposureStep(state);
    m_nExposure = state;
    Cmd(kEvStepMark + oldStep, kOsdCmdSetFrame, 0, 0);
    Cmd(kEvOverlayStepMark + oldStep, kOsdCmdSetFrame, 0, 0);
    Cmd(kEvStepMark + step, kOsdCmdSetFrame, 0, 1);
    Cmd(kEvOverlayStepMark + step, kOsdCmdSetFrame, 0, 1);
    const WCHAR* text = ExposureText(state);
    Cmd(kEvValueText, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text));
    Cmd(kEvOverlayValueText, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text));
}

int CZuEVControlPanel::OnCommand(int id, int code, HWND window, int* value) {
    if (!Usable()) return 0;
    if (id >= kEvStepMark && id < kEvStepMark + kEvSteps) {
        if (value) *value = (id - kEvStepMark) * 2;
        return kPanelExposureStep;
    }
    if (id == static_cast<int>(kEvPanelExposureCell)) {
        OpenExposureRow();
        return 1;
    }
    return CZuControlPanel::OnCommand(id, code, window, value);
}

int CZuEVControlPanel::OnKey(UINT key) {
    if (Usable() && IsExposureRowOpen() && (key == VK_LEFT || key == VK_RIGHT)) return kPanelExposureStep;
    return CZuControlPanel::OnKey(key);
}

void CZuEVControlPanel::StartAutoHide() {
    if (!m_pHost) return;
    SetTimer(m_pHost->PanelWindow(), kPanelAutoHideTimer, IsExposureRowOpen() ? kEvRowAutoHideMs : kPanelAutoHideMs,
             nullptr);
}

void CZuEVControlPanel::ShowRow(bool show) {
    for (int id : kRowHides) ShowControl(id, !show);
    for (int id : {kEvBrighter, kEvDarker, kEvTitleText, kEvValueText, kEvRowFrame, kEvOverlayRowFrame,
                   kEvOverlayTitleText, kEvOverlayValueText})
        ShowControl(id, show);
    for (int i = 0; i < kEvSteps; ++i) {
        ShowControl(kEvStepMark + i, show);
        ShowControl(kEvOverlayStepMark + i, show);
    }
}

void CZuEVControlPanel::OpenExposureRow() {
    if (!IsOpen()) return;
    m_dwState = (m_dwState & ~kStateOpen) | kStateExposureRow;
    m_pHost->SetPanelHoldPaint(true);
    HidePanelControls();
    CamString title;
    title.LoadString(kEvRowTitle);
    Cmd(kEvTitleText, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(title.CStr()));
    Cmd(kEvOverlayTitleText, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(title.CStr()));
    ShowRow(true);
    m_pHost->SetPanelHoldPaint(false);
    m_pHost->UpdatePendingPaint();
    StartAutoHide();
}

void CZuEVControlPanel::CloseExposureRow(bool repaint) {
    if ((m_dwState & kStateOpen) || !(m_dwState & kStateExposureRow)) return;
    m_dwState = (m_dwState | kStateOpen) & ~kStateExposureRow;
    ShowPage();
    ShowRow(false);
    if (repaint && m_pHost) m_pHost->UpdatePendingPaint();
}
