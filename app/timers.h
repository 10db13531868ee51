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
};
