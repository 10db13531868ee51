// The message ids the program's boxes show (texts of its string table and of the foundation
// library), the box's answers, and what answering a box does (m_nMsgBoxAction).
#pragma once

#include "foundation/cam_exception.h"
#include "platform/types.h"

namespace camera {

inline constexpr ce::UINT IDS_MAIN_MEMORY = 13267;
inline constexpr ce::UINT IDS_CAM_CAPTION = 35000;
inline constexpr ce::UINT IDS_FRAME_FILE = 35002;
inline constexpr ce::UINT IDS_PREVIEW_FAILED = 30000;
inline constexpr ce::UINT IDS_CANNOT_START = 30001;
inline constexpr ce::UINT IDS_NO_WINDOWS = 30002;
inline constexpr ce::UINT IDS_NO_TASK_MANAGER = 30004;
inline constexpr ce::UINT IDS_NO_FREE_NAME = 30005;
inline constexpr ce::UINT IDS_SAVE_FAILED = 30020;
inline constexpr ce::UINT IDS_VIDEO_FAILED = 30021;
inline constexpr ce::UINT IDS_NOT_AVAILABLE = 30022;
inline constexpr ce::UINT IDS_CAPTURE_FAILED = 30023;
inline constexpr ce::UINT IDS_NO_IMAGE_FRAME = 30024;
inline constexpr ce::UINT IDS_DRIVER_BUSY = 30025;
inline constexpr ce::UINT IDS_RECORD_START_FAILED = 30026;
inline constexpr ce::UINT IDS_RECORDING_LOST = 30027;
inline constexpr ce::UINT IDS_RECORDING_CUT = 30028;
inline constexpr ce::UINT IDS_FLICKER_REFUSED = 30030;
inline constexpr ce::UINT IDS_NO_OSD_MEMORY = 30031;
inline constexpr ce::UINT IDS_NO_SAVE_FOLDER = 30032;
inline constexpr ce::UINT IDS_RESIZE_FAILED = 30033;
inline constexpr ce::UINT IDS_NO_SCREEN = 30034;
inline constexpr ce::UINT IDS_WRITE_PROTECTED = 30048;
inline constexpr ce::UINT IDS_LOW_MEMORY = 30051;
inline constexpr ce::UINT IDS_DISABLED_BY_POLICY = 36047;
inline constexpr ce::UINT IDS_STORAGE_TITLE = 35013;  // also the contact picture's failure
inline constexpr ce::UINT IDS_CONTACT_PICTURE_FAILED = 35026;
inline constexpr ce::UINT IDS_STORAGE_INSERTED = 35015;
inline constexpr ce::UINT IDS_STORAGE_NEW = 35054;  // the prompt's text for a new inner storage
// The GPS-photo kind's boxes: the wait box's title and text, its count-down (a format of the
// seconds left, given twice), the lost fix (under the plain title) and the receiver that
// cannot be opened.
inline constexpr ce::UINT IDS_GPS_TITLE = 35028;
inline constexpr ce::UINT IDS_GPS_SEARCHING = 35030;
inline constexpr ce::UINT IDS_GPS_SECONDS_LEFT = 30044;
inline constexpr ce::UINT IDS_CAM_CAPTION_GPS = 35029;
inline constexpr ce::UINT IDS_GPS_LOST = 30045;
inline constexpr ce::UINT IDS_GPS_CANNOT_OPEN = 30046;
// A capture that failed without a message of its own: the library's 46003.
inline constexpr ce::UINT IDS_CAPTURE_ERROR = ERR_CAM_NO_DECODER;

// The on-screen box's answers.
inline constexpr ce::UINT IDB_MSGBOX_OK = 35007;       // the single button of style 0x40
inline constexpr ce::UINT IDB_MSGBOX_CLOSE = 35008;    // style 1: leaves review only
inline constexpr ce::UINT IDB_MSGBOX_SECOND = 35010;   // the second button of style 4
inline constexpr ce::UINT IDB_MSGBOX_FIRST = 35011;    // the first button of style 4
inline constexpr ce::UINT IDB_MSGBOX_SINGLE = 35012;   // the single button of style 2

// The button styles of the camera's box (ShowMessageBox): close, one button, yes and no.
inline constexpr ce::UINT kStyleClose = 1;
inline constexpr ce::UINT kStyleSingle = 2;
inline constexpr ce::UINT kStyleYesNo = 4;

// Caller values (m_nMsgBoxCaller) that tell the key handler which box it answers.
inline constexpr ce::LONG kMsgBoxCallerGpsWait = 2;    // the GPS start-up's wait box
inline constexpr ce::LONG kMsgBoxCallerGpsLost = 3;    // yes searches again
inline constexpr ce::LONG kMsgBoxCallerGpsFailed = 4;  // the receiver cannot be opened
inline constexpr ce::LONG kMsgBoxCallerStoragePrompt = 5;
inline constexpr ce::LONG kMsgBoxCallerLowMemory = 8;    // yes starts the memory tool at exit
inline constexpr ce::LONG kMsgBoxCallerWriteProtect = 9;  // the write-protected storage

// m_nMsgBoxAction: what answering the current box does; 0 none.
inline constexpr ce::LONG kMsgBoxCloseCamera = 2005;
inline constexpr ce::LONG kMsgBoxBackToCamera = 2006;  // through the leave-review command
inline constexpr ce::LONG kMsgBoxSearchMode = 2007;    // the capture mode searched again
inline constexpr ce::LONG kMsgBoxEndRequest = 2008;    // the served capture request ends

}  // namespace camera
