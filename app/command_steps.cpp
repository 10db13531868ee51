// The dispatcher's larger commands: capture, stop recording, leave review, the profile switch,
// the settings menu, the storage switch, the shutter, the OSD's show and hide, the message
// box's controls, help, the menu's results and the recorder's messages. Window thread only.
#include <string>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gps.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/panorama.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/select_focus.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "app/video_share.h"
#include "app/menu_bridge.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/window.h"
#include "recording/av_recorder.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr DWORD kBufSaveBackStamp = 0xD;
constexpr UINT kZoomRepeatMs = 20;

// The current profile allows the light and it is on for its kind.
bool FlashLightOn(const CZuCameraApp& app) {
    const CaptureProfile* profile = app.Settings().CurrentProfile();
    if (!profile || !(profile->dwProperty & PROP_FLASH_MAIN)) return false;
    if (profile->dwProperty & PROP_STILL) return (app.DriverConnection().m_dwFlashBits & 0x1) != 0;
    if (profile->dwProperty & PROP_VIDEO) return (app.DriverConnection().m_dwFlashBits & 0x2) != 0;
    return false;
}

}  // namespace

int CamCommands::OnCaptureCommand(UINT, UINT) {
    DWORD disabled = 0;
    CamRegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &disabled, HKEY_LOCAL_MACHINE);
    if (disabled == 1) {
        PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    if (Modes().m_dwCurrentMode & CAMMODE_CONTROL_PANEL) {
        ControlPanels().CloseOpenPanel(true);
        return 0;
    }
    if (m_nOsdShowState == 0) return 0;
    const DWORD focus = MainWindow().AutoFocusState();
    Log(u"IDC_CMD_CAPTURE, 0x%x", focus);
    const bool notInCall = CamMainWindow::IsNotInCall() != 0;
    if (Modes().ActiveCamera() == 1 && (focus & AF_USABLE) && !(focus & AF_LOCK_A) && notInCall) {
        if (focus & AF_FOCUSING) {
            // Capture as soon as the focus locks.
            DWORD state = MainWindow().m_dwAutoFocusState;
            while (!MainWindow().m_dwAutoFocusState.compare_exchange_weak(
                state, (state & ~(AF_LOCK_B | AF_BUSY)) | AF_LOCK_B)) {
            }
            Log(u"[Dir-IR] : IDC_CMD_CAPTURE : Camera Focusing");
        } else {
            Log(u"[Dir-IR] : IDC_CMD_CAPTURE : VK_RETURN - AF Enable");
            // The focus result captures.
            SettingCyclers().StartAutoFocus();
        }
        return 0;
    }
    Recording().OnCaptureButton();
    return 0;
}

int CamCommands::OnStopCaptureCommand(UINT, UINT) {
    if (!Recording().m_pRecorder || !(Modes().m_dwCurrentMode & CAMMODE_RECORDING)) return 0;
    const std::uint32_t written = Recording().m_pRecorder->GetWrittenFrames();
    if (written <= 2) return 0;

    m_nDuringUpdateOsd = 1;
    const bool failed = Recording().m_bAbortSave != 0 || written == 0;
    const bool hadError = !Recording().m_strRecError.IsEmpty();
    Recording().SetIsStopRecByUser(2);
    Modes().LeaveCurrentMode();
    if (Modes().m_dwCurrentMode & CAMMODE_MSGBOX) return 0;

    const bool serving = (Modes().m_dwCurrentMode & CAMMODE_IPC) != 0;
    if ((!(Settings().m_prefs.dwWordA & PREFA_REVIEW) || failed) && !serving) {
        m_nDuringUpdateOsd = 0;
        if (Storage().StorageIndex() != 0) {
            const CamString root = CamString(u"\\") + Storage().m_storageList.GetName(Storage().StorageIndex());
            if (GetFileAttributes(root.CStr()) == INVALID_FILE_ATTRIBUTES) {
                Storage().SetStorageIndex(0);
                OnCommand(IDC_CMD_SWITCH_STORAGE, 0, 0);
            }
        }
        if (!hadError) {
            Review().PromptQuickVideoShare();
            Modes().ReEnterPreview(1, 1);
            OsdScreen().UpdateOsdScreen(0);
        }
    } else {
        InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
        // The review's time brings the preview back.
        Review().Switch2Review(
            1, Recording().m_bLastFrameReview ? static_cast<const BYTE*>(StillRoad().m_dibReview.pBits) : nullptr, 0);
        Review().PromptQuickVideoShare();
        m_nDuringUpdateOsd = 0;
    }
    Log(u" [Dir-IR] OnCommand-IDC_CMD_STOPCAPTURE SetFilePath as empty");
    CamRegWriteString(u"SOFTWARE\\Orlix\\Camera\\Video\\EncodeVdoPath", u"", HKEY_LOCAL_MACHINE);
    return 0;
}

