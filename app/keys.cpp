// The hardware keys: the capture key, the arrows turned to the screen, and the answer of the
// on-screen message box. Window thread only.
#include <algorithm>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/gps.h"
#include "app/keys.h"
#include "app/still_road.h"
#include "app/memory_plan.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/menu_bridge.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/sharing.h"
#include "app/storage.h"
#include "app/system_glue.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "display/osd_panel.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// A change of the on-screen box with painting held, leaving the hold as it was.
template <class Change>
void WithPaintHeld(CamCommands& commands, Change&& change) {
    // The old value is put back instead of 0, so this can be used while a caller already holds the
    // painting.
    const LONG held = commands.m_nDuringUpdateOsd;
    commands.SetDuringUpdateOsd(1);
    change();
    commands.SetDuringUpdateOsd(held);
}

// The capture key while recording or counting down; the Enter the same press makes follows.
constexpr UINT kKeyCaptureWhileBusy = 0x86;

// Relies on the four arrow codes following each other as left, up, right, down, the order in which
// kTurns is laid out.
bool IsArrow(UINT key) { return key >= VK_LEFT && key <= VK_DOWN; }

// Keys the focus swallows without a sound.
bool IsSilentWhileFocusing(UINT key) { return (key >= 0x70 && key <= 0x87) || key == 0xE9; }

// What review lets through besides the arrows and Enter (they do nothing further).
bool PassesReview(UINT key) {
    switch (key) {
        case 0x31:
        case 0x32:
        case 0x78:
        case 0x41:
        case 0x57:
        case 0x45:
            return true;
        default:
            return false;
    }
}

bool StopsReviewTimer(UINT key) { return (key >= 0x30 && key <= 0x39) || IsArrow(key) || key == 0x77 || key == 0x78; }

// The three quarter turns of the arrows, in the order left, up, right, down.
constexpr UINT kTurns[3][4] = {
    {VK_DOWN, VK_LEFT, VK_UP, VK_RIGHT},
    {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP},
    {VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT},
};

// The turn (1..3) for a display angle and an OSD rotation; 0 none.
int TurnFor(LONG osAngle, LONG rotation) {
    // The result picks a row of kTurns, counted from 1. Angle 2 with rotation 1 gives 2, the half
    // turn, where left becomes right and up becomes down. Pairs that are not listed leave the
    // arrows as they are.
    switch (osAngle) {
        case 1:
            return rotation == 1 ? 1 : rotation == 3 ? 3 : 0;
        case 2:
            return rotation == 0 ? 1 : rotation == 1 ? 2 : 0;
        case 3:
            return rotation == 0 ? 3 : rotation == 3 ? 2 : 0;
        default:
            return 0;
    }
}

}  // namespace

UINT CamKeys::RemapArrowKey(UINT key, LONG osAngle, LONG rotation) {
    const int turn = TurnFor(osAngle, rotation);
    if (!turn || !IsArrow(key)) return key;
    return kTurns[turn - 1][key - VK_LEFT];
}

