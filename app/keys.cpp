// The hardware keys: the capture key, the arrows turned to the screen, and the answer of the
// on-screen message box. Window thread only.
#include "app/camera_app.h"
#include "app/camera_log.h"
#include "app/timer_ids.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/window.h"

using namespace ce;
using camera::Log;

namespace {

// The capture key while recording or counting down; the Enter the same press makes follows.
constexpr UINT kKeyCaptureWhileBusy = 0x86;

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

DWORD CurrentKind(const CZuCameraApp& app) {
    const CaptureProfile* profile = app.CurrentProfile();
    return profile ? profile->Kind() : 0xFF;
}

bool IsSequenceKind(DWORD kind) { return kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST; }

// The three quarter turns of the arrows, in the order left, up, right, down.
constexpr UINT kTurns[3][4] = {
    {VK_DOWN, VK_LEFT, VK_UP, VK_RIGHT},
    {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP},
    {VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT},
};

// The turn (1..3) for a display angle and an OSD rotation; 0 none.
int TurnFor(LONG osAngle, LONG rotation) {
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

UINT CZuCameraApp::RemapArrowKey(UINT key, LONG osAngle, LONG rotation) {
    const int turn = TurnFor(osAngle, rotation);
    if (!turn || !IsArrow(key)) return key;
    return kTurns[turn - 1][key - VK_LEFT];
}

LRESULT CZuCameraApp::OnKeyDown(UINT key, UINT, UINT) {
    Log(u"OnKeyDown, nKey=%d", key);
    m_bAfterStartMenu = 0;
    if (m_hStartMenuWnd) return 0;

    const DWORD mode = m_dwCurrentMode;
    const DWORD focus = AutoFocusState();
    if ((mode & CAMMODE_PREVIEW) && key != VK_RETURN && (focus & (AF_FOCUSING | AF_LOCK_A))) {
        Log(u"OnKeyDown-AF handling 0x%x", focus);
        if (!IsSilentWhileFocusing(key)) MessageBeep(0xFFFFFFFF);
        return 0;
    }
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
    } else if ((mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW) && IsSequenceKind(CurrentKind(*this))) {
        return 0;
    }
    if (mode & CAMMODE_SUSPENDED) {
        if (key == VK_RETURN) {
            m_dwCurrentMode &= ~CAMMODE_SUSPENDED;
            ToCameraView();
        }
        return 0;
    }
    if (mode & CAMMODE_PREVIEW) {
        if (m_dwSuspendTime && !m_bOnExternalPower) SetTimer(m_hWnd, kTimerSuspend, m_dwSuspendTime, nullptr);
        if (m_pControlPanel) {
            KillTimer(m_hWnd, kTimerControlPanel);
            // Seam: the panel's auto-hide starts again (panel slot 7) once the control panels exist.
        }
    }
    if (mode & CAMMODE_REVIEW) {
        if (CamBits(m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2) && StopsReviewTimer(key)) {
            KillTimer(m_hWnd, kTimerReviewDuration);
        }
        if (!IsArrow(key) && key != VK_RETURN && !PassesReview(key)) return 0;
    }
    if ((mode & CAMMODE_MSGBOX) && !IsArrow(key) && key != VK_RETURN) return 0;

    key = RemapArrowKey(key, m_nOSAngle, m_nOsdComponentRotation);

    int panel = 0;
    if (m_pControlPanel) {
        // Seam: panel = m_pControlPanel->OnKey(key) once the control panels exist.
    }
    // Seam: the settings menu's OnKeyDown (2 OnStorageChanged, 0x80 the adjustments set aside,
    // any result but 0 ends the key) once the menu exists.
    if (panel == 2) {
        m_pControlPanel = nullptr;
    } else if (panel == 3) {
        if (key == VK_LEFT) OnCommand(7016, 0);
        if (key == VK_RIGHT) OnCommand(7015, 0);
        return 0;
    } else if (panel != 0) {
        return 0;
    }

    const DWORD now = GetTickCount();
    const bool arrowTooSoon = now - m_dwLastArrowTick < m_dwContinueKeyInterval2;
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
            if (arrowTooSoon) return 0;
            if (mode & CAMMODE_PREVIEW) {
                // Seam: without a control panel SwitchCaptureMode(2 for VK_LEFT, 1 for VK_RIGHT), with
                // one OnCommand(7016 / 7015), once the capture settings and the dispatcher exist.
            } else if (mode & CAMMODE_MSGBOX) {
                // Seam: m_pMsgBox->SetFocusItem(1 for VK_LEFT, 0 for VK_RIGHT) under the hold-paint
                // flag, and Switch2Review in review, once the message box and review exist.
                InvalidateRect(m_hWnd, nullptr, FALSE);
                UpdateWindow(m_hWnd);
            }
            m_dwLastArrowTick = now;
            return 0;
        case VK_UP:
        case VK_DOWN:
            if (arrowTooSoon) return 0;
            if (mode & CAMMODE_PREVIEW) {
                if (m_pControlPanel) {
                    MessageBeep(1);
                } else {
                    if (m_nOsdShowState == 0) return 0;
                    m_nDuringUpdateOsd = 1;
                    Log(u"[Dir-IR] : Zoom step count : %d", 1);
                    // Seam: SetZoom(1, +1 for VK_UP or -1 for VK_DOWN, 1), then UpdateZoomUI when it
                    // zoomed, else CamGFunc::FlushInputMessages(m_hWnd, 1, 5), once zoom exists.
                }
            } else if (mode & CAMMODE_MSGBOX) {
                // Seam: m_pMsgBox->SetFocusItem(1 for VK_UP, 0 for VK_DOWN) as for left and right.
                InvalidateRect(m_hWnd, nullptr, FALSE);
                UpdateWindow(m_hWnd);
            } else if ((mode & CAMMODE_REVIEW) && IsSequenceKind(CurrentKind(*this))) {
                OnCommand(key == VK_UP ? 7029 : 7030, 0);
            }
            m_dwLastArrowTick = now;
            return 0;
        case VK_RETURN:
            break;
        default:
            return 0;
    }

