// CZuCameraApp: the camera program's one application object. It belongs to its process
// (CZuCameraApp::Get()), so a second instance on the same phone constructs its own.
//
// The object is a composition of areas, each declared in its own header beside its source
// (app/still_road.h with the still road's state and functions, and so on); a file includes the
// headers of the areas it reads. The window thread owns every mode change; the words other
// threads read or set are atomic.
#pragma once

#include <memory>

#include "platform/process.h"

class CamSettings;
class CamMainWindow;
class CamMemoryPlan;
class CamDriverConnection;
class CamModes;
class CamKeys;
class CamCommands;
class CamStorage;
class CamEstimates;
class CamStillRoad;
class CamDateStamp;
class CamSettingCyclers;
class CamReview;
class CamRecording;
class CamTimers;
class CamPainting;
class CamOsdScreen;
class CamStartupThreads;
class CamMenuBridge;
class CamControlPanels;
class CamCaptureRequest;
class CamContactPicture;
class CamUploadAgent;
class CamVideoShare;
class CamGSensor;
class CamGps;
class CamSounds;
class CamSequences;
class CamPictureTheme;
class CamPanorama;
class CSelectFocus;

class CZuCameraApp {
public:
    CZuCameraApp();
    virtual ~CZuCameraApp();
    CZuCameraApp(const CZuCameraApp&) = delete;
    CZuCameraApp& operator=(const CZuCameraApp&) = delete;

    // The calling thread's process's object.
    static CZuCameraApp& Get() { return ce::ProcessGlobal<CZuCameraApp>(); }

    // The areas, each declared in the header named beside it.
    CamSettings& Settings() const { return *m_pSettings; }  // app/settings.h
    CamMainWindow& MainWindow() const { return *m_pMainWindow; }  // app/main_window.h
    CamMemoryPlan& MemoryPlan() const { return *m_pMemoryPlan; }  // app/memory_plan.h
    CamDriverConnection& DriverConnection() const { return *m_pDriverConnection; }  // app/driver_connection.h
    CamModes& Modes() const { return *m_pModes; }  // app/camera_modes.h
    CamKeys& Keys() const { return *m_pKeys; }  // app/keys.h
    CamCommands& Commands() const { return *m_pCommands; }  // app/commands.h
    CamStorage& Storage() const { return *m_pStorage; }  // app/storage.h
    CamEstimates& Estimates() const { return *m_pEstimates; }  // app/estimates.h
    CamStillRoad& StillRoad() const { return *m_pStillRoad; }  // app/still_road.h
    CamDateStamp& DateStamp() const { return *m_pDateStamp; }  // app/date_stamp.h
    CamSettingCyclers& SettingCyclers() const { return *m_pSettingCyclers; }  // app/setting_cyclers.h
    CamReview& Review() const { return *m_pReview; }  // app/review.h
    CamRecording& Recording() const { return *m_pRecording; }  // app/recording.h
    CamTimers& Timers() const { return *m_pTimers; }  // app/timers.h
    CamPainting& Painting() const { return *m_pPainting; }  // app/painting.h
    CamOsdScreen& OsdScreen() const { return *m_pOsdScreen; }  // app/osd_screen.h
    CamStartupThreads& StartupThreads() const { return *m_pStartupThreads; }  // app/startup_threads.h
    CamMenuBridge& MenuBridge() const { return *m_pMenuBridge; }  // app/menu_bridge.h
    CamControlPanels& ControlPanels() const { return *m_pControlPanels; }  // app/control_panels.h
    CamCaptureRequest& CaptureRequest() const { return *m_pCaptureRequest; }  // app/capture_request.h
    CamContactPicture& ContactPicture() const { return *m_pContactPicture; }  // app/contact_picture.h
    CamUploadAgent& UploadAgent() const { return *m_pUploadAgent; }  // app/upload_agent.h
    CamVideoShare& VideoShare() const { return *m_pVideoShare; }  // app/video_share.h
    CamGSensor& GSensor() const { return *m_pGSensor; }  // app/gsensor.h
    CamGps& Gps() const { return *m_pGps; }  // app/gps.h
    CamSounds& Sounds() const { return *m_pSounds; }  // app/sounds.h
    CamSequences& Sequences() const { return *m_pSequences; }  // app/sequences.h
    CamPictureTheme& PictureTheme() const { return *m_pPictureTheme; }  // app/picture_theme.h
    CamPanorama& Panorama() const { return *m_pPanorama; }  // app/panorama.h
    CSelectFocus& SelectFocus() const { return *m_pSelectFocus; }  // app/select_focus.h

private:
    std::unique_ptr<CamSettings> m_pSettings;
    std::unique_ptr<CamMainWindow> m_pMainWindow;
    std::unique_ptr<CamMemoryPlan> m_pMemoryPlan;
    std::unique_ptr<CamDriverConnection> m_pDriverConnection;
    std::unique_ptr<CamModes> m_pModes;
    std::unique_ptr<CamKeys> m_pKeys;
    std::unique_ptr<CamCommands> m_pCommands;
    std::unique_ptr<CamStorage> m_pStorage;
    std::unique_ptr<CamEstimates> m_pEstimates;
    std::unique_ptr<CamStillRoad> m_pStillRoad;
    std::unique_ptr<CamDateStamp> m_pDateStamp;
    std::unique_ptr<CamSettingCyclers> m_pSettingCyclers;
    std::unique_ptr<CamReview> m_pReview;
    std::unique_ptr<CamRecording> m_pRecording;
    std::unique_ptr<CamTimers> m_pTimers;
    std::unique_ptr<CamPainting> m_pPainting;
    std::unique_ptr<CamOsdScreen> m_pOsdScreen;
    std::unique_ptr<CamStartupThreads> m_pStartupThreads;
    std::unique_ptr<CamMenuBridge> m_pMenuBridge;
    std::unique_ptr<CamControlPanels> m_pControlPanels;
    std::unique_ptr<CamCaptureRequest> m_pCaptureRequest;
    std::unique_ptr<CamContactPicture> m_pContactPicture;
    std::unique_ptr<CamUploadAgent> m_pUploadAgent;
    std::unique_ptr<CamVideoShare> m_pVideoShare;
    std::unique_ptr<CamGSensor> m_pGSensor;
    std::unique_ptr<CamGps> m_pGps;
    std::unique_ptr<CamSounds> m_pSounds;
    std::unique_ptr<CamSequences> m_pSequences;
    std::unique_ptr<CamPictureTheme> m_pPictureTheme;
    std::unique_ptr<CamPanorama> m_pPanorama;
    std::unique_ptr<CSelectFocus> m_pSelectFocus;
};