int CamCommands::OnLeaveReviewCommand(UINT, UINT) {
    Modes().RemoveMode(CAMMODE_REVIEW);
    KillTimer(MainWindow().m_hWnd, kTimerReviewDuration);
    Modes().SetFrameCount(0);
    if (!Modes().IsCameraView()) {
        StillRoad().WaitCaptureThreads(1);
        Modes().ToCameraView();
        return 0;
    }
    StillRoad().WaitCaptureThreads(1);
    const DWORD kind = Settings().CurrentKind();
    if (kind == CAPTYPE_TEMPLATE) {
        if (!PictureTheme().LoadPreviewTemplate()) return 0;
        PictureTheme().ResetHoles();
    } else if (kind == CAPTYPE_SPORT) {
        const int prepared = MemoryPlan().PrepareBuffer(0, CamMemoryPlan::BUF_SAVE);
        if (prepared != 0) return prepared;
    }
    m_nDuringUpdateOsd = 1;
    Modes().LeaveCurrentMode();
    // The preview entry's screen update ends the hold and repaints what it collected.
    Modes().ReEnterPreview(1, 1);
    return 0;
}

int CamCommands::SwitchProfile(int index, UINT code) {
    Modes().LeaveCurrentMode();
    StillRoad().WaitCaptureThreads(1);
    const DWORD kind = Settings().CurrentKind();
    const DWORD targetKind = Settings().m_profiles[index].Kind();
    if (kind == CAPTYPE_TEMPLATE && targetKind != CAPTYPE_TEMPLATE) {
        if (PictureTheme().IsLoaded()) {
            PictureTheme().FreeTemplates();
            PictureTheme().WaitSearchTemplateThread();
        }
    } else if (kind == CAPTYPE_PANORAMA) {
        Panorama().ResetPanorama();
    } else if (kind == CAPTYPE_GPS_PHOTO) {
        Gps().CloseGPS(Keys().IsActivate());
    }
    m_nDuringUpdateOsd = 1;
    SettingCyclers().SearchCaptureMode(code, index);
    if (MemoryPlan().PrepareBuffer(0, kBufSaveBackStamp) != 0) return 0;
    Settings().EditPrefs().byZoomStep = 0;
    if (!Modes().IsCameraView()) return 0;
    if (m_pControlPanel) ControlPanels().CloseOpenPanel(false);
    Modes().ReEnterPreview(1, 1);
    SelectFocus().ResetToCenter(SelectFocus().IsUsable() ? 1 : 0);
    if (Settings().m_profiles[index].Kind() == CAPTYPE_GPS_PHOTO) {
        if (m_nOsdShowState == 0) Timers().OnTimer(kTimerOsdAutoHide);
        // One GPS start-up step at once.
        Timers().OnTimer(kTimerGpsInit);
    }
    return 0;
}