// A key passes a row of gates before it does anything: start menu, focus, capture states, suspend,
// review and message box. What remains is turned to the screen and offered to the panel and the
// menu, and then acts by mode. The mode is read once at the top, so a key is judged by the mode it
// arrived in even if a call on the way changes it.
LRESULT CamKeys::OnKeyDown(UINT key, UINT, UINT) {
    Log(u"OnKeyDown, nKey=%d", key);
    Timers().SetAfterStartMenu(0);
    if (Timers().m_hStartMenuWnd) return 0;

    const DWORD mode = Modes().m_dwCurrentMode;
    const DWORD focus = MainWindow().AutoFocusState();
    // While the focus runs or its result is shown, Enter alone gets through, because it is the key
    // that takes the photo.
    if ((mode & CAMMODE_PREVIEW) && key != VK_RETURN && (focus & (AF_FOCUSING | AF_LOCK_A))) {
        Log(u"OnKeyDown-AF handling 0x%x", focus);
        if (!IsSilentWhileFocusing(key)) MessageBeep(0xFFFFFFFF);
        return 0;
    }
    // Drops the Enter that belongs to a capture key press already handled below. Without this, the
    // press that stops a recording would act a second time in whatever mode follows, for example
    // by confirming the review. The flag covers one Enter.
    if (key == VK_RETURN && m_bSkipNextEnter) {
        m_bSkipNextEnter = 0;
        return 0;
    }
    if (mode & (CAMMODE_RECORDING | CAMMODE_SELFTIMER)) {
        if (key == kKeyCaptureWhileBusy) {
            m_bSkipNextEnter = 1;
            key = VK_RETURN;
        } else if (key != VK_RETURN) {
            return 0;
        }
    } else if ((mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW) && IsSequenceKind(Settings().CurrentKind())) {
        // While a sequence is being captured no key gets any further, not even Enter; the key's
        // release is followed separately in OnKeyUp.
        return 0;
    }
    if (mode & CAMMODE_SUSPENDED) {
        // Enter wakes the camera and is used up by that, so the same press takes no photo.
        if (key == VK_RETURN) {
            Modes().RemoveMode(CAMMODE_SUSPENDED);
            Modes().ToCameraView();
        }
        return 0;
    }
    if (mode & CAMMODE_PREVIEW) {
        // A key in preview counts as use, so the suspend time and the control panel's hiding both
        // start over.
        if (Settings().m_dwSuspendTime && !Timers().m_bOnExternalPower)
            SetTimer(MainWindow().m_hWnd, kTimerSuspend, Settings().m_dwSuspendTime, nullptr);
        if (Commands().m_pControlPanel) {
            KillTimer(MainWindow().m_hWnd, kTimerControlPanel);
            Commands().m_pControlPanel->StartAutoHide();
        }
    }
    if (mode & CAMMODE_REVIEW) {
        // The timer is stopped before the filter below. A digit such as 0x35 does nothing else in
        // review, but it still keeps the picture on the screen.
        if (CamBits(Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2) && StopsReviewTimer(key)) {
            KillTimer(MainWindow().m_hWnd, kTimerReviewDuration);
        }
        if (!IsArrow(key) && key != VK_RETURN && !PassesReview(key)) return 0;
    }
    if ((mode & CAMMODE_MSGBOX) && !IsArrow(key) && key != VK_RETURN) return 0;

    // The turn comes after the filters, which treat the four arrows alike, and before the panel
    // and the menu, so both get the direction as the user sees it.
    key = RemapArrowKey(key, Modes().m_nOSAngle, Settings().m_nOsdComponentRotation);

    int panel = 0;
    // The panel gets the key before the menu, but its answer is acted on only after the menu has
    // left the key unused.
    if (Commands().m_pControlPanel) panel = Commands().m_pControlPanel->OnKey(key);
    if (CZuOSDMenu* menu = Commands().m_pMenu) {
        const int result =
            menu->OnKeyDown(static_cast<int>(key), &Commands().m_nDuringUpdateOsd, &Painting().m_rcPendingPaint);
        if (result == kMenuValueChanged) {
            MenuBridge().OnStorageChanged();
        } else if (result == kMenuAdjustOpened) {
            // The adjust page's Cancel goes back to these.
            PreferencesRecord& prefs = Settings().EditPrefs();
            // The end of the range is exclusive, so entries 1, 2 and 3 are saved here and entry 5
            // on the next line.
            std::copy(prefs.nAdjust + 1, prefs.nAdjust + 4, prefs.nSavedAdjust);
            prefs.nSavedSharpness = prefs.nAdjust[5];
        }
        if (result != 0) return 0;
    }
    // With 2 the panel is taken away and the key goes on below, so a left arrow can still change
    // the capture mode. With 3, left and right change the brightness. Any other value except 0
    // means the panel has used the key.
    if (panel == 2) {
        Commands().SetControlPanel(nullptr);
    } else if (panel == 3) {
        if (key == VK_LEFT) Commands().OnCommand(IDC_CMD_DARKER, 0);
        if (key == VK_RIGHT) Commands().OnCommand(IDC_CMD_BRIGHTER, 0);
        return 0;
    } else if (panel != 0) {
        return 0;
    }

    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x50 it
    // gives 0x150, 336 ms. The four arrows share one time, so a quick change of direction is held
    // back too.
    const bool arrowTooSoon = now - m_dwLastArrowTick < Settings().m_dwContinueKeyInterval2;
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
            // The stored time is not moved here. A held arrow therefore gets through again once
            // the interval is over, instead of pushing it back with each repeat.
            if (arrowTooSoon) return 0;
            if (mode & CAMMODE_PREVIEW) {
                if (Commands().m_pControlPanel) {
                    Commands().OnCommand(key == VK_LEFT ? IDC_CMD_DARKER : IDC_CMD_BRIGHTER, 0);
                } else {
                    SettingCyclers().SwitchCaptureMode(key == VK_LEFT ? 2 : 1);
                }
            } else if (mode & CAMMODE_MSGBOX) {
                MoveBoxFocus(key == VK_LEFT ? kMsgBoxFocusPrevious : kMsgBoxFocusNext);
            }
            // This is the time from before the work, so a slow mode change counts towards the
            // interval.
            m_dwLastArrowTick = now;
            return 0;
        case VK_UP:
        case VK_DOWN:
            if (arrowTooSoon) return 0;
            if (mode & CAMMODE_PREVIEW) {
                if (Commands().m_pControlPanel) {
                    MessageBeep(1);
                } else {
                    if (Commands().m_nOsdShowState == 0) return 0;
                    Commands().SetDuringUpdateOsd(1);
                    Log(u"[Dir-IR] : Zoom step count : %d", 1);
                    if (SettingCyclers().SetZoom(1, key == VK_UP ? 1 : -1, 1)) {
                        OsdScreen().UpdateZoomUI();
                    } else {
                        CamGFunc::FlushInputMessages(MainWindow().m_hWnd, true, 5);
                    }
                }
            } else if (mode & CAMMODE_MSGBOX) {
                MoveBoxFocus(key == VK_UP ? kMsgBoxFocusPrevious : kMsgBoxFocusNext);
            } else if ((mode & CAMMODE_REVIEW) && IsSequenceKind(Settings().CurrentKind())) {
                Commands().OnCommand(key == VK_UP ? IDC_CMD_PREV_BURST : IDC_CMD_NEXT_BURST, 0);
            }
            m_dwLastArrowTick = now;
            return 0;
        case VK_RETURN:
            break;
        default:
            return 0;
    }

    // The order of these tests matters, because several mode bits can be set together. A message
    // box over the review, for instance, has to be answered before Enter can confirm the review.
    if (mode & CAMMODE_SELFTIMER) {
        Commands().OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0);
    } else if (mode & CAMMODE_PREVIEW) {
        // If the value cannot be read it stays 0 and the photo is taken. At 1 the camera closes
        // instead of capturing.
        DWORD disabled = 0;
        CamRegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &disabled,
                        HKEY_LOCAL_MACHINE);
        if (disabled == 1) {
            PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
        } else {
            Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        }
    } else if (mode & CAMMODE_RECORDING) {
        // Set before the command, so that the stop already finds who asked for it.
        Recording().SetIsStopRecByUser(2);
        Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0);
    } else if (mode & CAMMODE_MSGBOX) {
        int result = 0;
        bool checked = false;
        if (CZuOSDMsgBox* box = Commands().m_pMsgBox) {
            WithPaintHeld(Commands(), [&] { result = box->OnEnter(); });
            // The check box is read here, before OnMessageBoxAnswer hides the box.
            checked = box->GetCheckState() != 0;
        }
        OnMessageBoxAnswer(result, checked);
    } else if (mode & CAMMODE_REVIEW) {
        const DWORD confirm = (mode & CAMMODE_IPC) ? 4 : 0;
        Modes().SetOptionField(OPT_REVIEW_CONFIRM_SHIFT, 6, confirm);
        Review().OnAlbumResult();
    } else {
        MessageBeep(0xFFFFFFFF);
    }
    return 0;
}

