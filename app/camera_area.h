// The base of the application object's areas. Each area keeps its own state and member
// functions in its own header; it reaches the others through the object that composes them, so
// a file depends only on the areas whose headers it includes.
#pragma once

#include "app/camera_app.h"

// Lets an area name another one as if it were its own member. Each accessor asks the application
// object anew and returns a reference to the one live area; nothing is cached here.
class CamArea {
public:
    // The application object passes itself in while it is still creating its areas one after
    // another. A derived constructor may keep the reference, but must not use an area that is
    // created after its own.
    explicit CamArea(CZuCameraApp& app) : m_app(app) {}
    // A copy would be a second area with separate state beside the one the application object
    // owns.
    CamArea(const CamArea&) = delete;
    CamArea& operator=(const CamArea&) = delete;

protected:
    // Protected and not virtual: areas are owned through pointers to their own types, and deleting
    // one through a CamArea pointer does not compile.
    ~CamArea() = default;

    CZuCameraApp& App() const { return m_app; }
    // Forward declarations are enough for these accessors; using a member of the result takes that
    // area's header.
    CamSettings& Settings() const { return m_app.Settings(); }
    CamMainWindow& MainWindow() const { return m_app.MainWindow(); }
    CamMemoryPlan& MemoryPlan() const { return m_app.MemoryPlan(); }
    CamDriverConnection& DriverConnection() const { return m_app.DriverConnection(); }
    CamModes& Modes() const { return m_app.Modes(); }
    CamKeys& Keys() const { return m_app.Keys(); }
    CamCommands& Commands() const { return m_app.Commands(); }
    CamStorage& Storage() const { return m_app.Storage(); }
    CamEstimates& Estimates() const { return m_app.Estimates(); }
    CamStillRoad& StillRoad() const { return m_app.StillRoad(); }
    CamDateStamp& DateStamp() const { return m_app.DateStamp(); }
    CamSettingCyclers& SettingCyclers() const { return m_app.SettingCyclers(); }
    CamReview& Review() const { return m_app.Review(); }
    CamRecording& Recording() const { return m_app.Recording(); }
    CamTimers& Timers() const { return m_app.Timers(); }
    CamPainting& Painting() const { return m_app.Painting(); }
    CamOsdScreen& OsdScreen() const { return m_app.OsdScreen(); }
    CamStartupThreads& StartupThreads() const { return m_app.StartupThreads(); }
    CamMenuBridge& MenuBridge() const { return m_app.MenuBridge(); }
    CamControlPanels& ControlPanels() const { return m_app.ControlPanels(); }
    CamCaptureRequest& CaptureRequest() const { return m_app.CaptureRequest(); }
    CamContactPicture& ContactPicture() const { return m_app.ContactPicture(); }
    CamUploadAgent& UploadAgent() const { return m_app.UploadAgent(); }
    CamVideoShare& VideoShare() const { return m_app.VideoShare(); }
    CamGSensor& GSensor() const { return m_app.GSensor(); }
    CamGps& Gps() const { return m_app.Gps(); }
    CamSounds& Sounds() const { return m_app.Sounds(); }
    CamSequences& Sequences() const { return m_app.Sequences(); }
    CamPictureTheme& PictureTheme() const { return m_app.PictureTheme(); }
    CamPanorama& Panorama() const { return m_app.Panorama(); }
    CSelectFocus& SelectFocus() const { return m_app.SelectFocus(); }

private:
    // Not owned. In an area's destructor, the areas created after it are already destroyed.
    CZuCameraApp& m_app;
};
