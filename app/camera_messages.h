// The main window's own messages and the WM_COPYDATA forms it takes: one definition of their
// numbers for every sender and for the window procedure.
#pragma once

#include "platform/window.h"

namespace camera {

inline constexpr ce::UINT WM_CAPTURE_MODE_REQUEST = ce::WM_USER + 205;
inline constexpr ce::UINT ZUM_CANCEL_REQUIRE = ce::WM_USER + 300;
inline constexpr ce::UINT ZUM_RECEIVE_REQUIRE = ce::WM_USER + 301;
inline constexpr ce::UINT WM_DRAW_RECORD_FRAME = ce::WM_USER + 303;
inline constexpr ce::UINT WM_SHOW_TASK_MANAGER = ce::WM_USER + 305;
inline constexpr ce::UINT WM_CLAMSHELL_OPEN = ce::WM_USER + 306;
inline constexpr ce::UINT WM_CLAMSHELL_CLOSE = ce::WM_USER + 307;
inline constexpr ce::UINT WM_ACTIONSCREEN = ce::WM_USER + 308;
inline constexpr ce::UINT WM_BURST_FINISHED = ce::WM_USER + 309;
inline constexpr ce::UINT WM_CHECK_DISABLE_CAMERA = ce::WM_USER + 310;
inline constexpr ce::UINT WM_CONTACT_CHOOSER_FAILED = ce::WM_USER + 311;
inline constexpr ce::UINT WM_KEEP_BACKLIGHT = ce::WM_USER + 312;
inline constexpr ce::UINT WM_SET_FOREGROUND_WINDOW = ce::WM_USER + 313;
inline constexpr ce::UINT WM_REENTER_PREVIEW = ce::WM_USER + 314;
inline constexpr ce::UINT WM_REVIEW_FRAME_READY = ce::WM_USER + 315;
inline constexpr ce::UINT WM_SLIDE_KEY = ce::WM_USER + 316;
inline constexpr ce::UINT WM_SUSPEND_TIMER = ce::WM_USER + 317;
inline constexpr ce::UINT WM_GSENSOR_CHANGED = ce::WM_USER + 318;
inline constexpr ce::UINT WM_VIDEO_SHARE_STATUS = ce::WM_USER + 319;
inline constexpr ce::UINT WM_CAMERA_DISABLE_KEY = ce::WM_USER + 322;
inline constexpr ce::UINT WM_OSD_RESOURCES_LOADED = ce::WM_USER + 324;
inline constexpr ce::UINT WM_RECORDER_ERROR = ce::WM_USER + 500;
inline constexpr ce::UINT WM_RECORDER_LIMIT_REACHED = ce::WM_USER + 501;
// Ours: the encode thread hands a failed save to the window thread, which alone shows the
// camera's box (wParam: the failure's number).
inline constexpr ce::UINT WM_ENCODE_FAILED = ce::WM_USER + 600;
// Ours: the event thread hands a focus event to the window thread (wParam: the event's index
// in its wait, 2 pressed, 3 released, 4 locked, 5 failed).
inline constexpr ce::UINT WM_FOCUS_EVENT = ce::WM_USER + 620;
// Ours: the power thread hands the window thread its part of a suspend and of a resume.
inline constexpr ce::UINT WM_POWER_SUSPENDED = ce::WM_USER + 640;
inline constexpr ce::UINT WM_POWER_RESUMED = ce::WM_USER + 641;
// Ours: the upload agent's status callback, on a thread of the agent's, hands the indicator to
// the window thread.
inline constexpr ce::UINT WM_UPLOAD_REFRESH = ce::WM_USER + 601;
// Ours: a thread other than the window's hands the GPS close to the window thread (wParam:
// the re-initialise flag).
inline constexpr ce::UINT WM_CLOSE_GPS = ce::WM_USER + 630;
inline constexpr ce::UINT WM_FILE_CHANGE_NOTIFY = ce::WM_APP + 0x101;

// WM_COPYDATA's dwData: a requested mode 0..9, a capture command, a command line of another
// program, a picture handed in for review, and the form a foreign sender uses.
inline constexpr ce::ULONG_PTR kCopyCaptureCommand = 255;
inline constexpr ce::ULONG_PTR kCopyCommandLine = 204;
inline constexpr ce::ULONG_PTR kCopyReviewPicture = 205;
inline constexpr ce::ULONG_PTR kCopyForeignNotes = 7;
// The foreign form is ignored above this many bytes.
inline constexpr ce::DWORD kCopyForeignNotesMax = 527;
// A handed-in picture of exactly this many bytes is a contact picture.
inline constexpr ce::DWORD kContactPictureBytes = 64800;
// Where the preview area starts while a handed-in contact picture is reviewed.
inline constexpr int kContactPreviewLeft = 30;

}  // namespace camera
