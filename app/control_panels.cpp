// The control panels: their cells, their set-up over the main set and what they ask of the
// program (the mode word, the held paint, the repaint and the title bar's OK button).
#include "app/control_panels.h"

#include <cstdint>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "app/upload_agent.h"
#include "display/osd_command.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_string.h"
#include "platform/window.h"

using namespace ce;

namespace {

constexpr UINT kEvPanelTitle = 35042;
constexpr UINT kMultiPanelTitle = 13004;
constexpr int kPanelRows = 2, kPanelColumns = 3;
constexpr int kEvScroll = 7122, kEvScroll2 = 7132;
constexpr int kMultiScroll = 7121, kMultiScroll2 = 7133;
constexpr std::uint32_t kCameraSwitchCell = 7037;
constexpr COLORREF kBackBarColour = 0xFFFFFF;
constexpr DWORD kSensorSecondCamera = 0x1000;
constexpr int kMaxOpenLayer = 2;

struct Cell {
    std::uint32_t id;
    UINT picture;
    std::int32_t frames;
    UINT label;
};

// Size, white balance, exposure, camera, self-timer, more settings.
constexpr Cell kEvCells[] = {{7008, 1210, 16, 13035}, {7001, 1201, 10, 13033}, {7128, 1292, 2, 35043},
                             {7037, 1250, 6, 13061},  {7038, 1251, 6, 13031},  {7002, 1207, 2, 36045}};
// The capture modes, in the panel's order.
constexpr Cell kMultiCells[] = {{4008, 1535, 2, 13269}, {4009, 1536, 2, 13270}, {4013, 1540, 2, 13274},
                                {4012, 1537, 2, 13271}, {4011, 1538, 2, 13272}, {4014, 1542, 2, 13276},
                                {4010, 1539, 2, 13273}, {4015, 1541, 2, 13275}, {4017, 1544, 2, 13279},
                                {4016, 1543, 2, 13277}};

template <std::size_t N>
bool InitPanel(CZuControlPanel& panel, CZuOSDManager* manager, UINT titleId, const Cell (&cells)[N], int scroll,
               int scroll2) {
    std::uint32_t ids[N];
    UINT pictures[N], labels[N];
    std::int32_t frames[N];
    for (std::size_t i = 0; i < N; ++i) {
        ids[i] = cells[i].id;
        pictures[i] = cells[i].picture;
        frames[i] = cells[i].frames;
        labels[i] = cells[i].label;
    }
    CamString title;
    title.LoadString(titleId);
    return panel.Init(manager, title.CStr(), kPanelRows, kPanelColumns, ids, pictures, frames, labels,
                      static_cast<int>(N), scroll, scroll2, false);
}

}  // namespace

CamControlPanels::CamControlPanels(CZuCameraApp& app)
    : CamArea(app),
      m_EVControlPanel(this),
      m_MultiControlPanel(
          this,
          [this](DWORD kind, DWORD* property) {
              const int index = Settings().FindProfileByCaptureType(kind);
              if (index < 0 || index >= Settings().m_nProfileCount) return false;
              *property = Settings().m_profiles[index].dwProperty;
              return true;
          },
          [this] { return (Settings().m_dwSensorType & kSensorSecondCamera) != 0; },
          // The settings bridge keeps no second-camera menu flag: nothing holds the main
          // camera's cells against the switch.
          [] { return false; }) {}

void CamControlPanels::SetupControlPanels() {
    if (m_bPanelsSetUp) return;
    m_bPanelsSetUp = 1;
    CZuOSDManager* main = &OsdScreen().m_OsdMainMgr;
    InitPanel(m_EVControlPanel, main, kEvPanelTitle, kEvCells, kEvScroll, kEvScroll2);
    InitPanel(m_MultiControlPanel, main, kMultiPanelTitle, kMultiCells, kMultiScroll, kMultiScroll2);
    Commands().SetControlPanel(nullptr);
    main->SendCommand(kPanelBackBar, kOsdCmdSetColours, static_cast<int>(kBackBarColour), kBackBarColour);
    if (!(Settings().m_dwSensorType & kSensorSecondCamera)) m_EVControlPanel.SetItemState(kCameraSwitchCell, 0, 0);
    UploadAgent().SetupUploader();
    if (Commands().m_pMsgBox) Commands().m_pMsgBox->ApplyColors();
    OsdScreen().SetControlPanelsSetUp(1);
    OsdScreen().ChangeUILayout();
}

