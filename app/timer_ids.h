// The ids of the main window's timers (CZuCameraApp::OnTimer), for those that arm, kill and
// run them.
#pragma once

#include "platform/types.h"

inline constexpr ce::UINT kTimerSelfTimer = 120;       // SELFTIMER_EVENT
inline constexpr ce::UINT kTimerIdleCheck = 121;       // IDLE_CHECK_EVENT
inline constexpr ce::UINT kTimerDisplayRetry = 125;    // DISPLAY_RETRY_EVENT
inline constexpr ce::UINT kTimerRecordTick = 133;      // RECORD_TICK_EVENT
inline constexpr ce::UINT kTimerReviewDuration = 134;  // REVIEW_DURATION_EVENT
inline constexpr ce::UINT kTimerOsdAutoHide = 136;     // OSD_AUTOHIDE_EVENT
inline constexpr ce::UINT kTimerSuspend = 137;         // SUSPEND_EVENT
inline constexpr ce::UINT kTimerDetectStartMenu = 138; // DETECT_START_MENU_EVENT
inline constexpr ce::UINT kTimerStorageCheck = 139;    // STORAGE_CHECK_EVENT
inline constexpr ce::UINT kTimerDriverProperty = 140;  // DRIVER_PROPERTY_EVENT
inline constexpr ce::UINT kTimerControlPanel = 142;    // CONTROL_PANEL_AUTOHIDE_EVENT
inline constexpr ce::UINT kTimerContactChooser = 143;  // CONTACT_CHOOSER_EVENT
inline constexpr ce::UINT kTimerGpsInit = 144;         // GPS_INIT_EVENT
inline constexpr ce::UINT kTimerGpsPoll = 145;         // GPS_POLL_EVENT
inline constexpr ce::UINT kTimerMenuScroll = 147;      // MENU_SCROLL_EVENT
inline constexpr ce::UINT kTimerBurstCancel = 148;     // BURST_CANCEL_EVENT
inline constexpr ce::UINT kTimerFullScreen = 150;      // FULL_SCREEN_EVENT
inline constexpr ce::UINT kTimerIpcIdle = 151;        // UPLOADER_EVENT
inline constexpr ce::UINT kTimerExitCheck = 152;
inline constexpr ce::UINT kTimerZoomIn = 153;          // ZOOM_IN_REPEAT_EVENT
inline constexpr ce::UINT kTimerZoomOut = 154;         // ZOOM_OUT_REPEAT_EVENT
inline constexpr ce::UINT kTimerFocusLayout = 155;     // FOCUS_LAYOUT_EVENT
inline constexpr ce::UINT kTimerFocusBlink = 209;      // FOCUS_BLINK_EVENT
inline constexpr ce::UINT kTimerSportRelease = 210;    // SPORT_RELEASE_EVENT
inline constexpr ce::UINT kTimerFocusTimeout = 211;    // FOCUS_TIMEOUT_EVENT
inline constexpr ce::UINT kTimerFocusWait = 212;       // FOCUS_WAIT_EVENT
inline constexpr ce::UINT kTimerCloseBox = 213;        // CLOSE_BOX_EVENT
