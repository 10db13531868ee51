// The control panels in the camera: set up once over the main set when the camera view is
// entered, opened and swapped by their controls' commands, closed by Enter, a tap beside
// them, the capture key and their auto-hide, refused where the state forbids them.
#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/timers.h"
#include "display/osd_command.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

class ControlPanelsTest : public CameraModesTest {
protected:
    void EnterPreview(CZuCameraApp& app) {
        app.Timers().m_bStorageChecked = 1;
        app.Estimates().m_dwRemainShots = 10;
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_EQ(app.Modes().CurrentMode() & CAMMODE_PREVIEW, CAMMODE_PREVIEW);
        ASSERT_TRUE(app.ControlPanels().m_bPanelsSetUp);
    }
    static bool Shown(CZuCameraApp& app, int id) {
        return app.OsdScreen().m_OsdMainMgr.SendCommand(id, kOsdCmdIsShown, 0, 0) != 0;
    }
    static bool PanelOpen(CZuCameraApp& app) {
        return (app.Modes().CurrentMode() & CAMMODE_CONTROL_PANEL) && app.Commands().m_pControlPanel;
    }
    // Lets `ms` pass with every due timer ticking through the window procedure.
    static void Run(CZuCameraApp& app, ce::DWORD ms) {
        for (ce::DWORD passed = 0; passed < ms; passed += 100) {
            ce::Sleep(100);
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE))
                app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_TIMER, msg.wParam, 0);
        }
    }
};

// Set up once per run: the camera-switch cell hidden without a second camera, the multi panel
// holding the kinds that have a profile (photo and burst here).
TEST_F(ControlPanelsTest, SetUpOnceOverTheMainSet) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        CamControlPanels& panels = app.ControlPanels();
        EXPECT_EQ(app.OsdScreen().m_bControlPanelsSetUp, 1u);
        EXPECT_EQ(panels.m_EVControlPanel.GetCellCount(), 6);
        EXPECT_EQ(panels.m_EVControlPanel.GetCell(3).m_dwCommandId, 7037u);
        EXPECT_EQ(panels.m_EVControlPanel.GetCell(3).m_bVisible, 0);
        EXPECT_EQ(ce::WideToUtf8(panels.m_EVControlPanel.GetTitle()), "Settings");
        ASSERT_EQ(panels.m_MultiControlPanel.GetCellCount(), 5) << "two modes and empty cells";
        EXPECT_EQ(panels.m_MultiControlPanel.GetCell(0).m_dwCommandId, IDC_CMD_SELECT_KIND + CAPTYPE_PHOTO);
        EXPECT_EQ(panels.m_MultiControlPanel.GetCell(1).m_dwCommandId, IDC_CMD_SELECT_KIND + CAPTYPE_BURST);
        EXPECT_EQ(app.Commands().m_pControlPanel, nullptr);
        // A later entry sets nothing up again.
        panels.m_EVControlPanel.SetItemState(7037, 1, 1);
        panels.SetupControlPanels();
        EXPECT_EQ(panels.m_EVControlPanel.GetCell(3).m_bVisible, 1);
    });
}

// 7122 opens the exposure panel, 7121 swaps it for the multi panel, 7121 again closes it; the
// title bar has its OK button while one is open; Enter closes the open one.
TEST_F(ControlPanelsTest, CommandsOpenSwapAndClose) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        CamControlPanels& panels = app.ControlPanels();
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.Commands().OnCommand(IDC_CMD_EXPOSURE_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        EXPECT_EQ(app.Commands().m_pControlPanel, &panels.m_EVControlPanel);
        EXPECT_TRUE(Shown(app, kPanelTitle));
        EXPECT_TRUE(Shown(app, kPanelCell));
        EXPECT_FALSE(Shown(app, kPanelCell + 3)) << "no second camera";
        EXPECT_EQ(static_cast<ce::DWORD>(ce::GetWindowLong(window, ce::GWL_EXSTYLE)), 0x80000000u);

        app.Commands().OnCommand(IDC_CMD_MULTI_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        EXPECT_EQ(app.Commands().m_pControlPanel, &panels.m_MultiControlPanel);
        EXPECT_TRUE(Shown(app, kPanelCell + 1));
        EXPECT_FALSE(Shown(app, kPanelCell + 2));

        app.Commands().OnCommand(IDC_CMD_MULTI_PANEL, 0);
        EXPECT_FALSE(PanelOpen(app));
        EXPECT_EQ(app.Commands().m_pControlPanel, nullptr);
        EXPECT_FALSE(Shown(app, kPanelTitle));
        EXPECT_EQ(ce::GetWindowLong(window, ce::GWL_EXSTYLE), 0);

        app.Commands().OnCommand(IDC_CMD_EXPOSURE_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_FALSE(PanelOpen(app));
        EXPECT_EQ(app.Commands().m_pControlPanel, nullptr);
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_CAPTURING, 0u) << "the key closed the panel only";
    });
}

