// The command dispatcher, its steps, the message box's answers and the held paint
// (app/commands.cpp, app/command_steps.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "platform/types.h"

// Classes of other subsystems the area points to; each is declared by its own library.
class CZuControlPanel;
class CZuOSDMenu;
class CZuOSDMsgBox;

class CamCommands : public CamArea {
public:
    using CamArea::CamArea;

    // 0 when acted on or refused by a gate, 1 when the id is not handled or is refused while a
    // message box is up. The code is the high word of WM_COMMAND's wParam.
    int OnCommand(ce::UINT id, ce::UINT code, ce::LPARAM lParam = 0);
    // WM_RECORDER_ERROR and WM_RECORDER_LIMIT_REACHED: the recording is stopped by 4022.
    void OnEncoderMessage(ce::UINT message, int wParam);
    // What the settings menu's OnCommand answered (2, 4, 8, 0x20, 0x40; others nothing).
    void OnMenuResult(int result);

    // The table's handlers, one a command or a range of them, each with the id and code and
    // giving the dispatcher's result: the larger steps (app/command_steps.cpp), the settings
    // they change (app/command_settings.cpp) and the review screen's (app/command_review.cpp).
    int OnCaptureCommand(ce::UINT id, ce::UINT code);
    int OnStopCaptureCommand(ce::UINT id, ce::UINT code);
    int OnLeaveReviewCommand(ce::UINT id, ce::UINT code);
    int OnCancelSelfTimerCommand(ce::UINT id, ce::UINT code);
    int OnOpenMenuCommand(ce::UINT id, ce::UINT code);
    int OnSwitchStorageCommand(ce::UINT id, ce::UINT code);
    int OnShutterCommand(ce::UINT id, ce::UINT code);
    int OnShowOsdCommand(ce::UINT id, ce::UINT code);
    int OnMessageBoxControl(ce::UINT id, ce::UINT code);
    int OnHelpCommand(ce::UINT id, ce::UINT code);
    int OnExitCommand(ce::UINT id, ce::UINT code);
    int OnArrowCommand(ce::UINT id, ce::UINT code);
    int OnZoomHoldCommand(ce::UINT id, ce::UINT code);
    int OnNextTemplateCommand(ce::UINT id, ce::UINT code);
    int OnFinishCaptureCommand(ce::UINT id, ce::UINT code);
    int OnLiveShareCommand(ce::UINT id, ce::UINT code);
    int OnReopenPanelCommand(ce::UINT id, ce::UINT code);
    int OnClosePanelCommand(ce::UINT id, ce::UINT code);
    int OnPanelCommand(ce::UINT id, ce::UINT code);
    int OnSelectKindCommand(ce::UINT id, ce::UINT code);
    int OnSelectProfileCommand(ce::UINT id, ce::UINT code);
    int OnVideoFormatCommand(ce::UINT id, ce::UINT code);
    int OnSelfTimerChoice(ce::UINT id, ce::UINT code);
    int OnZoomPreset(ce::UINT id, ce::UINT code);
    int OnReviewTimeCommand(ce::UINT id, ce::UINT code);
    int OnWhiteBalanceCommand(ce::UINT id, ce::UINT code);
    int OnCaptureSizeCommand(ce::UINT id, ce::UINT code);
    int OnFlashCommand(ce::UINT id, ce::UINT code);
    int OnSelfTimerNextCommand(ce::UINT id, ce::UINT code);
    int OnSwitchCameraCommand(ce::UINT id, ce::UINT code);
    int OnBrightnessCommand(ce::UINT id, ce::UINT code);
    int OnConfirmCommand(ce::UINT id, ce::UINT code);
    int OnStepConfirmCommand(ce::UINT id, ce::UINT code);
    int OnBurstPictureCommand(ce::UINT id, ce::UINT code);
    int OnAlbumCommand(ce::UINT id, ce::UINT code);
    // Index i of the loaded profiles; the code is the search switch.
    int SwitchProfile(int index, ce::UINT code);
    // The box of a capture start that raised messageId: for -1 the low-memory box, whose
    // answer closes the camera (Yes also starts the memory tool at the exit); else the kind's
    // failure text with the message and its number as detail, whose answer goes back to the
    // camera. Until the on-screen box exists, the box is the platform's.
    // True when the camera's box is up (it answers later), false after the platform's box.
    bool ShowCaptureStartFailure(ce::UINT failureText, ce::DWORD messageId);
    // 4061 .. 4061 + n: whether the id was one (the code names the profile).
    bool OnRecordLimitCommand(ce::UINT id, ce::UINT code);

    // Bits 16..21 of m_dwOptions, signed.
    int ConfirmAction() const;
    void SetConfirmAction(int action);
    // dwAllowChangeParams of the served capture request.
    ce::DWORD IpcAllowChangeParams() const;
    // Held paint: the hold-paint flag around `work`, then the window updated.
    template <class Work>
    void HeldPaint(Work&& work) {
        m_nDuringUpdateOsd = 1;
        work();
        EndHeldPaint();
    }
    void EndHeldPaint();
    // The whole main window invalidated and updated.
    void Repaint();

    ce::LONG m_nMsgBoxAction = 0;    // 2005..2008, 0 none

    CZuControlPanel* m_pControlPanel = nullptr;
    ce::DWORD m_bOsdTapShown = 0;
    ce::LONG m_nOsdShowState = 0;
    ce::DWORD m_bTemplatesSearched = 0;
    ce::LONG m_nTemplateIndex = 0;
    ce::LONG m_nMsgBoxCaller = 0;
    ce::DWORD m_bShowOsdOnMenuClose = 1;
    ce::LONG m_nDuringUpdateOsd = 1;
    CZuOSDMsgBox* m_pMsgBox = nullptr;   // owned
    CZuOSDMenu* m_pMenu = nullptr;       // owned

    // What other areas change; each sets one word of this area.
    void SetControlPanel(CZuControlPanel* value) { m_pControlPanel = value; }
    void SetDuringUpdateOsd(ce::LONG value) { m_nDuringUpdateOsd = value; }
    void SetMsgBoxAction(ce::LONG value) { m_nMsgBoxAction = value; }
    void SetMsgBoxCaller(ce::LONG value) { m_nMsgBoxCaller = value; }
    void SetMsgBox(CZuOSDMsgBox* value) { m_pMsgBox = value; }
    void SetMenu(CZuOSDMenu* value) { m_pMenu = value; }
    void SetOsdShowState(ce::LONG value) { m_nOsdShowState = value; }
    void SetOsdTapShown(ce::DWORD value) { m_bOsdTapShown = value; }
    void SetShowOsdOnMenuClose(ce::DWORD value) { m_bShowOsdOnMenuClose = value; }
    void SetTemplatesSearched(ce::DWORD value) { m_bTemplatesSearched = value; }
    void SetTemplateIndex(ce::LONG value) { m_nTemplateIndex = value; }
};