// Painting is held while the focus moves, then everything is drawn in one go. In review the
// picture is drawn again as well, since the box lies over it.
void CamKeys::MoveBoxFocus(int mode) {
    if (CZuOSDMsgBox* box = Commands().m_pMsgBox) WithPaintHeld(Commands(), [&] { box->SetFocusItem(mode, 0); });
    if (Modes().m_dwCurrentMode & CAMMODE_REVIEW) Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    UpdateWindow(MainWindow().m_hWnd);
}

// Results from -5 to -1 come from a box that stays open. Any other result closes the box first and
// is then sorted by its value and, as the button ids are shared, by the caller that put the box
// up.
void CamKeys::OnMessageBoxAnswer(int result, bool checked) {
    const bool inReview = (Modes().m_dwCurrentMode & CAMMODE_REVIEW) != 0;
    if (result >= -5 && result <= -1) {
        if (CZuOSDMsgBox* box = Commands().m_pMsgBox) {
            WithPaintHeld(Commands(), [&] {
                if (result == kMsgBoxCloseList) box->CloseList();
                if (result == kMsgBoxOpenList) box->OpenList();
            });
        }
        if (inReview) {
            InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
            Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
        } else {
            MainWindow().ShowBoxOnScreen();
        }
        return;
    }

    // Painting is held from here, so that no half-changed screen shows while the answer is carried
    // out. leave() lets it go, and branches that stay in review do so themselves.
    Commands().SetDuringUpdateOsd(1);
    Modes().RemoveMode(CAMMODE_MSGBOX);
    if (CZuOSDMsgBox* box = Commands().m_pMsgBox) box->Hide();
    // The caller is noted and cleared before the answer is carried out, because the commands below
    // may open another box that sets its own.
    const LONG caller = Commands().m_nMsgBoxCaller;
    Commands().SetMsgBoxCaller(0);
    const auto leave = [this] {
        Commands().SetDuringUpdateOsd(0);
        InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
        Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
    };
    const auto storagePlugInMsgOff = [] {
        CamRegWriteDword(u"Software\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", 4, HKEY_LOCAL_MACHINE);
    };

    if (result >= 1 && result <= 4) {
        if (checked) storagePlugInMsgOff();
        // The list's rows count from 1 and the stored field from 0, so row 3 is kept as 2. It is
        // written before the switch command, which has to find the new choice.
        Settings().EditPrefs().dwWordA =
            CamSetBits(Settings().m_prefs.dwWordA, PREFA_STORAGE_SHIFT, 3, static_cast<DWORD>(result - 1));
        Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 1);
        // CamGps::GpsInitTick waits for this before it opens the receiver.
        Timers().SetStoragePromptDone(1);
        if (!Storage().m_bWriteProtectWarned) leave();
        return;
    }
    // The send menu's rows, its agents' 4003..4007 among them.
    if ((result >= 4000 && result <= 4007) || (result >= 4155 && result <= 4158)) {
        if (inReview) {
            // The review is left only when the send command reports success; otherwise the picture
            // stays up.
            if (Review().OnSendCommand(static_cast<UINT>(result))) Modes().RemoveMode(CAMMODE_REVIEW);
            Commands().SetDuringUpdateOsd(0);
            InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
        } else {
            leave();
        }
        return;
    }
    if (result == 4120 || result == 4121) {
        // Seam: deleting the burst review's picture (4120, staying in review while pictures
        // remain) or every file of the sequence (4121), once the sequences keep their files.
        Modes().RemoveMode(CAMMODE_REVIEW);
        leave();
        return;
    }
    if (result == IDB_MSGBOX_FIRST) {
        switch (caller) {
            case 1:
                ReduceAndSend();
                return;
            case kMsgBoxCallerGpsLost:
                // CloseGPS has already forgotten the lost fix, so this sets the start-up timer and
                // the wait box comes up again.
                Gps().StartGPS();
                leave();
                return;
            case 7:
                if (checked) Settings().EditPrefs().dwEnableQuickSendContact = 0;
                Commands().SetDuringUpdateOsd(0);
                Review().OnSendFile();
                return;
            case kMsgBoxCallerLowMemory:
                MainWindow().SetLaunchMemoryToolAtExit(1);
                PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
                return;
            case 10:
                if (checked) Settings().EditPrefs().dwEnableQuickSendVideoShare = 0;
                Commands().SetDuringUpdateOsd(0);
                Review().OnSendFile();
                // The mode is read again, because sending may have ended the review. The picture
                // is drawn only if it is still being shown.
                if (Modes().m_dwCurrentMode & CAMMODE_REVIEW) {
                    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
                    Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
                }
                return;
            default:
                if (inReview) {
                    // A file that stays keeps the review with its box up.
                    if (Commands().ConfirmAction() == 1) {
                        const DWORD pathKind = CamBits(Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
                        if (IsSequenceKind(pathKind)) {
                            // Seam: the picture shown is deleted as for 4120, without drawing, once
                            // the sequences keep their files.
                        } else if (!Review().DeleteLastCapture(true)) {
                            return;
                        }
                    }
                    Modes().RemoveMode(CAMMODE_REVIEW);
                } else {
                    // Outside the review, the first button of a box without a case above means a
                    // change of storage.
                    Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 0);
                }
                leave();
                return;
        }
    }
    if (result == IDB_MSGBOX_OK || result == IDB_MSGBOX_SECOND || result == IDB_MSGBOX_SINGLE) {
        if (checked) {
            if (caller == 5) storagePlugInMsgOff();
            if (caller == 7) Settings().EditPrefs().dwEnableQuickSendContact = 0;
            if (caller == 10) Settings().EditPrefs().dwEnableQuickSendVideoShare = 0;
        }
        // Done before the box's action, so that a writable storage is already chosen when the
        // camera view comes back.
        if (caller == kMsgBoxCallerWriteProtect && Storage().m_bWriteProtectWarned == 1) FindWritableStorage();
        const LONG action = Commands().m_nMsgBoxAction;
        if (action != 0) {
            switch (action) {
                case kMsgBoxCloseCamera:
                    PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
                    break;
                case kMsgBoxEndRequest:
                    CaptureRequest().ReturnIpcResult(IPC_RESULT_NOTHING);
                    break;
                case kMsgBoxSearchMode:
                    SettingCyclers().SearchCaptureMode(0, Settings().Profile());
                    leave();
                    break;
                default:
                    leave();
                    break;
            }
            // Cleared once carried out, so the next box does not inherit it.
            Commands().SetMsgBoxAction(0);
            Modes().RemoveState(STATE_CLOSE_REQUESTED);
            return;
        }
        if (inReview) {
            Commands().SetDuringUpdateOsd(0);
            InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
            // The size question's other answer: the photo is sent as it is, where the first button
            // goes through ReduceAndSend.
            if (caller == 1) {
                if (Review().OnSendCommand(IDC_SEND_MMS)) Modes().RemoveMode(CAMMODE_REVIEW);
            } else {
                Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
            }
            return;
        }
        const bool gpsKind = Settings().CurrentKind() == CAPTYPE_GPS_PHOTO;
        const bool noFix = !Gps().m_CameraGPS.HasFix();
        // GpsInitTick and CloseGpsWaitBox also end up here, through their Enter on the wait box.
        // With no fix the select command changes the kind. With a fix the start-up timers stop and
        // the camera closed for the wait is opened again, and then the view returns through
        // leave().
        if (caller == kMsgBoxCallerGpsWait || caller == kMsgBoxCallerGpsLost || caller == kMsgBoxCallerGpsFailed) {
            if (gpsKind && noFix) {
                // Without a position the photo kind takes over.
                InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
                Commands().OnCommand(IDC_CMD_SELECT_KIND + CAPTYPE_PHOTO, 0);
                return;
            }
            if (caller == kMsgBoxCallerGpsWait) {
                KillTimer(MainWindow().m_hWnd, kTimerIdleCheck);
                KillTimer(MainWindow().m_hWnd, kTimerGpsInit);
                DriverConnection().CameraInit();
            }
        }
        // Turning the card down is an answer too; without this the GPS start-up would go on
        // waiting.
        if (caller == 5) Timers().SetStoragePromptDone(1);
        leave();
        return;
    }
    leave();
}

