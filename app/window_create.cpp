// The main window's creation (WM_CREATE): the capture arena, the registry notifications, the
// camera driver bound by name, the power and event threads with their events. A failure takes
// down what was made, newest first, so no thread outlives a refused window.
#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "app/camera_messages.h"
#include "app/camera_threads.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/select_focus.h"
#include "app/settings.h"
#include "app/sound_player.h"
#include "app/still_road.h"
#include "app/timer_ids.h"
#include "app/video_share.h"
#include "device/exports/mms_menu_plugin_api.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/msgqueue.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr DWORD kArenaBytes = 0x800000;
constexpr DWORD kDeviceLocked = 2;
constexpr UINT kMenuScrollPeriod = 150;  // ms a marquee step of the menu
constexpr DWORD kPowerNotifications = PBT_TRANSITION | PBT_RESUME | PBT_POWERSTATUSCHANGE | PBT_POWERINFOCHANGE;

// The event thread's events in its wait order: exit, camera disabled, the four auto-focus ones.
const WCHAR* const kEventNames[] = {
    u"ExitThreadEvent", u"VPDDisableCameraEvent", u"EVT_AF_PRESSED",
    u"EVT_AF_RELEASE",  u"EVT_AF_LOCK",           u"EVT_AF_FAILED",
};
static_assert(std::size(kEventNames) == CamMainWindow::kEventThreadEventCount);

}  // namespace

int CamMainWindow::OnCreate(HWND window) {
    if (CreateWindowState(window)) return 0;
    UndoCreate();
    return -1;
}

bool CamMainWindow::CreateWindowState(HWND window) {
    CamGFunc::InitSoundSettings(1);
    m_hWnd = window;

    if (!ReserveArena(kArenaBytes)) {
        ShowSystemMessageBox(nullptr, IDS_CAM_CAPTION, IDS_CANNOT_START, ERR_CAM_NO_MEMORY, nullptr, 0);
        return false;
    }

    if (Settings().m_bChangeOsdOrientation) {
        HREGNOTIFY notify = nullptr;
        if (FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", m_hWnd,
                                        camera::WM_SLIDE_KEY, 0, nullptr, &notify))) {
            Log(u"[Camera-AP] : Register SlideKey Notify failed");
        }
        m_hSlideKeyNotify = notify;
    }
    HREGNOTIFY disableNotify = nullptr;
    if (FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions",
                                    u"CSPValue", m_hWnd, camera::WM_CAMERA_DISABLE_KEY, 0, nullptr, &disableNotify))) {
        Log(u"[Dir-IR] : Register Camera Disable Policy Notify failed");
    }
    m_hDisableNotify = disableNotify;
    if (!Painting().m_MDPDisplay.OpenService()) Log(u"[Dir-IR]: Not export camera alpha function)");

    if (!DriverConnection().BindCameraDriver()) return false;

    Painting().SetOsdMgr(&OsdScreen().m_OsdMainMgr);
    InitializeCriticalSection(&m_csPreview);
    m_bPreviewLockReady = 1;

    if (Settings().m_dwFeatureFlags & FEAT_HAS_TEMPLATE_PROFILE) RegisterTemplateNotify();
    if (!CreateBoxAndMenu()) return false;

    BindMmsMenu();

    if (!StartPowerThread()) return false;

    LOGFONT font{};
    font.lfQuality = ANTIALIASED_QUALITY;
    const WCHAR face[] = u"System";
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    m_hFont = CreateFontIndirect(&font);

    if (!StartEventThread()) return false;

    DWORD lock = 0;
    CamRegReadDword(u"System\\State\\Lock", &lock, HKEY_LOCAL_MACHINE);
    if (lock == kDeviceLocked) return false;

    CVideoShare& videoShare = VideoShare().m_VideoShare;
    videoShare.Register(&App());
    videoShare.Refresh();

    StillRoad().SetReviewFrameEvent(CreateEvent(nullptr, FALSE, TRUE, u"CAM_REVIEW_FRAME_EVENT"));
    if (!StillRoad().m_hReviewFrameEvent) Log(u"[Dir-IR]: Create m_hReviewFrameEvent event failed");
    m_hAlbumSyncEvent = CreateEvent(nullptr, FALSE, TRUE, u"ORLIX_CAMERA_BUFFER_AVAILABLE");
    if (!m_hAlbumSyncEvent) Log(u"[Dir-IR] : Create album sync event failed");

    SelectFocus().Attach(&App(), 1);
    SelectFocus().SetClipRect(CamRect(10, 10, 470, 630));
    return true;
}

