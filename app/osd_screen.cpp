// Building the on-screen sets and deciding, after a change of mode or setting, which controls of
// the main set show.
#include "app/osd_screen.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/gps.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/storage.h"
#include "app/upload_agent.h"
#include "app/video_share.h"
#include "capture/capture_kinds.h"
#include "display/osd_command.h"
#include "display/osd_sprite.h"
#include "display/resource_libraries.h"
#include "foundation/cam_registry.h"
#include "platform/registry.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

namespace {

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr COLORREF kOsdText = 0xFFFFFF;
constexpr LONG kControlsHidden = 0;
constexpr LONG kControlsShown = 3;

constexpr UINT IDS_SUSPENDED = 35057;
constexpr UINT IDS_PROMPT_ALBUM = 35041;
constexpr UINT IDS_PROMPT_CAPTURE = 35042;
constexpr UINT IDS_PROMPT_STOP = 35047;

// A value of the device's OSDMenu section, or the fallback.
DWORD ReadOsdMenu(const WCHAR* name, DWORD fallback) {
    DWORD value = fallback;
    const std::u16string path = std::u16string(u"SOFTWARE\\Orlix\\Camera\\OSDMenu\\") + name;
    CamRegReadDword(CamString(path.c_str()), &value, HKEY_LOCAL_MACHINE);
    return value;
}

constexpr UINT kSendPicture = 1206;
constexpr UINT kContactPicture = 1224;
constexpr UINT kAcceptPicture = 1228;
constexpr UINT kFavesAcceptPicture = 1206;

// Pictures only a later screen shows: review, the message box and the control panels; each
// way there waits for the resource-loading thread first. The menu's are all of that kind.
bool IsLaterScreenPicture(int id) {
    return (id >= 19000 && id <= 20040) || (id >= 7003 && id <= 7006) || id == 7148 || (id >= 7029 && id <= 7033) ||
           (id >= 7107 && id <= 7112) || id == 7129 || (id >= 7123 && id <= 7127) || (id >= 7136 && id <= 7140);
}

}  // namespace

CamOsdSetCopy CamOsdScreen::Deferred(CamOsdSetCopy set, DWORD which) {
    for (int row = 0; row < set.Count(); ++row) {
        const CZuOSDCommonRecord& common = set.common[static_cast<std::size_t>(row)];
        if (common.type != kOsdTypeIcon || (which == OSDSET_MAIN && !IsLaterScreenPicture(common.id))) continue;
        set.icons[static_cast<std::size_t>(set.TypeIndex(row))].load = 0;
    }
    return set;
}

bool CamOsdScreen::LoadDeferredImages(DWORD set, HMODULE module, const std::atomic<DWORD>& stop) {
    CZuOSDManager& manager = set == OSDSET_MENU ? m_OsdMenuMgr : m_OsdMainMgr;
    return LoadDeferredImages((set == OSDSET_MENU ? m_MenuSet : m_MainSet).icons,
                              [&](const CZuOSDIconRecord& icon) { return manager.ReloadImage(icon.imageId, icon.kind, module); },
                              stop);
}

bool CamOsdScreen::LoadDeferredImages(std::vector<CZuOSDIconRecord>& icons,
                                      const std::function<bool(const CZuOSDIconRecord&)>& load,
                                      const std::atomic<DWORD>& stop) {
    for (const CZuOSDIconRecord& icon : icons) {
        if (icon.load != 0) continue;
        if (stop || !load(icon)) return false;
        for (CZuOSDIconRecord& same : icons)
            if (same.imageId == icon.imageId) same.load = 1;
    }
    return true;
}