// Looks from the current storage to the end of the list and takes the first that can be written,
// for which the probe returns 0. Entries before the current one are not tried.
void CamKeys::FindWritableStorage() {
    const CamString mainMemory = CStorageList::MainMemoryName();
    for (int index = Storage().StorageIndex(); index < Storage().m_storageList.Count(); ++index) {
        const CamString name = Storage().m_storageList.GetName(index);
        // Main memory is the device's root, a card its own folder.
        const CamString root = name.CompareNoCase(mainMemory) == 0 ? CamString() : u"\\" + name;
        if (Storage().ProbeStorageWritable(root) == 0) {
            Storage().SetStorageName(name);
            return;
        }
    }
    // Nothing passed, so the choice falls back to the first entry without a probe of its own, or
    // to main memory's name when the list is empty.
    Storage().SetStorageIndex(0);
    Storage().SetStorageName(Storage().m_storageList.Count() > 0 ? Storage().m_storageList.GetName(0) : mainMemory);
}

// Matters for the sport kind, which captures while the key is held and has to learn of its
// release, and for VK_F18, which leaves a mark in the options. Other keys go by without effect.
LRESULT CamKeys::OnKeyUp(UINT key, UINT, UINT) {
    if (Modes().m_dwCurrentMode & CAMMODE_SUSPENDED) return 0;
    const DWORD mode = Modes().m_dwCurrentMode;
    if (key == VK_RETURN && Settings().CurrentKind() == CAPTYPE_SPORT) {
        if ((mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW)) {
            Modes().SetSportKeyReleased(1);
        } else if (MainWindow().AutoFocusState() & AF_FOCUSING) {
            // The key came up before the capture began, so there is no sequence to end yet. The
            // timer takes the release up again 300 ms later.
            SetTimer(MainWindow().m_hWnd, kTimerSportRelease, 300, nullptr);
        }
    }
    if (key == VK_F18) {
        Modes().AddOption(OPT_POWER_KEY_RELEASED);
        Log(u"  (X) Receive Power Button Event(VK_F18)");
    }
    return 0;
}

