// Construction and destruction of the application object: its areas, made in order.
#include "app/camera_app.h"

#include "app/camera_modes.h"
#include "app/camera_threads.h"
#include "app/capture_request.h"
#include "app/contact_picture.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/gps.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/menu_bridge.h"
#include "app/memory_plan.h"
#include "app/osd_screen.h"
#include "app/panorama.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/recording.h"
#include "app/select_focus.h"
#include "app/review.h"
#include "app/sequences.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "app/upload_agent.h"
#include "app/video_share.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "platform/gdi.h"
#include "platform/modules.h"

// Every word, pointer and handle starts at 0 and every string empty (the areas' member
// initialisers); the exceptions are set there too: the requested mode -1, the blending values,
// the on-screen size, the capture-ready and prompt-word flags, the zoom-bar colour and the two
// on-screen words that start at 1.
CZuCameraApp::CZuCameraApp()
    : m_pSettings(std::make_unique<CamSettings>(*this)),
      m_pMainWindow(std::make_unique<CamMainWindow>(*this)),
      m_pMemoryPlan(std::make_unique<CamMemoryPlan>(*this)),
      m_pDriverConnection(std::make_unique<CamDriverConnection>(*this)),
      m_pModes(std::make_unique<CamModes>(*this)),
      m_pKeys(std::make_unique<CamKeys>(*this)),
      m_pCommands(std::make_unique<CamCommands>(*this)),
      m_pStorage(std::make_unique<CamStorage>(*this)),
      m_pEstimates(std::make_unique<CamEstimates>(*this)),
      m_pStillRoad(std::make_unique<CamStillRoad>(*this)),
      m_pDateStamp(std::make_unique<CamDateStamp>(*this)),
      m_pSettingCyclers(std::make_unique<CamSettingCyclers>(*this)),
      m_pReview(std::make_unique<CamReview>(*this)),
      m_pRecording(std::make_unique<CamRecording>(*this)),
      m_pTimers(std::make_unique<CamTimers>(*this)),
      m_pPainting(std::make_unique<CamPainting>(*this)),
      m_pOsdScreen(std::make_unique<CamOsdScreen>(*this)),
      m_pStartupThreads(std::make_unique<CamStartupThreads>(*this)),
      m_pMenuBridge(std::make_unique<CamMenuBridge>(*this)),
      m_pControlPanels(std::make_unique<CamControlPanels>(*this)),
      m_pCaptureRequest(std::make_unique<CamCaptureRequest>(*this)),
      m_pContactPicture(std::make_unique<CamContactPicture>(*this)),
      m_pUploadAgent(std::make_unique<CamUploadAgent>(*this)),
      m_pVideoShare(std::make_unique<CamVideoShare>(*this)),
      m_pGSensor(std::make_unique<CamGSensor>(*this)),
      m_pGps(std::make_unique<CamGps>(*this)),
      m_pSounds(std::make_unique<CamSounds>(*this)),
      m_pSequences(std::make_unique<CamSequences>(*this)),
      m_pPictureTheme(std::make_unique<CamPictureTheme>(*this)),
      m_pPanorama(std::make_unique<CamPanorama>(*this)),
      m_pSelectFocus(std::make_unique<CSelectFocus>(*this)) {
    // Bits 9..10 as 2: the first activation is pending.
    CamModes& modes = Modes();
    modes.m_dwOptions = CamSetBits(modes.m_dwOptions, 9, 2, 2);
}

CZuCameraApp::~CZuCameraApp() {
    // A power thread no close waited out touches nothing of the object from now on.
    if (MainWindow().m_pPowerLink) MainWindow().m_pPowerLink->Release();
    // Its workers use the library and the boxes freed below.
    StartupThreads().EndWorkers();
    PictureTheme().ClearTemplateList();
    CamMainWindow& window = MainWindow();
    if (window.m_hFont) {
        ce::DeleteObject(window.m_hFont);
        window.m_hFont = nullptr;
    }
    CamCommands& commands = Commands();
    delete commands.m_pMsgBox;
    commands.m_pMsgBox = nullptr;
    delete commands.m_pMenu;
    commands.m_pMenu = nullptr;
    if (window.m_hResourceDll) {
        ce::FreeLibrary(window.m_hResourceDll);
        window.m_hResourceDll = nullptr;
    }
    CamSettings& settings = Settings();
    if (settings.m_hUtilityDll) {
        ce::FreeLibrary(settings.m_hUtilityDll);
        settings.m_hUtilityDll = nullptr;
    }
}