bool CamOsdScreen::SetupOsdControls(DWORD flags) {
    if (!Commands().m_pMsgBox || !Commands().m_pMenu) return false;
    Painting().SetOsdText(kOsdText);
    if (m_dwOsdBuilt == 0) {
        const LONG rotation = Settings().m_nOsdComponentRotation;
        if (Settings().m_bChangeOsdOrientation || Settings().m_bDynamicOsdOrientation) {
            LONG switched = rotation, type = Settings().m_nOsdCoordinateType, sensor = Settings().m_nSensorSourceRotation;
            AdjustCorrectRotation(switched, type, sensor);
            LayoutOsdForOrientation(kScreenWidth, kScreenHeight, switched);
            LayoutLaunchOsd(kScreenWidth, kScreenHeight, rotation);
        }
        LayoutOsdForOrientation(kScreenWidth, kScreenHeight, rotation);
        LayoutLaunchOsd(kScreenWidth, kScreenHeight, rotation);
    }
    if ((flags & OSDSET_LAUNCH) && !IsBuilt(OSDSET_LAUNCH) && !BuildLaunchSet()) return false;
    if ((flags & OSDSET_MAIN) && !IsBuilt(OSDSET_MAIN) && !BuildMainSet()) return false;
    if ((flags & OSDSET_MENU) && !IsBuilt(OSDSET_MENU) && !BuildMenuSet()) return false;
    SetOsdManagersOrientation(m_dwOsdBuilt);
    if ((flags & OSDSET_MAIN) && IsBuilt(OSDSET_MAIN)) DressMainSet();
    return true;
}

bool CamOsdScreen::BuildLaunchSet() {
    Log(u"\"[Dir-IR Startup]: %d Before setup startup UI\"", GetTickCount());
    const HMODULE module = ZuLoadLaunchResources();
    CamOsdSetCopy& set = m_LaunchSet;
    if (!m_OsdLaunchMgr.Create(MainWindow().m_hWnd, module, set.Count(), set.common.data(), set.icons.data(),
                               set.texts.data(), set.bars.data(), &m_OsdResManager)) {
        Log(u"TEXT(\"[Dir-IR]:Startup OSD SetupControls Fail \\n\")");
        ZuFreeResources(module);
        return false;
    }
    PlaceManager(m_OsdLaunchMgr);
    m_dwOsdBuilt |= OSDSET_LAUNCH;
    ZuFreeResources(module);
    Log(u"\"[Dir-IR Startup]: %d After setup startup UI\"", GetTickCount());
    return true;
}

bool CamOsdScreen::BuildMainSet() {
    fnFineTuneFontSize();
    SetDefaultKeyColors();
    if (!MainWindow().m_hResourceDll) MainWindow().SetResourceDll(ZuLoadMainResources());
    CamOsdSetCopy& set = m_MainSet;
    if (!m_OsdMainMgr.Create(MainWindow().m_hWnd, MainWindow().m_hResourceDll, set.Count(), set.common.data(),
                             set.icons.data(), set.texts.data(), set.bars.data(), &m_OsdResManager)) {
        Log(u"TEXT(\"[Dir-IR](%lu)OSD SetupControls Fail \\n\")", GetTickCount());
        return false;
    }
    PlaceManager(m_OsdMainMgr);
    m_dwOsdBuilt |= OSDSET_MAIN | OSDSET_MAIN_EXTRA;
    return true;
}

bool CamOsdScreen::BuildMenuSet() {
    CamOsdSetCopy& set = m_MenuSet;
    if (!m_OsdMenuMgr.Create(MainWindow().m_hWnd, MainWindow().m_hResourceDll, set.Count(), set.common.data(),
                             set.icons.data(), set.texts.data(), set.bars.data(), &m_OsdResManager)) {
        Log(u"TEXT(\"[Dir-IR](%lu)OSD Menu SetupControls Fail \\n\")", GetTickCount());
        return false;
    }
    PlaceManager(m_OsdMenuMgr);
    m_dwOsdBuilt |= OSDSET_MENU;
    return true;
}

void CamOsdScreen::PlaceManager(CZuOSDManager& manager) {
    manager.SetOrientation(static_cast<DWORD>(Settings().m_nOsdComponentRotation),
                           static_cast<DWORD>(Settings().m_nOsdCoordinateType), true);
    manager.SetScreenSize(kScreenWidth, kScreenHeight);
}

