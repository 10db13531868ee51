// The on-screen sets and their layout (app/osd_screen.cpp: building the sets and deciding what
// the main set shows; app/osd_layout.cpp: orientation, the turned layout and the control
// panel's two layouts; app/osd_frame_icons.cpp: the indicators stamped into camera frames).
// Window thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/camera_area.h"
#include "app/osd_set_tables.h"
#include "display/osd_manager.h"
#include "display/osd_res_manager.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

// SetupOsdControls flags and the built-set bits.
inline constexpr ce::DWORD OSDSET_MAIN = 0x1;
inline constexpr ce::DWORD OSDSET_MENU = 0x2;
inline constexpr ce::DWORD OSDSET_MAIN_EXTRA = 0x4;  // marked with the main set
inline constexpr ce::DWORD OSDSET_LAUNCH = 0x8;

// Controls of the main set that show state rather than send a command.
inline constexpr int IDC_OSD_REMAIN = 6000;       // shots or recording time left
inline constexpr int IDC_OSD_ZOOM_FACTOR = 6001;
inline constexpr int IDC_OSD_SEQUENCE_COUNTER = 6002;
inline constexpr int IDC_OSD_SHOT_COUNTER = 6003;
inline constexpr int IDC_OSD_SUSPEND_TEXT = 6004;
inline constexpr int IDC_OSD_SELFTIMER_COUNT = 6015;
inline constexpr int IDC_OSD_PROMPT_ALBUM = 6017;
inline constexpr int IDC_OSD_PROMPT_CAPTURE = 6018;
inline constexpr int IDC_OSD_ZOOM_BAR = 6032;
inline constexpr int IDC_OSD_BAND_SIDE = 6042;
inline constexpr int IDC_OSD_BAND_REVIEW = 6059;
inline constexpr int IDC_OSD_REVIEW_SEND = 7005;
inline constexpr int IDC_OSD_IPC_SEND = 7031;
inline constexpr int IDC_OSD_FOCUS = 7035;

class CamOsdScreen : public CamArea {
public:
    using CamArea::CamArea;

    // Builds the sets the flags ask for (8 launch, 1 main, 2 menu, in that order) into the three
    // managers; true when each was built now or before.
    bool SetupOsdControls(ce::DWORD flags);
    // Shows the main set's controls for the mode and settings and repaints what changed; `hide`
    // keeps the review screen's capture controls away.
    void UpdateOsdScreen(ce::BOOL hide);
    void SetDefaultKeyColors();
    void fnFineTuneFontSize();
    // The indicator sprites of the sheet stamped into an m_rcOsdScreen-sized RGB565 frame.
    bool DrawOsdIconsOnFrame(ce::WORD* destination, const ce::WORD* sheet);

    // Layout (app/osd_layout.cpp).
    // Switches the three orientation words between the normal sideways layout and the upright
    // one when an orientation option is on; true when switched.
    bool AdjustCorrectRotation(ce::LONG& rotation, ce::LONG& coordinateType, ce::LONG& sensorRotation) const;
    void LayoutOsdForOrientation(int width, int height, ce::LONG rotation);
    void LayoutLaunchOsd(int width, int height, ce::LONG rotation);
    void SetOsdManagersOrientation(ce::DWORD flags);
    // The 4:3 or the 5:3 control panel, as the current profile asks.
    void ChangeUILayout();
    // The three orientation words reset to the sideways layout, or switched; the tables and
    // managers laid out again. True.
    bool ChangeOsdOrientation(ce::BOOL reset);
    // The window's answer to a turn of the display; `turn` also switches the layout when the
    // orientation option is on.
    void OrientationChanged(ce::BOOL turn);
    // Before the layout turns: a recording stopped, a panorama or theme finished, the review
    // picture turned half round; nothing without the box or the menu.
    void OnOrientationChange();
    // The zoom bar repainted, or the hidden controls brought back first.
    void UpdateZoomUI();
    // The position command (21, 22 or 23) of an OSD component rotation.
    static int PositionCommandFor(ce::LONG rotation);

    // The box of a set that could not be built (35000 / 30022 / 30051, yes or no): yes starts
    // the memory tool when the camera exits.
    void ShowSetupFailure();

    ce::DWORD IsBuilt(ce::DWORD set) const { return m_dwOsdBuilt & set; }
    // The pictures of the set (main or menu) left for later (load flag 0), each id loaded once
    // through the set's manager and then marked loaded in every record that shows it; false at
    // the first that cannot be loaded, or once `stop` is set. On the resource-loading thread.
    bool LoadDeferredImages(ce::DWORD set, ce::HMODULE module, const std::atomic<ce::DWORD>& stop);
    // The same over a table of icon records with the load of one picture given.
    static bool LoadDeferredImages(std::vector<CZuOSDIconRecord>& icons,
                                   const std::function<bool(const CZuOSDIconRecord&)>& load,
                                   const std::atomic<ce::DWORD>& stop);

    CZuOSDResManager m_OsdResManager;
    CZuOSDManager m_OsdMainMgr;
    CZuOSDManager m_OsdMenuMgr;
    CZuOSDManager m_OsdLaunchMgr;
    ce::DWORD m_dwOsdBuilt = 0;
    // The sets' tables as laid out for this object.
    // The main and menu sets leave the pictures of later screens to the resource-loading thread.
    CamOsdSetCopy m_MainSet = Deferred(CamOsdSetCopy::Of(MainOsdSet()), OSDSET_MAIN);
    CamOsdSetCopy m_MenuSet = Deferred(CamOsdSetCopy::Of(MenuOsdSet()), OSDSET_MENU);
    CamOsdSetCopy m_LaunchSet = CamOsdSetCopy::Of(LaunchOsdSet());
    CamString m_strText;

    // What the layout keeps for the rotation it was made for.
    int m_nPositionCommand = 21;
    ce::LONG m_nLaidOutRotation = -1;  // none yet
    CamPoint m_ptZoomText[2]{};
    CamPoint m_ptZoomBar{};
    // 7012, 6000 and 7055, which the timer draws by index while recording.
    struct KeptControl {
        int id;
        CZuOSDCommonRecord common;
        CZuOSDIconRecord icon;
        CZuOSDTextRecord text;
        int index;
        CamRect placed;
    };
    std::array<KeptControl, 3> m_RecordingControls{{{7012, {}, {}, {}, -1, {}},
                                                   {6000, {}, {}, {}, -1, {}},
                                                   {7055, {}, {}, {}, -1, {}}}};
    CamSize m_sizeRecordingBar{0, 0};
    // The sprite tables as laid out: the indicators, then the self-timer, menu and third entry.
    CamOsdSpriteTables m_Sprites = OsdSpriteTables();

    // The control panel: set up (its owner says so) and which layout is in force.
    ce::DWORD m_bControlPanelsSetUp = 0;
    ce::DWORD m_bWideLayout = 1;

    void SetControlPanelsSetUp(ce::DWORD value) { m_bControlPanelsSetUp = value; }

private:
    static CamOsdSetCopy Deferred(CamOsdSetCopy set, ce::DWORD which);
    bool BuildLaunchSet();
    bool BuildMainSet();
    bool BuildMenuSet();
    void PlaceManager(CZuOSDManager& manager);
    void DressMainSet();
    void ShowMainControls(ce::BOOL hide);
    // The live-share button may show: the video-share kind's preview with the controls shown.
    bool LiveShareShown() const;
    void RefreshSettingDisplays();
};