void CamControlPanels::SetTopmostExStyle(BOOL on) {
    SetWindowLong(MainWindow().m_hWnd, GWL_EXSTYLE, on ? kExStyleCaptionOkButton : 0);
}

void CamControlPanels::OpenPanel(CZuControlPanel* panel) {
    Commands().SetControlPanel(panel);
    panel->Open(true);
    // A refused panel is none: it would keep the arrows from zooming.
    if (!(Modes().m_dwCurrentMode & CAMMODE_CONTROL_PANEL)) Commands().SetControlPanel(nullptr);
}

void CamControlPanels::CloseOpenPanel(bool repaint) {
    if (CZuControlPanel* open = Commands().m_pControlPanel) open->Close(repaint);
    Commands().SetControlPanel(nullptr);
}

void CamControlPanels::TogglePanel(UINT id) {
    const bool multi = id == camera::IDC_CMD_MULTI_PANEL || id == camera::IDC_CMD_MULTI_PANEL_2;
    CZuControlPanel* chosen = multi ? static_cast<CZuControlPanel*>(&m_MultiControlPanel) : &m_EVControlPanel;
    CZuControlPanel* open = Commands().m_pControlPanel;
    if (!open) {
        OpenPanel(chosen);
    } else if (open != chosen && (Modes().m_dwCurrentMode & CAMMODE_CONTROL_PANEL)) {
        open->Close(false);
        OpenPanel(chosen);
    } else {
        CloseOpenPanel(true);
    }
}

std::int32_t CamControlPanels::SizeIcon(DWORD sizeCode, DWORD property) {
    switch (sizeCode) {
        case 0x2: case 0x4: return 0;
        case 0x8: return 1;
        case 0x10: return (property & PROP_STILL) ? 1 : 2;
        case 0x20: return 3;
        case 0x80: return 4;
        case 0x200: return 5;
        case 0x400: return 6;
        case 0x800: return 7;
        default: return 2;
    }
}

HWND CamControlPanels::PanelWindow() const { return MainWindow().m_hWnd; }

DWORD CamControlPanels::PanelLogMode() const { return Modes().m_dwCurrentMode; }

bool CamControlPanels::IsPanelMode() const { return (Modes().m_dwCurrentMode & CAMMODE_CONTROL_PANEL) != 0; }

void CamControlPanels::SetPanelMode(bool open) {
    if (open) {
        Modes().AddMode(CAMMODE_CONTROL_PANEL);
    } else {
        Modes().RemoveMode(CAMMODE_CONTROL_PANEL);
    }
}

bool CamControlPanels::CanOpenPanel() const {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (!(mode & CAMMODE_PREVIEW) || (mode & (CAMMODE_SELFTIMER | CAMMODE_MENU | CAMMODE_CONTROL_PANEL))) return false;
    if (Modes().m_nFrameCount > 0) return false;
    if (CamBits(Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5) != 0) return false;
    return Painting().m_nCurLayer <= kMaxOpenLayer;
}

void CamControlPanels::SetPanelHoldPaint(bool hold) { Commands().SetDuringUpdateOsd(hold ? 1 : 0); }

void CamControlPanels::RepaintForPanel() {
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    OsdScreen().UpdateOsdScreen(0);
}

void CamControlPanels::UpdatePendingPaint() {
    InvalidateRect(MainWindow().m_hWnd, &Painting().m_rcPendingPaint, FALSE);
    UpdateWindow(MainWindow().m_hWnd);
}

void CamControlPanels::OnPanelClosed() {
    if (!Commands().m_bOsdTapShown) return;
    KillTimer(MainWindow().m_hWnd, kTimerOsdAutoHide);
    SetTimer(MainWindow().m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4OsdShowMode, nullptr);
}
