// The command ids of the dispatcher (CamCommands::OnCommand): what controls, panels, the menu,
// other threads and the program's own handlers send.
#pragma once

#include "platform/types.h"

namespace camera {

inline constexpr ce::UINT IDC_CMD_OK = 1;  // the system's OK: an open control panel opens again
inline constexpr ce::UINT IDC_CMD_NO_KIND = 4007;  // IDC_CMD_SELECT_KIND - 1
inline constexpr ce::UINT IDC_CMD_SELECT_KIND = 4008;  // 4008 + kind: the kind's first profile
inline constexpr ce::UINT IDC_CMD_LAST_KIND = 4017;
inline constexpr ce::UINT IDC_CMD_CAPTURE = 4021;
inline constexpr ce::UINT IDC_CMD_STOPCAPTURE = 4022;
inline constexpr ce::UINT IDC_CMD_LEAVE_REVIEW = 4023;
inline constexpr ce::UINT IDC_CMD_CANCEL_SELFTIMER = 4024;
inline constexpr ce::UINT IDC_CMD_SELFTIMER_OFF = 4025;  // 4025..4027: off, two, ten seconds
inline constexpr ce::UINT IDC_CMD_SELFTIMER_10S = 4027;
inline constexpr ce::UINT IDC_CMD_ZOOM_PRESET_0 = 4028;  // zoom-step byte 0
inline constexpr ce::UINT IDC_CMD_ZOOM_PRESET_BASE = 4029;  // 4030..4032: steps 5, 10, 15
inline constexpr ce::UINT IDC_CMD_ZOOM_PRESET_5 = 4030;
inline constexpr ce::UINT IDC_CMD_ZOOM_PRESET_15 = 4032;
inline constexpr ce::UINT IDC_CMD_REVIEW_OFF = 4040;
inline constexpr ce::UINT IDC_CMD_REVIEW_3S = 4041;
inline constexpr ce::UINT IDC_CMD_REVIEW_10S = 4042;
inline constexpr ce::UINT IDC_CMD_SELECT_PROFILE = 4043;  // 4043 + index
inline constexpr ce::UINT IDC_CMD_LAST_PROFILE = 4052;
inline constexpr ce::UINT IDC_CMD_REVIEW_UNTIL_KEY = 4060;
inline constexpr ce::UINT IDC_CMD_REC_LIMIT_OFF = 4061;  // 4062 + i: entry i of the limit list
inline constexpr ce::UINT IDC_CMD_TEMPLATE = 4070;
inline constexpr ce::UINT IDC_CMD_VIDEO_FORMAT = 4123;  // 4123..4126: AVI, MP4, 3GP, 3G2
inline constexpr ce::UINT IDC_CMD_LAST_VIDEO_FORMAT = 4126;
inline constexpr ce::UINT IDC_CMD_ALBUM = 6017;
inline constexpr ce::UINT IDC_CMD_MENU = 6018;
inline constexpr ce::UINT IDC_CMD_EXIT = 7000;
inline constexpr ce::UINT IDC_CMD_WHITE_BALANCE = 7001;
inline constexpr ce::UINT IDC_CMD_MENU_BUTTON = 7002;
inline constexpr ce::UINT IDC_CMD_REVIEW_BACK = 7003;  // 7003..7006: confirm actions 0..3
inline constexpr ce::UINT IDC_CMD_REVIEW_ALBUM = 7006;
inline constexpr ce::UINT IDC_CMD_ALBUM_BUTTON = 7007;
inline constexpr ce::UINT IDC_CMD_CAPTURE_SIZE = 7008;
inline constexpr ce::UINT IDC_CMD_FLASH = 7009;
inline constexpr ce::UINT IDC_CMD_SELFTIMER_NEXT = 7010;
inline constexpr ce::UINT IDC_CMD_SWITCH_STORAGE = 7011;
inline constexpr ce::UINT IDC_CMD_SWITCH_CAMERA = 7014;
inline constexpr ce::UINT IDC_CMD_BRIGHTER = 7015;
inline constexpr ce::UINT IDC_CMD_DARKER = 7016;
inline constexpr ce::UINT IDC_CMD_ARROW_RIGHT = 7019;
inline constexpr ce::UINT IDC_CMD_ARROW_LEFT = 7020;
inline constexpr ce::UINT IDC_CMD_ZOOM_IN = 7021;   // hold buttons, also 7023
inline constexpr ce::UINT IDC_CMD_ZOOM_OUT = 7022;  // also 7024
inline constexpr ce::UINT IDC_CMD_ZOOM_IN_2 = 7023;
inline constexpr ce::UINT IDC_CMD_ZOOM_OUT_2 = 7024;
inline constexpr ce::UINT IDC_CMD_NEXT_TEMPLATE = 7025;
inline constexpr ce::UINT IDC_CMD_FINISH_CAPTURE = 7026;
inline constexpr ce::UINT IDC_CMD_PREV_CONFIRM = 7027;
inline constexpr ce::UINT IDC_CMD_NEXT_CONFIRM = 7028;
inline constexpr ce::UINT IDC_CMD_PREV_BURST = 7029;
inline constexpr ce::UINT IDC_CMD_NEXT_BURST = 7030;
inline constexpr ce::UINT IDC_CMD_IPC_ACCEPT = 7031;  // 7031..7033: confirm actions 4..6
inline constexpr ce::UINT IDC_CMD_IPC_CANCEL = 7033;
inline constexpr ce::UINT IDC_CMD_SWITCH_CAMERA_2 = 7037;
inline constexpr ce::UINT IDC_CMD_SELFTIMER_NEXT_2 = 7038;
inline constexpr ce::UINT IDC_CMD_CLOSE_PANEL = 7039;
inline constexpr ce::UINT IDC_CMD_OK_2 = 7040;
inline constexpr ce::UINT IDC_CMD_MULTI_PANEL = 7121;
inline constexpr ce::UINT IDC_CMD_EXPOSURE_PANEL = 7122;
// The panel controls' twins on the overlay, which take the taps over them.
inline constexpr ce::UINT IDC_CMD_EXPOSURE_PANEL_2 = 7132;
inline constexpr ce::UINT IDC_CMD_MULTI_PANEL_2 = 7133;
inline constexpr ce::UINT IDC_CMD_DARKER_2 = 7134;
inline constexpr ce::UINT IDC_CMD_BRIGHTER_2 = 7135;
inline constexpr ce::UINT IDC_CMD_LIVE_SHARE = 7141;
inline constexpr ce::UINT IDC_CMD_SHUTTER = 7144;
inline constexpr ce::UINT IDC_CMD_CLOSE_PANEL_2 = 7146;
inline constexpr ce::UINT IDC_CMD_REVIEW_DETAIL = 7148;
inline constexpr ce::UINT IDC_CMD_SHOW_OSD = 7149;  // 7149..7151
inline constexpr ce::UINT IDC_CMD_LAST_SHOW_OSD = 7151;
inline constexpr ce::UINT IDC_CMD_CLOSE_MENU = 14000;
inline constexpr ce::UINT IDC_CMD_HELP = 15550;

// The message box's controls; the box lets the wider ranges through while it is up.
inline constexpr ce::UINT IDC_MSGBOX_FIRST = 19004;
inline constexpr ce::UINT IDC_MSGBOX_LAST = 20032;
inline constexpr ce::UINT IDC_MSGBOX_COMBO = 19010;        // the combo box's field
inline constexpr ce::UINT IDC_MSGBOX_COMBO_ARROW = 19016;  // and its arrow

// A hold button's codes.
inline constexpr ce::UINT kHoldPressed = 0;
inline constexpr ce::UINT kHoldReleased = 7;

}  // namespace camera
