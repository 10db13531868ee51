// The front-ends that put up the program's own on-screen box (CZuOSDMsgBox) in the OSD set in
// use; the platform's box stays for the times before the on-screen display exists.
#include <algorithm>
#include <cstring>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/control_panels.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/review.h"
#include "app/startup_threads.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;

namespace {

// Callers whose boxes have rows or a check box.
constexpr LONG kCallerStoragePrompt = kMsgBoxCallerStoragePrompt;
constexpr LONG kCallerQuickSendContact = 7;
constexpr LONG kCallerQuickSendVideoShare = 10;
constexpr LONG kCallerSendChoice = 12;


constexpr UINT kDontAskAgainText = 35016;
constexpr UINT kSendChoiceFirstText = 36051;
constexpr UINT kSendChoiceSecondText = 36050;
constexpr std::int32_t kSendChoiceFirst = 20030;
constexpr std::int32_t kSendChoiceSecond = 20031;

CZuMsgBoxButtonValues MessageButtons(UINT style) {
    switch (style) {
        case 1:
            return {IDB_MSGBOX_CLOSE};
        case 2:
            return {IDB_MSGBOX_SINGLE};
        case 4:
            return {IDB_MSGBOX_FIRST, IDB_MSGBOX_SECOND};
        case 64:
            return {IDB_MSGBOX_OK};
        default:
            return {};
    }
}

CZuMsgBoxButtonValues SelectionButtons(UINT style) {
    switch (style) {
        case 1:
            return {IDB_MSGBOX_CLOSE};
        case 4:
            return {IDB_MSGBOX_FIRST, IDB_MSGBOX_SECOND};
        case 32:
            return {IDB_MSGBOX_CLOSE, IDB_MSGBOX_OK};
        default:
            return {IDB_MSGBOX_SINGLE};
    }
}

}  // namespace

static bool ResourcesLoaded(CamStartupThreads& threads) { return threads.WaitLoadRcThread(1) != 0; }

void CamMainWindow::ShowMessageBox(UINT titleId, UINT textId, UINT secondTextId, const WCHAR* extra, UINT style,
                                   LONG caller) {
    CZuOSDMsgBox* box = Commands().m_pMsgBox;
    if (!box || !ResourcesLoaded(StartupThreads())) return;
    if (Modes().CurrentMode() & CAMMODE_MENU) Commands().OnCommand(IDC_CMD_CLOSE_MENU, 0);
    const DWORD mode = Modes().CurrentMode();
    const bool inReview = (mode & CAMMODE_REVIEW) != 0;
    if (mode & CAMMODE_MSGBOX) {
        if (!inReview) return;
        box->Hide();
    }
    if (mode & CAMMODE_CONTROL_PANEL) {
        ControlPanels().CloseOpenPanel(false);
    }
    box->SetManager(Painting().m_pOsdMgr);
    Modes().AddMode(CAMMODE_MSGBOX);
    Modes().LeaveCurrentMode();
    Commands().SetDuringUpdateOsd(1);
    KillTimer(m_hWnd, kTimerReviewDuration);

    box->Show(titleId, textId, secondTextId, extra, MessageButtons(style), 0, false, 0);

    Commands().SetMsgBoxCaller(caller);
    Commands().SetDuringUpdateOsd(0);
    if (inReview) {
        Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
    } else {
        ShowBoxOnScreen();
    }
}