// The suspend message, the zoom bar's frame, the two dark bands and the prompt words.
void CamOsdScreen::DressMainSet() {
    CZuOSDManager& osd = m_OsdMainMgr;
    Commands().SetDuringUpdateOsd(1);
    m_strText.LoadString(IDS_SUSPENDED);
    osd.SendCommand(IDC_OSD_SUSPEND_TEXT, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(m_strText.CStr()));
    osd.SendCommand(IDC_OSD_SUSPEND_TEXT, kOsdCmdBackground, static_cast<int>(ReadOsdMenu(u"SuspendMsgBKColor", 0xE4BB9B)), 0);
    osd.SendCommand(IDC_OSD_SUSPEND_TEXT, kOsdCmdFrameColour, 0x7F7F7F, 0);
    osd.SendCommand(IDC_OSD_SUSPEND_TEXT, kOsdCmdTextColour, static_cast<int>(ReadOsdMenu(u"SuspendMsgTxtColor", 0xFFFFFF)), 0);
    osd.SendCommand(IDC_OSD_ZOOM_BAR, kOsdCmdFrameColour, static_cast<int>(ReadOsdMenu(u"ZoomBarColor", 0xFFFFFF)), 0);
    osd.SendCommand(IDC_OSD_ZOOM_BAR, kOsdCmdFrameThickness, 3, 0);
    osd.SendCommand(IDC_OSD_BAND_SIDE, kOsdCmdSetColours, 0, 0);
    osd.SendCommand(IDC_OSD_BAND_REVIEW, kOsdCmdSetColours, 0x080000, 0);
    for (const auto& [id, text] : {std::pair{IDC_OSD_PROMPT_ALBUM, IDS_PROMPT_ALBUM}, std::pair{IDC_OSD_PROMPT_CAPTURE, IDS_PROMPT_CAPTURE}}) {
        CamString prompt;
        if (prompt.LoadString(text) && !prompt.IsEmpty()) {
            osd.SendCommand(id, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(prompt.CStr()));
        }
    }
    Commands().SetDuringUpdateOsd(0);
}

void CamOsdScreen::ShowSetupFailure() {
    if (MainWindow().ShowSystemMessageBox(MainWindow().m_hWnd, camera::IDS_CAM_CAPTION, camera::IDS_NOT_AVAILABLE,
                                          camera::IDS_LOW_MEMORY, nullptr, MB_YESNO) == IDYES) {
        MainWindow().SetLaunchMemoryToolAtExit(1);
    }
}

void CamOsdScreen::fnFineTuneFontSize() {
    Log(u"\"[Camera] +fnFineTuneFontSize()\"");
    const DWORD height = ReadOsdMenu(u"FontHControlPanel", 0);
    const DWORD width = ReadOsdMenu(u"FontWControlPanel", 0);
    if (height < 1 || width < 1) return;
    for (int id = 6044; id <= 6049; ++id) {
        if (CZuOSDTextRecord* text = m_MainSet.TextOf(id)) {
            text->fontHeight = static_cast<std::int32_t>(height);
            text->fontWidth = static_cast<std::int32_t>(width);
        }
    }
}