TEST_F(ControlPanelsTest, OpenRefusedOutsidePlainPreview) {
    for (const ce::DWORD mode : {CAMMODE_SELFTIMER, CAMMODE_MENU}) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(mode);
            EnterPreview(app);
            app.Modes().m_dwCurrentMode |= mode;
            app.ControlPanels().TogglePanel(IDC_CMD_EXPOSURE_PANEL);
            EXPECT_FALSE(PanelOpen(app));
            EXPECT_EQ(app.Commands().m_pControlPanel, nullptr) << "a refused panel is none";
            EXPECT_FALSE(Shown(app, kPanelTitle));
            app.Modes().m_dwCurrentMode &= ~mode;
        });
    }
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Painting().m_nCurLayer = 3;
        app.ControlPanels().TogglePanel(IDC_CMD_MULTI_PANEL);
        EXPECT_FALSE(PanelOpen(app));
        app.Painting().m_nCurLayer = 0;
    });
    // A panorama with shots taken keeps its settings.
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5, 1);
        app.ControlPanels().TogglePanel(IDC_CMD_MULTI_PANEL);
        EXPECT_FALSE(PanelOpen(app));
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5, 0);
    });
}

// The auto-hide closes an open panel 10 s after its last use; a key is use and starts it again.
TEST_F(ControlPanelsTest, AutoHideAfterTenSecondsWithoutUse) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Settings().m_dwSuspendTime = 0;
        app.Commands().OnCommand(IDC_CMD_EXPOSURE_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        Run(app, 6000);
        app.Keys().OnKeyDown(ce::VK_UP, 1, 0);
        Run(app, 9900);
        EXPECT_TRUE(PanelOpen(app)) << "the key started the 10 s again";
        Run(app, 200);
        EXPECT_FALSE(PanelOpen(app));
        EXPECT_EQ(app.Commands().m_pControlPanel, nullptr);
        EXPECT_FALSE(Shown(app, kPanelTitle));
    });
}

// A tap on a cell is use too: the stylus' lift starts the 10 s again.
TEST_F(ControlPanelsTest, ATapOnACellRestartsTheAutoHide) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Settings().m_dwSuspendTime = 0;
        app.Commands().OnCommand(IDC_CMD_EXPOSURE_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        Run(app, 6000);
        const ce::HWND window = app.MainWindow().m_hWnd;
        // The panel's first cell, where the sideways layout puts it.
        app.MainWindow().OnWindowMessage(window, ce::WM_LBUTTONDOWN, 0, ce::MAKELPARAM(315, 165));
        app.MainWindow().OnWindowMessage(window, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(315, 165));
        ASSERT_TRUE(PanelOpen(app)) << "the tap was the cell's";
        Run(app, 9900);
        EXPECT_TRUE(PanelOpen(app));
        Run(app, 200);
        EXPECT_FALSE(PanelOpen(app));
    });
}

// A tap beside the open panel closes it; the capture command closes it and captures nothing.
TEST_F(ControlPanelsTest, TapBesideAndCaptureKeyClose) {
    InFreshCamera([&](CZuCameraApp& app) {
        EnterPreview(app);
        app.Commands().OnCommand(IDC_CMD_EXPOSURE_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        ce::Sleep(1000);
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.MainWindow().OnWindowMessage(window, ce::WM_LBUTTONDOWN, 0, ce::MAKELPARAM(470, 790));
        app.MainWindow().OnWindowMessage(window, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(470, 790));
        EXPECT_FALSE(PanelOpen(app));

        app.Commands().OnCommand(IDC_CMD_MULTI_PANEL, 0);
        ASSERT_TRUE(PanelOpen(app));
        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_FALSE(PanelOpen(app));
        EXPECT_EQ(app.Commands().m_pControlPanel, nullptr);
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_CAPTURING, 0u);
    });
}

TEST(ControlPanelsSizeIcon, SizeCodesGiveTheSizeCellsFrame) {
    struct Case {
        ce::DWORD size, property;
        std::int32_t icon;
    };
    const Case cases[] = {{0x2, 0, 0},     {0x4, 0, 0},     {0x8, 0, 1},     {0x10, PROP_STILL, 1}, {0x10, 0, 2},
                          {0x20, 0, 3},    {0x40, 0, 2},    {0x80, 0, 4},    {0x200, 0, 5},         {0x400, 0, 6},
                          {0x800, 0, 7},   {0x100, 0, 2},   {0, 0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CamControlPanels::SizeIcon(c.size, c.property), c.icon) << std::hex << c.size << " " << c.property;
}

}  // namespace
}  // namespace camera::test
