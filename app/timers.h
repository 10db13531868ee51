// The main window's timers (app/timers.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

class CamTimers : public CamArea {
public:
    using CamArea::CamArea;

    // One tick of the timer `id`; an id the program does not arm does nothing. Always 0.
    ce::LRESULT OnTimer(ce::UINT id);
    // The recording's indicator (on its drawing ticks) and, with a recorder, its time text or
    // remaining-time bar for the elapsed ms, drawn straight to the screen
    // (app/record_tick_paint.cpp).
    void DrawRecordTick(bool indicatorShown, bool withRecorder, ce::DWORD elapsed);

    // The countdown's text, as the countdown control shows it.
    CamString m_strSelfTimerText;
    // Flips on every focus-blink tick: the focus indicator is shown on alternate ticks.
    ce::DWORD m_bFocusBlinkOn = 0;

    ce::HWND m_hStartMenuWnd = nullptr;
    ce::DWORD m_bAfterStartMenu = 0;
    ce::DWORD m_bOnExternalPower = 0;
    ce::DWORD m_bStorageChecked = 0;
    ce::DWORD m_bStoragePromptDone = 0;
    ce::DWORD m_dwReviewStart = 0;
    ce::DWORD m_dwLastKeepAlive = 0;
    ce::DWORD m_dwGpsWaitStart = 0;
    ce::DWORD m_bShotCounterBusy = 0;
    ce::LONG m_nSelfTimerLeft = 0;

    // What other areas change; each sets one word of this area.
    void SetAfterStartMenu(ce::DWORD value) { m_bAfterStartMenu = value; }
    void SetLastKeepAlive(ce::DWORD value) { m_dwLastKeepAlive = value; }
    void SetOnExternalPower(ce::DWORD value) { m_bOnExternalPower = value; }
    void SetGpsWaitStart(ce::DWORD value) { m_dwGpsWaitStart = value; }
    void SetReviewStart(ce::DWORD value) { m_dwReviewStart = value; }
    void SetSelfTimerLeft(ce::LONG value) { m_nSelfTimerLeft = value; }
    void SetSelfTimerText(const CamString& value) { m_strSelfTimerText = value; }
    void SetStartMenuWnd(ce::HWND value) { m_hStartMenuWnd = value; }
    void SetStorageChecked(ce::DWORD value) { m_bStorageChecked = value; }
    void SetStoragePromptDone(ce::DWORD value) { m_bStoragePromptDone = value; }
};