void CamMainWindow::BindMmsMenu() {
    m_hMmsMenuDll = LoadLibrary(u"Quindral.dll");
    if (m_hMmsMenuDll) {
        PFN_Quindral info = nullptr;
        if (BindProc(m_hMmsMenuDll, u"Quindral", info)) {
            m_pfnMmsMenuInfo = reinterpret_cast<void*>(info);
            MmsMenuFlags flags{};
            MmsMenuTexts texts{};
            if (info(&flags, &texts) >= 0) {
                if (flags.dwText1 && texts.pszText1) m_strMmsMenuText1 = texts.pszText1;
                if (flags.dwText2 && texts.pszText2) m_strMmsMenuText2 = texts.pszText2;
            }
        }
        m_pfnMmsMenuCommand = reinterpret_cast<void*>(GetProcAddress(m_hMmsMenuDll, u"doMMSCtxMenuCommand"));
    }
    m_bMmsMenuText1Empty = m_strMmsMenuText1.IsEmpty() ? 1 : 0;
    m_bMmsMenuText2Empty = m_strMmsMenuText2.IsEmpty() ? 1 : 0;
}

bool CamMainWindow::StartPowerThread() {
    m_hPowerExitEvent = CreateEvent(nullptr, FALSE, FALSE, u"ExitPowerHandlingThreadEvent");
    if (!m_hPowerExitEvent) {
        Log(u"[Dir-IR](%lu)CreateEvent() exit power handling thread event", GetTickCount());
        return false;
    }
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 10, 216, TRUE};
    m_hPowerMsgQueue = CreateMsgQueue(u"PowerMsgQueue", &options);
    if (!m_hPowerMsgQueue) {
        Log(u"[Dir-IR](%lu)CreateMsgQueue() fail", GetTickCount());
        return false;
    }
    m_hPowerNotify = RequestPowerNotifications(m_hPowerMsgQueue, kPowerNotifications);
    if (!m_hPowerNotify) {
        Log(u"[Dir-IR](%lu)RequestPowerNotifications() fail", GetTickCount());
        return false;
    }
    DWORD threadId = 0;
    m_pPowerLink = std::make_shared<CamThreadLink>(App());
    m_htPowerHandling =
        CreateThread(nullptr, 0, m_pfnPowerThread ? m_pfnPowerThread : &Proc4Powerhandling, &App(), 0, &threadId);
    if (!m_htPowerHandling) {
        Log(u"[Dir-IR](%lu)CreateThread Proc4Powerhandling() fail", GetTickCount());
        return false;
    }
    SetThreadPriority(m_htPowerHandling, THREAD_PRIORITY_HIGHEST);
    Log(u"(%d)[Dir-Ir]Main Thread %x\n", GetTickCount(), GetCurrentThreadId());
    Log(u"(%d)[Dir-Ir]PowerHandling Thread %x\n", GetTickCount(), threadId);
    return true;
}