void CamOsdScreen::SetDefaultKeyColors() {
    Log(u"\"[Dir-IR] + Set default KeyColor for Txt\"");
    struct Keys {
        const WCHAR* value;
        COLORREF fallback;
        bool menu;
        std::initializer_list<std::pair<int, int>> runs;  // first and last id
    };
    const Keys table[] = {
        {u"KCLRControlPanelTitle", 0x424242, false, {{6043, 6043}}},
        {u"KCLRControlPanelTxt", 0xDEDEDE, false, {{6044, 6049}}},
        {u"KCLRMsgBoxTitle", 0x313431, false, {{19000, 19000}}},
        {u"KCLRMsgBoxTxt", 0xEFEFEF, false, {{19004, 19004}, {19018, 19022}, {20008, 20008}, {20030, 20032}}},
        {u"KCLRMsgBoxComboTxt", 0xDEDEDE, false, {{19010, 19015}}},
        {u"KCLRMsgBoxButton", 0xE9E9E9, false, {{20015, 20019}}},
        {u"KCLRMenuTitle", 0x313431, true, {{15012, 15012}}},
        {u"KCLRMenuTxt", 0xF7F7F7, true, {{15013, 15016}, {15019, 15022}, {15034, 15037}}},
        {u"KCLRMenuLowerBarTxt", 0x414141, true, {{15000, 15000}, {15023, 15023}}},
        {u"KCLRMenuButton", 0xE9E9E9, true, {{14068, 14069}, {14071, 14071}, {14074, 14075}}},
    };
    for (const Keys& keys : table) {
        const COLORREF key = ReadOsdMenu(keys.value, keys.fallback);
        CamOsdSetCopy& set = keys.menu ? m_MenuSet : m_MainSet;
        for (const auto& [first, last] : keys.runs) {
            for (int id = first; id <= last; ++id) {
                CZuOSDCommonRecord* row = set.Row(id);
                if (row && row->type == kOsdTypeText) row->key = key;
            }
        }
    }
    Log(u"\"[Dir-IR] - Set default KeyColor for Txt\"");
}

void CamOsdScreen::UpdateOsdScreen(BOOL hide) {
    Log(u"\"[Dir-IR] : +++++Update OSD Screen+++++ CurrentMode : 0x%x, m_pOsdMgr : 0x%x\"",
        static_cast<DWORD>(Modes().m_dwCurrentMode),
        static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(Painting().m_pOsdMgr)));
    if (!Painting().m_pOsdMgr) return;
    if (Commands().m_nOsdShowState == kControlsShown && !StartupThreads().WaitLoadRcThread(1)) {
        Log(u"\"[Dir-IR] : ----- Update OSD Screen ----- \"");
        return;
    }
    if (Modes().m_dwCurrentMode & CAMMODE_MENU) {
        Commands().SetDuringUpdateOsd(0);
        Commands().Repaint();
    } else {
        Commands().SetDuringUpdateOsd(1);
        ShowMainControls(hide);
        CVideoShare& videoShare = VideoShare().m_VideoShare;
        videoShare.SetCallActive(LiveShareShown());
        videoShare.UpdateOsd();
        if (!(Modes().m_dwCurrentMode & CAMMODE_REVIEW)) RefreshSettingDisplays();
        Commands().EndHeldPaint();
    }
    Log(u"\"[Dir-IR] : ----- Update OSD Screen ----- \"");
}

void CamOsdScreen::RefreshSettingDisplays() {
    SettingCyclers().ChangeResolution(0, 0);
    // Refreshed without changing a setting: setting the save path up again would move the
    // storage off a card pulled for a moment, so it runs only while no save folder is set up.
    if (Storage().m_strStoragePath.IsEmpty()) Storage().SetupSavePath(0);
    CamSettingCyclers& cyclers = SettingCyclers();
    cyclers.CycleSelfTimer(0);
    cyclers.CycleWhiteBalance(0, 0);
    if (!Modes().m_bFirstLaunch) cyclers.SetBrightness(0, 1, -1);
    cyclers.ToggleFlashLight(0);
    cyclers.SearchCaptureMode(0, Settings().Profile());
    Estimates().UpdateRemainInfo();
    cyclers.SetZoom(0, 0, 1);
    cyclers.SetMeteringMode(1, 0, -1);
    if (Settings().m_dwSensorType & 0x1000) cyclers.SwitchCamera(0, 0);
}

bool CamOsdScreen::LiveShareShown() const {
    const DWORD mode = Modes().m_dwCurrentMode;
    const DWORD hiding = CAMMODE_MSGBOX | CAMMODE_REVIEW | CAMMODE_CONTROL_PANEL | CAMMODE_SUSPENDED;
    return Settings().CurrentKind() == CAPTYPE_VIDEO_SHARE && !(mode & hiding) &&
           (Settings().m_dwDisableOsdShowMode & 0xF) == 0 && Commands().m_nOsdShowState == kControlsShown;
}