    if (mode & CAMMODE_SELFTIMER) {
        OnCommand(4024, 0);
    } else if (mode & CAMMODE_PREVIEW) {
        DWORD disabled = 0;
        CamRegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &disabled,
                        HKEY_LOCAL_MACHINE);
        if (disabled == 1) {
            PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        } else {
            OnCommand(4021, 0);
        }
    } else if (mode & CAMMODE_RECORDING) {
        m_nIsStopRecByUser = 2;
        OnCommand(4022, 0);
    } else if (mode & CAMMODE_MSGBOX) {
        int result = 0;
        bool checked = false;
        // Seam: result = m_pMsgBox->OnEnter() under the hold-paint flag and checked its check
        // box, once the on-screen message box exists.
        OnMessageBoxAnswer(result, checked);
    } else if (mode & CAMMODE_REVIEW) {
        const DWORD confirm = (mode & CAMMODE_IPC) ? 4 : 0;
        m_dwOptions = CamSetBits(m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6, confirm);
        // Seam: OnAlbumResult() once review exists.
    } else {
        MessageBeep(0xFFFFFFFF);
    }
    return 0;
}

void CZuCameraApp::OnMessageBoxAnswer(int result, bool checked) {
    const bool inReview = (m_dwCurrentMode & CAMMODE_REVIEW) != 0;
    if (result >= -5 && result <= -1) {
        // Seam: -4 m_pMsgBox->CloseList(), -5 OpenList(), under the hold-paint flag.
        InvalidateRect(m_hWnd, nullptr, FALSE);
        // Seam: Switch2Review in review, else UpdateOsdScreen(0) and the OSD area to the frame
        // buffer, once review and the on-screen sets exist.
        return;
    }

    m_nDuringUpdateOsd = 1;
    m_dwCurrentMode &= ~CAMMODE_MSGBOX;
    // Seam: m_pMsgBox->Hide() once the on-screen message box exists.
    const LONG caller = m_nMsgBoxCaller;
    m_nMsgBoxCaller = 0;
    const auto leave = [this] {
        m_nDuringUpdateOsd = 0;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        OnCommand(4023, 0);
    };
    const auto storagePlugInMsgOff = [] {
        CamRegWriteDword(u"Software\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", 4, HKEY_LOCAL_MACHINE);
    };

    if (result >= 1 && result <= 4) {
        if (checked) storagePlugInMsgOff();
        m_prefs.dwWordA = CamSetBits(m_prefs.dwWordA, PREFA_STORAGE_SHIFT, 3, static_cast<DWORD>(result - 1));
        OnCommand(7011, 1);
        m_bStoragePromptDone = 1;
        if (!m_bWriteProtectWarned) leave();
        return;
    }
    if ((result >= 4000 && result <= 4005) || (result >= 4155 && result <= 4158)) {
        if (inReview) {
            // Seam: OnSendCommand(result), clearing CAMMODE_REVIEW when it gives non-zero, once
            // review and sharing exist.
        } else {
            leave();
        }
        return;
    }
    if (result == 4120 || result == 4121) {
        // Seam: deleting the burst review's picture (4120, staying in review while pictures
        // remain) or every file of the sequence (4121), once review exists.
        m_dwCurrentMode &= ~CAMMODE_REVIEW;
        leave();
        return;
    }
    if (result == 35011) {
        switch (caller) {
            case 1:
                // Seam: the reduced copy is made and sent (LoadReviewJpeg, OnSendCommand(4000)) once
                // review and sharing exist.
                return;
            case 3:
                // Seam: StartGPS() once GPS exists.
                leave();
                return;
            case 7:
                if (checked) m_prefs.dwEnableQuickSendContact = 0;
                // Seam: OnSendFile() once sharing exists.
                return;
            case 8:
                m_bLaunchMemoryToolAtExit = 1;
                PostMessage(m_hWnd, WM_CLOSE, 0, 0);
                return;
            case 10:
                if (checked) m_prefs.dwEnableQuickSendVideoShare = 0;
                // Seam: OnSendFile(), and in review Switch2Review, once sharing and review exist.
                return;
            default:
                if (inReview) {
                    m_dwCurrentMode &= ~CAMMODE_REVIEW;
                    // Seam: the confirm action 1 deletes the capture (its file and counter) once
                    // review and the storage naming exist.
                } else {
                    OnCommand(7011, 0);
                }
                leave();
                return;
        }
    }
    if (result == 35007 || result == 35010 || result == 35012) {
        if (checked) {
            if (caller == 5) storagePlugInMsgOff();
            if (caller == 7) m_prefs.dwEnableQuickSendContact = 0;
            if (caller == 10) m_prefs.dwEnableQuickSendVideoShare = 0;
        }
        if (caller == 9 && m_bWriteProtectWarned == 1) FindWritableStorage();
        const LONG action = m_nMsgBoxAction;
        if (action != 0) {
            switch (action) {
                case 2005:
                    PostMessage(m_hWnd, WM_CLOSE, 0, 0);
                    break;
                case 2008:
                    // Seam: ReturnIpcResult(1) while CAMMODE_IPC once the capture-request service exists.
                    break;
                case 2007:
                    // Seam: SearchCaptureMode(0, Profile()) once the capture settings exist.
                    leave();
                    break;
                default:
                    leave();
                    break;
            }
            m_nMsgBoxAction = 0;
            m_dwStateFlags &= ~STATE_CLOSE_REQUESTED;
            return;
        }
        if (inReview) {
            // Seam: caller 1 sends the photo unchanged (OnSendCommand(4000)); other callers show the
            // review again (Switch2Review), once review and sharing exist.
            m_nDuringUpdateOsd = 0;
            InvalidateRect(m_hWnd, nullptr, FALSE);
            return;
        }
        // Seam: callers 2, 3 and 4 in the GPS-photo kind without a fix switch to the photo kind
        // (OnCommand(4008)), and caller 2 with a fix opens the camera again, once GPS exists.
        if (caller == 5) m_bStoragePromptDone = 1;
        leave();
        return;
    }
    leave();
}