bool CamMainWindow::StartEventThread() {
    const auto events = EventThreadEvents();
    for (std::size_t i = 0; i < events.size(); ++i) *events[i] = CreateEvent(nullptr, FALSE, FALSE, kEventNames[i]);
    if (!m_hAfPressedEvent || !m_hAfReleaseEvent || !m_hAfLockEvent || !m_hAfFailedEvent) {
        Log(u"Failed to create events for auto focus");
        return false;
    }
    if (!m_hExitThreadEvent || !m_hVpdDisableCameraEvent) {
        Log(u"Failed to create events");
        return false;
    }
    m_htEventThread = CreateThread(nullptr, 0, m_pfnEventThread ? m_pfnEventThread : &ProcEvents, &App(), 0, nullptr);
    if (!m_htEventThread) {
        Log(u"Failed to create thread(battery)");
        return false;
    }
    return true;
}

bool CamMainWindow::ReserveArena(DWORD bytes) { return MemoryPlan().m_arena.Reserve(bytes) != 0; }

std::array<HANDLE*, CamMainWindow::kEventThreadEventCount> CamMainWindow::EventThreadEvents() {
    return {&m_hExitThreadEvent, &m_hVpdDisableCameraEvent, &m_hAfPressedEvent,
            &m_hAfReleaseEvent,  &m_hAfLockEvent,           &m_hAfFailedEvent};
}

// Newest first. A thread that does not end in its bound keeps what it uses.
void CamMainWindow::UndoCreate() {
    CloseEventIfOpen(m_hAlbumSyncEvent);
    CloseEventIfOpen(StillRoad().m_hReviewFrameEvent);
    StopEventThread();
    StopPowerThread();
    if (m_hMmsMenuDll) {
        FreeLibrary(m_hMmsMenuDll);
        m_hMmsMenuDll = nullptr;
        m_pfnMmsMenuInfo = nullptr;
        m_pfnMmsMenuCommand = nullptr;
    }
    if (m_bFileNotifyRegistered) {
        SHChangeNotifyDeregister(m_hWnd);
        m_bFileNotifyRegistered = 0;
    }
    DeletePreviewLock();
    DriverConnection().FreeCameraDriver();
    CloseRegistryNotify(m_hDisableNotify);
    CloseRegistryNotify(m_hSlideKeyNotify);
    ReleaseArena();
}

void CamMainWindow::RegisterTemplateNotify() {
    // Rename item, create, delete, make and remove folder, attributes, update folder and item,
    // rename folder; every folder, not recursive.
    SHCHANGENOTIFYENTRY entry{0x2381F, nullptr, FALSE};
    m_bFileNotifyRegistered = SHChangeNotifyRegister(m_hWnd, &entry) ? 1 : 0;
}

bool CamMainWindow::CreateBoxAndMenu() {
    // The box lives as long as the application object, which deletes it.
    if (!Commands().m_pMsgBox) {
        auto* box = new CZuOSDMsgBox(m_hWnd, &Settings().m_nOsdComponentRotation);
        box->SetManager(Painting().m_pOsdMgr);
        Commands().SetMsgBox(box);
    }
    // The menu too lives as long as the application object.
    if (!Commands().m_pMenu) {
        auto* menu = new (std::nothrow) CZuOSDMenu();
        if (!menu) {
            Log(u"Failed to create OSD/Menu");
            return false;
        }
        menu->SetOwner(m_hWnd);
        menu->SetManager(Painting().m_pOsdMgr);
        menu->SetScrollArg1(static_cast<int>(Settings().m_dwTextAnimationSpeed));
        menu->SetScrollArg2(static_cast<int>(Settings().m_bTextLeftToRight));
        menu->SetScrollArg3(kTimerMenuScroll);
        menu->SetScrollArg4(kMenuScrollPeriod);
        // What the menu shares with the key handler and the screen.
        menu->SetArrowClock(&Keys().m_dwLastArrowTick, &Settings().m_dwContinueKeyInterval2);
        menu->SetDisplayAngle(&Modes().m_nOSAngle);
        menu->SetEffect(&Settings().m_prefs.byEffect);
        Commands().SetMenu(menu);
    }
    return true;
}