void CamOsdScreen::ShowMainControls(BOOL hide) {
    CZuOSDManager& osd = *Painting().m_pOsdMgr;
    const DWORD mode = Modes().m_dwCurrentMode;
    const bool R = mode & CAMMODE_REVIEW, I = mode & CAMMODE_IPC, B = mode & CAMMODE_MSGBOX;
    const bool P = mode & CAMMODE_CONTROL_PANEL, S = mode & CAMMODE_SUSPENDED, H = hide != 0;
    const CaptureProfile* profile = Settings().CurrentProfile();
    const DWORD k = Settings().CurrentKind();
    const DWORD F = profile ? profile->dwProperty : 0;
    const bool E = (Settings().m_dwDisableOsdShowMode & 0xF) == 0;
    const LONG V = Commands().m_nOsdShowState;
    const LONG N = Painting().m_nCurLayer;
    // Seam: N' is the picture theme's m_nThemeFramePrev once the picture theme exists; until
    // then no theme frame is pending.
    const LONG N2 = N;
    const LONG Z = Modes().m_nSnapCount;
    const DWORD Q = CamBits(Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5);
    const bool prompt = Settings().m_bShowPromptWord != 0;
    const bool secondCamera = (Settings().m_dwSensorType & 0x1000) != 0;
    LONG zoomFirst = 0, zoomLast = 0;
    SettingCyclers().GetZoomTable(zoomFirst, zoomLast);
    const bool zoom = zoomFirst != zoomLast;
    const bool sequence = IsSequenceKind(k);
    const auto show = [&osd](std::initializer_list<int> ids, bool shown) {
        for (int id : ids) osd.SendCommand(id, kOsdCmdShow, shown ? 1 : 0, 0);
    };
    const auto setText = [&osd](int id, const WCHAR* text) {
        osd.SendCommand(id, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(text));
    };

    const CamPoint& zoomText = m_ptZoomText[zoom ? 1 : 0];
    osd.SendCommand(IDC_OSD_ZOOM_FACTOR, m_nPositionCommand, zoomText.x, zoomText.y);

    show({6059}, R && !B && !H);
    if (R && I) {
        osd.SendCommand(IDC_OSD_IPC_SEND, kOsdCmdSetImage, 0,
                        CaptureRequest().m_bFavesIpcIcon ? kFavesAcceptPicture : kAcceptPicture);
    }
    show({7031, 7032, 7033}, R && I);
    const bool review = R && !I && !B && !H;
    if (R && !I) {
        const UINT send = k == CAPTYPE_CONTACT ? kContactPicture : kSendPicture;
        if (static_cast<UINT>(osd.SendCommand(IDC_OSD_REVIEW_SEND, kOsdCmdGetImage, 0, 0)) != send) {
            osd.SendCommand(IDC_OSD_REVIEW_SEND, kOsdCmdSetImage, 0, send);
        }
    }
    show({7003, 7004, 7005}, review);
    show({7148}, review && (F & PROP_VIDEO));
    show({7006}, review && !(F & PROP_VIDEO));
    const bool counter = R && !B && sequence && !H;
    if (counter) {
        const std::u16string text = Format(u"%d/%d", static_cast<int>(Modes().m_nReviewIndex + 1), static_cast<int>(Z));
        setText(IDC_OSD_SEQUENCE_COUNTER, text.c_str());
    }
    show({6002}, counter);
    show({7029, 7030}, counter && Z >= 2);
    show({7000}, !R && E && !B && V == kControlsShown);
    show({7025}, !R && k == CAPTYPE_TEMPLATE && E && N <= 2 && !P && !B && V != kControlsHidden);
    show({7122, 7132}, !R && E && Q == 0 && !B && V == kControlsShown && (k != CAPTYPE_TEMPLATE || N <= 2));
    show({7007, 7130, 7121, 7133}, !R && E && !I && Q == 0 && !B && N == N2 && V == kControlsShown);
    show({6017}, !R && E && !I && Q == 0 && !P && !B && prompt && N == N2 && V == kControlsShown);
    const bool prompt2 = !R && E && !P && !B && prompt && V == kControlsShown;
    if (prompt2 && k == CAPTYPE_PANORAMA) {
        CamString text;
        if (Q != 0) {
            text.LoadString(IDS_PROMPT_STOP);
            if (text.IsEmpty()) text = u"stop";
        } else {
            text.LoadString(IDS_PROMPT_CAPTURE);
        }
        setText(IDC_OSD_PROMPT_CAPTURE, text.CStr());
    }
    show({6018}, prompt2);
    const DWORD selfTimer = CamBits(Modes().m_dwSelfTimer, 2, 2);
    show({7010}, !R && (F & PROP_SELFTIMER) && E && selfTimer != 0 && !B && !P && V == kControlsShown);
    if (secondCamera) {
        show({7014}, !R && E && !I && Modes().ActiveCamera() != 1 && !B && !P && V == kControlsShown);
    }
    show({7021, 7022, 6032}, !B && !R && E && !P && zoom && V == kControlsShown);
    const bool counted = k == CAPTYPE_PANORAMA || k == CAPTYPE_TEMPLATE || sequence;
    show({6003}, !R && counted && E && !P && !B && !S && V != kControlsHidden);
    show({7144}, !B && !R && !P && !S && V != kControlsHidden);
    show({7149}, !B && !R && !S && V != kControlsHidden && V != kControlsShown);
    show({7150, 7151}, !B && !R && !S && V == kControlsShown);
    show({7013, 7131, 6016, 6060}, !R && E && !B && !P && V == kControlsHidden);
    show({6000}, !R && E && !B && !P && V == kControlsShown);
    show({6004}, S && !R);
    show({7026}, !R && !S && !B && ((k == CAPTYPE_PANORAMA && Q != 0) || (k == CAPTYPE_TEMPLATE && N > 2)));
    const bool audioOff = (Settings().m_prefs.dwWordA & PREFA_RECORD_AUDIO) == 0;
    show({7053}, !R && E && audioOff && (F & PROP_VIDEO) && k != CAPTYPE_VIDEO_SHARE && !B && !P && V == kControlsShown);
    show({6042}, !R && E && !B && !S && V == kControlsShown &&
                     (k == CAPTYPE_PANORAMA ? Q == 0 : k == CAPTYPE_TEMPLATE ? N <= 2 : true));
    show({7018}, false);
    if (k == CAPTYPE_GPS_PHOTO && Gps().m_CameraGPS.HasFix() && !R && !S && !B && !P && V != kControlsHidden) {
        show({7018}, true);
        Gps().SetGpsIconState(Gps().m_CameraGPS.IsPositionValid(nullptr) ? 1 : 0);
    }
    if (Settings().m_prefs.dwEnableUpload && Settings().m_bShowUploadIndicator) {
        show({7142, 7143}, false);
        UploadAgent().RefreshUploadIcon();
    }
}

bool CamOsdScreen::DrawOsdIconsOnFrame(WORD* destination, const WORD* sheet) {
    const CamRect& screen = Painting().m_rcOsdScreen;
    const int width = screen.Width(), height = screen.Height();
    const auto stamp = [&](const CamOsdSprite& s) {
        return BlendSpriteRgb565(destination, sheet, width, height, s.x, s.y, width, height,
                                 CamRect(s.left, s.top, s.right, s.bottom), nullptr);
    };
    if (Modes().m_dwCurrentMode & CAMMODE_MENU) return stamp(m_Sprites.menu);
    if (Modes().m_dwCurrentMode & CAMMODE_SELFTIMER) return stamp(m_Sprites.selfTimer);
    return std::all_of(m_Sprites.indicators.begin(), m_Sprites.indicators.end(), stamp);
}
