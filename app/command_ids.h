// The command ids of the dispatcher (CZuCameraApp::OnCommand) that senders name.
#pragma once

#include "app/camera_messages.h"
#include "platform/types.h"

namespace camera {

inline constexpr ce::UINT IDC_CMD_OK = 1;
inline constexpr ce::UINT IDC_CMD_NO_KIND = 4007;  // IDC_CMD_SELECT_KIND - 1
inline constexpr ce::UINT IDC_CMD_LAST_KIND = 4017;
inline constexpr ce::UINT IDC_CMD_CAPTURE = 4021;
inline constexpr ce::UINT IDC_CMD_STOPCAPTURE = 4022;
inline constexpr ce::UINT IDC_CMD_LEAVE_REVIEW = 4023;
inline constexpr ce::UINT IDC_CMD_CANCEL_SELFTIMER = 4024;
inline constexpr ce::UINT IDC_CMD_SELECT_PROFILE = 4043;
inline constexpr ce::UINT IDC_CMD_LAST_PROFILE = 4052;
inline constexpr ce::UINT IDC_CMD_REC_LIMIT_OFF = 4061;
inline constexpr ce::UINT IDC_CMD_TEMPLATE = 4070;
inline constexpr ce::UINT IDC_CMD_VIDEO_FORMAT = 4123;  // 4123..4126: AVI, MP4, 3GP, 3G2
inline constexpr ce::UINT IDC_CMD_EXIT = 7000;
inline constexpr ce::UINT IDC_CMD_SWITCH_STORAGE = 7011;
inline constexpr ce::UINT IDC_CMD_FINISH_CAPTURE = 7026;
inline constexpr ce::UINT IDC_CMD_SHUTTER = 7144;
inline constexpr ce::UINT IDC_CMD_CLOSE_MENU = 14000;

// A hold button's codes.
inline constexpr ce::UINT kHoldPressed = 0;
inline constexpr ce::UINT kHoldReleased = 7;

}  // namespace camera