int CamCommands::OnOpenMenuCommand(UINT, UINT) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if ((mode & CAMMODE_MSGBOX) || !(mode & CAMMODE_PREVIEW)) {
        MessageBeep(1);
        return 0;
    }
    if (m_pControlPanel) ControlPanels().CloseOpenPanel(false);
    if (mode & CAMMODE_SELFTIMER) OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0, 0);
    PictureTheme().WaitSearchTemplateThread();
    if (!m_bTemplatesSearched) {
        PictureTheme().SearchTemplates();
        m_bTemplatesSearched = 1;
    }
    // Without a menu there is nothing to open, and no mode bit is set that only its close clears.
    if (!m_pMenu) return 0;
    Modes().AddMode(CAMMODE_MENU);
    ControlPanels().SetTopmostExStyle(TRUE);
    m_nDuringUpdateOsd = 1;
    m_pMenu->SetCurrentMode(Settings().m_bEncodePortrait);
    if (FlashLightOn(App()) && DriverConnection().m_pfnCameraFlashLight)
        DriverConnection().m_pfnCameraFlashLight(CAMERA_FLASH_OFF);
    MenuBridge().LoadMenuValues();
    MenuBridge().FillMenuItems();
    const int camera = Modes().ActiveCamera();
    const DWORD flags = ((mode & CAMMODE_IPC) ? 1u : 0u) | (camera == 1 ? 2u : camera == 2 ? 4u : 0u);
    Painting().SetOsdMgr(&OsdScreen().m_OsdMenuMgr);
    m_pMenu->SetOwner(MainWindow().m_hWnd);
    m_pMenu->SetManager(&OsdScreen().m_OsdMenuMgr);
    m_pMenu->SetBaseIds(15013, 15034, 15019);
    m_pMenu->Open(flags);
    m_nDuringUpdateOsd = 0;
    OsdScreen().UpdateOsdScreen(0);
    Painting().m_MDPDisplay.DestroyOverlay();
    return 0;
}

void CamCommands::OnMenuResult(int result) {
    switch (result) {
        case 2:
            MenuBridge().OnStorageChanged();
            return;
        case 4: {
            if (!m_pMenu) return;
            // The sliders stand for contrast, saturation and sharpness; the record keeps value + 1.
            struct Slider {
                DWORD property;
                int slot;
            };
            static constexpr Slider kSliders[] = {{CAMERA_PROPERTY_CONTRAST, 1},
                                                  {CAMERA_PROPERTY_SATURATION, 2},
                                                  {CAMERA_PROPERTY_SHARPNESS, 5}};
            const int slider = m_pMenu->GetFocusedSlider();
            if (slider < 0 || slider > 2) return;
            DWORD value = m_pMenu->GetItemValue(kMenuAdjust);
            DWORD now = 0;
            const auto get = DriverConnection().m_pfnCameraGetProperty;
            if (get && get(kSliders[slider].property, &now) && now == value) {
                MessageBeep(1);
            } else if (DriverConnection().m_pfnCameraSetProperty) {
                DriverConnection().m_pfnCameraSetProperty(kSliders[slider].property, &value);
            }
            Settings().EditPrefs().nAdjust[kSliders[slider].slot] = static_cast<LONG>(value) + 1;
            return;
        }
        case 8: {
            // The adjustments are stored as the driver's value plus 1; hue is read-only.
            struct Adjustment {
                DWORD property;
                int slot;
            };
            static constexpr Adjustment kSent[] = {{CAMERA_PROPERTY_CONTRAST, 1},
                                                   {CAMERA_PROPERTY_SATURATION, 2},
                                                   {CAMERA_PROPERTY_SHARPNESS, 5}};
            for (const Adjustment& adjustment : kSent) {
                DWORD value = static_cast<DWORD>(Settings().m_prefs.nDriverDefaults[adjustment.slot] - 1);
                if (DriverConnection().m_pfnCameraSetProperty)
                    DriverConnection().m_pfnCameraSetProperty(adjustment.property, &value);
            }
            for (int slot : {1, 2, 3, 5})
                Settings().EditPrefs().nAdjust[slot] = Settings().m_prefs.nDriverDefaults[slot];
            return;
        }
        case 0x20:
            ControlPanels().SetTopmostExStyle(FALSE);
            m_nDuringUpdateOsd = 1;
            if (m_pMenu) m_pMenu->Close();
            Painting().SetOsdMgr(&OsdScreen().m_OsdMainMgr);
            m_nDuringUpdateOsd = 0;
            Modes().RemoveMode(CAMMODE_MENU);
            Painting().m_MDPDisplay.CreateOverlay(MainWindow().m_hWnd, true);
            if (Modes().IsCameraView()) {
                MenuBridge().ApplyMenuValues();
            }
            return;
        case 0x40:
            SettingCyclers().RestoreImageAdjustDefaults();
            return;
        default:
            return;
    }
}

int CamCommands::OnSwitchStorageCommand(UINT, UINT code) {
    if (!Timers().m_bStorageChecked) return 0;
    if ((Modes().m_dwCurrentMode & CAMMODE_IPC) && !(IpcAllowChangeParams() & 0x20)) {
        MessageBeep(1);
        return 0;
    }
    HeldPaint([&] {
        // Code 0 steps to the next storage; any other rebuilds the current one's folder.
        Storage().SetupSavePath(code == 0 ? 1 : 0);
        Estimates().UpdateRemainInfo();
    });
    Repaint();
    return 0;
}