void CamMainWindow::ShowMessageBoxEx(UINT titleId, UINT textId, UINT style, LONG caller, bool plainCheckBox,
                                     bool noCheckBox, bool combo) {
    CZuOSDMsgBox* box = Commands().m_pMsgBox;
    const DWORD mode = Modes().CurrentMode();
    if (!box || !ResourcesLoaded(StartupThreads()) || (mode & (CAMMODE_MSGBOX | CAMMODE_MENU))) return;
    if (mode & CAMMODE_CONTROL_PANEL) {
        ControlPanels().CloseOpenPanel(false);
    }
    CZuMsgBoxRows options{};
    Modes().AddMode(CAMMODE_MSGBOX);
    if (mode & CAMMODE_PREVIEW) Modes().LeaveCurrentMode();
    Commands().SetDuringUpdateOsd(1);
    KillTimer(m_hWnd, kTimerReviewDuration);

    UINT checkTextId = 0;
    int initial = 0;
    switch (caller) {
        case kCallerStoragePrompt: {
            if (!noCheckBox) checkTextId = kDontAskAgainText;
            Modes().AddOption(OPT_MSGBOX_EX);
            const CStorageList& storages = Storage().m_storageList;
            const int count = std::min(storages.Count(), static_cast<int>(options.size()));
            for (int i = 0; i < count; ++i) options[static_cast<std::size_t>(i)] = {storages.GetName(i), i + 1};
            DWORD suggestion = 0;
            if (CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\StorageSuggestion", &suggestion,
                                HKEY_LOCAL_MACHINE)) {
                initial = Storage().GetSuggestedStorage(suggestion);
            }
            break;
        }
        case kCallerQuickSendContact:
        case kCallerQuickSendVideoShare:
            if (!noCheckBox) checkTextId = kDontAskAgainText;
            Modes().AddOption(OPT_MSGBOX_EX);
            break;
        case kCallerSendChoice:
            Modes().AddOption(OPT_MSGBOX_EX);
            options[0] = {CamString(MAKEINTRESOURCE(kSendChoiceFirstText)), kSendChoiceFirst};
            options[1] = {CamString(MAKEINTRESOURCE(kSendChoiceSecondText)), kSendChoiceSecond};
            break;
        default:
            break;
    }

    const CZuMsgBoxButtonValues buttons = SelectionButtons(style);
    if (combo) {
        CZuMsgBoxComboOptions comboOptions{};
        std::copy_n(options.begin(), comboOptions.size(), comboOptions.begin());
        box->ShowCombo(titleId, textId, initial, comboOptions, buttons, checkTextId, true);
    } else if (textId != 0) {
        const bool noOptions = caller == kCallerQuickSendContact || caller == kCallerQuickSendVideoShare;
        box->ShowWithList(titleId, textId, initial, options, buttons, checkTextId, noOptions, plainCheckBox);
    } else {
        box->ShowButtons(titleId, options, buttons);
    }
    if (caller == kCallerStoragePrompt && !combo) box->UpdateFocusMarks();

    Commands().SetDuringUpdateOsd(0);
    Commands().SetMsgBoxCaller(caller);
    if (mode & CAMMODE_REVIEW) {
        Review().Switch2Review(FALSE, Review().m_pReviewFrame, 0);
    } else {
        ShowBoxOnScreen();
    }
}

bool CamMainWindow::CanShowOwnBox() {
    if (!Commands().m_pMsgBox || !OsdScreen().IsBuilt(OSDSET_MAIN)) return false;
    // Only once the loader is over: this asks whether a box can come up now and waits for
    // nothing; a loader that has ended is collected (a failed one closes the camera).
    const HANDLE loader = StartupThreads().m_htLoadRc;
    if (!loader) return true;
    if (WaitForSingleObject(loader, 0) != WAIT_OBJECT_0) return false;
    return StartupThreads().WaitLoadRcThread(1) != 0;
}

bool CamMainWindow::ShowErrorBox(UINT titleId, UINT textId, UINT secondTextId, const WCHAR* extra) {
    if (!CanShowOwnBox()) {
        ShowSystemMessageBox(m_hWnd, titleId, textId, secondTextId, extra, MB_OK);
        return false;
    }
    ShowMessageBox(titleId, textId, secondTextId, extra, kStyleSingle, 0);
    return true;
}

void CamMainWindow::ShowSaveFailedBox(DWORD result) {
    Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
    const std::u16string detail = Format(u" (%d)", static_cast<int>(result));
    ShowErrorBox(IDS_CAM_CAPTION, IDS_SAVE_FAILED, 0, detail.c_str());
}

bool CamMainWindow::ShowLowMemoryQuestion() {
    if (!CanShowOwnBox()) {
        if (ShowSystemMessageBox(m_hWnd, IDS_CAM_CAPTION, IDS_LOW_MEMORY, 0, nullptr, MB_YESNO) == IDYES)
            SetLaunchMemoryToolAtExit(1);
        return false;
    }
    ShowMessageBox(IDS_CAM_CAPTION, IDS_LOW_MEMORY, 0, nullptr, kStyleYesNo, kMsgBoxCallerLowMemory);
    return true;
}

bool CamMainWindow::AskForStorage(bool newInnerStorageText, bool once) {
    ShowMessageBoxEx(IDS_STORAGE_TITLE, newInnerStorageText ? IDS_STORAGE_NEW : IDS_STORAGE_INSERTED, 0x20,
                     kMsgBoxCallerStoragePrompt, once, true, false);
    return (Modes().CurrentMode() & CAMMODE_MSGBOX) && Commands().m_nMsgBoxCaller == kMsgBoxCallerStoragePrompt;
}

void CamMainWindow::ShowBoxOnScreen() {
    InvalidateRect(m_hWnd, nullptr, FALSE);
    OsdScreen().UpdateOsdScreen(0);
    if (GetForegroundWindow() != m_hWnd) return;
    const CamPainting& painting = Painting();
    const auto* source = static_cast<const BYTE*>(painting.m_dibCompose.pBits);
    auto* target = static_cast<BYTE*>(painting.m_FrameBuffer.pFramePointer);
    if (!source || !target) return;
    const CamRect& area = painting.m_rcOsdScreen;
    const std::size_t rowBytes = static_cast<std::size_t>(area.Width()) * 2;
    const int targetStride = painting.m_FrameBuffer.cyStride;
    for (int y = 0; y < area.Height(); ++y)
        std::memcpy(target + static_cast<std::ptrdiff_t>(y) * targetStride, source + y * rowBytes, rowBytes);
}