void CamKeys::ReduceAndSend() {
    // Kept as a copy, because loading the reduced picture can put another name in
    // m_strLastCapture. The comparison below needs the original's name.
    const CamString last = Storage().m_strLastCapture;
    m_strResizeFile = CamPathDirectory(last.CStr(), 0) + CamPathFileTitle(last.CStr()) + u"_Resize.jpg";
    const CamSize capture = Estimates().GetImageCaptureSize();
    // A photo goes down to 640 x 480, and one that already has that size to 320 x 240. A panorama
    // keeps its shape with half of each side: 2000 x 500 becomes 1000 x 250.
    CamSize target(640, 480);
    if (Settings().CurrentKind() == CAPTYPE_PANORAMA) {
        target = CamSize(MemoryPlan().m_nPanoramaWidth / 2, MemoryPlan().m_nPanoramaHeight / 2);
    } else if (capture.cx == 640 && capture.cy == 480) {
        target = CamSize(320, 240);
    }
    const int loaded = StillRoad().LoadReviewJpeg(last.CStr(), capture.cx, capture.cy, target.cx, target.cy);
    const CamString reduced = Storage().m_strLastCapture;
    // The reduced copy is a new file: without one, nothing of the photo may be moved.
    if (loaded != 0 || reduced == last || !CopyFile(reduced.CStr(), m_strResizeFile.CStr(), FALSE)) {
        MainWindow().ShowMessageBox(IDS_CAM_CAPTION, IDS_RESIZE_FAILED, 0, nullptr, kStyleSingle, 0);
        return;
    }
    // Deleted only after the copy succeeded, and the test above has made sure that this name is
    // not the original photo's.
    DeleteFile(reduced.CStr());
    // The reduced copy becomes the last capture before the send command runs, so that this file
    // goes out and not the full photo.
    Storage().SetLastCapture(m_strResizeFile);
    if (Review().OnSendCommand(IDC_SEND_MMS)) Modes().RemoveMode(CAMMODE_REVIEW);
}