int CamCommands::OnShutterCommand(UINT, UINT code) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (Modes().ActiveCamera() != 2 && !(mode & (CAMMODE_RECORDING | CAMMODE_SELFTIMER))) {
        // The event thread focuses and captures.
        if (code == kHoldReleased) {
            if (MainWindow().m_hAfReleaseEvent) SetEvent(MainWindow().m_hAfReleaseEvent);
            return 0;
        }
        // During a call the capture goes at once, without focusing.
        if (!CamMainWindow::IsNotInCall()) return OnCommand(IDC_CMD_CAPTURE, 0, 0);
        if (MainWindow().m_hAfPressedEvent) SetEvent(MainWindow().m_hAfPressedEvent);
        return 0;
    }
    // The key handler stops the recording, cancels the countdown or captures.
    if (code != kHoldReleased) PostMessage(MainWindow().m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    return 0;
}

int CamCommands::OnShowOsdCommand(UINT, UINT) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if ((Settings().m_dwDisableOsdShowMode & 0xF) == 1 && (mode & CAMMODE_PREVIEW)) {
        Log(u"[Dir-IR] : Hide UI Show OSD Control ");
        KillTimer(MainWindow().m_hWnd, kTimerOsdAutoHide);
        SetTimer(MainWindow().m_hWnd, kTimerOsdAutoHide, Settings().m_dwTimer4OsdShowMode, nullptr);
        m_bOsdTapShown = 1;
        Settings().SetDisableOsdShowMode(Settings().m_dwDisableOsdShowMode & ~0xFu);
        m_nOsdShowState = 3;
        SelectFocus().SetClipRect(CamRect(120, 125, 430, 630));
        SelectFocus().ResetToCenter(SelectFocus().IsUsable() ? 1 : 0);
        Repaint();
        OsdScreen().UpdateOsdScreen(0);
        return 0;
    }
    if (m_bOsdTapShown == 1 && m_nOsdShowState == 3) {
        Log(u"[Dir-IR] : Hide UI Hide OSD Control ");
        if (mode & CAMMODE_CONTROL_PANEL) {
            Log(u"[Dir-IR] : Hide UI Hide control panel");
            ControlPanels().CloseOpenPanel(false);
        }
        Timers().OnTimer(kTimerOsdAutoHide);
    }
    return 0;
}

int CamCommands::OnMessageBoxControl(UINT id, UINT) {
    const DWORD mode = Modes().m_dwCurrentMode;
    if (!(mode & CAMMODE_MSGBOX)) return 0;
    // The combo box's arrow is its field.
    if (id == IDC_MSGBOX_COMBO_ARROW) id = IDC_MSGBOX_COMBO;
    m_nDuringUpdateOsd = 1;
    if (m_pMsgBox) m_pMsgBox->SetFocusItem(kMsgBoxFocusId, static_cast<int>(id));
    Keys().OnKeyDown(VK_RETURN, 1, 0);
    m_nDuringUpdateOsd = 0;
    if (!(Modes().m_dwCurrentMode & CAMMODE_MSGBOX)) return 0;
    if (!(mode & CAMMODE_REVIEW)) {
        Repaint();
        MainWindow().ShowBoxOnScreen();
    } else {
        Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
    }
    return 0;
}

bool CamCommands::ShowCaptureStartFailure(UINT failureText, DWORD messageId) {
    constexpr DWORD kNoMemory = static_cast<DWORD>(-1);
    if (messageId == kNoMemory) {
        Log(u"[Camera]: Low memory and can't launch camera");
        m_nMsgBoxAction = kMsgBoxCloseCamera;
        return MainWindow().ShowLowMemoryQuestion();
    }
    m_nMsgBoxAction = kMsgBoxBackToCamera;
    const std::u16string number = Format(u" (%d)", static_cast<int>(messageId));
    return MainWindow().ShowErrorBox(IDS_CAM_CAPTION, failureText, messageId, number.c_str());
}