void CZuCameraApp::FindWritableStorage() {
    CamString mainMemory;
    mainMemory.LoadString(13267);
    for (int index = StorageIndex(); index < m_storageList.Count(); ++index) {
        const CamString name = m_storageList.GetName(index);
        // Main memory is the device's root, a card its own folder.
        const CamString root = name.CompareNoCase(mainMemory) == 0 ? CamString() : u"\\" + name;
        if (ProbeStorageWritable(root) == 0) {
            m_strStorageName = name;
            return;
        }
    }
    SetStorageIndex(0);
    m_strStorageName = m_storageList.Count() > 0 ? m_storageList.GetName(0) : mainMemory;
}

LRESULT CZuCameraApp::OnKeyUp(UINT key, UINT, UINT) {
    if (m_dwCurrentMode & CAMMODE_SUSPENDED) return 0;
    const DWORD mode = m_dwCurrentMode;
    if (key == VK_RETURN && CurrentKind(*this) == CAPTYPE_SPORT) {
        if ((mode & CAMMODE_CAPTURING) && !(mode & CAMMODE_REVIEW)) {
            m_bSportKeyReleased = 1;
        } else if (AutoFocusState() & AF_FOCUSING) {
            SetTimer(m_hWnd, kTimerSportRelease, 300, nullptr);
        }
    }
    if (key == VK_F18) {
        m_dwOptions |= OPT_POWER_KEY_RELEASED;
        Log(u"  (X) Receive Power Button Event(VK_F18)");
    }
    return 0;
}