int CamCommands::OnHelpCommand(UINT, UINT) {
    static constexpr const WCHAR kHelpFile[] = u"camera.htm";
    static constexpr const WCHAR kHelpAnchor[] = u"cameraintro";
    std::u16string commandLine = std::u16string(u"file:") + kHelpFile;
    if (kHelpAnchor[0]) commandLine += std::u16string(u"#") + kHelpAnchor;
    PROCESS_INFORMATION info{};
    if (CreateProcess(u"peghelp.exe", commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return 0;
}

void CamCommands::OnEncoderMessage(UINT message, int wParam) {
    if (message != WM_RECORDER_ERROR && message != WM_RECORDER_LIMIT_REACHED) return;
    if (!Recording().m_pRecorder) return;
    const int error = Recording().m_pRecorder->GetError();
    Log(u"Get message from AV Encorder: %d", error);
    if (message == WM_RECORDER_ERROR) {
        if (error == 0) return;
        Recording().SetAbortSave(CamRecording::KeepsFileAfterError(error) ? 0 : 1);
        Recording().m_strRecError.LoadString(CamEstimates::RecorderErrorToMessageId(error));
    } else {
        Recording().SetAbortSave(0);
        if (wParam == -31) {
            Log(u"[Dir-IR] %d : Mem is not enough and prepare stop.", GetTickCount());
            Recording().m_strRecError.LoadString(CamEstimates::RecorderErrorToMessageId(-31));
        }
    }
    PostMessage(MainWindow().m_hWnd, WM_COMMAND, IDC_CMD_STOPCAPTURE, 0);
}

int CamCommands::OnReopenPanelCommand(UINT, UINT) {
    if (m_pControlPanel) m_pControlPanel->Open(true);
    return 0;
}

int CamCommands::OnClosePanelCommand(UINT, UINT) {
    if (m_pControlPanel) ControlPanels().CloseOpenPanel(true);
    return 0;
}

int CamCommands::OnPanelCommand(UINT id, UINT) {
    ControlPanels().TogglePanel(id);
    return 0;
}

int CamCommands::OnExitCommand(UINT, UINT) {
    if ((Modes().m_dwCurrentMode & CAMMODE_IPC) && CaptureRequest().IsContactChooserCaller()) {
        CaptureRequest().ReturnIpcResult(IPC_RESULT_NOTHING);
        return 0;
    }
    PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
    return 0;
}

int CamCommands::OnArrowCommand(UINT id, UINT) {
    PostMessage(MainWindow().m_hWnd, WM_KEYDOWN,
                CamKeys::RemapArrowKey(id == IDC_CMD_ARROW_RIGHT ? VK_RIGHT : VK_LEFT, Modes().m_nOSAngle,
                                       Settings().m_nOsdComponentRotation),
                0);
    return 0;
}

int CamCommands::OnZoomHoldCommand(UINT id, UINT code) {
    const bool zoomIn = id == IDC_CMD_ZOOM_IN || id == IDC_CMD_ZOOM_IN_2;
    const UINT_PTR timer = zoomIn ? kTimerZoomIn : kTimerZoomOut;
    if ((Modes().m_dwCurrentMode & CAMMODE_PREVIEW) && code == kHoldPressed) {
        PostMessage(
            MainWindow().m_hWnd, WM_KEYDOWN,
            CamKeys::RemapArrowKey(zoomIn ? VK_UP : VK_DOWN, Modes().m_nOSAngle, Settings().m_nOsdComponentRotation),
            0);
        SetTimer(MainWindow().m_hWnd, timer, kZoomRepeatMs, nullptr);
    } else {
        KillTimer(MainWindow().m_hWnd, timer);
    }
    return 0;
}

int CamCommands::OnNextTemplateCommand(UINT, UINT) {
    return PictureTheme().NextTemplate();
}

int CamCommands::OnFinishCaptureCommand(UINT, UINT) {
    const DWORD kind = Settings().CurrentKind();
    if (kind == CAPTYPE_PANORAMA) {
        Modes().LeaveCurrentMode();
        Panorama().FinishPanorama();
    } else if (kind == CAPTYPE_TEMPLATE) {
        Modes().LeaveCurrentMode();
        PictureTheme().ComposeAndSaveTheme();
    }
    return 0;
}

int CamCommands::OnLiveShareCommand(UINT, UINT) {
    if (VideoShare().m_VideoShare.IsEnabled()) {
        VideoShare().StartVideoShare(u"VSE_SHARE_LIVE");
    } else {
        MessageBeep(1);
    }
    return 0;
}
